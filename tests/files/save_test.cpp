// Saving: the text writer's bytes, every save path with Safe Save and
// backups on and off, what survives each failure (made through the platform
// layer's fault hook), what a save keeps of the file (mode, owner, links),
// the unsaved-changes questions, and file copy and move.

#include "files/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/load.h"
#include "fs/fs.h"
#include "keyboard/key_store.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "screen/status_line.h"
#include "settings/settings.h"
#include "support/editor.h"
#include "support/modal.h"
#include "support/scratch_dir.h"
#include "text/sheet.h"
#include "text/text_test_util.h"
#include "text/view.h"
#include "ui/message_box.h"

namespace {

namespace fsys = std::filesystem;
using text_test::lines;
using contents = std::optional<std::string>;  // nullopt: no such file

class save_test : public testing::Test {
protected:
    void SetUp() override {
        heap_start();
        reset_text_model();
        reset_view_ring();
        reset_settings();
        clear_file_faults();
        hard_error = false;
    }
    void TearDown() override {
        clear_file_faults();
        reset_settings();
    }

    struct stat status_of(const std::string& name) const {
        struct stat st {};
        EXPECT_EQ(lstat(dir.path(name).c_str(), &st), 0) << name;
        return st;
    }

    // A current, modified sheet of these lines named dir + name.
    mem_handle sheet_of(const std::string& name, const lines& text, int16_t line_end = line_end_lf) const {
        mem_handle sh = new_current_sheet();
        text_test::set_text(sh, text);
        sheet* s = sheet_at(sh);
        s->line_end = line_end;
        std::snprintf(s->file_name, sizeof s->file_name, "%s", name.empty() ? "" : dir.path(name).c_str());
        s->modified = 1;
        return sh;
    }

    // The boxes shown, each as "G/C extra text" for a message box or
    // "fs name" for the system error box, with this test's directory left
    // out of the names.
    std::string seen(const std::string& screen) const {
        std::vector<std::string> rows = lines_of(screen);
        if (rows.size() < 16) return "?";
        std::string name;
        std::string what;
        if (rows[10].substr(11, 6) == "ERROR:") {
            what = "fs";
            name = trimmed(rows[11].substr(19, 50));
        } else if (rows[10][10] == '\xba') {
            what = trimmed(rows[10].substr(21, 5)) + "/" + trimmed(rows[10].substr(26, 5));
            name = trimmed(rows[11].substr(11, 58));
        } else if (rows[1][1] == '\xda') {
            return trimmed(rows[2].substr(2, 28));  // a prompt: its label
        } else {
            return "no box";
        }
        const std::string d = dir.path();
        if (name.compare(0, d.size(), d) == 0) name.erase(0, d.size());
        return name.empty() ? what : what + " " + name;
    }

    // Runs op with the keys as the answers; the boxes it showed.
    std::vector<std::string> answering(const std::vector<key_code>& keys, const std::function<void()>& op) const {
        std::vector<std::string> shown;
        for (const std::string& s : run_modal(op, keys)) shown.push_back(seen(s));
        return shown;
    }

    scratch_dir dir{"tov-save"};
};

// The editor set up as the boxes need it, in a child process of its own.
void with_screen(const std::function<void()>& body) {
    EXPECT_CHILD_PASSES([&] {
        screen_with_status_and_keys();
        body();
    });
}

// ---- The writer -----------------------------------------------------------

TEST_F(save_test, writer_puts_the_sheets_line_end_between_lines) {
    const std::string binary = [] {
        std::string b;
        for (int c = 0; c < 256; ++c) b += char(c);
        return b;
    }();
    const std::string long_a(5000, 'a'), long_b(5000, 'b');
    const std::string long_x(max_line_length, 'x');
    const struct {
        const char* what;
        lines text;
        int16_t line_end;
        bool eof;
        std::string bytes;
    } cases[] = {
        {"CR LF", {"abc", ""}, line_end_crlf, false, "abc\r\n"},
        {"LF", {"abc", ""}, line_end_lf, false, "abc\n"},
        {"CR LF and EOF", {"abc", ""}, line_end_crlf, true, "abc\r\n\x1a"},
        {"LF and EOF", {"abc", ""}, line_end_lf, true, "abc\n\x1a"},
        {"one empty line", {""}, line_end_crlf, false, ""},
        {"one empty line and EOF", {""}, line_end_crlf, true, "\x1a"},
        {"no lines at all", {}, line_end_lf, false, ""},
        {"no line end after the last line", {"a", "b"}, line_end_lf, false, "a\nb"},
        {"only line ends", {"", "", ""}, line_end_crlf, false, "\r\n\r\n"},
        {"every byte value unchanged", {binary, ""}, line_end_lf, false, binary + "\n"},
        // The second line runs across the first page's end.
        {"two lines of 5000", {long_a, long_b}, line_end_crlf, false, long_a + "\r\n" + long_b},
        // A page filled exactly, and a line end split across two pages.
        {"a full page", {long_x, "yyyy", ""}, line_end_crlf, false, long_x + "\r\nyyyy\r\n"},
        {"a line end across pages", {long_x, "yyyyy", "z"}, line_end_crlf, false, long_x + "\r\nyyyyy\r\nz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_eof = c.eof;
        mem_handle sh = sheet_of("out", c.text, c.line_end);
        EXPECT_EQ(write_text_file(sh, nullptr, false), write_done);
        EXPECT_EQ(dir.get("out"), c.bytes);
        EXPECT_EQ(sheet_at(sh)->modified, 0);
    }
}

TEST_F(save_test, writer_leaves_nothing_of_a_longer_old_file) {
    dir.put("out", std::string(20000, 'o'));
    mem_handle sh = sheet_of("out", {"abc", ""});
    EXPECT_EQ(write_text_file(sh, nullptr, false), write_done);
    EXPECT_EQ(dir.get("out"), "abc\n");
}

TEST_F(save_test, writer_writes_to_another_name_and_for_the_printer) {
    mem_handle sh = sheet_of("own", {"a", "b"}, line_end_lf);
    EXPECT_EQ(write_text_file(sh, dir.path("other").c_str(), false), write_done);
    EXPECT_EQ(dir.get("other"), "a\nb");
    EXPECT_EQ(dir.get("own"), std::nullopt);

    // The printer takes CR LF whatever the sheet's style, after the whole
    // setup field; printing saves nothing.
    sheet_at(sh)->modified = 1;
    std::strcpy(settings.printer_setup, "\x1b" "E");
    EXPECT_EQ(write_text_file(sh, dir.path("prn").c_str(), true), write_done);
    std::string setup(sizeof settings.printer_setup, '\0');
    setup[0] = '\x1b';
    setup[1] = 'E';
    EXPECT_EQ(dir.get("prn"), setup + "a\r\nb");
    EXPECT_EQ(sheet_at(sh)->modified, 1);

    settings.printer_setup[0] = 0;
    EXPECT_EQ(write_text_file(sh, dir.path("prn").c_str(), true), write_done);
    EXPECT_EQ(dir.get("prn"), "a\r\nb");
}

TEST_F(save_test, writer_failures_keep_the_sheet_modified) {
    with_screen([&] {
        // More text than one buffer holds, so that it takes several writes.
        lines text(12, std::string(8000, 'x'));
        text.push_back("");
        mem_handle sh = sheet_of("out", text);
        // Opening fails: result 1, nothing made.
        arm_file_fault(file_op::creat, 1, EACCES);
        int16_t r = -1;
        EXPECT_EQ(answering({key_esc}, [&] { r = write_text_file(sh, nullptr, false); }),
                  std::vector<std::string>{"fs out"});
        EXPECT_EQ(r, write_cannot_open);
        EXPECT_EQ(dir.get("out"), std::nullopt);

        // The second buffer's write fails: result 2, the partial file gone.
        arm_file_fault(file_op::write, 2, ENOSPC);
        EXPECT_EQ(answering({key_esc}, [&] { r = write_text_file(sh, nullptr, false); }), std::vector<std::string>{"fs"});
        EXPECT_EQ(r, write_failed);
        EXPECT_EQ(dir.get("out"), std::nullopt);
        EXPECT_EQ(sheet_at(sh)->modified, 1);

        // write_current_sheet names the file in its box.
        arm_file_fault(file_op::write, 1, ENOSPC);
        EXPECT_EQ(answering({key_esc, key_esc}, [&] { r = write_current_sheet(nullptr); }),
                  (std::vector<std::string>{"fs", "2/201 out"}));
        EXPECT_EQ(r, 0);
        arm_file_fault(file_op::creat, 1, EACCES);
        EXPECT_EQ(answering({key_esc, key_esc}, [&] { r = write_current_sheet(dir.path("else").c_str()); }),
                  (std::vector<std::string>{"fs else", "2/200 else"}));
        EXPECT_EQ(r, 0);
        EXPECT_EQ(sheet_at(sh)->modified, 1);
        EXPECT_EQ(answering({}, [&] { r = write_current_sheet(nullptr); }), std::vector<std::string>{});
        EXPECT_EQ(r, 1);
        EXPECT_EQ(sheet_at(sh)->modified, 0);
    });
}

// ---- Round trips ------------------------------------------------------------

// A load then a save gives back the file byte for byte, its line-end style
// kept, whatever bytes its lines hold; only a last line without a line end
// gains one.
TEST_F(save_test, load_then_save_gives_the_same_bytes) {
    std::string binary;
    for (int c = 0; c < 256; ++c)
        if (c != '\n' && c != '\r') binary += char(c);
    const struct {
        const char* what;
        std::string bytes;
        std::string saved;  // when not the same
    } cases[] = {
        {"CR LF", "int main()\r\n{\r\n\treturn 0;\r\n}\r\n", ""},
        {"LF", "int main()\n{\n\treturn 0;\n}\n", ""},
        {"only line ends", "\r\n\r\n\r\n", ""},
        {"empty", "", ""},
        {"every byte value", binary + "\n" + binary + "\n", ""},
        {"every byte value, CR LF", binary + "\r\n" + binary + "\r\n", ""},
        {"long lines across pages", std::string(8000, 'a') + "\r\n" + std::string(8000, 'b') + "\r\n", ""},
        {"no line end at the end, LF", "a\nb", "a\nb\n"},
        {"no line end at the end, CR LF", "a\r\nb", "a\r\nb\r\n"},
        {"no line end at all", "abc", "abc\n"},
    };
    with_screen([&] {
        load_progress = [](uint32_t) {};
        load_warning = [](int16_t group, int16_t code, int16_t) -> int16_t {
            ADD_FAILURE() << "warning " << group << "/" << code;
            return answer_abort;
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            dir.put("rt.txt", c.bytes);
            mem_handle sh = new_current_sheet();
            ASSERT_EQ(load_text_file(sh, dir.path("rt.txt").c_str(), true), 1);
            EXPECT_EQ(sheet_at(sh)->modified, 0);
            sheet_at(sh)->modified = 1;
            EXPECT_TRUE(answering({}, [&] { EXPECT_EQ(save_current(), 1); }).empty());
            const std::string& saved = c.saved.empty() ? c.bytes : c.saved;
            EXPECT_EQ(dir.get("rt.txt"), saved);
            EXPECT_EQ(write_text_file(sh, dir.path("copy.txt").c_str(), false), write_done);
            EXPECT_EQ(dir.get("copy.txt"), saved);
        }
    });
}

// ---- Save paths -------------------------------------------------------------

void set_save_flags(bool safe, bool backup) {
    settings.editor_flags = int16_t((safe ? editor_safe_save : 0) | (backup ? editor_backup : 0));
}

TEST_F(save_test, every_setting_saves_and_keeps_the_previous_version) {
    with_screen([&] {
        for (bool safe : {true, false}) {
            for (bool backup : {true, false}) {
                SCOPED_TRACE(testing::Message() << "safe save " << safe << ", backups " << backup);
                set_save_flags(safe, backup);
                dir.put("a.txt", "v0\n");
                fsys::remove(dir.path("a.BAK"));
                mem_handle sh = sheet_of("a.txt", {"v1", ""});
                int16_t r = -1;
                EXPECT_TRUE(answering({}, [&] { r = save_current(); }).empty());
                EXPECT_EQ(r, 1);
                EXPECT_EQ(dir.get("a.txt"), "v1\n");
                EXPECT_EQ(dir.get("a.BAK"), backup ? contents("v0\n") : std::nullopt);
                EXPECT_EQ(dir.get("a.S$"), std::nullopt);
                EXPECT_EQ(sheet_at(sh)->modified, 0);

                // A second save over an existing backup: the backup holds
                // the version before it.
                text_test::set_text(sh, {"v2", ""});
                sheet_at(sh)->modified = 1;
                EXPECT_TRUE(answering({}, [&] { r = save_current(); }).empty());
                EXPECT_EQ(r, 1);
                EXPECT_EQ(dir.get("a.txt"), "v2\n");
                EXPECT_EQ(dir.get("a.BAK"), backup ? contents("v1\n") : std::nullopt);
                EXPECT_EQ(dir.get("a.S$"), std::nullopt);

                // A new file has nothing to back up: with backups on that
                // is said, and the save goes on.
                fsys::remove(dir.path("new.txt"));
                sheet_of("new.txt", {"n", ""});
                std::vector<std::string> expected;
                if (backup) expected = {"2/204 new.BAK"};
                EXPECT_EQ(answering(backup ? std::vector<key_code>{key_space} : std::vector<key_code>{},
                                    [&] { r = save_current(); }),
                          expected);
                EXPECT_EQ(r, 1);
                EXPECT_EQ(dir.get("new.txt"), "n\n");
                EXPECT_EQ(dir.get("new.BAK"), std::nullopt);
            }
        }
    });
}

TEST_F(save_test, what_survives_each_failure) {
    const struct {
        const char* what;
        bool safe;
        bool backup;
        file_op op;
        int nth;
        int error;
        std::vector<key_code> keys;
        std::vector<std::string> boxes;
        int16_t result;
        contents file, temp, backup_file;  // afterwards
    } cases[] = {
        // Safe Save on: the file and its backup are untouched until the
        // text is safe in the temporary file, which a failure removes.
        {"disk full writing the temporary file", true, true, file_op::write, 1, ENOSPC, {key_esc, key_esc},
         {"fs", "2/201 a.S$"}, 0, "old\n", std::nullopt, "older\n"},
        {"temporary file cannot be created", true, false, file_op::creat, 1, EACCES, {key_esc, key_esc},
         {"fs a.S$", "2/200 a.S$"}, 0, "old\n", std::nullopt, "older\n"},
        {"temporary file cannot be flushed", true, false, file_op::fsync, 1, EIO, {key_esc, key_esc},
         {"fs", "2/201 a.S$"}, 0, "old\n", std::nullopt, "older\n"},
        {"backup cannot be made: the save goes on", true, true, file_op::creat, 2, EACCES, {key_esc, key_space},
         {"fs a.BAK", "2/204 a.BAK"}, 1, "new\n", std::nullopt, "older\n"},
        // The final rename fails: the text stays in the temporary file,
        // which the box names.
        {"final rename fails", true, false, file_op::rename, 1, EACCES, {key_esc, key_esc},
         {"fs a.txt", "2/206 a.S$"}, 0, "old\n", "new\n", "older\n"},
        {"final rename fails after the backup", true, true, file_op::rename, 1, EACCES, {key_esc, key_esc},
         {"fs a.txt", "2/206 a.S$"}, 0, "old\n", "new\n", "old\n"},
        {"file not writable, safe save", true, true, file_op::access, 1, EACCES, {key_esc},
         {"fs a.txt"}, 0, "old\n", std::nullopt, "older\n"},
        // Safe Save off.
        {"file not writable", false, true, file_op::access, 1, EACCES, {key_esc},
         {"fs a.txt"}, 0, "old\n", std::nullopt, "older\n"},
        {"backup cannot be made: cancelled", false, true, file_op::creat, 1, EACCES, {key_esc, key_esc},
         {"fs a.BAK", "2/204 a.BAK"}, 0, "old\n", std::nullopt, "older\n"},
        {"backup cannot be made: continued", false, true, file_op::creat, 1, EACCES, {key_esc, key_space},
         {"fs a.BAK", "2/204 a.BAK"}, 1, "new\n", std::nullopt, "older\n"},
        {"file cannot be opened", false, false, file_op::creat, 1, EACCES, {key_esc, key_esc},
         {"fs a.txt", "2/200 a.txt"}, 0, "old\n", std::nullopt, "older\n"},
        // The write after the backup's own: the backup is copied back.
        {"disk full, backup copied back", false, true, file_op::write, 2, ENOSPC, {key_esc, key_esc},
         {"fs", "2/201 a.txt"}, 0, "old\n", std::nullopt, "old\n"},
        // Without backup or temporary file the half-written file goes,
        // and the sheet keeps the only copy.
        {"disk full, no backup", false, false, file_op::write, 1, ENOSPC, {key_esc, key_esc},
         {"fs", "2/201 a.txt"}, 0, std::nullopt, std::nullopt, "older\n"},
    };
    with_screen([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            set_save_flags(c.safe, c.backup);
            dir.put("a.txt", "old\n");
            dir.put("a.BAK", "older\n");
            fsys::remove(dir.path("a.S$"));
            mem_handle sh = sheet_of("a.txt", {"new", ""});
            arm_file_fault(c.op, c.nth, c.error);
            int16_t r = -1;
            EXPECT_EQ(answering(c.keys, [&] { r = save_current(); }), c.boxes);
            clear_file_faults();
            EXPECT_EQ(r, c.result);
            EXPECT_EQ(sheet_at(sh)->modified, c.result ? 0 : 1);
            EXPECT_EQ(dir.get("a.txt"), c.file);
            EXPECT_EQ(dir.get("a.S$"), c.temp);
            EXPECT_EQ(dir.get("a.BAK"), c.backup_file);
        }
    });
}

TEST_F(save_test, a_read_only_file_is_never_replaced) {
    SKIP_AS_ROOT();
    with_screen([&] {
        dir.put("ro.txt", "old\n");
        ASSERT_EQ(chmod(dir.path("ro.txt").c_str(), 0444), 0);
        const struct stat before = status_of("ro.txt");
        for (bool safe : {true, false}) {
            SCOPED_TRACE(safe ? "safe save" : "in place");
            set_save_flags(safe, true);
            mem_handle sh = sheet_of("ro.txt", {"new", ""});
            int16_t r = -1;
            EXPECT_EQ(answering({key_esc}, [&] { r = save_current(); }), std::vector<std::string>{"fs ro.txt"});
            EXPECT_EQ(r, 0);
            EXPECT_EQ(sheet_at(sh)->modified, 1);
            EXPECT_EQ(dir.get("ro.txt"), "old\n");
            EXPECT_EQ(status_of("ro.txt").st_ino, before.st_ino);
            EXPECT_EQ(std::distance(fsys::directory_iterator(dir.path()), fsys::directory_iterator()), 1)
                << "nothing but the file itself";
        }
    });
}

TEST_F(save_test, no_name_no_save) {
    with_screen([&] {
        sheet_of("", {"text", ""});
        int16_t r = -1;
        EXPECT_EQ(answering({key_esc}, [&] { r = save_current(); }), std::vector<std::string>{"2/203"});
        EXPECT_EQ(r, 0);
        // Save as asks for a name; leaving the prompt saves nothing.
        EXPECT_EQ(answering({key_esc}, [&] { r = save_as(); }), std::vector<std::string>{"Save:"});
        EXPECT_EQ(r, 1);
        EXPECT_STREQ(current_sheet()->file_name, "");
        EXPECT_EQ(std::distance(fsys::directory_iterator(dir.path()), fsys::directory_iterator()), 0);
    });
}

// ---- What a save keeps of the file ---------------------------------------------

TEST_F(save_test, permission_bits_are_kept_for_the_file_and_its_backup) {
    with_screen([&] {
        set_save_flags(true, true);
        // The backup of the previous round stays: an old backup is made no
        // more readable than the file either.
        for (mode_t mode : {0644, 0600, 0640, 02750}) {
            SCOPED_TRACE(testing::Message() << std::oct << mode);
            dir.put("m.txt", "old\n");
            ASSERT_EQ(chmod(dir.path("m.txt").c_str(), mode), 0);
            sheet_of("m.txt", {"new", ""});
            EXPECT_TRUE(answering({}, [&] { EXPECT_EQ(save_current(), 1); }).empty());
            EXPECT_EQ(dir.get("m.txt"), "new\n");
            EXPECT_EQ(status_of("m.txt").st_mode & 07777, mode);
            // A backup is no more readable than the file was.
            EXPECT_EQ(status_of("m.BAK").st_mode & 0777, mode & 0777);
        }
    });
}

TEST_F(save_test, owner_and_group_are_kept) {
    uid_t owner = geteuid();
    gid_t group = getegid();
    if (geteuid() == 0) {
        owner = 4321;
        group = 4322;
    } else {
        // Another group of the user's, when there is one.
        gid_t groups[64];
        int n = getgroups(64, groups);
        for (int i = 0; i < n; ++i)
            if (groups[i] != group) {
                group = groups[i];
                break;
            }
    }
    dir.put("o.txt", "old\n");
    ASSERT_EQ(chown(dir.path("o.txt").c_str(), owner, group), 0);
    with_screen([&] {
        sheet_of("o.txt", {"new", ""});
        EXPECT_TRUE(answering({}, [&] { EXPECT_EQ(save_current(), 1); }).empty());
    });
    EXPECT_EQ(dir.get("o.txt"), "new\n");
    EXPECT_EQ(status_of("o.txt").st_uid, owner);
    EXPECT_EQ(status_of("o.txt").st_gid, group);
    EXPECT_EQ(dir.get("o.S$"), std::nullopt);
}

TEST_F(save_test, an_owner_that_cannot_be_carried_is_kept_by_saving_in_place) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a file of another user: run as root";
    // Root's file, writable by all, saved by another user: a new file would
    // change hands, so the text goes over the old one.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    dir.put("r.txt", "old\n");
    ASSERT_EQ(chmod(dir.path("r.txt").c_str(), 0666), 0);
    const ino_t inode = status_of("r.txt").st_ino;
    with_screen([&] {
        ASSERT_EQ(setgid(65534), 0);
        ASSERT_EQ(setuid(65534), 0);
        sheet_of("r.txt", {"new", ""});
        EXPECT_TRUE(answering({}, [&] { EXPECT_EQ(save_current(), 1); }).empty());
    });
    EXPECT_EQ(dir.get("r.txt"), "new\n");
    EXPECT_EQ(status_of("r.txt").st_uid, 0u);
    EXPECT_EQ(status_of("r.txt").st_ino, inode);
    EXPECT_EQ(dir.get("r.S$"), std::nullopt);
}

TEST_F(save_test, a_symbolic_link_is_saved_through) {
    fsys::create_directory(dir.path("real"));
    dir.put("real/t.txt", "old\n");
    fsys::create_symlink("real/t.txt", dir.path("link.txt"));
    fsys::create_symlink("real/gone.txt", dir.path("dangling.txt"));
    with_screen([&] {
        for (bool safe : {true, false}) {
            SCOPED_TRACE(safe ? "safe save" : "in place");
            set_save_flags(safe, true);
            sheet_of("link.txt", {safe ? "safe" : "direct", ""});
            EXPECT_TRUE(answering({}, [&] { EXPECT_EQ(save_current(), 1); }).empty());
            EXPECT_TRUE(fsys::is_symlink(dir.path("link.txt")));
            EXPECT_EQ(fsys::read_symlink(dir.path("link.txt")), "real/t.txt");
            EXPECT_EQ(dir.get("real/t.txt"), safe ? "safe\n" : "direct\n");
            // The backup and the temporary file go beside the file.
            EXPECT_EQ(dir.get("real/t.BAK"), safe ? "old\n" : "safe\n");
            EXPECT_EQ(dir.get("real/t.S$"), std::nullopt);
            EXPECT_EQ(dir.get("link.BAK"), std::nullopt);
        }
        // A link to nothing yet: the file is made where it points.
        set_save_flags(true, false);
        sheet_of("dangling.txt", {"made", ""});
        EXPECT_TRUE(answering({}, [&] { EXPECT_EQ(save_current(), 1); }).empty());
        EXPECT_TRUE(fsys::is_symlink(dir.path("dangling.txt")));
        EXPECT_EQ(dir.get("real/gone.txt"), "made\n");
    });
}

TEST_F(save_test, a_file_with_two_names_is_saved_in_place) {
    dir.put("a.txt", "old\n");
    fsys::create_hard_link(dir.path("a.txt"), dir.path("b.txt"));
    const ino_t inode = status_of("a.txt").st_ino;
    with_screen([&] {
        sheet_of("a.txt", {"new", ""});
        EXPECT_TRUE(answering({}, [&] { EXPECT_EQ(save_current(), 1); }).empty());
        EXPECT_EQ(dir.get("b.txt"), "new\n");
        EXPECT_EQ(dir.get("a.S$"), std::nullopt);

        // A shorter text leaves nothing of the longer one; the copy over
        // the file failing keeps the temporary file, which the box names.
        mem_handle sh = sheet_of("a.txt", {"x", ""});
        arm_file_fault(file_op::creat, 2, ENOSPC);  // the first makes the temporary file
        int16_t r = -1;
        EXPECT_EQ(answering({key_esc, key_esc}, [&] { r = save_current(); }),
                  (std::vector<std::string>{"fs a.txt", "2/206 a.S$"}));
        EXPECT_EQ(r, 0);
        EXPECT_EQ(sheet_at(sh)->modified, 1);
        EXPECT_EQ(dir.get("a.S$"), "x\n");
        EXPECT_EQ(dir.get("b.txt"), "new\n");
        fsys::remove(dir.path("a.S$"));
        EXPECT_TRUE(answering({}, [&] { EXPECT_EQ(save_current(), 1); }).empty());
    });
    EXPECT_EQ(dir.get("a.txt"), "x\n");
    EXPECT_EQ(dir.get("b.txt"), "x\n");
    EXPECT_EQ(status_of("a.txt").st_ino, inode);
    EXPECT_EQ(status_of("a.txt").st_nlink, 2u);
}

TEST_F(save_test, the_temporary_name_never_writes_through_to_another_file) {
    dir.put("a.txt", "old\n");
    dir.put("other", "keep\n");
    fsys::create_symlink(dir.path("other"), dir.path("a.S$"));
    with_screen([&] {
        sheet_of("a.txt", {"new", ""});
        EXPECT_TRUE(answering({}, [&] { EXPECT_EQ(save_current(), 1); }).empty());
    });
    EXPECT_EQ(dir.get("a.txt"), "new\n");
    EXPECT_EQ(dir.get("other"), "keep\n");
    EXPECT_EQ(dir.get("a.S$"), std::nullopt);
}

TEST_F(save_test, a_directory_named_as_the_file_is_refused) {
    fsys::create_directory(dir.path("d"));
    with_screen([&] {
        mem_handle sh = sheet_of("d", {"x", ""});
        int16_t r = -1;
        EXPECT_EQ(answering({key_esc, key_esc}, [&] { r = save_current(); }),
                  (std::vector<std::string>{"fs d", "2/200 d"}));
        EXPECT_EQ(r, 0);
        EXPECT_EQ(sheet_at(sh)->modified, 1);
    });
    EXPECT_TRUE(fsys::is_directory(dir.path("d")));
    EXPECT_EQ(std::distance(fsys::directory_iterator(dir.path()), fsys::directory_iterator()), 1);
}

// ---- The unsaved-changes questions ----------------------------------------------

TEST_F(save_test, query_save_asks_only_for_changed_sheets_and_goes_on_only_when_saved) {
    with_screen([&] {
        dir.put("a.txt", "old\n");
        mem_handle sh = sheet_of("a.txt", {"new", ""});
        mem_handle v = open_view(10, 40, 1, 0, sh);
        mem_handle scrap = sheet_of("", {"scrap", ""});
        sheet_at(scrap)->sheet_flags |= sheet_keep | sheet_no_save;
        mem_handle scrap_view = open_view(10, 40, 12, 0, scrap);
        int16_t r = -1;

        EXPECT_TRUE(answering({}, [&] { r = query_save(scrap_view); }).empty());
        EXPECT_EQ(r, 1);
        sheet_at(sh)->modified = 0;
        EXPECT_TRUE(answering({}, [&] { r = query_save(v); }).empty());
        EXPECT_EQ(r, 1);

        sheet_at(sh)->modified = 1;
        const struct {
            const char* what;
            bool disk_full;
            std::vector<key_code> keys;
            std::vector<std::string> boxes;
            int16_t result;
            bool saved;
        } cases[] = {
            {"N goes on without saving", false, {'n'}, {"2/100 a.txt"}, 1, false},
            {"Esc cancels", false, {key_esc}, {"2/100 a.txt"}, 0, false},
            // The mended fault: a failed save is the user's cancel.
            {"Y with a failing save cancels", true, {'y', key_esc, key_esc}, {"2/100 a.txt", "fs", "2/201 a.S$"}, 0,
             false},
            {"Y saves and goes on", false, {'Y'}, {"2/100 a.txt"}, 1, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            if (c.disk_full) arm_file_fault(file_op::write, 1, ENOSPC);
            EXPECT_EQ(answering(c.keys, [&] { r = query_save(v); }), c.boxes);
            clear_file_faults();
            EXPECT_EQ(r, c.result);
            EXPECT_EQ(dir.get("a.txt"), c.saved ? "new\n" : "old\n");
            EXPECT_EQ(sheet_at(sh)->modified, c.saved ? 0 : 1);
        }

        // The sheet asked about need not be the current one.
        text_test::set_text(sh, {"again", ""});
        sheet_at(sh)->modified = 1;
        EXPECT_EQ(cur_sheet, scrap);
        EXPECT_EQ(answering({'y'}, [&] { r = query_save(v); }), std::vector<std::string>{"2/100 a.txt"});
        EXPECT_EQ(r, 1);
        EXPECT_EQ(dir.get("a.txt"), "again\n");
        EXPECT_EQ(cur_sheet, scrap);

        // An unnamed sheet asks for a name; Esc there cancels.
        mem_handle unnamed = sheet_of("", {"x", ""});
        mem_handle uv = open_view(10, 40, 1, 40, unnamed);
        EXPECT_EQ(answering({'y', key_esc}, [&] { r = query_save(uv); }), (std::vector<std::string>{"2/100", "Save:"}));
        EXPECT_EQ(r, 0);
    });
}

TEST_F(save_test, query_save_all_asks_round_the_ring_and_stops_at_a_cancel) {
    with_screen([&] {
        for (const char* name : {"a", "b", "c"}) dir.put(name, "old\n");
        // The front view is the last opened: c, then b, then a.
        mem_handle a = sheet_of("a", {"new a", ""});
        open_view(8, 40, 1, 0, a);
        mem_handle b = sheet_of("b", {"new b", ""});
        sheet_at(b)->modified = 0;
        open_view(8, 40, 1, 40, b);
        mem_handle c = sheet_of("c", {"new c", ""});
        open_view(8, 40, 10, 0, c);
        // A second view of a: it comes up again only while still modified.
        open_view(6, 40, 10, 40, a);
        int16_t r = -1;
        const struct {
            const char* what;
            std::vector<key_code> keys;
            std::vector<std::string> boxes;
            int16_t result;
        } cases[] = {
            {"N to all", {'n', 'n', 'n'}, {"2/100 a", "2/100 c", "2/100 a"}, 1},
            {"Esc first", {key_esc}, {"2/100 a"}, 0},
            {"Esc second", {'n', key_esc}, {"2/100 a", "2/100 c"}, 0},
        };
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            EXPECT_EQ(answering(k.keys, [&] { r = query_save_all(); }), k.boxes);
            EXPECT_EQ(r, k.result);
        }
        // Saved once, a sheet is not asked about again.
        EXPECT_EQ(answering({'y', 'n'}, [&] { r = query_save_all(); }),
                  (std::vector<std::string>{"2/100 a", "2/100 c"}));
        EXPECT_EQ(r, 1);
        EXPECT_EQ(dir.get("a"), "new a\n");
        EXPECT_EQ(dir.get("b"), "old\n");
        EXPECT_EQ(dir.get("c"), "old\n");
    });
}

// The whole editor: two files open, one changed; Alt-X asks once, and N
// leaves without writing anything.
TEST_F(save_test, quitting_asks_once_and_no_leaves_the_file_unwritten) {
    dir.put("one.c", "int one;\n");
    dir.put("two.txt", "two\n");
    const std::string one = dir.path("one.c");
    const std::string two = dir.path("two.txt");
    EXPECT_CHILD_PASSES([&] {
        start_editor();
        // Opened while the editor waits for a key, as the command line
        // would open them.
        ASSERT_EQ(open_file_view(one.c_str(), false), 1);
        ASSERT_EQ(open_file_view(two.c_str(), false), 1);
        ASSERT_EQ(view_count, 3);  // and the empty sheet of the start
        const mem_handle v = find_view(one.c_str());
        ASSERT_NE(v, 0u);
        // The changed sheet is not the current one.
        ASSERT_NE(v, cur_view);
        const mem_handle was = cur_sheet;
        cur_sheet = view_of(v)->sheet;
        ASSERT_EQ(insert_char(view_of(v)->cursor_mark, 'x'), 1);
        cur_sheet = was;

        keys({key_alt_x});
        EXPECT_FALSE(editor_ended());
        const std::string shown = screen_text();
        EXPECT_NE(shown.find("File has unsaved changes."), std::string::npos) << shown;
        EXPECT_NE(shown.find(one), std::string::npos) << shown;
        keys({'n'});
        EXPECT_EQ(wait_exit(), 0);
    });
    EXPECT_EQ(dir.get("one.c"), "int one;\n");
    EXPECT_EQ(dir.get("two.txt"), "two\n");
    EXPECT_EQ(std::distance(fsys::directory_iterator(dir.path()), fsys::directory_iterator()), 2);
}

// ---- Copy, move, remove ---------------------------------------------------------

TEST_F(save_test, copy_file_copies_bytes_time_and_mode) {
    std::string big;
    for (int i = 0; i < 30000; ++i) big += char(i * 7);
    dir.put("src", big);
    ASSERT_EQ(chmod(dir.path("src").c_str(), 0640), 0);
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};  // 2001-09-09, an even second
    ASSERT_EQ(utimensat(AT_FDCWD, dir.path("src").c_str(), times, 0), 0);
    dir.put("old", "an old target, longer than nothing");
    ASSERT_EQ(chmod(dir.path("old").c_str(), 0604), 0);
    with_screen([&] {
        EXPECT_TRUE(answering({}, [&] {
            EXPECT_EQ(copy_file(dir.path("src").c_str(), dir.path("dst").c_str(), true), 1);
            EXPECT_EQ(copy_file(dir.path("src").c_str(), dir.path("old").c_str(), false), 1);
            // A missing source: nothing, not even an empty target.
            EXPECT_EQ(copy_file(dir.path("none").c_str(), dir.path("dst2").c_str(), true), 0);
        }).empty());
    });
    EXPECT_EQ(dir.get("dst"), big);
    EXPECT_EQ(status_of("dst").st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(status_of("dst").st_mode & 0777, 0640u);
    EXPECT_EQ(dir.get("old"), big);
    EXPECT_EQ(status_of("old").st_mode & 0777, 0604u) << "an existing target keeps its mode";
    EXPECT_EQ(dir.get("dst2"), std::nullopt);
}

TEST_F(save_test, copy_file_stops_at_esc_when_allowed) {
    dir.put("src", std::string(100000, 's'));
    with_screen([&] {
        const struct {
            const char* what;
            key_code key;
            bool esc_allowed;
            int16_t result;
            size_t keys_left;
        } cases[] = {
            {"Esc stops it", key_esc, true, 0, 0},
            {"another key is taken and dropped", 'x', true, 1, 0},
            {"keys are not looked at", key_esc, false, 1, 1},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            feed_keys(&c.key, 1);
            ASSERT_TRUE(wait_reader_blocked(10000));
            ASSERT_EQ(key_count(), 1u);
            EXPECT_EQ(copy_file(dir.path("src").c_str(), dir.path("dst").c_str(), c.esc_allowed), c.result);
            EXPECT_EQ(dir.get("dst"), c.result ? contents(std::string(100000, 's')) : std::nullopt);
            EXPECT_EQ(key_count(), c.keys_left);
            while (key_count() > 0) read_key();
            fsys::remove(dir.path("dst"));
        }
    });
}

TEST_F(save_test, copy_file_guarded_refuses_a_copy_onto_itself) {
    dir.put("same", "text");
    const struct stat before = status_of("same");
    with_screen([&] {
        int16_t r = -1;
        EXPECT_EQ(answering({key_esc}, [&] { r = copy_file_guarded(dir.path("same").c_str(), dir.path("same").c_str()); }),
                  std::vector<std::string>{"3/201 same"});
        EXPECT_EQ(r, 0);
        EXPECT_TRUE(
            answering({}, [&] { r = copy_file_guarded(dir.path("same").c_str(), dir.path("copy").c_str()); }).empty());
        EXPECT_EQ(r, 1);
    });
    EXPECT_EQ(dir.get("same"), "text");
    EXPECT_EQ(dir.get("copy"), "text");
    const struct stat after = status_of("same");
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(save_test, a_failed_copy_leaves_no_target) {
    dir.put("src", std::string(200000, 's'));  // several buffers' worth
    with_screen([&] {
        arm_file_fault(file_op::write, 2, ENOSPC);
        int16_t r = -1;
        EXPECT_EQ(answering({key_esc}, [&] { r = copy_file(dir.path("src").c_str(), dir.path("dst").c_str(), false); }),
                  std::vector<std::string>{"fs"});
        EXPECT_EQ(r, 0);
    });
    EXPECT_EQ(dir.get("dst"), std::nullopt);
    EXPECT_EQ(dir.get("src"), std::string(200000, 's'));
}

TEST_F(save_test, move_file_renames_or_copies_and_removes) {
    dir.put("one", "1");
    dir.put("two", "2");
    with_screen([&] {
        int16_t r = -1;
        EXPECT_TRUE(answering({}, [&] { r = move_file(dir.path("one").c_str(), dir.path("moved").c_str()); }).empty());
        EXPECT_EQ(r, 1);
        // The rename refused (as across file systems): copied, then removed.
        arm_file_fault(file_op::rename, 1, EXDEV);
        EXPECT_EQ(answering({key_esc}, [&] { r = move_file(dir.path("two").c_str(), dir.path("moved2").c_str()); }),
                  std::vector<std::string>{"fs moved2"});
        EXPECT_EQ(r, 1);
        // Nothing to move.
        EXPECT_TRUE(answering({}, [&] { r = move_file(dir.path("none").c_str(), dir.path("x").c_str()); }).empty());
        EXPECT_EQ(r, 0);
    });
    EXPECT_EQ(dir.get("one"), std::nullopt);
    EXPECT_EQ(dir.get("moved"), "1");
    EXPECT_EQ(dir.get("two"), std::nullopt);
    EXPECT_EQ(dir.get("moved2"), "2");
    EXPECT_EQ(dir.get("x"), std::nullopt);
}

TEST_F(save_test, remove_path_removes_files_and_directories) {
    dir.put("f", "");
    fsys::create_directory(dir.path("d"));
    with_screen([&] {
        EXPECT_TRUE(answering({}, [&] {
            EXPECT_EQ(remove_path(dir.path("f").c_str()), 1);
            EXPECT_EQ(remove_path(dir.path("d").c_str()), 1);
            EXPECT_EQ(remove_path(dir.path("none").c_str()), 0);
        }).empty());
    });
    EXPECT_FALSE(fsys::exists(dir.path("f")));
    EXPECT_FALSE(fsys::exists(dir.path("d")));
}

}  // namespace
