// The file-system layer: silent "not found", the error box with its retry,
// listings with their wildcard rules and attributes, and the calls the
// saver relies on. Failures are made through the platform layer's fault
// hook, so they do not depend on a full disk or on who runs the tests.

#include "fs/fs.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/keys.h"
#include "support/editor.h"
#include "support/modal.h"
#include "support/scratch_dir.h"

namespace {

namespace fsys = std::filesystem;

constexpr int error_box = 61;  // the critical-error box's width

// The name the box shows after "File: ".
std::string box_name(const std::string& screen) { return trimmed(box_row(screen, 2, error_box).substr(10, 50)); }

// Each test runs on a fresh fixture with its own scratch directory, but hard_error, the armed
// faults and the current listing live outside the object, so SetUp and TearDown have to reset them
// by hand.
class fs_test : public testing::Test {
protected:
    void SetUp() override {
        // A call that succeeds on retry leaves the flag set, so it would otherwise carry over from
        // one check to the next. Tests with several cases clear it again before each one.
        hard_error = false;
        clear_file_faults();
    }
    void TearDown() override {
        clear_file_faults();
        // A test may stop in the middle of a listing. The call takes no argument, so it ends
        // whatever listing is current.
        fs_find_close();
    }

    // Every name the listing gives, in its order.
    std::vector<std::string> listing(const std::string& pattern, uint8_t attributes) const {
        std::vector<std::string> names;
        fs_entry e{};
        // The find calls return 0 for success, the reverse of the other calls here, where 1 means
        // it worked. A listing that cannot start therefore gives an empty vector, not an error.
        for (int16_t r = fs_find_first(dir.path(pattern).c_str(), attributes, &e); r == 0; r = fs_find_next(&e))
            names.push_back(e.name);
        return names;
    }

    // Looks up one entry by using its plain name as the pattern. The default mask is wide enough
    // for the hidden, system and directory entries the tests ask for, so a wrong attribute shows
    // up as a mismatch and not as a missing entry.
    fs_entry entry_of(const std::string& name, uint8_t attributes = 0x37) const {
        fs_entry e{};
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
        EXPECT_EQ(fs_find_first(dir.path(name).c_str(), attributes, &e), 0) << name;
        // The listing is left after its first match, so it has to be closed here before the next
        // search starts.
        fs_find_close();
        return e;
    }

    scratch_dir dir{"tov-fs"};
};

TEST_F(fs_test, what_does_not_exist_fails_without_a_box) {
    const std::string missing = dir.path("missing.c");
    const std::string in_missing_dir = dir.path("nodir/x.c");
    const std::string under_a_file = dir.path("file/x.c");
    // A regular file used as a directory makes the system answer ENOTDIR instead of ENOENT. That
    // too has to count as silently not found.
    dir.put("file", "x");
    const struct {
        const char* what;
        std::function<int16_t()> op;
    } cases[] = {
        {"open for reading", [&] { fs_handle h; return fs_open(missing.c_str(), &h, open_read); }},
        {"open for writing", [&] { fs_handle h; return fs_open(missing.c_str(), &h, open_write); }},
        {"open in a missing directory", [&] { fs_handle h; return fs_open(in_missing_dir.c_str(), &h, open_read); }},
        {"open under a file", [&] { fs_handle h; return fs_open(under_a_file.c_str(), &h, open_read_write); }},
        {"create in a missing directory", [&] { fs_handle h; return fs_create(in_missing_dir.c_str(), &h); }},
        {"delete", [&] { return fs_delete(missing.c_str()); }},
        {"remove directory", [&] { return fs_remove_dir(missing.c_str()); }},
        {"move", [&] { return fs_move(missing.c_str(), dir.path("new").c_str()); }},
        {"stat", [&] { fs_status s; return fs_stat(missing.c_str(), &s); }},
        {"lstat", [&] { fs_status s; return fs_lstat(missing.c_str(), &s); }},
    };
    EXPECT_CHILD_PASSES([&] {
        screen_and_keys();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            hard_error = false;
            // With no keys to give, the operation has to finish without asking. The screens vector
            // holds one picture per box shown, so empty means silence.
            boxed b = answering({}, c.op);
            EXPECT_EQ(b.result, 0);
            EXPECT_TRUE(b.screens.empty());
            EXPECT_FALSE(hard_error);
        }
        // A listing of nothing, or of a missing directory, is just empty.
        fs_entry e;
        for (const std::string& pattern : {dir.path("*.none"), dir.path("nodir/*.*")}) {
            boxed b = answering({}, [&] { return fs_find_first(pattern.c_str(), 0x37, &e); });
            // 1 is the find calls' "nothing there". It is a failure here, although the same value
            // means success for open, create or delete.
            EXPECT_EQ(b.result, 1) << pattern;
            EXPECT_TRUE(b.screens.empty());
            EXPECT_FALSE(hard_error);
        }
    });
}

TEST_F(fs_test, create_empties_an_existing_file) {
    // The old text is longer than the new on purpose: without truncation the file would still hold
    // 1000 characters, the first ten of them digits.
    dir.put("a.txt", std::string(1000, 'x'));
    fs_handle h = -1;
    ASSERT_EQ(fs_create(dir.path("a.txt").c_str(), &h), 1);
    EXPECT_EQ(fs_write(h, "0123456789", 10), 1);
    EXPECT_EQ(fs_close(h), 1);
    EXPECT_EQ(dir.get("a.txt"), "0123456789");

    // A missing one is made, readable back through the same handle.
    ASSERT_EQ(fs_create(dir.path("new.txt").c_str(), &h), 1);
    EXPECT_EQ(fs_write(h, "abc", 3), 1);
    char buf[4] = {};
    // After the write the handle stands at offset 3, the end of the file. Reading two bytes at the
    // explicit offset 1 gives "bc", and the zeroed fourth byte of buf keeps the string terminated.
    EXPECT_EQ(fs_read_at(h, 1, buf, 2), 1);
    EXPECT_STREQ(buf, "bc");
    EXPECT_EQ(fs_close(h), 1);
    EXPECT_FALSE(hard_error);
}

// A name counts as taken if anything at all bears it: a file, a link to a file, or a link to
// nothing. Being taken is reported through the flag with result 0 and no box, so the caller can
// try another name.
TEST_F(fs_test, create_new_never_opens_what_has_the_name) {
    dir.put("there", "keep");
    dir.put("other", "keep too");
    fsys::create_symlink(dir.path("other"), dir.path("link"));
    fsys::create_symlink(dir.path("nothing"), dir.path("dangling"));
    EXPECT_CHILD_PASSES([&] {
        screen_and_keys();
        for (const char* name : {"there", "link", "dangling"}) {
            SCOPED_TRACE(name);
            fs_handle h = -1;
            // Starts as the opposite of the expected value, so the check below proves that the
            // call wrote it. The successful case further down starts from true for the same
            // reason.
            bool taken = false;
            boxed b = answering({}, [&] { return fs_create_new(dir.path(name).c_str(), &h, &taken); });
            EXPECT_EQ(b.result, 0);
            EXPECT_TRUE(taken);
            EXPECT_TRUE(b.screens.empty()) << "a taken name is no error";
        }
        EXPECT_FALSE(hard_error);
        // Creating through the dangling link would have made its target, so the absence of that
        // file shows the link was not followed.
        EXPECT_FALSE(fsys::exists(dir.path("nothing")));

        fs_handle h = -1;
        bool taken = true;
        ASSERT_EQ(fs_create_new(dir.path("new").c_str(), &h, &taken), 1);
        EXPECT_FALSE(taken);
        EXPECT_EQ(fs_write(h, "abc", 3), 1);
        EXPECT_EQ(fs_close(h), 1);

        // Any other failure is the box's.
        arm_file_fault(file_op::creat, 1, EACCES);
        boxed b = answering({key_esc}, [&] { return fs_create_new(dir.path("denied").c_str(), &h, &taken); });
        EXPECT_EQ(b.result, 0);
        EXPECT_FALSE(taken);
        ASSERT_EQ(b.screens.size(), 1u);
        EXPECT_EQ(box_name(b.screens[0]), dir.path("denied"));
    });
    // The contents are compared as well as the results, since a call could report failure and
    // still have emptied the file or the link's target.
    EXPECT_EQ(dir.get("there"), "keep");
    EXPECT_EQ(dir.get("other"), "keep too");
    EXPECT_EQ(dir.get("new"), "abc");
}

TEST_F(fs_test, reads_seeks_and_tells) {
    dir.put("a.txt", "hello world");
    fs_handle h = -1;
    ASSERT_EQ(fs_open(dir.path("a.txt").c_str(), &h, open_read), 1);
    char buf[16] = {};
    // The result is the number of bytes read, not the 1 or 0 of most other calls.
    EXPECT_EQ(fs_read(h, buf, 5), 5u);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(fs_tell(h), 5);
    // The file has 11 bytes, so five back from the end is offset 6. Two forward from there is 8,
    // which leaves the three bytes "rld".
    EXPECT_EQ(fs_seek(h, -5, seek_end), 1);
    EXPECT_EQ(fs_tell(h), 6);
    EXPECT_EQ(fs_seek(h, 2, seek_current), 1);
    // Without this the "lo" of the earlier "hello" would stay behind the three new bytes and the
    // string would compare as "rldlo".
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(fs_read(h, buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "rld");
    // A failed read also returns 0, so the count alone cannot tell the end of the file from an
    // error. The check of hard_error at the end of the test does that.
    EXPECT_EQ(fs_read(h, buf, sizeof buf), 0u) << "the end of the file";
    EXPECT_EQ(fs_seek(h, 0, seek_start), 1);
    EXPECT_EQ(fs_read(h, buf, 1), 1u);
    EXPECT_EQ(buf[0], 'h');
    EXPECT_EQ(fs_close(h), 1);
    EXPECT_FALSE(hard_error);
}

TEST_F(fs_test, move_replaces_the_target_and_delete_removes) {
    dir.put("old", "new text");
    dir.put("target", "old text");
    // An existing target is replaced without a question, which is what lets a finished new file
    // take the place of the old one.
    EXPECT_EQ(fs_move(dir.path("old").c_str(), dir.path("target").c_str()), 1);
    EXPECT_EQ(dir.get("target"), "new text");
    EXPECT_FALSE(fsys::exists(dir.path("old")));
    EXPECT_EQ(fs_delete(dir.path("target").c_str()), 1);
    EXPECT_FALSE(fsys::exists(dir.path("target")));
    fsys::create_directory(dir.path("sub"));
    EXPECT_EQ(fs_remove_dir(dir.path("sub").c_str()), 1);
    EXPECT_FALSE(fsys::exists(dir.path("sub")));
}

TEST_F(fs_test, listing_follows_the_wildcard_rules) {
    // The set holds both main.c and Main.C, so the scratch directory must be on a file system that
    // tells case apart.
    for (const char* name : {"main.c", "main.h", "Main.C", "README", "Makefile", "a.b.c", ".profile", "x", "xy"})
        dir.put(name, "");
    fsys::create_directory(dir.path("sub"));
    using names = std::vector<std::string>;
    // The star also matches dots and the empty string: "*.c" finds a.b.c, and "main.c*" finds
    // main.c. The entries "." and ".." come with attr_directory alone, although their names begin
    // with a dot like those of hidden files.
    const struct {
        const char* pattern;
        uint8_t attributes;
        names expected;  // sorted
    } cases[] = {
        {"*", 0, {"Main.C", "Makefile", "README", "a.b.c", "main.c", "main.h", "x", "xy"}},
        {"*.*", 0, {"Main.C", "Makefile", "README", "a.b.c", "main.c", "main.h", "x", "xy"}},
        {"*.c", 0, {"a.b.c", "main.c"}},
        {"*.C", 0, {"Main.C"}},
        {"main.?", 0, {"main.c", "main.h"}},
        {"M*", 0, {"Main.C", "Makefile"}},
        {"?", 0, {"x"}},
        {"??", 0, {"xy"}},
        {"x?", 0, {"xy"}},
        {"main.c*", 0, {"main.c"}},
        {"a.*", 0, {"a.b.c"}},
        // A pattern ending in "." names the names without a dot.
        {"*.", 0, {"Makefile", "README", "x", "xy"}},
        {"x.", 0, {"x"}},
        // "X.*" names X itself as well.
        {"Makefile.*", 0, {"Makefile"}},
        {"README", 0, {"README"}},
        {"readme", 0, {}},
        {"main.C", 0, {}},
        // Dot files are hidden, directories listed only on request.
        {"*.*", attr_hidden, {".profile", "Main.C", "Makefile", "README", "a.b.c", "main.c", "main.h", "x", "xy"}},
        {".*", attr_hidden, {".profile"}},
        {"*", attr_directory, {".", "..", "Main.C", "Makefile", "README", "a.b.c", "main.c", "main.h", "sub", "x", "xy"}},
        {"s*", attr_directory, {"sub"}},
    };
    EXPECT_CHILD_PASSES([&] {
        screen_and_keys();
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.pattern << " attributes " << int(c.attributes));
            names got;
            // The names leave through the captured vector. The lambda returns a fixed 0 just to
            // fit the signature, so b.result says nothing here and the screens are what count.
            boxed b = answering({}, [&] {
                got = listing(c.pattern, c.attributes);
                return int16_t(0);
            });
            // A directory gives its names in no fixed order, so both sides are compared sorted by
            // byte value: dot, then capitals, then small letters.
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, c.expected);
            EXPECT_TRUE(b.screens.empty());
        }
    });
}

TEST_F(fs_test, dot_entries_come_first_except_in_the_root) {
    for (const char* name : {"b", "a", "c"}) dir.put(name, "");
    std::vector<std::string> got = listing("*.*", attr_directory);
    // Two dot entries and three files. ASSERT stops the test here, before the indexing below could
    // run past the end of a shorter list.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], ".");
    EXPECT_EQ(got[1], "..");

    fs_entry e{};
    // Uses the find calls directly because listing() puts the scratch directory in front of its
    // pattern. Hidden entries are asked for too, so the dot names cannot be absent merely for
    // being filtered out.
    for (int16_t r = fs_find_first("/*.*", attr_directory | attr_hidden, &e); r == 0; r = fs_find_next(&e)) {
        EXPECT_STRNE(e.name, ".");
        EXPECT_STRNE(e.name, "..");
    }
}

TEST_F(fs_test, entries_carry_attributes_size_and_time) {
    dir.put("plain.c", "12345");
    dir.put(".hidden", "");
    fsys::create_directory(dir.path("sub"));
    fsys::create_directory_symlink(dir.path("sub"), dir.path("to_sub"));
    // The target is missing, so there is no file to take a type or a write permission from. The
    // entry must still be listed, with attributes of its own.
    fsys::create_symlink(dir.path("nowhere"), dir.path("dangling"));
    ASSERT_EQ(mkfifo(dir.path("pipe").c_str(), 0644), 0);

    const struct {
        const char* name;
        uint8_t attributes;
    } cases[] = {
        {"plain.c", attr_archive},
        {".hidden", attr_archive | attr_hidden},
        {"sub", attr_directory},
        {"to_sub", attr_directory},  // listed as what it points at
        {"pipe", attr_system},
        {"dangling", attr_system | attr_read_only},  // nothing there to write
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole byte and not single bits, so an extra attribute fails as well: the
        // pipe, for one, must not carry attr_archive.
        EXPECT_EQ(entry_of(c.name).attributes, c.attributes);
    }
    EXPECT_EQ(entry_of("plain.c").size, 5u);

    // The local time of the last write, as FDATE and FTIME.
    struct tm tm {};
    tm.tm_year = 2005 - 1900;
    tm.tm_mon = 6 - 1;
    tm.tm_mday = 7;
    tm.tm_hour = 8;
    tm.tm_min = 9;
    tm.tm_sec = 10;
    // Lets mktime work out whether daylight saving holds on that day. A fixed 0 could shift the
    // hour by one in zones that have it in June.
    tm.tm_isdst = -1;
    // The first entry is the access time, left alone by UTIME_OMIT; the second is the time of the
    // last write.
    struct timespec times[2] = {{0, UTIME_OMIT}, {mktime(&tm), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.path("plain.c").c_str(), times, 0), 0);
    fs_entry e = entry_of("plain.c");
    // The year counts from 1980 in the top seven bits, then four bits of month and five of day:
    // 2005 gives 25, and 12800 + 192 + 7 = 12999.
    EXPECT_EQ(e.date, (25 << 9) | (6 << 5) | 7);
    // Five bits of hour, six of minute and five of seconds halved, so 10 seconds is stored as 5:
    // 16384 + 288 + 5 = 16677. Odd seconds cannot be represented.
    EXPECT_EQ(e.time, (8 << 11) | (9 << 5) | 5);
}

TEST_F(fs_test, entries_the_user_may_not_write_are_read_only) {
    dir.put("ro", "");
    // The same through the hook, whoever runs the tests.
    arm_file_fault(file_op::access, 1, EACCES);
    EXPECT_EQ(entry_of("ro").attributes, attr_archive | attr_read_only);
    EXPECT_EQ(entry_of("ro").attributes, attr_archive);
}

TEST_F(fs_test, entries_of_files_without_write_permission_are_read_only) {
    // Root may write the file whatever its mode bits say, so the read-only attribute would not
    // appear.
    SKIP_AS_ROOT();
    dir.put("ro", "");
    fsys::permissions(dir.path("ro"), fsys::perms::owner_read);
    EXPECT_EQ(entry_of("ro").attributes, attr_archive | attr_read_only);
}

TEST_F(fs_test, hidden_system_and_directories_only_on_request) {
    dir.put(".hidden", "");
    fsys::create_directory(dir.path("sub"));
    ASSERT_EQ(mkfifo(dir.path("pipe").c_str(), 0644), 0);
    dir.put("ro", "");
    // The count is far above the number of entries looked at below, so the access check keeps
    // failing through all the listings and "ro" stays read-only throughout.
    arm_file_fault(file_op::access, 1, EACCES, 100);
    // Read-only and archive files are always listed.
    EXPECT_EQ(listing("*.*", 0), std::vector<std::string>{"ro"});
    EXPECT_EQ(listing("pipe", attr_system), std::vector<std::string>{"pipe"});
    // Each of these asks for every special kind except the entry's own, which shows that one
    // attribute does not let another in.
    EXPECT_TRUE(listing("pipe", attr_hidden | attr_directory).empty());
    EXPECT_TRUE(listing("sub", attr_hidden | attr_system).empty());
    EXPECT_TRUE(listing(".hidden", attr_system | attr_directory).empty());
}

TEST_F(fs_test, set_time_sets_the_last_write_time) {
    dir.put("a", "");
    fs_handle h = -1;
    ASSERT_EQ(fs_open(dir.path("a").c_str(), &h, open_read_write), 1);
    uint16_t date = (30 << 9) | (2 << 5) | 28;  // 2010-02-28
    // 23:59:58, with the seconds stored as 29. Together with the last day of February, an error of
    // one hour forward would change the date too. The value is 49021, above what a signed 16-bit
    // number holds, so the type must be unsigned.
    uint16_t time = (23 << 11) | (59 << 5) | 29;
    EXPECT_EQ(fs_set_time(h, date, time), 1);
    EXPECT_EQ(fs_close(h), 1);
    // Read back by name after the close, so the time set through the handle must survive closing
    // it.
    fs_entry e = entry_of("a");
    EXPECT_EQ(e.date, date);
    EXPECT_EQ(e.time, time);
}

// Each failed attempt shows one box, and the key pressed there decides between another attempt and
// giving up. hard_error records that a box was needed, whatever came of it.
TEST_F(fs_test, a_failing_write_asks_once_per_attempt) {
    dir.put("a", "");
    EXPECT_CHILD_PASSES([&] {
        screen_and_keys();
        fs_handle h = -1;
        ASSERT_EQ(fs_open(dir.path("a").c_str(), &h, open_write), 1);

        // Two failures, two boxes, two retries: then the write goes through
        // once, whole.
        arm_file_fault(file_op::write, 1, ENOSPC, 2);
        boxed b = answering({key_enter, key_enter}, [&] { return fs_write(h, "hello", 5); });
        EXPECT_EQ(b.result, 1);
        ASSERT_EQ(b.screens.size(), 2u);
        for (const std::string& s : b.screens) {
            // The first byte is the left border of the box in the PC character set. The space
            // after it also ends the hex escape, which would otherwise swallow following hex
            // digits.
            EXPECT_EQ(box_row(s, 1, error_box).substr(0, 29), "\xba ERROR:  Locus   2  Class: 1");
            EXPECT_NE(box_row(s, 3, error_box).find(std::strerror(ENOSPC)), std::string::npos);
            EXPECT_EQ(box_row(s, 5, error_box).substr(0, 26), "\xba ESC-abort RETURN-retry  ");
        }
        // The text is there exactly once, so the failed attempts left nothing behind in the file.
        EXPECT_EQ(dir.get("a"), "hello");
        // Still set although the write succeeded in the end. A caller that wants to know about the
        // outcome must look at the result, not at this flag.
        EXPECT_TRUE(hard_error);

        // Retry once, then give up: the write is made twice and fails.
        hard_error = false;
        arm_file_fault(file_op::write, 1, ENOSPC, 10);
        b = answering({key_enter, key_esc}, [&] { return fs_write(h, "more", 4); });
        EXPECT_EQ(b.result, 0);
        EXPECT_EQ(b.screens.size(), 2u);
        // Ten failures were armed but just two were used: the first attempt and the one retry.
        // Arming also restarts the count, or the two hits from the first half would be included.
        EXPECT_EQ(file_faults_hit(file_op::write), 2);
        EXPECT_TRUE(hard_error);
        EXPECT_EQ(dir.get("a"), "hello");
        fs_close(h);
    });
}

TEST_F(fs_test, each_failing_call_shows_the_box_with_its_name) {
    dir.put("a", "text");
    dir.put("b", "");
    fsys::create_directory(dir.path("sub"));
    const std::string a = dir.path("a");
    const std::string b = dir.path("b");
    const std::string sub = dir.path("sub");
    // One failing call: the operation to break, the error to give it, the name the box must show,
    // and a call whose result is brought to 0 for failure, whatever the function itself returns.
    struct row {
        const char* what;
        file_op op;
        int error;
        std::string shown;
        std::function<int16_t(fs_handle)> call;  // given a handle open on a
    };
    // Where a call involves more than one name, the table fixes which is shown: a move names its
    // target, a directory sync names the directory and not the file passed in, and a listing names
    // the full pattern. The close row and the write to a created file use a second handle on b, so
    // the box must find the name by handle and not show the latest or the first file opened.
    const row cases[] = {
        // A call on a handle names the file the handle was opened on.
        {"read", file_op::read, EIO, a, [](fs_handle h) { char c[4]; return int16_t(fs_read(h, c, 4) != 0); }},
        {"read at", file_op::read, EIO, a, [](fs_handle h) { char c[4]; return fs_read_at(h, 0, c, 4); }},
        {"seek", file_op::lseek, EINVAL, a, [](fs_handle h) { return fs_seek(h, 1, seek_start); }},
        {"tell", file_op::lseek, EBADF, a, [](fs_handle h) { return int16_t(fs_tell(h) != 0); }},
        {"write", file_op::write, ENOSPC, a, [](fs_handle h) { return fs_write(h, "x", 1); }},
        {"sync", file_op::fsync, EIO, a, [](fs_handle h) { return fs_sync(h); }},
        {"chmod", file_op::fchmod, EPERM, a, [](fs_handle h) { return fs_chmod(h, 0600); }},
        {"chown", file_op::fchown, EPERM, a, [](fs_handle h) { return fs_chown(h, 0, 0); }},
        {"close", file_op::close, EIO, b,
         [&](fs_handle) { fs_handle x = -1; return int16_t(fs_open(b.c_str(), &x, open_read) && fs_close(x)); }},
        {"write to a created file", file_op::write, EIO, b,
         [&](fs_handle) { fs_handle x = -1; return int16_t(fs_create(b.c_str(), &x) && fs_write(x, "x", 1)); }},
        {"create", file_op::creat, EROFS, b, [&](fs_handle) { fs_handle x; return fs_create(b.c_str(), &x); }},
        {"open", file_op::open, EACCES, a, [&](fs_handle) { fs_handle x; return fs_open(a.c_str(), &x, open_read); }},
        {"delete", file_op::unlink, EBUSY, b, [&](fs_handle) { return fs_delete(b.c_str()); }},
        {"remove dir", file_op::rmdir, ENOTEMPTY, sub, [&](fs_handle) { return fs_remove_dir(sub.c_str()); }},
        {"move", file_op::rename, EXDEV, b, [&](fs_handle) { return fs_move(a.c_str(), b.c_str()); }},
        {"sync dir", file_op::fsync_dir, EIO, dir.path(), [&](fs_handle) { return fs_sync_dir(a.c_str()); }},
        {"stat", file_op::stat, EACCES, a, [&](fs_handle) { fs_status s; return fs_stat(a.c_str(), &s); }},
        {"lstat", file_op::lstat, EIO, a, [&](fs_handle) { fs_status s; return fs_lstat(a.c_str(), &s); }},
        {"listing", file_op::opendir, EACCES, dir.path("*.*"),
         [&](fs_handle) { fs_entry e; return int16_t(fs_find_first(dir.path("*.*").c_str(), 0, &e) == 0); }},
    };
    EXPECT_CHILD_PASSES([&] {
        screen_and_keys();
        for (const row& c : cases) {
            SCOPED_TRACE(c.what);
            fs_handle h = -1;
            // Opened before the fault is armed, otherwise the row that breaks open would already
            // fail here. Every row gets a fresh handle, since an earlier call may have moved or
            // changed the old one.
            ASSERT_EQ(fs_open(a.c_str(), &h, open_read_write), 1);
            hard_error = false;
            // More failures than needed: if Esc were taken for a retry, the call would fail again
            // and show a second box instead of quietly succeeding.
            arm_file_fault(c.op, 1, c.error, 10);
            boxed r = answering({key_esc}, [&] { return c.call(h); });
            // Disarmed at once, so that the checks and the next row's open work on the real
            // system.
            clear_file_faults();
            EXPECT_EQ(r.result, 0);
            ASSERT_EQ(r.screens.size(), 1u);
            EXPECT_EQ(box_name(r.screens[0]), c.shown);
            EXPECT_NE(box_row(r.screens[0], 3, error_box).find(std::strerror(c.error)), std::string::npos);
            EXPECT_TRUE(hard_error);
            // The system's own close, which goes round the layer and so cannot show a box. It
            // works because an fs_handle is a plain file descriptor.
            close(h);
        }
        // The write row would have changed the first letter, and the move row would have taken the
        // file away, had either reached the disk.
        EXPECT_EQ(dir.get("a"), "text") << "nothing failed for real";
    });
}

// Some errors cannot be cured by trying again. For these Enter has the same effect as Esc: one
// box, then failure.
TEST_F(fs_test, a_name_of_bad_form_gives_up_whatever_the_answer) {
    // A component longer than the system allows: ENAMETOOLONG for real.
    const std::string too_long = dir.path(std::string(300, 'n'));
    EXPECT_CHILD_PASSES([&] {
        screen_and_keys();
        for (key_code answer : {key_enter, key_esc}) {
            hard_error = false;
            boxed b = answering({answer}, [&] {
                fs_handle h;
                return fs_open(too_long.c_str(), &h, open_read);
            });
            EXPECT_EQ(b.result, 0);
            ASSERT_EQ(b.screens.size(), 1u) << "asked once, not again after Enter";
            EXPECT_NE(box_row(b.screens[0], 1, error_box).find("Class: 9"), std::string::npos);
            EXPECT_TRUE(hard_error);
        }
    });
}

// The system lets a directory be opened for reading, so the EISDIR in the first row has to come
// from the layer's own check of what it opened. The other rows must give the same error, so the
// user sees one answer for all modes.
TEST_F(fs_test, a_directory_or_a_device_is_no_file_to_open) {
    fsys::create_directory(dir.path("sub"));
    const std::string sub = dir.path("sub");
    const struct {
        const char* what;
        std::function<int16_t()> op;
        int error;
    } cases[] = {
        {"directory to read", [&] { fs_handle h; return fs_open(sub.c_str(), &h, open_read); }, EISDIR},
        {"directory to write", [&] { fs_handle h; return fs_open(sub.c_str(), &h, open_write); }, EISDIR},
        {"directory to read and write", [&] { fs_handle h; return fs_open(sub.c_str(), &h, open_read_write); }, EISDIR},
        {"directory to create", [&] { fs_handle h; return fs_create(sub.c_str(), &h); }, EISDIR},
    };
    EXPECT_CHILD_PASSES([&] {
        screen_and_keys();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            hard_error = false;
            boxed b = answering({key_esc}, c.op);
            EXPECT_EQ(b.result, 0);
            ASSERT_EQ(b.screens.size(), 1u);
            EXPECT_NE(box_row(b.screens[0], 3, error_box).find(std::strerror(c.error)), std::string::npos);
            EXPECT_TRUE(hard_error);
        }
        // A device may still be written (a printer).
        fs_handle h = -1;
        // Opening for writing is more lenient than for reading: a character device is accepted
        // here, while the next test shows /dev/zero refused for reading.
        boxed b = answering({}, [&] { return fs_open("/dev/null", &h, open_write); });
        EXPECT_EQ(b.result, 1);
        fs_close(h);
    });
}

// For reading, an open never waits: what is not a regular file is refused
// with a box that says what it is, and a device that reads as empty at
// once is an empty file.
TEST_F(fs_test, what_is_no_regular_file_is_refused_for_reading_without_waiting) {
    const std::string pipe = dir.path("pipe");
    const std::string fed_pipe = dir.path("fed pipe");
    const std::string sock = dir.path("sock");
    // Nobody opens this pipe for writing. An ordinary open for reading would wait for a writer,
    // and the test would hang instead of failing.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(fed_pipe.c_str(), 0644), 0);
    // A writer that holds the pipe open with text in it.
    const int writer = open(fed_pipe.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "text\n", 5), 5);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path goes into a fixed array by strcpy, so it must be shorter than the array to leave
    // room for the final zero.
    ASSERT_LT(sock.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, sock.c_str());
    // Binding is what creates the socket's entry in the scratch directory.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    // A block device this user may open, if there is one.
    std::string block;
    // Which block devices exist and may be read depends on the machine. If none is found the name
    // stays empty and its row is passed over.
    for (const auto& e : fsys::directory_iterator("/dev"))
        if (e.is_block_file() && access(e.path().c_str(), R_OK) == 0) {
            block = e.path();
            break;
        }
    const struct {
        const char* what;
        std::string name;
        const char* said;
    } cases[] = {
        {"a named pipe without a writer", pipe, "Not a regular file: a named pipe (FIFO)"},
        {"a named pipe with text waiting", fed_pipe, "Not a regular file: a named pipe (FIFO)"},
        {"a socket", sock, "Not a regular file: a socket"},
        {"a device that reads for ever", "/dev/zero", "Not a regular file: a character device"},
        {"a block device", block, "Not a regular file: a block device"},
    };
    EXPECT_CHILD_PASSES([&] {
        screen_and_keys();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            if (c.name.empty()) continue;  // no block device to open here
            hard_error = false;
            fs_handle h = -1;
            boxed b = answering({key_esc}, [&] { return fs_open(c.name.c_str(), &h, open_read); });
            EXPECT_EQ(b.result, 0);
            ASSERT_EQ(b.screens.size(), 1u);
            // This is another box than the critical-error one: box_row gets no width, and the name
            // stands alone on row 2 without "File: " before it. The slice skips the left border
            // and takes 58 columns, so the scratch paths must fit in that many.
            EXPECT_EQ(trimmed(box_row(b.screens[0], 3).substr(1, 58)), c.said);
            EXPECT_EQ(trimmed(box_row(b.screens[0], 4).substr(1, 58)), "File NOT read");
            EXPECT_EQ(trimmed(box_row(b.screens[0], 2).substr(1, 58)), c.name);
            EXPECT_TRUE(hard_error) << "never taken for a new file";
        }
        // /dev/null is an empty file, read without waiting.
        hard_error = false;
        fs_handle h = -1;
        boxed b = answering({}, [&] { return fs_open("/dev/null", &h, open_read); });
        EXPECT_EQ(b.result, 1);
        EXPECT_TRUE(b.screens.empty());
        char buf[8];
        // Zero bytes with hard_error still clear is a true end of file, which makes the device
        // look like an empty file.
        EXPECT_EQ(fs_read(h, buf, sizeof buf), 0u);
        EXPECT_EQ(fs_close(h), 1);
        EXPECT_FALSE(hard_error);
        // A regular file opened the same way reads as it always did.
        dir.put("plain", "abc");
        ASSERT_EQ(fs_open(dir.path("plain").c_str(), &h, open_read), 1);
        EXPECT_EQ(fs_read(h, buf, sizeof buf), 3u);
        fs_close(h);
    });
    // Held open until the child is done. Closing the writer earlier would drop the waiting text
    // and leave the second pipe no different from the first.
    close(writer);
    close(listener);
}

// A file that exists but cannot be opened must not look like a missing one: a missing file fails
// silently, while this one shows a box and sets hard_error even if a retry then opens it.
TEST_F(fs_test, an_unreadable_file_shows_the_box_and_is_not_new) {
    dir.put("secret", "text");
    const std::string secret = dir.path("secret");
    EXPECT_CHILD_PASSES([&] {
        screen_and_keys();
        // Denied once, then allowed: RETURN-retry opens it.
        arm_file_fault(file_op::open, 1, EACCES);
        fs_handle h = -1;
        boxed b = answering({key_enter}, [&] { return fs_open(secret.c_str(), &h, open_read); });
        EXPECT_EQ(b.result, 1);
        EXPECT_EQ(b.screens.size(), 1u);
        EXPECT_EQ(box_name(b.screens[0]), secret);
        EXPECT_TRUE(hard_error) << "the loader must not take it for a new file";
        char buf[8] = {};
        // All four bytes come through, so the handle filled in by the second attempt is a working
        // one.
        EXPECT_EQ(fs_read(h, buf, sizeof buf), 4u);
        fs_close(h);
    });
}

TEST_F(fs_test, a_file_without_read_permission_shows_the_box) {
    // Permission bits do not stop root from reading, so the open would succeed and no box would
    // appear.
    SKIP_AS_ROOT();
    dir.put("secret", "text");
    fsys::permissions(dir.path("secret"), fsys::perms::none);
    const std::string secret = dir.path("secret");
    EXPECT_CHILD_PASSES([&] {
        screen_and_keys();
        boxed b = answering({key_esc}, [&] {
            fs_handle h;
            return fs_open(secret.c_str(), &h, open_read);
        });
        EXPECT_EQ(b.result, 0);
        ASSERT_EQ(b.screens.size(), 1u);
        EXPECT_NE(box_row(b.screens[0], 3, error_box).find(std::strerror(EACCES)), std::string::npos);
        EXPECT_TRUE(hard_error);
    });
}

// Asks beforehand whether a file could be written. A missing file passes, because there is nothing
// in the way of creating it; a file that refuses access brings up the box.
TEST_F(fs_test, writable_refuses_a_file_the_user_may_not_write) {
    dir.put("a", "");
    const std::string a = dir.path("a");
    const std::string missing = dir.path("missing");
    EXPECT_CHILD_PASSES([&] {
        screen_and_keys();
        // Packs two answers into one result: 1 for the existing file plus 2 for the missing one. A
        // result of 1 would mean the missing file was refused, 2 the existing one.
        boxed b = answering({}, [&] { return int16_t(fs_writable(a.c_str()) + 2 * fs_writable(missing.c_str())); });
        EXPECT_EQ(b.result, 3) << "a writable file and a missing one";
        EXPECT_FALSE(hard_error);

        arm_file_fault(file_op::access, 1, EACCES, 10);
        b = answering({key_esc}, [&] { return fs_writable(a.c_str()); });
        EXPECT_EQ(b.result, 0);
        ASSERT_EQ(b.screens.size(), 1u);
        EXPECT_EQ(box_name(b.screens[0]), a);
        EXPECT_TRUE(hard_error);
    });
}

TEST_F(fs_test, writable_refuses_a_read_only_file) {
    // As root the access check passes in spite of the mode, and no box would be shown.
    SKIP_AS_ROOT();
    dir.put("a", "");
    fsys::permissions(dir.path("a"), fsys::perms::owner_read);
    const std::string a = dir.path("a");
    EXPECT_CHILD_PASSES([&] {
        screen_and_keys();
        boxed b = answering({key_esc}, [&] { return fs_writable(a.c_str()); });
        EXPECT_EQ(b.result, 0);
        EXPECT_EQ(b.screens.size(), 1u);
    });
}

// fs_stat goes through a link to the file behind it, while fs_lstat describes the link itself. The
// saver can thus learn of a link or of further hard links before it replaces anything.
TEST_F(fs_test, stat_tells_what_the_saver_keeps) {
    dir.put("a", "12345");
    fsys::permissions(dir.path("a"), fsys::perms::owner_read | fsys::perms::owner_write | fsys::perms::group_read);
    // A second name for the same file, which raises its link count to 2. The symbolic link made
    // next does not add to that count.
    ASSERT_EQ(link(dir.path("a").c_str(), dir.path("hard").c_str()), 0);
    fsys::create_symlink("a", dir.path("link"));

    fs_status s{};
    ASSERT_EQ(fs_stat(dir.path("link").c_str(), &s), 1);
    // Just the permission bits: the system's mode field also carries the file type, which here is
    // reported by the separate flags.
    EXPECT_EQ(s.mode, 0640u);
    EXPECT_EQ(s.owner, geteuid());
    EXPECT_EQ(s.group, getegid());
    EXPECT_EQ(s.links, 2u);
    EXPECT_EQ(s.size, 5);
    EXPECT_TRUE(s.regular);
    EXPECT_FALSE(s.symlink);
    EXPECT_GT(s.mtime, 0);

    // Reuses the same structure, so the call must also clear flags left from the one before:
    // regular was true and has to become false.
    ASSERT_EQ(fs_lstat(dir.path("link").c_str(), &s), 1);
    EXPECT_TRUE(s.symlink);
    EXPECT_FALSE(s.regular);

    ASSERT_EQ(fs_stat(dir.path().c_str(), &s), 1);
    EXPECT_TRUE(s.directory);
}

TEST_F(fs_test, chmod_and_chown_carry_mode_and_owner) {
    dir.put("a", "");
    fs_handle h = -1;
    ASSERT_EQ(fs_open(dir.path("a").c_str(), &h, open_write), 1);
    // An unusual mode, with reading for others but not for the group, so it cannot be mistaken for
    // what a common umask gives a new file.
    EXPECT_EQ(fs_chmod(h, 0604), 1);
    // Giving a file the owner and group it already has is allowed without root, so the successful
    // path can be tested by any user.
    EXPECT_EQ(fs_chown(h, geteuid(), getegid()), 1);
    EXPECT_EQ(fs_sync(h), 1);
    EXPECT_EQ(fs_close(h), 1);
    // Takes the path of the file and syncs the directory that holds it, which is what makes a new
    // or renamed entry last.
    EXPECT_EQ(fs_sync_dir(dir.path("a").c_str()), 1);
    fs_status s{};
    ASSERT_EQ(fs_stat(dir.path("a").c_str(), &s), 1);
    EXPECT_EQ(s.mode, 0604u);
}

// Follows links one by one until a name that is no link. That name need not exist: a dangling link
// gives its missing target and a missing file gives itself, both with result 1, so a save can
// create the file there.
TEST_F(fs_test, readlink_follows_chains_to_the_file) {
    dir.put("file", "");
    fsys::create_directory(dir.path("sub"));
    fsys::create_symlink(dir.path("file"), dir.path("abs"));     // absolute target
    fsys::create_symlink("abs", dir.path("rel"));            // relative, to a link
    // Has to be resolved from sub, where the link lies, and not from the working directory. The
    // whole chain is sub/up, rel, abs, file.
    fsys::create_symlink("../rel", dir.path("sub/up"));      // from another directory
    fsys::create_symlink("not_yet", dir.path("dangling"));  // a save creates it
    const struct {
        std::string name;
        std::string target;
    } cases[] = {
        {dir.path("file"), dir.path("file")},
        {dir.path("abs"), dir.path("file")},
        {dir.path("rel"), dir.path("file")},
        {dir.path("sub/up"), dir.path("file")},
        {dir.path("dangling"), dir.path("not_yet")},
        {dir.path("missing"), dir.path("missing")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char out[256] = {};
        ASSERT_EQ(fs_readlink(c.name.c_str(), out, sizeof out), 1);
        // Joining a relative target to its directory may leave a ".." in the path, so both sides
        // are normalised first. The weak form is needed because two of the targets do not exist.
        EXPECT_EQ(fsys::weakly_canonical(out), fsys::weakly_canonical(c.target));
        EXPECT_EQ(out[0], '/');
    }
    char out[256];
    ASSERT_EQ(fs_readlink(dir.path("rel").c_str(), out, sizeof out), 1);
    // A plain string comparison this time: the last link's absolute target replaces the path built
    // so far instead of being joined to it.
    EXPECT_EQ(std::string(out), dir.path("file")) << "an absolute target is taken as it is";
    EXPECT_FALSE(hard_error);
}

// Two links that point at each other would be followed without end, so the walk must stop by
// itself and report ELOOP.
TEST_F(fs_test, readlink_refuses_a_loop) {
    fsys::create_symlink("b", dir.path("a"));
    fsys::create_symlink("a", dir.path("b"));
    const std::string a = dir.path("a");
    EXPECT_CHILD_PASSES([&] {
        screen_and_keys();
        char out[256] = {};
        // The answer is Enter, yet one box is all that appears: a loop is not tried again. The box
        // names the path that was asked for, not the link where the walk stopped.
        boxed b = answering({key_enter}, [&] { return fs_readlink(a.c_str(), out, sizeof out); });
        EXPECT_EQ(b.result, 0);
        ASSERT_EQ(b.screens.size(), 1u);
        EXPECT_NE(box_row(b.screens[0], 3, error_box).find(std::strerror(ELOOP)), std::string::npos);
        EXPECT_EQ(box_name(b.screens[0]), a);
        EXPECT_TRUE(hard_error);
    });
}

}  // namespace
