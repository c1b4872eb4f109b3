// Saving: the text writer's bytes, every save path with Safe Save and
// backups on and off, what survives each failure (made through the platform
// layer's fault hook), what a save keeps of the file (mode, owner, links),
// the unsaved-changes questions, and file copy and move.

#include "files/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files/load.h"
#include "fs/fs.h"
#include "keyboard/key_store.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/video.h"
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
    // A fault that was armed but never reached would otherwise stay armed and strike a later test.
    void TearDown() override {
        clear_file_faults();
        reset_settings();
    }

    // lstat looks at a symbolic link itself and not at its target. A missing file counts as a test
    // failure, but the call still returns a zeroed struct, so the test runs on.
    struct stat status_of(const std::string& name) const {
        struct stat st {};
        EXPECT_EQ(lstat(dir.path(name).c_str(), &st), 0) << name;
        return st;
    }

    // A current, modified sheet of these lines named dir + name.
    mem_handle sheet_of(const std::string& name, const lines& text, int16_t line_end = line_end_lf) const {
        // The new sheet becomes the current one, and that is the sheet save_current and save_as
        // work on. A test that makes two sheets is left with the second as current.
        mem_handle sh = new_current_sheet();
        text_test::set_text(sh, text);
        sheet* s = sheet_at(sh);
        s->line_end = line_end;
        // An empty name must stay empty: dir.path("") would give the sheet the directory's own
        // path, and the tests for unnamed sheets would no longer test that. A path longer than the
        // field is cut to fit.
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
        // The result has one entry for each box, in the order shown. An empty key list together
        // with an empty result therefore states that op ran through without asking anything.
        std::vector<std::string> shown;
        for (const std::string& s : run_modal(op, keys)) shown.push_back(seen(s));
        return shown;
    }

    scratch_dir dir{"tov-save"};
};

// The editor set up as the boxes need it, in a child process of its own.
void with_screen(const std::function<void()>& body) {
    // What body changes in memory, such as settings, sheets or the user id, ends with the child
    // process, while the files it writes stay. Tests can therefore check the directory after this
    // call, but must check sheets and results inside body.
    EXPECT_CHILD_PASSES([&] {
        screen_with_status_and_keys();
        body();
    });
}

// ---- The writer -----------------------------------------------------------

TEST_F(save_test, writer_puts_the_sheets_line_end_between_lines) {
    // The string is built byte by byte because it holds a NUL, which would end a C string literal
    // early. It also holds CR and LF, which the writer must pass through as ordinary bytes of a
    // line.
    const std::string binary = [] {
        std::string b;
        for (int c = 0; c < 256; ++c) b += char(c);
        return b;
    }();
    const std::string long_a(5000, 'a'), long_b(5000, 'b');
    // This length places the page boundary for the last two cases. The line, CR LF, four y and CR
    // LF come to max_line_length + 8 bytes, a full page. With five y the CR is byte
    // max_line_length + 8 and the LF is the first byte of the next page.
    const std::string long_x(max_line_length, 'x');
    // A line end is written between lines and not after the last one. A text that ends in a line
    // end therefore has an empty last line: {"abc", ""} gives "abc\n", while {"a", "b"} gives
    // "a\nb".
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
        // The flag is a global that adds the byte 0x1A after the last line. It is set anew for
        // each case, and the last case leaves it off.
        write_eof = c.eof;
        mem_handle sh = sheet_of("out", c.text, c.line_end);
        // A null name means the sheet's own file name, and the last argument is true only for
        // printing. Each case writes over the file of the case before, so bytes left from that one
        // would show as well.
        EXPECT_EQ(write_text_file(sh, nullptr, false), write_done);
        EXPECT_EQ(dir.get("out"), c.bytes);
        EXPECT_EQ(sheet_at(sh)->modified, 0);
    }
}

TEST_F(save_test, writer_leaves_nothing_of_a_longer_old_file) {
    // The old file is 20000 bytes and the new text four, so a writer that did not cut the file
    // would leave 19996 bytes of 'o' behind.
    dir.put("out", std::string(20000, 'o'));
    mem_handle sh = sheet_of("out", {"abc", ""});
    EXPECT_EQ(write_text_file(sh, nullptr, false), write_done);
    EXPECT_EQ(dir.get("out"), "abc\n");
}

TEST_F(save_test, writer_writes_to_another_name_and_for_the_printer) {
    mem_handle sh = sheet_of("own", {"a", "b"}, line_end_lf);
    // A name passed in takes the place of the sheet's own for this write; the file "own" is never
    // made.
    EXPECT_EQ(write_text_file(sh, dir.path("other").c_str(), false), write_done);
    EXPECT_EQ(dir.get("other"), "a\nb");
    EXPECT_EQ(dir.get("own"), std::nullopt);

    // The printer takes CR LF whatever the sheet's style, after the whole
    // setup field; printing saves nothing.
    sheet_at(sh)->modified = 1;
    // The literal is in two parts because a hex escape takes in every hex digit that follows, and
    // E is one: "\x1bE" would be a single, too large character.
    std::strcpy(settings.printer_setup, "\x1b" "E");
    EXPECT_EQ(write_text_file(sh, dir.path("prn").c_str(), true), write_done);
    // The whole field goes out, with its NUL bytes, not just the text up to the first NUL. The
    // expected string therefore has the field's full size, with only the first two bytes set.
    std::string setup(sizeof settings.printer_setup, '\0');
    setup[0] = '\x1b';
    setup[1] = 'E';
    EXPECT_EQ(dir.get("prn"), setup + "a\r\nb");
    // The flag was set by hand before printing, so finding it still set shows that printing does
    // not count as a save.
    EXPECT_EQ(sheet_at(sh)->modified, 1);

    // Only the first byte is cleared and the E stays in the second. An empty setup is told by its
    // first byte, and then nothing of the field is sent.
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
        EXPECT_EQ(answering({key_esc}, [&] { r = write_text_file(sh, nullptr, false); }), std::vector<std::string>{"fs out"});
        EXPECT_EQ(r, write_failed);
        EXPECT_EQ(dir.get("out"), std::nullopt);
        EXPECT_EQ(sheet_at(sh)->modified, 1);

        // write_current_sheet names the file in its box.
        arm_file_fault(file_op::write, 1, ENOSPC);
        EXPECT_EQ(answering({key_esc, key_esc}, [&] { r = write_current_sheet(nullptr); }),
                  (std::vector<std::string>{"fs out", "2/201 out"}));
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
    // This holds the 254 byte values other than CR and LF. Those two make up the line ends, which
    // the cases add themselves.
    std::string binary;
    for (int c = 0; c < 256; ++c)
        if (c != '\n' && c != '\r') binary += char(c);
    const struct {
        const char* what;
        std::string bytes;
        // An empty string stands for "the same as bytes". The case of the empty file fits this
        // too, since both are empty there.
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
        // The hooks are replaced only inside the child process, so they need not be put back.
        load_progress = [](uint32_t) {};
        // None of these files may cause a warning. If one does, the test fails with its group and
        // code, and the answer aborts the load so that no box waits for a key.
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
            // A load leaves the sheet unmodified, so the flag is set by hand to give the save the
            // state of an edited sheet.
            sheet_at(sh)->modified = 1;
            EXPECT_TRUE(answering({}, [&] { EXPECT_EQ(save_current(), 1); }).empty());
            const std::string& saved = c.saved.empty() ? c.bytes : c.saved;
            EXPECT_EQ(dir.get("rt.txt"), saved);
            // Writing the same sheet once more under another name must give the same bytes, which
            // shows that the first save left the text and the line-end style alone.
            EXPECT_EQ(write_text_file(sh, dir.path("copy.txt").c_str(), false), write_done);
            EXPECT_EQ(dir.get("copy.txt"), saved);
        }
    });
}

// ---- Save paths -------------------------------------------------------------

void set_save_flags(bool safe, bool backup) {
    // This replaces the whole flag word, so any other editor flag is off afterwards.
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
         {"fs a.S$", "2/201 a.S$"}, 0, "old\n", std::nullopt, "older\n"},
        {"temporary file cannot be created", true, false, file_op::creat, 1, EACCES, {key_esc, key_esc},
         {"fs a.S$", "2/200 a.S$"}, 0, "old\n", std::nullopt, "older\n"},
        {"temporary file cannot be flushed", true, false, file_op::fsync, 1, EIO, {key_esc, key_esc},
         {"fs a.S$", "2/201 a.S$"}, 0, "old\n", std::nullopt, "older\n"},
        // The backup is copied into a new file of the temporary pattern
        // (the second one made) and renamed over the old backup.
        {"backup cannot be made: the save goes on", true, true, file_op::creat, 2, EACCES, {key_esc, key_space},
         {"fs a.S$", "2/204 a.BAK"}, 1, "new\n", std::nullopt, "older\n"},
        // The final rename fails: the text stays in the temporary file,
        // which the box names.
        {"final rename fails", true, false, file_op::rename, 1, EACCES, {key_esc, key_esc},
         {"fs a.txt", "2/206 a.S$"}, 0, "old\n", "new\n", "older\n"},
        // The first rename puts the backup in place.
        {"final rename fails after the backup", true, true, file_op::rename, 2, EACCES, {key_esc, key_esc},
         {"fs a.txt", "2/206 a.S$"}, 0, "old\n", "new\n", "old\n"},
        // A step before any writing fails: after its box the user hears
        // that the file was not saved.
        {"file not writable, safe save", true, true, file_op::access, 1, EACCES, {key_esc, key_esc},
         {"fs a.txt", "2/200 a.txt"}, 0, "old\n", std::nullopt, "older\n"},
        {"name cannot be followed", true, false, file_op::lstat, 1, EIO, {key_esc, key_esc},
         {"fs a.txt", "2/200 a.txt"}, 0, "old\n", std::nullopt, "older\n"},
        {"file cannot be looked at", true, false, file_op::stat, 1, EIO, {key_esc, key_esc},
         {"fs a.txt", "2/200 a.txt"}, 0, "old\n", std::nullopt, "older\n"},
        // Safe Save off.
        {"file not writable", false, true, file_op::access, 1, EACCES, {key_esc, key_esc},
         {"fs a.txt", "2/200 a.txt"}, 0, "old\n", std::nullopt, "older\n"},
        {"backup cannot be made: cancelled", false, true, file_op::creat, 1, EACCES, {key_esc, key_esc},
         {"fs a.S$", "2/204 a.BAK"}, 0, "old\n", std::nullopt, "older\n"},
        {"backup cannot be made: continued", false, true, file_op::creat, 1, EACCES, {key_esc, key_space},
         {"fs a.S$", "2/204 a.BAK"}, 1, "new\n", std::nullopt, "older\n"},
        {"file cannot be opened", false, false, file_op::creat, 1, EACCES, {key_esc, key_esc},
         {"fs a.txt", "2/200 a.txt"}, 0, "old\n", std::nullopt, "older\n"},
        // The write after the backup's own: the backup is copied back.
        {"disk full, backup copied back", false, true, file_op::write, 2, ENOSPC, {key_esc, key_esc},
         {"fs a.txt", "2/201 a.txt"}, 0, "old\n", std::nullopt, "old\n"},
        // Without backup or temporary file the half-written file stays as
        // it is, said to be damaged, and the sheet keeps the text.
        {"disk full, no backup", false, false, file_op::write, 1, ENOSPC, {key_esc, key_esc},
         {"fs a.txt", "2/211 a.txt"}, 0, "", std::nullopt, "older\n"},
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

// With Safe Save off the text goes straight over the file. A write, flush
// or close of it that fails never removes the file: without a backup it is
// left as the failure left it and said to be damaged; with one, the old
// text is written back, or the box names the backup that still holds it.
TEST_F(save_test, a_direct_save_that_fails_never_removes_the_file) {
    const struct {
        const char* what;
        bool backup;
        bool exists;
        file_op op;
        int nth;
        int times;
        std::vector<std::string> boxes;
        contents file, backup_file;  // afterwards
    } cases[] = {
        {"write", false, true, file_op::write, 1, 1, {"fs a.txt", "2/211 a.txt"}, "", std::nullopt},
        {"flush", false, true, file_op::fsync, 1, 1, {"fs a.txt", "2/211 a.txt"}, "new\n", std::nullopt},
        {"close", false, true, file_op::close, 1, 1, {"fs a.txt", "2/211 a.txt"}, "new\n", std::nullopt},
        // The backup's copy makes the calls before.
        {"write, backup written back", true, true, file_op::write, 2, 1, {"fs a.txt", "2/201 a.txt"}, "old\n",
         "old\n"},
        {"flush, backup written back", true, true, file_op::fsync, 2, 1, {"fs a.txt", "2/201 a.txt"}, "old\n",
         "old\n"},
        {"close, backup written back", true, true, file_op::close, 3, 1, {"fs a.txt", "2/201 a.txt"}, "old\n",
         "old\n"},
        {"writing the backup back fails too", true, true, file_op::write, 2, 2,
         {"fs a.txt", "2/201 a.txt", "fs a.txt", "2/212 a.BAK"}, "", "old\n"},
        // A file the save made itself goes again.
        {"a new file", false, false, file_op::write, 1, 1, {"fs a.txt", "2/201 a.txt"}, std::nullopt, std::nullopt},
    };
    with_screen([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            set_save_flags(false, c.backup);
            for (const auto& e : fsys::directory_iterator(dir.path())) fsys::remove(e.path());
            if (c.exists) dir.put("a.txt", "old\n");
            mem_handle sh = sheet_of("a.txt", {"new", ""});
            arm_file_fault(c.op, c.nth, EIO, c.times);
            int16_t r = -1;
            EXPECT_EQ(answering({key_esc, key_esc, key_esc, key_esc}, [&] { r = save_current(); }), c.boxes);
            clear_file_faults();
            EXPECT_EQ(r, 0);
            EXPECT_EQ(sheet_at(sh)->modified, 1);
            EXPECT_EQ(dir.get("a.txt"), c.file);
            EXPECT_EQ(dir.get("a.BAK"), c.backup_file);
            EXPECT_EQ(dir.get("a.S$"), std::nullopt);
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
            EXPECT_EQ(answering({key_esc, key_esc}, [&] { r = save_current(); }),
                      (std::vector<std::string>{"fs ro.txt", "2/200 ro.txt"}));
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
            // The mode is set after the file is written, and in this order on purpose: after the
            // round with 0644 the backup has 0644 too, and the round with 0600 must narrow it.
            ASSERT_EQ(chmod(dir.path("m.txt").c_str(), mode), 0);
            sheet_of("m.txt", {"new", ""});
            EXPECT_TRUE(answering({}, [&] { EXPECT_EQ(save_current(), 1); }).empty());
            EXPECT_EQ(dir.get("m.txt"), "new\n");
            // The mask 07777 takes in the set-group-ID bit, so 02750 must come back whole on the
            // file. The backup is compared on the lower nine bits only, where the same mode gives
            // 0750.
            EXPECT_EQ(status_of("m.txt").st_mode & 07777, mode);
            // A backup is no more readable than the file was.
            EXPECT_EQ(status_of("m.BAK").st_mode & 0777, mode & 0777);
        }
    });
}

TEST_F(save_test, owner_and_group_are_kept) {
    uid_t owner = geteuid();
    gid_t group = getegid();
    // Root can give a file to any user and group, so two numbers that differ from its own are
    // used. Another user can only pass a file to a group of their own; with no second group the
    // test still runs, but with ids that a new file might get anyway.
    if (geteuid() == 0) {
        owner = 4321;
        group = 4322;
    } else {
        // Another group of the user's, when there is one.
        gid_t groups[64];
        // On failure, such as more than 64 groups, the result is -1; the loop then does not run
        // and the group stays as it was.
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
    // The owner alone would not tell how the text got there. The same inode afterwards shows that
    // the old file was written over and not replaced.
    const ino_t inode = status_of("r.txt").st_ino;
    with_screen([&] {
        // The group is changed first, because a process that has given up root may no longer
        // change its group. Both changes end with the child, so the checks below run as root
        // again.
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
    // The target is relative and counts from the directory of the link, not from the working
    // directory. The save has to resolve it that way to find the file.
    fsys::create_symlink("real/t.txt", dir.path("link.txt"));
    fsys::create_symlink("real/gone.txt", dir.path("dangling.txt"));
    with_screen([&] {
        for (bool safe : {true, false}) {
            SCOPED_TRACE(safe ? "safe save" : "in place");
            set_save_flags(safe, true);
            // The text differs between the rounds so that the backup can be traced: the first
            // round backs up "old", and the second backs up the "safe" that the first one saved.
            sheet_of("link.txt", {safe ? "safe" : "direct", ""});
            EXPECT_TRUE(answering({}, [&] { EXPECT_EQ(save_current(), 1); }).empty());
            EXPECT_TRUE(fsys::is_symlink(dir.path("link.txt")));
            EXPECT_EQ(fsys::read_symlink(dir.path("link.txt")), "real/t.txt");
            EXPECT_EQ(dir.get("real/t.txt"), safe ? "safe\n" : "direct\n");
            // The backup and the temporary file go beside the file.
            EXPECT_EQ(dir.get("real/t.BAK"), safe ? "old\n" : "safe\n");
            EXPECT_EQ(dir.get("real/t.S$"), std::nullopt);
            // A backup named after the link would land in the wrong directory, under a name that
            // is not the file's.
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
        // The first makes the temporary file a.S$, the next two the copy
        // of the old text (a.S$ is taken, so a.S$1); the fourth opens the
        // file itself.
        arm_file_fault(file_op::creat, 4, ENOSPC);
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

// A file with a second name is saved in place. Whichever call of that save
// fails (and when a write fails twice running, the one that puts the old
// text back too), both names keep giving one file, which holds the whole
// old or the whole new text unless the boxes say it may be damaged; the
// old text is always somewhere; the sheet stays modified; and every file
// the save leaves behind holds one of the two texts and is named in a box.
TEST_F(save_test, an_in_place_save_failing_at_any_step_keeps_whole_texts) {
    // Several buffers' worth each, so that a write can stop halfway.
    std::string old_text;
    for (int i = 0; i < 12000; ++i) old_text += "old text, line " + std::to_string(i) + "\n";
    lines new_lines;
    std::string new_text;
    for (int i = 0; i < 15000; ++i) {
        new_lines.push_back("new text, line " + std::to_string(i));
        new_text += new_lines.back() + "\n";
    }
    new_lines.push_back("");
    const file_op ops[] = {file_op::creat, file_op::open,  file_op::read,     file_op::write,  file_op::fsync,
                           file_op::close, file_op::fstat, file_op::fcntl,    file_op::stat,   file_op::lstat,
                           file_op::access, file_op::readlink, file_op::fchmod, file_op::unlink, file_op::rename,
                           file_op::futimens, file_op::fsync_dir};
    // Whatever the boxes wait for: Esc for most, Space for the backup's.
    std::vector<key_code> answers;
    for (int i = 0; i < 20; ++i) answers.insert(answers.end(), {key_esc, key_space});
    bool damage_seen = false;
    with_screen([&] {
        const mem_handle sh = sheet_of("a.txt", new_lines);
        for (bool backup : {false, true}) {
            set_save_flags(true, backup);
            for (int times : {1, 2}) {
                for (file_op op : ops) {
                    if (times == 2 && op != file_op::write) continue;
                    for (int nth = 1;; ++nth) {
                        SCOPED_TRACE(testing::Message() << "backups " << backup << ", call " << nth << " of op "
                                                        << int(op) << " failing " << times << " times");
                        for (const auto& e : fsys::directory_iterator(dir.path())) fsys::remove(e.path());
                        dir.put("a.txt", old_text);
                        fsys::create_hard_link(dir.path("a.txt"), dir.path("b.txt"));
                        const ino_t inode = status_of("a.txt").st_ino;
                        sheet_at(sh)->modified = 1;
                        arm_file_fault(op, nth, EIO, times);
                        int16_t r = -1;
                        const std::vector<std::string> boxes = answering(answers, [&] { r = save_current(); });
                        const bool hit = file_faults_hit(op) > 0;
                        clear_file_faults();

                        std::set<std::string> named;
                        bool damaged = false;
                        for (const std::string& b : boxes) {
                            if (b.find(' ') != std::string::npos) named.insert(b.substr(b.find(' ') + 1));
                            if (b.compare(0, 5, "2/212") == 0) damaged = true;
                        }
                        damage_seen = damage_seen || damaged;
                        EXPECT_EQ(status_of("a.txt").st_ino, inode);
                        EXPECT_EQ(status_of("a.txt").st_nlink, 2u);
                        const contents file = dir.get("a.txt");
                        // Whole texts are compared as such: a failing EXPECT_EQ
                        // would have the framework diff them line by line.
                        if (r == 1) {
                            EXPECT_TRUE(file == new_text) << "saved, but not the new text";
                            EXPECT_EQ(sheet_at(sh)->modified, 0);
                        } else {
                            EXPECT_EQ(r, 0);
                            EXPECT_EQ(sheet_at(sh)->modified, 1);
                            if (!damaged) {
                                EXPECT_TRUE(file == old_text) << "neither text whole, and not said";
                            }
                            if (times == 1) {
                                EXPECT_FALSE(damaged) << "one failure: the old text goes back";
                            }
                        }
                        bool old_kept = file == old_text;
                        for (const auto& e : fsys::directory_iterator(dir.path())) {
                            const std::string name = e.path().filename();
                            if (name == "a.txt" || name == "b.txt") continue;
                            const contents left = dir.get(name);
                            if (name == "a.BAK" && backup) {
                                EXPECT_TRUE(left == old_text) << name << " is no backup of the old text";
                            } else {
                                EXPECT_TRUE(left == old_text || left == new_text) << name << " holds neither text";
                                EXPECT_EQ(named.count(name), 1u) << name << " left behind without a word";
                            }
                            old_kept = old_kept || left == old_text;
                        }
                        if (r != 1) {
                            EXPECT_TRUE(old_kept) << "the old text is gone";
                        }
                        if (::testing::Test::HasFailure()) {
                            for (const std::string& b : boxes) ADD_FAILURE() << "box: " << b;
                            return;
                        }
                        if (!hit) break;  // the save made fewer such calls
                    }
                }
            }
        }
        EXPECT_TRUE(damage_seen) << "the old text written back failing too was tried";
    });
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
    // The link is left alone: the temporary file took the next name.
    EXPECT_TRUE(fsys::is_symlink(dir.path("a.S$")));
    EXPECT_EQ(dir.get("a.S$1"), std::nullopt);
}

// Whatever has a name the save would make for itself (the user's own file,
// a link to another file, a second name of one, a directory) is neither
// written nor removed: the temporary file takes the next free name of its
// pattern, and so does the file a backup is written through, which then
// replaces an old backup rather than writing through it.
TEST_F(save_test, names_already_taken_are_never_written_or_removed) {
    dir.put("other", "keep\n");
    dir.put("other2", "keep2\n");
    dir.put("bak_other", "keep3\n");
    dir.put("a.S$", "mine\n");
    fsys::create_symlink(dir.path("other"), dir.path("a.S$1"));
    fsys::create_hard_link(dir.path("other2"), dir.path("a.S$2"));
    fsys::create_directory(dir.path("a.S$3"));
    const ino_t mine = status_of("a.S$").st_ino;
    // The set of names afterwards: these, a.txt, a.BAK and b.txt.
    const std::vector<std::string> before = {"a.S$", "a.S$1", "a.S$2", "a.S$3", "bak_other", "other", "other2"};
    auto taken_names_unchanged = [&] {
        EXPECT_EQ(dir.get("a.S$"), "mine\n");
        EXPECT_EQ(status_of("a.S$").st_ino, mine);
        EXPECT_EQ(fsys::read_symlink(dir.path("a.S$1")), dir.path("other"));
        EXPECT_EQ(dir.get("other"), "keep\n");
        EXPECT_EQ(dir.get("a.S$2"), "keep2\n");
        EXPECT_EQ(status_of("other2").st_nlink, 2u);
        EXPECT_TRUE(fsys::is_directory(dir.path("a.S$3")));
        EXPECT_EQ(dir.get("bak_other"), "keep3\n");
        std::vector<std::string> names;
        for (const auto& e : fsys::directory_iterator(dir.path())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = before;
        for (const char* n : {"a.BAK", "a.txt", "b.txt"})
            if (fsys::exists(fsys::symlink_status(dir.path(n)))) expected.push_back(n);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << "nothing left behind";
    };
    with_screen([&] {
        for (bool in_place : {false, true}) {
            for (bool safe : {true, false}) {
                for (bool backup : {true, false}) {
                    SCOPED_TRACE(testing::Message() << (in_place ? "in place" : "renamed") << ", safe save " << safe
                                                    << ", backups " << backup);
                    set_save_flags(safe, backup);
                    fsys::remove(dir.path("a.BAK"));
                    fsys::remove(dir.path("b.txt"));
                    dir.put("a.txt", "old\n");
                    if (in_place) fsys::create_hard_link(dir.path("a.txt"), dir.path("b.txt"));
                    // An old backup that is a second name of another file.
                    fsys::create_hard_link(dir.path("bak_other"), dir.path("a.BAK"));
                    mem_handle sh = sheet_of("a.txt", {"new", ""});
                    EXPECT_TRUE(answering({}, [&] { EXPECT_EQ(save_current(), 1); }).empty());
                    EXPECT_EQ(sheet_at(sh)->modified, 0);
                    EXPECT_EQ(dir.get("a.txt"), "new\n");
                    if (in_place) {
                        EXPECT_EQ(dir.get("b.txt"), "new\n");
                    }
                    if (backup) {
                        EXPECT_EQ(dir.get("a.BAK"), "old\n");
                        EXPECT_EQ(status_of("a.BAK").st_nlink, 1u);
                    }
                    taken_names_unchanged();
                }
            }
        }
        // A failed write names the temporary file the save took, and only
        // that one goes.
        set_save_flags(true, false);
        fsys::remove(dir.path("a.BAK"));
        fsys::remove(dir.path("b.txt"));
        dir.put("a.txt", "old\n");
        mem_handle sh = sheet_of("a.txt", {"new", ""});
        arm_file_fault(file_op::write, 1, ENOSPC);
        int16_t r = -1;
        EXPECT_EQ(answering({key_esc, key_esc}, [&] { r = save_current(); }),
                  (std::vector<std::string>{"fs a.S$4", "2/201 a.S$4"}));
        EXPECT_EQ(r, 0);
        EXPECT_EQ(sheet_at(sh)->modified, 1);
        EXPECT_EQ(dir.get("a.txt"), "old\n");
        taken_names_unchanged();
    });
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
            {"Y with a failing save cancels", true, {'y', key_enter, key_esc, key_esc},
             {"2/100 a.txt", "Save:", "fs a.S$", "2/201 a.S$"}, 0, false},
            // Y is Save As on the sheet's own name.
            {"Y, then Esc at the name, cancels", false, {'y', key_esc}, {"2/100 a.txt", "Save:"}, 0, false},
            {"Y saves and goes on", false, {'Y', key_enter}, {"2/100 a.txt", "Save:"}, 1, true},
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
        EXPECT_EQ(answering({'y', key_enter}, [&] { r = query_save(v); }), (std::vector<std::string>{"2/100 a.txt", "Save:"}));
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
        EXPECT_EQ(answering({'y', key_enter, 'n'}, [&] { r = query_save_all(); }),
                  (std::vector<std::string>{"2/100 a", "Save:", "2/100 c"}));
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

// The whole editor: Alt-S on a file the user may not write shows the
// system's box and then says the file was not saved; the changed sign
// stays.
TEST_F(save_test, a_save_refused_says_not_saved_and_keeps_the_changed_sign) {
    dir.put("a.txt", "old\n");
    const std::string a = dir.path("a.txt");
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {a}, .terminal = {}});
        keys({'x'});
        ASSERT_EQ(uint8_t(screen_row(24)[4]), 0xEB) << "changed";
        arm_file_fault(file_op::access, 1, EACCES);  // as for a read-only file, whoever runs the tests
        keys({key_alt_s});
        EXPECT_NE(screen_text().find("ERROR:  Locus"), std::string::npos) << screen_text();
        keys({key_esc});
        EXPECT_NE(screen_text().find("Could not open output file"), std::string::npos) << screen_text();
        EXPECT_NE(screen_text().find("File NOT saved"), std::string::npos) << screen_text();
        EXPECT_NE(screen_text().find(a), std::string::npos) << screen_text();
        keys({key_esc});
        EXPECT_EQ(screen_text().find("File NOT saved"), std::string::npos) << screen_text();
        EXPECT_EQ(uint8_t(screen_row(24)[4]), 0xEB) << "still changed";
        EXPECT_EQ(current_sheet()->modified, 1);
        keys({key_alt_x, 'n'});  // Alt-X, and no to saving
        EXPECT_EQ(wait_exit(), 0);
    });
    EXPECT_EQ(dir.get("a.txt"), "old\n");
}

// ---- A sheet cut at the line limit ------------------------------------------------

// The lines 1, 2, ... n, each ended by LF.
std::string numbered_lines(uint32_t n) {
    std::string text;
    for (uint32_t i = 1; i <= n; ++i) text += std::to_string(i) + "\n";
    return text;
}

// The whole editor, as a user meets it: a file past the line limit loads
// its first 262144 lines with its warning, the status line shows "+"
// beside the changed sign, and Alt-S over the file asks first (2/104): Esc
// keeps the file and the changed sheet, Y saves. The file then holds all
// the sheet has, and the next save asks nothing.
TEST_F(save_test, a_sheet_cut_at_load_asks_before_it_is_saved_over_its_file) {
    const std::string big = numbered_lines(max_lines + 1000);
    dir.put("big.txt", big);
    const std::string name = dir.path("big.txt");
    // The first max_lines lines as the sheet writes them: no line end after
    // the last, since a cut sheet has no empty last line.
    const std::string kept = numbered_lines(max_lines).substr(0, numbered_lines(max_lines).size() - 1);
    // Texts this long are compared as a whole: a failing EXPECT_EQ would
    // have the test framework diff them line by line.
    auto file_is = [&](const std::string& text) { return dir.get("big.txt") == text; };
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {name}, .terminal = {}});
        EXPECT_NE(screen_text().find("File is too big, maximum is 256K lines"), std::string::npos) << screen_text();
        keys({key_esc});
        EXPECT_EQ(screen_row(24).substr(4, 2), " +");
        keys({'x'});
        EXPECT_EQ(screen_row(24).substr(4, 2), "\xeb+");

        keys({key_alt_s});
        const std::string asked = screen_text();
        EXPECT_NE(asked.find("Warning:"), std::string::npos) << asked;
        EXPECT_NE(asked.find("File was cut at 262144 lines when loaded"), std::string::npos) << asked;
        EXPECT_NE(asked.find("Saving it over itself drops the rest"), std::string::npos) << asked;
        EXPECT_NE(asked.find("ESC-cancel Y-yes"), std::string::npos) << asked;
        EXPECT_NE(asked.find(name), std::string::npos) << asked;
        keys({key_esc});
        EXPECT_TRUE(file_is(big));
        EXPECT_EQ(current_sheet()->modified, 1);
        EXPECT_EQ(screen_row(24).substr(4, 2), "\xeb+");

        keys({key_alt_s, 'y'});
        EXPECT_TRUE(file_is("x" + kept));
        EXPECT_EQ(current_sheet()->modified, 0);
        EXPECT_EQ(screen_row(24).substr(4, 2), "  ");

        keys({'y', key_alt_s});
        EXPECT_EQ(screen_text().find("File was cut"), std::string::npos) << "asked again";
        EXPECT_TRUE(file_is("xy" + kept));
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

// Only a save over the file the sheet was cut from asks, by whatever name
// it is reached; a save under another name writes what the sheet holds,
// and the sheet stays a part of its file. A load that is not cut clears
// the sign.
TEST_F(save_test, only_a_save_over_the_file_a_sheet_was_cut_from_asks) {
    const std::string big = numbered_lines(max_lines + 10);
    dir.put("big.txt", big);
    dir.put("small.txt", "small\n");
    fsys::create_symlink(dir.path("big.txt"), dir.path("big.link"));
    with_screen([&] {
        load_progress = [](uint32_t) {};
        load_warning = [](int16_t, int16_t, int16_t answers) { return answers; };
        new_current_sheet();
        new_view(0);
        ASSERT_EQ(load_into_view(dir.path("big.txt").c_str()), 1);
        sheet* s = current_sheet();
        EXPECT_TRUE(s->sheet_flags & sheet_cut);
        video_flush();
        EXPECT_EQ(screen_row(24)[5], '+');
        s->modified = 1;

        int16_t r = -1;
        EXPECT_TRUE(answering({}, [&] { r = save_file(dir.path("part.txt").c_str()); }).empty());
        EXPECT_EQ(r, 1);
        EXPECT_EQ(dir.get("part.txt")->size(), numbered_lines(max_lines).size() - 1);
        EXPECT_TRUE(s->sheet_flags & sheet_cut) << "big.txt still holds more";

        s->modified = 1;
        for (const char* other_name : {"big.link", "big.txt"}) {
            SCOPED_TRACE(other_name);
            EXPECT_EQ(answering({key_esc}, [&] { r = save_file(dir.path(other_name).c_str()); }),
                      std::vector<std::string>{std::string("2/104 ") + other_name});
            EXPECT_EQ(r, 0);
            EXPECT_EQ(s->modified, 1);
            EXPECT_TRUE(dir.get("big.txt") == big);
        }

        s->modified = 0;
        ASSERT_EQ(load_into_view(dir.path("small.txt").c_str()), 1);
        EXPECT_FALSE(current_sheet()->sheet_flags & sheet_cut);
        video_flush();
        EXPECT_EQ(screen_row(24)[5], ' ');
    });
}

// ---- Copy, move, remove ---------------------------------------------------------

TEST_F(save_test, copy_file_copies_bytes_time_and_mode) {
    std::string big;
    // The factor 7 is odd, so the bytes go through all 256 values before they repeat. The data
    // thus holds NUL, CR, LF and 0x1A, none of which a copy may treat specially.
    for (int i = 0; i < 30000; ++i) big += char(i * 7);
    dir.put("src", big);
    ASSERT_EQ(chmod(dir.path("src").c_str(), 0640), 0);
    // The first entry is the access time, which UTIME_OMIT leaves alone, and the second is the
    // modification time. A date long past cannot be mistaken for the time of the copy.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};  // 2001-09-09, an even second
    ASSERT_EQ(utimensat(AT_FDCWD, dir.path("src").c_str(), times, 0), 0);
    dir.put("old", "an old target, longer than nothing");
    // The mode differs from the source's 0640, so the check at the end can tell a kept mode from a
    // copied one.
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
                  std::vector<std::string>{"fs dst"});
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
            // A path that does not exist gives 0 but no box, so the caller has only the result to
            // go by.
            EXPECT_EQ(remove_path(dir.path("none").c_str()), 0);
        }).empty());
    });
    EXPECT_FALSE(fsys::exists(dir.path("f")));
    EXPECT_FALSE(fsys::exists(dir.path("d")));
}

}  // namespace
