// Files named on the command line, Alt-Q and the quit path with its
// unsaved-changes questions, through the whole editor.

#include <gtest/gtest.h>

#include <string>

#include "platform/keys.h"
#include "support/editor.h"
#include "support/scratch_dir.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/view.h"

namespace {

std::string sheet_name() { return current_sheet()->file_name; }
int32_t cursor_row() { return mark_of(current_sheet(), view_of(cur_view)->cursor_mark)->row; }

// Every line ends in a newline, so the sheet has one more, empty row at index n.
std::string numbered(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

TEST(command_line, opens_each_file_and_moves_the_cursor_to_the_line_given) {
    scratch_dir d("tov-files");
    d.put("a.c", numbered(40));
    d.put("b.txt", numbered(40));
    EXPECT_CHILD_PASSES([&] {
        // Both #25 and +7 follow a file and go to it: a.c to row 24, b.txt to row 6. Naming a.c
        // again must not take the +7 or move the cursor from row 24.
        start_editor({.args = {d.path("a.c"), "#25", d.path("b.txt"), "+7", d.path("a.c")}, .terminal = {}});
        EXPECT_EQ(view_count, 2) << "a.c named twice has one view";
        EXPECT_EQ(sheet_name(), d.path("a.c")) << "naming it again made it current";
        EXPECT_EQ(cursor_row(), 24);
        keys({key_alt_n});
        EXPECT_EQ(sheet_name(), d.path("b.txt"));
        EXPECT_EQ(cursor_row(), 6);
        // Nothing was changed, so Alt-X leaves without a question and with status 0.
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(command_line, a_line_number_before_any_file_is_reported_and_the_file_still_opens) {
    scratch_dir d("tov-files");
    d.put("a.c", numbered(40));
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {"#25", d.path("a.c"), "#0"}, .terminal = {}});
        EXPECT_NE(screen_text().find("#<line> option given with no file loaded"), std::string::npos) << screen_text();
        // Answers the box about #25; the checks below then see a.c and the #0 that came after it.
        keys({' '});
        EXPECT_EQ(sheet_name(), d.path("a.c"));
        EXPECT_EQ(cursor_row(), 40) << "#0 is the last line";
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(command_line, name_colon_line_opens_the_name_at_that_line_unless_the_whole_name_exists) {
    scratch_dir d("tov-files");
    d.put("a.c", numbered(40));
    d.put("odd:3", "a file with a colon\n");
    EXPECT_CHILD_PASSES([&] {
        // No file is called "a.c:12", so the name is split and the cursor goes to row 11. "odd:3"
        // exists as it stands and is opened whole.
        start_editor({.args = {d.path("a.c:12"), d.path("odd:3")}, .terminal = {}});
        EXPECT_EQ(sheet_name(), d.path("odd:3"));
        keys({key_alt_n});
        EXPECT_EQ(sheet_name(), d.path("a.c"));
        EXPECT_EQ(cursor_row(), 11);
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(command_line, plus_line_before_a_file_is_for_that_file_and_after_one_for_it) {
    scratch_dir d("tov-files");
    d.put("a.c", numbered(40));
    d.put("b.txt", numbered(40));
    EXPECT_CHILD_PASSES([&] {
        // No file is open when +7 comes, so it waits for a.c. By the time +30 comes b.txt is open
        // and takes it at once, not leaving it for a later file.
        start_editor({.args = {"+7", d.path("a.c"), d.path("b.txt"), "+30"}, .terminal = {}});
        EXPECT_EQ(screen_text().find("#<line> option given with no file loaded"), std::string::npos) << screen_text();
        EXPECT_EQ(sheet_name(), d.path("b.txt"));
        EXPECT_EQ(cursor_row(), 29) << "+30 after b.txt";
        keys({key_alt_n});
        EXPECT_EQ(sheet_name(), d.path("a.c"));
        EXPECT_EQ(cursor_row(), 6) << "+7 before a.c";
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(command_line, plus_line_with_no_file_after_it_is_reported_at_the_end) {
    EXPECT_CHILD_PASSES([] {
        start_editor({.args = {"+7"}, .terminal = {}});
        EXPECT_NE(screen_text().find("#<line> option given with no file loaded"), std::string::npos) << screen_text();
        keys({' '});
        // With no file named, the editor still starts, on an unnamed sheet.
        EXPECT_EQ(sheet_name(), "");
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(command_line, name_line_column_opens_the_name_there_unless_the_whole_name_exists) {
    scratch_dir d("tov-files");
    d.put("a.c", numbered(40));
    d.put("odd:3:4", "a file with colons\n");
    // With "odd" there as well, splitting the name would also find a file. Opening "odd:3:4" shows
    // that the whole name is tried first.
    d.put("odd", numbered(10));
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {"+20", d.path("a.c:12:5"), d.path("odd:3:4")}, .terminal = {}});
        EXPECT_EQ(sheet_name(), d.path("odd:3:4"));
        // Neither the 3 in the name nor the earlier +20 moves the cursor here: +20 was used up by
        // a.c.
        EXPECT_EQ(cursor_row(), 0);
        keys({key_alt_n});
        EXPECT_EQ(sheet_name(), d.path("a.c"));
        EXPECT_EQ(cursor_row(), 11) << "the place named wins over the +20 before it";
        EXPECT_EQ(mark_of(current_sheet(), view_of(cur_view)->cursor_mark)->col, 4);
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(close_view_key, alt_q_on_the_only_unchanged_view_leaves_an_empty_unnamed_view) {
    scratch_dir d("tov-files");
    d.put("a.c", "text\n");
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {d.path("a.c")}, .terminal = {}});
        keys({key_alt_q});
        // The editor keeps at least one view: closing the last one leaves a fresh one in its
        // place.
        EXPECT_EQ(view_count, 1);
        EXPECT_EQ(sheet_name(), "");
        // An empty sheet counts as one line, not none.
        EXPECT_EQ(current_sheet()->line_count, 1u);
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(close_view_key, alt_q_on_a_changed_sheet_asks_and_esc_keeps_it) {
    scratch_dir d("tov-files");
    d.put("a.c", "text\n");
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {d.path("a.c")}, .terminal = {}});
        keys({'x', key_alt_q});
        EXPECT_NE(screen_text().find("Save file?"), std::string::npos) << screen_text();
        keys({key_esc});
        EXPECT_EQ(sheet_name(), d.path("a.c"));
        EXPECT_EQ(current_sheet()->modified, 1);
        // Esc left the sheet marked as changed, so the second Alt-Q asks again. N then drops the
        // change and closes the view.
        keys({key_alt_q, 'n'});
        EXPECT_EQ(sheet_name(), "");
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
    // Read after the child has ended, so a write made while quitting would show up too.
    EXPECT_EQ(d.get("a.c"), "text\n") << "N saves nothing";
}

TEST(quit_path, asks_for_each_changed_sheet_and_esc_at_the_second_keeps_both) {
    scratch_dir d("tov-files");
    d.put("a.c", "aaa\n");
    d.put("b.c", "bbb\n");
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {d.path("a.c"), d.path("b.c")}, .terminal = {}});
        // The 1 goes into b.c, which is in front, and after Alt-N the 2 goes into a.c.
        keys({'1', key_alt_n, '2'});  // both sheets changed
        keys({key_alt_x});
        EXPECT_NE(screen_text().find("Save file?"), std::string::npos);
        keys({'y'});  // the first question: Save As on the sheet's name
        EXPECT_NE(screen_text().find("Save:"), std::string::npos);
        keys({key_enter});  // saved under it
        EXPECT_NE(screen_text().find("Save file?"), std::string::npos) << "a second question";
        // Esc at any question calls off the whole quit. The save already made for b.c stands, and
        // both views stay open.
        keys({key_esc});
        EXPECT_FALSE(editor_ended());
        EXPECT_EQ(view_count, 2);
        // b.c is no longer changed, so a single N, for a.c, is enough to leave.
        keys({key_alt_x, 'n'});  // only the sheet still changed is asked about
        EXPECT_EQ(wait_exit(), 0);
    });
    // b.c was opened last, so its view is the front one and was asked about
    // first (and saved); a.c, changed after Alt-N, was not saved.
    EXPECT_EQ(d.get("b.c"), "1bbb\n");
    EXPECT_EQ(d.get("a.c"), "aaa\n");
}

}  // namespace
