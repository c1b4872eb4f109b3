// Path completion and the path operations of the file-name prompts and
// the filelist, in their POSIX form.

#include "filelist/paths.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/terminal.h"
#include "support/editor.h"
#include "support/modal.h"
#include "support/scratch_dir.h"

namespace {

namespace fsys = std::filesystem;

// HOME as the test wants it, put back afterwards.
class home_as {
public:
    // The text HOME had is copied before setenv runs, because the pointer from getenv need not
    // stay good once the environment changes.
    explicit home_as(const char* value) {
        const char* old = std::getenv("HOME");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("HOME", value, 1);
    }
    // An unset HOME and an empty one are different states, so had_ decides between putting the old
    // text back and removing the variable altogether.
    ~home_as() {
        if (had_)
            setenv("HOME", old_.c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    bool had_ = false;
    std::string old_;
};

// full_path works in place, so the name goes into a buffer of path_size bytes and the completed
// text comes back in the same one. The name with its NUL has to fit there. A failed EXPECT does
// not return, so the caller's comparison still runs and shows what the buffer held.
std::string completed(const std::string& name, const char* default_dir) {
    char buf[path_size];
    std::strcpy(buf, name.c_str());
    EXPECT_EQ(full_path(buf, sizeof buf, default_dir), 1) << name;
    return buf;
}

// Under a rooted default, a ".." at the root is dropped. With an empty default there is no root to
// stop at: in "a/../../x" the first ".." removes "a", the second has nothing to remove and is
// kept, which leaves "../x".
TEST(full_path, completes_names_against_the_default_directory) {
    // The object has to live as long as the loop, since the rows with "~/" read HOME. "~/../v/x"
    // becomes "/home/u/../v/x", and the ".." then takes off "u", giving "/home/v/x".
    home_as home("/home/u");
    const struct {
        const char* name;
        const char* default_dir;
        const char* result;
    } cases[] = {
        {"foo.c", "/work/src/", "/work/src/foo.c"},
        {"./foo.c", "/work/src/", "/work/src/foo.c"},
        {"sub/x.c", "/work/src/", "/work/src/sub/x.c"},
        {"../foo.c", "/work/src/", "/work/foo.c"},
        {"../../foo.c", "/work/src/", "/foo.c"},
        {"../../../../foo.c", "/work/src/", "/foo.c"},  // nothing above the root
        {"/../x", "/work/src/", "/x"},
        {"/etc/passwd", "/work/src/", "/etc/passwd"},
        {"sub/./x/../y.c", "/work/src/", "/work/src/sub/y.c"},
        {"a//b///c", "/work/src/", "/work/src/a/b/c"},
        {"//x", "/work/src/", "/x"},
        {"~/notes", "/work/src/", "/home/u/notes"},
        {"~/../v/x", "/work/src/", "/home/v/x"},
        {"~", "/work/src/", "/work/src/~"},  // only "~/" means home
        {"~x/a", "/work/src/", "/work/src/~x/a"},
        {"x", "/work", "/work/x"},            // a default without its "/"
        {"dir\\x", "/work/", "/work/dir\\x"},  // a backslash is a character here
        // A directory gets "*." so that it opens the filelist.
        {"sub/", "/work/src/", "/work/src/sub/*."},
        {".", "/work/src/", "/work/src/*."},
        {"..", "/work/src/", "/work/*."},
        {"sub/..", "/work/src/", "/work/src/*."},
        {"/", "/work/src/", "/*."},
        {"~/", "/work/src/", "/home/u/*."},
        // Every other byte is kept as it is.
        {"my file.c", "/w/", "/w/my file.c"},
        {"it's \"q\".c", "/w/", "/w/it's \"q\".c"},
        {"a\nb", "/w/", "/w/a\nb"},
        {"\xff\xfe\x80.c", "/w/", "/w/\xff\xfe\x80.c"},
        {"*.c", "/w/", "/w/*.c"},
        // Without a known current directory names stay relative.
        {"x", "", "x"},
        {"../x", "", "../x"},
        {"a/../../x", "", "../x"},
        {"../../x", "", "../../x"},
        {".", "", "./*."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.name << "' in '" << c.default_dir << "'");
        EXPECT_EQ(completed(c.name, c.default_dir), c.result);
    }
}

// An empty name is not taken for the directory itself: it gets neither the default directory nor
// "*.", unlike ".".
TEST(full_path, an_empty_name_stays_empty_and_null_means_cur_dir) {
    EXPECT_EQ(completed("", "/w/"), "");
    // cur_dir is shared by the whole process, so its text is kept here and restored below. The
    // check in between is an EXPECT, which lets the restoring line run even when the comparison
    // fails.
    char saved[path_size];
    std::strcpy(saved, cur_dir);
    std::strcpy(cur_dir, "/cur/");
    EXPECT_EQ(completed("x.c", nullptr), "/cur/x.c");
    std::strcpy(cur_dir, saved);
}

// HOME is normalized together with the name: the doubled slash inside it and the one at its end
// both collapse, so "~/a" yields "/home/u/a" with single slashes.
TEST(full_path, home_keeps_its_own_form_out) {
    home_as home("/home//u/");
    EXPECT_EQ(completed("~/a", "/w/"), "/home/u/a");
}

// A result may have 255 bytes, which with the NUL fills a buffer of 256, and a smaller buffer
// lowers the limit. What counts is the completed path, so the default directory and an added "*."
// are part of the length.
TEST(full_path, refuses_results_longer_than_255_bytes_without_cutting) {
    // One slash and 254 letters make exactly 255 bytes, the longest result accepted; the next row
    // adds one byte and is refused.
    const std::string at_limit = "/" + std::string(254, 'a');
    const struct {
        std::string name;
        const char* default_dir;
        size_t buffer;
        bool accepted;
    } cases[] = {
        {at_limit, "/", 256, true},
        {at_limit + "b", "/", 256, false},
        {std::string(254, 'a'), "/", 256, true},   // relative, 255 once complete
        {std::string(255, 'a'), "/", 256, false},
        {"/" + std::string(251, 'a') + "/", "/", 256, true},  // 253 and "*."
        {"/" + std::string(252, 'a') + "/", "/", 256, false},
        {"/" + std::string(20, 'a'), "/", 21, false},  // the buffer's own size
        {"/" + std::string(19, 'a'), "/", 21, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name.size() << " bytes in a buffer of " << c.buffer);
        // A refusal puts up a modal box, which needs a screen and keys; in a child process that
        // state cannot reach the tests that follow.
        EXPECT_CHILD_PASSES([&c] {
            screen_and_keys();
            // The buffer must hold the input even where full_path is told of less room. In the row
            // with 20 letters the name has 21 bytes and needs 22 with its NUL, while c.buffer is
            // 21.
            std::vector<char> buf(std::max(c.buffer, c.name.size() + 1));
            std::strcpy(buf.data(), c.name.c_str());
            // Neither answer of full_path is -1, so a call that was not made cannot pass for a
            // result.
            int16_t got = -1;
            std::vector<std::string> shown =
                run_modal([&] { got = full_path(buf.data(), c.buffer, c.default_dir); }, {' '});
            if (c.accepted) {
                EXPECT_EQ(got, 1);
                EXPECT_TRUE(shown.empty());
                EXPECT_LE(std::strlen(buf.data()), c.buffer - 1);
                // This leaves the lambda of one case, and the loop goes on with the next row.
                return;
            }
            EXPECT_EQ(got, 0);
            EXPECT_EQ(std::string(buf.data()), c.name) << "the name is never cut";
            // An ASSERT, because the lines below index shown[0] and would read past an empty
            // vector.
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(box_row(shown[0], 1).substr(0, 20), "\xba Error:   10   200 ");
            // The name as given, its last 58 characters.
            std::string tail = c.name.size() > 58 ? c.name.substr(c.name.size() - 58) : c.name;
            EXPECT_EQ(trimmed(box_row(shown[0], 2).substr(1, 58)), tail);
            // The literal is in two pieces because "F" is a hexadecimal digit: written together,
            // it would be read as part of the \x escape.
            EXPECT_EQ(box_row(shown[0], 3).substr(0, 22), "\xba" "Filename is too long ");
            EXPECT_EQ(box_row(shown[0], 5).substr(0, 17), "\xba SPACE-continue ");
        });
    }
}

// Wildcards draw on the base by position. For "?x*.*" on "main.txt", "?" gives "m", "x" stands in
// for "a", "*" copies the rest, "in", and the second "*" copies "txt": "mxin.txt". A "?" past the
// end of the name adds nothing, so eight of them still give "main". The base's name ends at its
// first dot, as "a.b.c" with "*.x" giving "a.x" shows.
TEST(apply_pattern, builds_names_from_a_pattern_and_a_base) {
    const struct {
        const char* base;
        const char* pattern;
        const char* result;
    } cases[] = {
        {"/src/main.txt", "*.bak", "/src/main.bak"},
        {"/src/main.txt", "new.txt", "/src/new.txt"},
        {"/src/main.txt", "?x*.*", "/src/mxin.txt"},
        {"/src/main.txt", "*.*", "/src/main.txt"},
        {"/src/main.txt", "*", "/src/main"},
        {"/src/main.txt", "*.S$", "/src/main.S$"},
        {"/src/main.txt", "x?", "/src/xa"},
        {"/src/main.txt", "????????.???", "/src/main.txt"},
        {"/src/main.txt", "*.?", "/src/main.t"},
        {"/src/main.txt", "../*.bak", "/main.bak"},
        {"/src/main.txt", "/tmp/*.bak", "/tmp/main.bak"},
        {"/src/main.txt", "sub/*.bak", "/src/sub/main.bak"},
        {"/src/Makefile", "*.bak", "/src/Makefile.bak"},
        {"/src/a.b.c", "*.x", "/src/a.x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << " with " << c.pattern);
        char result[path_size] = {};
        EXPECT_EQ(apply_pattern(result, sizeof result, c.base, c.pattern), 1);
        EXPECT_STREQ(result, c.result);
    }
}

TEST(apply_pattern, refuses_a_result_that_grows_too_long) {
    EXPECT_CHILD_PASSES([] {
        screen_and_keys();
        // The directory takes 202 bytes with its slashes, the name 49 and the extension 4, so the
        // base is already at the limit of 255.
        const std::string base = "/" + std::string(200, 'd') + "/" + std::string(49, 'n') + ".txt";
        char result[path_size] = "unchanged";
        int16_t got = -1;
        std::vector<std::string> shown =
            run_modal([&] { got = apply_pattern(result, sizeof result, base.c_str(), "**.bak"); }, {' '});
        // "*" copies the 49 characters: 255 bytes in all.
        EXPECT_EQ(got, 1);
        EXPECT_TRUE(shown.empty());
        // The directory's 202 bytes, the 49 copied by "*" and the 15 of ".long_extension" come to
        // 266 even without the "x", so the result is refused with one box.
        shown = run_modal([&] { got = apply_pattern(result, sizeof result, base.c_str(), "*x*.long_extension"); }, {' '});
        EXPECT_EQ(got, 0);
        EXPECT_EQ(shown.size(), 1u);
    });
}

TEST(descend, moves_into_a_subdirectory_or_the_parent_keeping_the_pattern) {
    const struct {
        const char* path;
        const char* dir;
        const char* result;
    } cases[] = {
        {"/work/*.txt", "sub", "/work/sub/*.txt"},
        {"/work/*.txt", "sub/", "/work/sub/*.txt"},
        {"/work/*.txt", "..", "/*.txt"},
        {"/work/a/*.c", "..", "/work/*.c"},
        {"/work/*.txt", ".", "/work/*.txt"},
        {"/work/*.txt", "./", "/work/*.txt"},
        {"/*.txt", "..", "/*.txt"},  // the root has no parent
        {"/*.txt", "sub", "/sub/*.txt"},
        {"/work/*.a_long_pattern_kept_whole", "sub", "/work/sub/*.a_long_pattern_kept_whole"},
        {"sub/*.c", "..", "*.c"},
        {"*.c", "..", "../*.c"},
        {"../*.c", "..", "../../*.c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " with " << c.dir);
        char path[path_size];
        std::strcpy(path, c.path);
        EXPECT_EQ(descend(path, sizeof path, c.dir), 1);
        EXPECT_STREQ(path, c.result);
    }
}

// The start has 1 + 240 + 1 + 3 bytes. A step down adds the directory's name and one slash, so
// nine characters add 10 and reach 255, while ten go one over.
TEST(descend, refuses_a_path_that_would_not_fit) {
    std::string start = "/" + std::string(240, 'd') + "/*.c";  // 245 bytes
    char path[path_size];
    std::strcpy(path, start.c_str());
    EXPECT_EQ(descend(path, sizeof path, "123456789"), 1);  // 255
    // The accepted step above has changed path, so the start is put back for the second attempt to
    // begin at 245 bytes again.
    std::strcpy(path, start.c_str());
    EXPECT_EQ(descend(path, sizeof path, "1234567890"), 0);  // 256
    EXPECT_EQ(std::string(path), start);
    // The path just refused is still usable, and going up from it makes it shorter.
    EXPECT_EQ(descend(path, sizeof path, ".."), 1);
    EXPECT_STREQ(path, "/*.c");
}

TEST(set_name_part, replaces_the_name_within_the_limit) {
    char path[path_size] = "/work/a.c";
    EXPECT_EQ(set_name_part(path, sizeof path, "b.h"), 1);
    EXPECT_STREQ(path, "/work/b.h");
    // An empty name is allowed and leaves the directory with its closing slash.
    EXPECT_EQ(set_name_part(path, sizeof path, ""), 1);
    EXPECT_STREQ(path, "/work/");

    const std::string dir = "/" + std::string(249, 'd') + "/";  // 251 bytes
    std::strcpy(path, (dir + "x").c_str());
    EXPECT_EQ(set_name_part(path, sizeof path, "1234"), 1);  // 255
    EXPECT_EQ(std::string(path), dir + "1234");
    EXPECT_EQ(set_name_part(path, sizeof path, "12345"), 0);  // 256
    // After a refusal the path holds the result of the last accepted call, not a shortened new
    // name.
    EXPECT_EQ(std::string(path), dir + "1234");

    // The limit follows the size passed in. "/w/" takes 3 bytes, so 8 more and the NUL fill all
    // 12, and a ninth character no longer fits.
    char small[12] = "/w/a.c";
    EXPECT_EQ(set_name_part(small, sizeof small, "12345678"), 1);  // 11
    EXPECT_EQ(set_name_part(small, sizeof small, "123456789"), 0);
    EXPECT_STREQ(small, "/w/12345678");
}

TEST(has_wildcard, finds_star_and_question_mark_anywhere) {
    const struct {
        const char* name;
        int16_t result;
    } cases[] = {
        {"/w/*.c", 1}, {"/w/a?.c", 1}, {"/w*/a.c", 1}, {"/w/a.c", 0}, {"", 0}, {"[a].c", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(has_wildcard(c.name), c.result) << c.name;
}

// A path that ends in a slash has an empty name, not a null pointer, and one without a slash is
// all name.
TEST(name_part, starts_after_the_last_slash) {
    EXPECT_STREQ(name_part("/work/a.c"), "a.c");
    EXPECT_STREQ(name_part("/work/"), "");
    EXPECT_STREQ(name_part("a.c"), "a.c");
    EXPECT_STREQ(name_part("/"), "");
}

// GoogleTest makes a new fixture object for each test, so every test starts with its own scratch
// directory.
class in_temp_dir : public testing::Test {
protected:
    scratch_dir dir{"tov-paths"};
};

TEST_F(in_temp_dir, default_extension_only_where_it_names_the_file_meant) {
    for (const char* name : {"Makefile", "foo.C", "bar", "bar.C", "baz.c", "x.txt", "x.txt.C", "sub.d/foo.C"}) {
        // Needed for "sub.d/foo.C", whose directory must exist before the file is put there. The
        // dot in "sub.d" also shows that an extension is looked for in the name alone.
        fsys::create_directories(fsys::path(dir.path(name)).parent_path());
        dir.put(name, "");
    }
    // The link's target does not exist, so a check that follows links would call "link" missing
    // and, with link.C present, add the extension.
    fsys::create_symlink("nowhere", dir.path("link"));
    dir.put("link.C", "");
    const struct {
        const char* name;
        const char* ext;
        const char* result;
    } cases[] = {
        {"Makefile", "C", "Makefile"},  // exists: stays
        {"foo", "C", "foo.C"},          // missing, and foo.C exists
        {"foo", ".C", "foo.C"},
        {"bar", "C", "bar"},            // both exist: the name as given
        {"baz", "C", "baz"},            // only baz.c: case counts
        {"none", "C", "none"},          // neither exists: a new file
        {"x.txt", "C", "x.txt"},        // has an extension
        {"sub.d/foo", "C", "sub.d/foo.C"},
        {"link", "C", "link"},          // a dangling link is a name in use
        {"foo", "", "foo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char path[path_size];
        std::strcpy(path, dir.path(c.name).c_str());
        int16_t added = apply_default_extension(path, sizeof path, c.ext);
        EXPECT_EQ(std::string(path), dir.path(c.result));
        // The answer is 1 exactly when the name was changed, so the expected value comes from
        // comparing the two names in the row.
        EXPECT_EQ(added, std::strcmp(c.name, c.result) != 0 ? 1 : 0);
    }
}

TEST_F(in_temp_dir, default_extension_never_overflows_the_buffer) {
    // With this file present the extension would be added, so lack of room is what stops it: ".C"
    // and the NUL need three bytes after the name and the buffer has two.
    dir.put("abcdefgh.C", "");
    std::string name = dir.path("abcdefgh");
    std::vector<char> buf(name.size() + 2);  // room for one more byte only
    std::strcpy(buf.data(), name.c_str());
    EXPECT_EQ(apply_default_extension(buf.data(), buf.size(), "C"), 0);
    EXPECT_EQ(std::string(buf.data()), name);
}

TEST_F(in_temp_dir, cur_dir_is_the_working_directory_with_a_slash) {
    // The working directory and cur_dir belong to the whole process, so both are changed in a
    // child.
    EXPECT_CHILD_PASSES([this] {
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        EXPECT_TRUE(query_cur_dir());
        // The system reports the working directory with symbolic links resolved, so the scratch
        // path is resolved too before the comparison.
        EXPECT_EQ(std::string(cur_dir), fsys::canonical(dir.path()).string() + "/");
        ASSERT_EQ(chdir("/"), 0);
        EXPECT_TRUE(query_cur_dir());
        // The root already ends in a slash and must not become "//".
        EXPECT_STREQ(cur_dir, "/");
    });
}

TEST_F(in_temp_dir, cur_dir_that_cannot_be_had_leaves_names_relative) {
    // run_child is called directly because the child's error output is examined afterwards, not
    // just whether it passed.
    child_result r = run_child([this] {
        // The message is for a terminal without the editor's screen, as in a
        // fresh process; tests run before in this one may have left theirs
        // up. Put back as a signal does: nothing goes through their video
        // state.
        install_test_terminal({});
        term_restore_async();
        fsys::create_directory(dir.path("gone"));
        ASSERT_EQ(chdir(dir.path("gone").c_str()), 0);
        // On POSIX systems a process may stay in a directory that has been removed, but the
        // directory has no path any more, so asking for it fails.
        ASSERT_EQ(rmdir(dir.path("gone").c_str()), 0);
        EXPECT_FALSE(query_cur_dir());
        EXPECT_STREQ(cur_dir, "");
    });
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("Error getting current directory"), std::string::npos) << r.err;
}

}  // namespace
