// The File commands that ask for names: Load into the current view, Open in
// a new view, Save As, and the unsaved-changes question of an unnamed
// sheet, which asks "Save:" now; with the prompts driven by their keys and
// the files on disk checked.

#include "files/file_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "filelist/paths.h"
#include "files/load.h"
#include "files/save.h"
#include "platform/keys.h"
#include "screen/status_line.h"
#include "support/editor.h"
#include "support/modal.h"
#include "support/scratch_dir.h"
#include "text/sheet.h"
#include "text/text_test_util.h"
#include "text/view.h"
#include "ui/message_box.h"

namespace {

using text_test::lines;

// The sheets and views live in the child process that with_view starts, so checks on them belong
// in the body. What a test checks after with_view returns is read from the scratch directory,
// which outlives the child.
class file_commands : public testing::Test {
protected:
    scratch_dir dir{"tov-commands"};

    // In a child: the screen and keys, names relative to the scratch
    // directory, and one view of a sheet of these lines named name (none:
    // unnamed), modified or not.
    void with_view(const std::string& name, const lines& text, bool modified,
                   const std::function<void(mem_handle view)>& body) {
        EXPECT_CHILD_PASSES([&] {
            screen_with_status_and_keys();
            load_progress = status_row;
            load_warning = show_message_plain;
            // Setting cur_dir is enough for a typed "b.txt" to become a path in the scratch
            // directory; the process itself does not change directory.
            std::snprintf(cur_dir, sizeof cur_dir, "%s", dir.path().c_str());
            const mem_handle sh = new_current_sheet();
            text_test::set_text(sh, text);
            sheet* s = sheet_at(sh);
            std::snprintf(s->file_name, sizeof s->file_name, "%s", name.empty() ? "" : dir.path(name).c_str());
            // Set after the text, so the flag is what the test asked for whatever set_text did to
            // it.
            s->modified = modified ? 1 : 0;
            body(new_view(0));
        });
    }

    // Each screen as the box or prompt it shows: "G/C" or the label.
    static std::string seen(const std::string& screen) {
        // The byte at row 10, column 10 is tested first and tells a message box, whose group and
        // code are read from two fields of five columns: "2" and "100" give "2/100". Otherwise the
        // corner at row 1, column 1 tells a prompt, and its label comes from row 2.
        const std::vector<std::string> rows = lines_of(screen);
        if (rows.at(10)[10] == '\xba') return trimmed(rows[10].substr(21, 5)) + "/" + trimmed(rows[10].substr(26, 5));
        if (rows.at(1)[1] == '\xda') return trimmed(rows[2].substr(2, 28));
        return "?";
    }
    // Equal neighbours fold into one entry, so a name typed key by key at "Load:" counts once. Two
    // prompts with the same label in a row would also give one entry, which is why the load test
    // compares the number of screens as well.
    static std::vector<std::string> seen_all(const boxed& b) {
        std::vector<std::string> s;
        std::string last;
        // One entry per box or prompt shown, not per key.
        for (const std::string& screen : b.screens) {
            std::string now = seen(screen);
            if (now != last) s.push_back(now);
            last = now;
        }
        return s;
    }
};

mem_handle current_sheet_of(mem_handle view) { return view_of(view)->sheet; }

// The sheet starts out modified, so the question always comes first. Leaving by Esc, at the
// question or at the prompt, must return 0 and keep text, name and modified flag; only a name that
// goes through replaces all three.
TEST_F(file_commands, load_asks_about_changes_then_for_the_name_and_replaces_the_text) {
    dir.put("b.txt", "bee\n");
    const struct {
        const char* what;
        std::vector<key_code> keys;
        int16_t result;
        std::vector<std::string> shown;
        lines text;           // of the view's sheet afterwards
        std::string name;     // its file name, without the directory
        bool modified;
    } cases[] = {
        {"N, then a name", std::vector<key_code>{'n'} + keys_of("b.txt\r"), 1, {"2/100", "Load:"}, {"bee", ""},
         "b.txt", false},
        {"Esc at the question", {key_esc}, 0, {"2/100"}, {"old", ""}, "a.txt", true},
        {"Esc at the prompt", {'n', key_esc}, 0, {"2/100", "Load:"}, {"old", ""}, "a.txt", true},
        {"a wildcard, then a name", std::vector<key_code>{'n', key_enter} + keys_of("b.txt\r"), 1,
         {"2/100", "Load:"}, {"bee", ""}, "b.txt", false},
        {"a new file", std::vector<key_code>{'n'} + keys_of("new.c\r"), 1, {"2/100", "Load:"}, {""}, "new.c", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        with_view("a.txt", {"old", ""}, true, [&](mem_handle v) {
            boxed b = answering(c.keys, [] { return load_command(); });
            EXPECT_EQ(b.result, c.result);
            EXPECT_EQ(seen_all(b), c.shown);
            // A screen is taken for each key asked for, so equal counts mean that no key was left
            // over.
            EXPECT_EQ(b.screens.size(), c.keys.size());
            EXPECT_EQ(view_count, 1u);
            EXPECT_EQ(cur_view, v);
            const sheet* s = sheet_at(current_sheet_of(v));
            EXPECT_EQ(text_test::text_of(current_sheet_of(v)), c.text);
            EXPECT_EQ(std::string(s->file_name), dir.path(c.name));
            EXPECT_EQ(s->modified, c.modified ? 1 : 0);
        });
    }
    EXPECT_FALSE(dir.get("new.c")) << "loading writes nothing";
}

TEST_F(file_commands, open_shows_the_file_in_a_new_view_or_leaves_none) {
    dir.put("b.txt", "bee\n");
    with_view("a.txt", {"a", ""}, true, [&](mem_handle first) {
        boxed b = answering(keys_of("b.txt\r"), [] { return open_command(); });
        EXPECT_EQ(b.result, 1);
        EXPECT_EQ(seen_all(b), std::vector<std::string>{"Load:"}) << "the changed sheet is not asked about";
        ASSERT_EQ(view_count, 2u);
        EXPECT_NE(cur_view, first);
        EXPECT_EQ(text_test::text_of(current_sheet_of(cur_view)), (lines{"bee", ""}));
        EXPECT_EQ(std::string(sheet_at(current_sheet_of(cur_view))->file_name), dir.path("b.txt"));

        // Remembered because the cancelled open makes a view and drops it again; the current view
        // must then be this one, not the first.
        const mem_handle second = cur_view;
        b = answering({key_esc}, [] { return open_command(); });
        EXPECT_EQ(b.result, 0);
        EXPECT_EQ(view_count, 2u) << "the view opened for it is gone again";
        EXPECT_EQ(cur_view, second);
        EXPECT_EQ(sheet_at(current_sheet_of(first))->modified, 1);
    });
}

// The result is 1 even after Esc, so it does not tell whether a file was written; the modified
// flag does. In the pattern case the star takes the stem of the old name: "*.bak" over a.txt gives
// a.bak.
TEST_F(file_commands, save_as_renames_the_sheet_and_saves_it_under_the_new_name) {
    const struct {
        const char* what;
        std::vector<key_code> keys;
        int16_t result;
        std::string name;  // of the sheet afterwards
        std::string file;  // the file written, or none
    } cases[] = {
        {"a pattern over the old name", keys_of("*.bak\r"), 1, "a.bak", "a.bak"},
        {"a new name beside it", keys_of("b.txt\r"), 1, "b.txt", "b.txt"},
        {"the same name", {key_enter}, 1, "a.txt", "a.txt"},
        {"Esc saves nothing", keys_of("b") + std::vector<key_code>{key_esc}, 1, "a.txt", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, because saving under the same name replaces "old" with
        // "new".
        dir.put("a.txt", "old\n");
        with_view("a.txt", {"new", ""}, true, [&](mem_handle v) {
            boxed b = answering(c.keys, [] { return save_as(); });
            EXPECT_EQ(b.result, c.result);
            EXPECT_EQ(seen_all(b), std::vector<std::string>{"Save:"});
            const sheet* s = sheet_at(current_sheet_of(v));
            EXPECT_EQ(std::string(s->file_name), dir.path(c.name));
            EXPECT_EQ(s->modified, c.file.empty() ? 1 : 0);
            if (!c.file.empty()) {
                EXPECT_EQ(dir.get(c.file), "new\n");
            }
            EXPECT_EQ(dir.get("a.txt"), c.file == "a.txt" ? "new\n" : "old\n");
        });
        // Files made by one case must not be there for the next, where they could pass for its own
        // output. Removing one that was not made fails harmlessly.
        for (const char* made : {"a.bak", "b.txt"}) std::remove(dir.path(made).c_str());
    }
}

TEST_F(file_commands, yes_for_an_unnamed_sheet_asks_for_a_name_and_saves_under_it) {
    with_view("", {"typed", ""}, true, [&](mem_handle v) {
        boxed b = answering(std::vector<key_code>{'y'} + keys_of("new.txt\r"), [&] { return query_save(v); });
        EXPECT_EQ(b.result, 1);
        EXPECT_EQ(seen_all(b), (std::vector<std::string>{"2/100", "Save:"}));
        EXPECT_EQ(std::string(sheet_at(current_sheet_of(v))->file_name), dir.path("new.txt"));
        EXPECT_EQ(sheet_at(current_sheet_of(v))->modified, 0);
    });
    EXPECT_EQ(dir.get("new.txt"), "typed\n");
}

// The whole editor: text typed into the unnamed sheet of a bare start, then
// Alt-X; Y reaches "Save:", and the typed name gets the text.
TEST_F(file_commands, quitting_an_unnamed_sheet_reaches_save_and_writes_the_file) {
    // The full path is typed, since this test does not move the editor into the scratch directory.
    const std::string name = dir.path("typed.txt");
    EXPECT_CHILD_PASSES([&] {
        start_editor();
        keys({'h', 'i', key_alt_x});
        EXPECT_NE(screen_text().find("Save file?"), std::string::npos);
        keys({'y'});
        EXPECT_EQ(screen_row(2).substr(2, 5), "Save:") << screen_text();
        EXPECT_EQ(screen_text().find("File has no name!"), std::string::npos);
        bytes(name + "\r");
        EXPECT_EQ(wait_exit(), 0);
    });
    // No line end follows "hi", as the last line of a sheet is written without one; the sheet
    // {"typed", ""} above gives "typed\n" because an empty line comes after it.
    EXPECT_EQ(dir.get("typed.txt"), "hi");
}

}  // namespace
