// Cursor motion and scrolling through the whole editor: keys in, the
// cursor, the view's top line, the status line and the screen out.

#include "edit/motion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/edit_test_util.h"
#include "screen/bwind.h"

namespace {

using namespace edit_test;

// 23 terminal rows: a full-screen view of 22 rows, 20 of them text.
constexpr int16_t terminal_rows = 23;
// Screen rows count from 0, so the status line on the last of 23 rows is row 22.
constexpr int status_row = terminal_rows - 1;
constexpr uint32_t text_rows = 20;

// The terminal's height has to be in the configuration before the editor starts, because the
// view's rows follow from it.
void start() {
    editor_config config;
    config.terminal.rows = terminal_rows;
    start_editor(config);
}

// The tables below fill this by position: the numbers after want are want_top, old_page_keys and
// page_margin, in that order. A case that sets a margin must therefore give the two before it as
// well, and a new field belongs at the end.
struct motion_case {
    const char* name;
    lines text;
    pos at;
    uint32_t top;
    std::vector<key_code> keys;
    pos want;
    // Signed and wider than the view's top_row, so that -1 can stand beside every possible row.
    int64_t want_top = -1;  // -1: not checked
    int16_t old_page_keys = 1;
    int16_t page_margin = 0;
};

// All cases of a table run in one editor. Each sets the text, cursor, top line and both paging
// settings anew, so that no case depends on the one before it.
void run_cases(const std::vector<motion_case>& cases) {
    for (const motion_case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.old_page_keys = c.old_page_keys;
        cv()->page_margin = c.page_margin;
        set_sheet_text(c.text, c.at, c.top);
        // set_sheet_text() only asks for a repaint; this key has it done before the case's own
        // keys arrive.
        refresh();
        for (key_code k : c.keys) keys({k});
        EXPECT_EQ(cursor(), c.want);
        if (c.want_top >= 0) {
            EXPECT_EQ(cv()->top_row, uint32_t(c.want_top));
        }
        // The status line counts from 1, the marks from 0. Column 15999 shows as 16000, whose five
        // digits just fill the field that shown_column() reads.
        EXPECT_EQ(shown_line_number(status_row), std::to_string(c.want.row + 1));
        EXPECT_EQ(shown_column(status_row), std::to_string(c.want.col + 1));
    }
}

TEST(edit_motion, words_home_end_and_the_arrows) {
    // In "foo, bar" the comma and the blank are passed over together, so the next word is at
    // column 5, and the line's end is column 8. Cases that start at column 11 or 12 have the
    // cursor in the blank space beyond it.
    const lines words = {"foo, bar", "next"};
    const lines indented = {"    foo"};
    const std::vector<motion_case> cases = {
        {"ctrl-right to the next word", words, {0, 0}, 0, {key_ctrl_right}, {0, 5}},
        {"ctrl-right to the end of the line", words, {0, 5}, 0, {key_ctrl_right}, {0, 8}},
        {"ctrl-right from the end to the next line", words, {0, 8}, 0, {key_ctrl_right}, {1, 0}},
        {"ctrl-right past the end to the next line", words, {0, 11}, 0, {key_ctrl_right}, {1, 0}},
        {"ctrl-right at the end of the last line", words, {1, 4}, 0, {key_ctrl_right}, {1, 4}},
        {"ctrl-left to the start of the word", words, {0, 8}, 0, {key_ctrl_left}, {0, 5}},
        {"ctrl-left to column 0", words, {0, 5}, 0, {key_ctrl_left}, {0, 0}},
        {"ctrl-left from column 0 to the line above", words, {1, 0}, 0, {key_ctrl_left}, {0, 8}},
        {"ctrl-left at the start of the text", words, {0, 0}, 0, {key_ctrl_left}, {0, 0}},
        {"ctrl-left from past the end", words, {0, 12}, 0, {key_ctrl_left}, {0, 5}},
        {"home to the indentation", indented, {0, 8}, 0, {key_home}, {0, 4}},
        {"home twice to column 0", indented, {0, 8}, 0, {key_home, key_home}, {0, 0}},
        {"home a third time stays", indented, {0, 8}, 0, {key_home, key_home, key_home}, {0, 0}},
        {"home left of the indentation", indented, {0, 2}, 0, {key_home}, {0, 0}},
        {"home on a line of blanks", {"      "}, {0, 10}, 0, {key_home}, {0, 6}},
        {"home: a tab is not indentation", {"\tfoo"}, {0, 3}, 0, {key_home}, {0, 0}},
        {"end after the last character", {"twelve chars"}, {0, 2}, 0, {key_end}, {0, 12}},
        {"end from past the end", {"twelve chars"}, {0, 30}, 0, {key_end}, {0, 12}},
        {"up from line 0", words, {0, 3}, 0, {key_up}, {0, 3}},
        {"down from the last line", words, {1, 3}, 0, {key_down}, {1, 3}},
        {"down keeps the column past the end", {"a long line", "b"}, {0, 9}, 0, {key_down}, {1, 9}},
        {"left at column 0", words, {1, 0}, 0, {key_left}, {1, 0}},
        {"right into the blank space", {"ab"}, {0, 2}, 0, {key_right, key_right}, {0, 4}},
        {"right at column 15999", {"ab"}, {0, 15999}, 0, {key_right}, {0, 15999}},
        {"ctrl-pgdn to the last line", numbered(50), {25, 3}, 0, {key_ctrl_pgdn}, {49, 3}},
        {"ctrl-pgup to the first line", numbered(50), {25, 3}, 10, {key_ctrl_pgup}, {0, 3}, 0},
    };
    EXPECT_CHILD_PASSES([&] {
        start();
        run_cases(cases);
        keys({key_alt_x});
        // The editor must also leave with exit code 0 after the last case, not just pass the
        // cases.
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(edit_motion, page_keys_in_both_forms) {
    const lines hundred = numbered(100);
    const std::vector<motion_case> cases = {
        // old_page_keys 1: the cursor keeps its row while the view moves.
        {"pgup a page", hundred, {50, 0}, 40, {key_pgup}, {30, 0}, 20},
        {"pgup near the top", hundred, {22, 0}, 5, {key_pgup}, {2, 0}, 2},
        {"pgup on the first page", hundred, {10, 0}, 3, {key_pgup}, {0, 0}, 0},
        {"pgdn a page", hundred, {50, 0}, 40, {key_pgdn}, {70, 0}, 60},
        {"pgdn with 5 lines below", hundred, {94, 0}, 80, {key_pgdn}, {99, 0}, 80},
        // old_page_keys 0: first to the view's edge, then a page on.
        {"pgup to the first row", hundred, {50, 0}, 40, {key_pgup}, {40, 0}, 40, 0},
        {"pgup twice", hundred, {50, 0}, 40, {key_pgup, key_pgup}, {20, 0}, 20, 0},
        {"pgup with a margin", hundred, {50, 0}, 40, {key_pgup}, {42, 0}, 40, 0, 2},
        {"pgup twice with a margin", hundred, {50, 0}, 40, {key_pgup, key_pgup}, {22, 0}, 22, 0, 2},
        {"pgup from the top page", hundred, {10, 0}, 5, {key_pgup, key_pgup}, {0, 0}, 0, 0},
        {"pgdn to the last row", hundred, {45, 0}, 40, {key_pgdn}, {59, 0}, 40, 0},
        {"pgdn twice", hundred, {45, 0}, 40, {key_pgdn, key_pgdn}, {79, 0}, 60, 0},
        {"pgdn with a margin goes to the last row", hundred, {45, 0}, 40, {key_pgdn}, {59, 0}, 40, 0, 2},
        {"pgdn near the end", hundred, {85, 0}, 80, {key_pgdn, key_pgdn}, {99, 0}, 80, 0},
    };
    EXPECT_CHILD_PASSES([&] {
        start();
        // Every expected line and top below is worked out from 20 text rows, so a view of another
        // height stops the test here and not in case after case.
        ASSERT_EQ(cv()->rows, int16_t(text_rows));
        run_cases(cases);
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(edit_motion, scrolling_a_line_at_the_ends) {
    const lines hundred = numbered(100);
    const lines thirty = numbered(30);
    const std::vector<motion_case> cases = {
        {"ctrl-z scrolls, the cursor stays", hundred, {5, 0}, 0, {key_ctrl_z}, {5, 0}, 1},
        {"ctrl-z with the cursor on the first row", hundred, {10, 0}, 10, {key_ctrl_z}, {11, 0}, 11},
        {"ctrl-z at the end of the text only moves the cursor", thirty, {15, 0}, 10, {key_ctrl_z}, {16, 0}, 10},
        {"ctrl-z on the last line", thirty, {29, 0}, 10, {key_ctrl_z}, {29, 0}, 10},
        {"ctrl-q scrolls, the cursor stays", hundred, {15, 0}, 10, {key_ctrl_q}, {15, 0}, 9},
        {"ctrl-q with the cursor on the last row", hundred, {29, 0}, 10, {key_ctrl_q}, {28, 0}, 9},
        {"ctrl-q at the top only moves the cursor", hundred, {5, 0}, 0, {key_ctrl_q}, {4, 0}, 0},
        {"ctrl-q on line 0", hundred, {0, 0}, 0, {key_ctrl_q}, {0, 0}, 0},
    };
    EXPECT_CHILD_PASSES([&] {
        start();
        run_cases(cases);
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

// The screen row of text row r, text columns only.
std::string shown_text(int r) { return screen_row(1 + r).substr(1, 78); }

// Fills up to the 78 text columns, so that a comparison also proves the rest of the row blank; a
// longer string would be cut.
std::string padded(std::string s) {
    s.resize(78, ' ');
    return s;
}

TEST(edit_motion, the_view_follows_the_cursor_sideways) {
    EXPECT_CHILD_PASSES([] {
        start();
        std::string long_line;
        for (int i = 0; i < 100; ++i) long_line += char('a' + i % 26);
        set_sheet_text({long_line, "short"});
        refresh();
        keys({key_end});
        EXPECT_EQ(cursor(), (pos{0, 100}));
        EXPECT_EQ(cv()->left_col, 23);  // the cursor in the last text column
        // Characters 23 to 99 are 77, so one blank cell is left at the right, where the cursor
        // stands after the line's end.
        EXPECT_EQ(shown_text(0), padded(long_line.substr(23)));
        // All of "short" lies left of column 23, so its row is empty: the whole view moves
        // sideways, not just the cursor's line.
        EXPECT_EQ(shown_text(1), padded(""));
        // A cell's high byte is its colour. Text column 0 is at screen column 1, so the last text
        // column, 77, is at 78.
        EXPECT_EQ(screen_cell(78, 1) >> 8, cv()->colours[role_cursor]);
        keys({key_down, key_home});
        EXPECT_EQ(cv()->left_col, 0);
        EXPECT_EQ(shown_text(0), long_line.substr(0, 78));
        EXPECT_EQ(shown_text(1), padded("short"));
        // Right past the end of a short line moves into blank space.
        for (int i = 0; i < 80; ++i) keys({key_right});
        EXPECT_EQ(cursor(), (pos{1, 80}));
        // Column 80 in the last text column, 77, leaves 80 - 77 = 3 columns off to the left.
        EXPECT_EQ(cv()->left_col, 3);
        EXPECT_EQ(shown_text(0), long_line.substr(3, 78));
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(edit_motion, the_view_follows_the_cursor_down_and_up_repainting_what_came_in) {
    EXPECT_CHILD_PASSES([] {
        start();
        set_sheet_text(numbered(100), {19, 0});
        refresh();
        // A mark in the window's own cells on text row 5, which no line's
        // text reaches: a repaint of that row would wipe it.
        const window* w = window_at(cv()->win);
        cell& planted = window_cells(w)[(cv()->text_top + 5) * w->width + 60];
        // Only the character changes; the colour byte is kept.
        planted = cell((planted & 0xff00) | '#');
        keys({key_down});
        EXPECT_EQ(cv()->top_row, 1u);
        EXPECT_EQ(cursor(), (pos{20, 0}));
        for (uint32_t r = 0; r < text_rows; ++r)
            EXPECT_EQ(shown_text(int(r)).substr(0, 3), padded(std::to_string(r + 1)).substr(0, 3)) << r;
        // The mark was put on text row 5 and has moved up to row 4 with its line.
        EXPECT_EQ(screen_cell(60, 1 + 4) & 0xff, '#') << "rows that moved are not repainted";
        EXPECT_EQ(screen_cell(1, 1 + 19) >> 8, cv()->colours[role_cursor]);

        // A jump far down repaints the whole view with the cursor on its
        // last row; back up, the cursor's line comes in at the top.
        keys({key_ctrl_pgdn});
        // The last line, 99, on the last row puts 99 - 19 = 80 at the top.
        EXPECT_EQ(cv()->top_row, 80u);
        EXPECT_EQ(shown_text(19).substr(0, 3), "99 ");
        keys({key_ctrl_pgup});
        EXPECT_EQ(cv()->top_row, 0u);
        EXPECT_EQ(shown_text(0).substr(0, 2), "0 ");
        EXPECT_EQ(shown_line_number(status_row), "1");
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

}  // namespace
