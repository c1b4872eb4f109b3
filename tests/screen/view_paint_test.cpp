// View painting: rows of text with their tabs and padding, the block
// highlight of each mode, the cursor's colour, and what gets repainted
// after an edit, a scroll or while keys wait.

#include "frame/key_wait.h"
#include "screen/view_paint.h"
#include "text/view_changes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "keyboard/key_store.h"
#include "memory/page_heap.h"
#include "platform/keys.h"
#include "screen/bwind.h"
#include "screen/status_line.h"
#include "screen/winstart.h"
#include "settings/settings.h"
#include "support/editor.h"
#include "support/modal.h"
#include "support/term_model.h"
#include "support/test_terminal.h"
#include "text/line_edit.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/text_test_util.h"
#include "text/view.h"

namespace {

using text_test::lines;
using text_test::mark_on;
using text_test::numbered;
using text_test::pos;
using text_test::set_text;

// Colour set 8, which the first view takes.
constexpr uint8_t normal = 0x1E;
constexpr uint8_t cursor = 0x70;
constexpr uint8_t block = 0x30;
constexpr uint8_t block_cursor = 0x0F;

// The attribute a cell shows. A blank the terminal erased has no
// foreground of its own; the four colours here differ in background, so a
// blank's background tells which of them it is.
uint8_t shown_attr(const term_model& t, int x, int y) {
    // The low byte is the character, the high byte the attribute with the background in its top
    // four bits. An erased blank that reads 0x37 has background 3 and is reported as block, 0x30.
    const uint16_t c = model_cell(t, x, y);
    if ((c & 0xff) != ' ' || !(model_flags(t, x, y) & term_default_fg)) return uint8_t(c >> 8);
    for (uint8_t a : {normal, cursor, block, block_cursor})
        if ((a & 0xf0) == (c >> 8 & 0xf0)) return a;
    // A background that none of the four has is returned as it is, so that the comparison in the
    // test fails and shows it.
    return uint8_t(c >> 8);
}

constexpr int text_cols = 78;  // of a full-width view

// Cuts as well as pads: resize drops anything beyond the text width.
std::string padded(std::string s) {
    s.resize(text_cols, ' ');
    return s;
}

void all_dirty(mem_handle h) {
    // One bit stands for one text row, row 3 being 1 << 3 in the first word, so four full words
    // cover 64 rows.
    view_of(h)->dirty_rows.fill(0xffff);
    view_of(h)->flags |= view_repaint;
}

// The block from b to e shown in the view.
void show_block(mem_handle h, int32_t mode, pos b, pos e) {
    // Sets the block's fields without painting, so the caller repaints afterwards. Mode 0 is a
    // stream, 1 whole lines, 2 columns; with state 2 the block is highlighted, while with state 1
    // it is not.
    view* v = view_of(h);
    v->block_begin = mark_on(b.row, b.col);
    v->block_end = mark_on(e.row, e.col);
    v->block_mode = mode;
    v->block_state = 2;
}

class view_paint : public testing::Test {
protected:
    void SetUp() override {
        screen_with_status();
        sh = new_current_sheet();
    }

    // The full-screen view of the sheet, painted and on the terminal.
    mem_handle full_view(const lines& text) {
        set_text(sh, text);
        // 24 rows leave screen row 24 to the status line, and the frame takes two more, so the
        // view has 22 text rows.
        v = open_view(24, 80, 0, 0, sh);
        repaint_view(v);
        video_flush();
        return v;
    }

    void repaint_all() {
        // Tests write fields such as left_col straight into the view, which marks nothing for
        // repainting, so all rows are marked here first.
        all_dirty(v);
        repaint_view(v);
        video_flush();
    }

    // Text row r of the view as the terminal shows it.
    std::string text_row(int r) const { return screen_row(1 + r).substr(1, text_cols); }

    // The attributes of text row r, one byte per text column.
    std::string row_attrs(const term_model& t, int r) const {
        std::string out;
        for (int c = 0; c < text_cols; ++c) out += char(shown_attr(t, 1 + c, 1 + r));
        return out;
    }

    // The character of text row r, column c in the window's own cells.
    uint8_t buffer_char(mem_handle h, int r, int c) const {
        const window* w = window_at(view_of(h)->win);
        // Read from the window and not the terminal, so it needs no flush. The 1 steps over the
        // left frame column: text column 4 is cell 5 of its row.
        return uint8_t(window_cells(w)[(view_of(h)->text_top + r) * w->width + 1 + c]);
    }
    // Changes the character and keeps the colour, without marking the row dirty. A later paint of
    // the row replaces it, so a planted character that survives tells that the row was not
    // painted.
    void plant(mem_handle h, int r, int c, uint8_t ch) {
        const window* w = window_at(view_of(h)->win);
        cell& x = window_cells(w)[(view_of(h)->text_top + r) * w->width + 1 + c];
        x = cell((x & 0xff00) | ch);
    }

    mem_handle sh = 0;
    mem_handle v = 0;
};

TEST_F(view_paint, rows_are_cut_at_the_text_area_and_padded_with_spaces) {
    std::string alphabet;
    for (int i = 0; i < 100; ++i) alphabet += char('a' + i % 26);
    full_view({alphabet, alphabet, alphabet});
    EXPECT_EQ(text_row(0), alphabet.substr(0, text_cols));

    struct row_case {
        std::string text;
        int16_t left_col;
        std::string shown;
    };
    // Long and short rows take turns so that a short one has to blank out what the long one left.
    // From column 30 the 100 letters leave 70, followed by 8 blanks.
    const std::vector<row_case> cases = {
        {alphabet, 0, alphabet.substr(0, text_cols)},
        {"hello", 0, "hello"},
        {alphabet, 0, alphabet.substr(0, text_cols)},
        {"hello", 3, "lo"},
        {alphabet, 30, alphabet.substr(30, 70)},
        {"hello", 5, ""},  // left_col at the end
        {alphabet, 0, alphabet.substr(0, text_cols)},
        {"hello", 40, ""},  // left_col past the end
    };
    for (const row_case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 10) + " from " + std::to_string(c.left_col));
        set_text(sh, {c.text});
        view_of(v)->left_col = c.left_col;
        repaint_all();
        EXPECT_EQ(text_row(0), padded(c.shown));
        // Rows past the sheet's last line are blank.
        EXPECT_EQ(text_row(1), padded(""));
        EXPECT_EQ(text_row(21), padded(""));
    }
    // Painting writes characters only: the rows keep the view's colour.
    const term_model t = terminal_snapshot();
    EXPECT_EQ(row_attrs(t, 0), std::string(text_cols, char(normal)));
    EXPECT_EQ(model_cell(t, 0, 1) & 0xff, 0xBA);  // the frame stays
    EXPECT_EQ(model_cell(t, 79, 1) & 0xff, 0xBA);
}

TEST_F(view_paint, tabs_expand_to_the_next_stop_only_when_the_view_uses_tabs) {
    full_view({""});
    struct tab_case {
        bool use_tabs;
        int16_t tab_size;
        std::string text;
        std::string shown;
    };
    // A tab on a stop still moves a full step: after abcd with stops of 4 it runs from column 4 to
    // 8. After 76 letters it runs to 80, beyond the 78 columns, so the y is not shown.
    const std::vector<tab_case> cases = {
        {true, 4, "a\tb", "a   b"},
        {true, 4, "\t\tx", "        x"},
        {true, 4, "abcd\te", "abcd    e"},
        {true, 8, "a\tb", "a       b"},
        {true, 4, std::string(76, 'x') + "\ty", std::string(76, 'x')},  // cut at the edge
        {false, 4, "a\tb", "a\tb"},  // the tab shows as its own character
        {false, 4, "\t\tx", "\t\tx"},
    };
    for (const tab_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 10)) + (c.use_tabs ? " tabs" : " no tabs"));
        view* r = view_of(v);
        r->flags = uint16_t(c.use_tabs ? r->flags | view_use_tabs : r->flags & ~view_use_tabs);
        r->tab_size = c.tab_size;
        set_text(sh, {c.text});
        repaint_all();
        EXPECT_EQ(text_row(0), padded(c.shown));
    }
}

TEST_F(view_paint, tabs_follow_the_current_view_in_every_view) {
    set_text(sh, {"a\tb"});
    const mem_handle other = open_view(5, 30, 0, 0, sh);
    view_of(other)->flags &= uint16_t(~view_use_tabs);
    // Opened last, so it is the current view. Its tab size of 4 puts b at column 4 of the other
    // view too, although that view has tabs switched off.
    v = open_view(5, 30, 10, 0, sh);
    view_of(v)->flags |= view_use_tabs;
    view_of(v)->tab_size = 4;
    repaint_view(other);
    EXPECT_EQ(buffer_char(other, 0, 1), ' ');
    EXPECT_EQ(buffer_char(other, 0, 4), 'b');
}

TEST_F(view_paint, a_shown_block_is_highlighted_by_its_mode) {
    full_view(lines(30, std::string(40, 'x')));
    struct span {
        int line, start, end;  // text cells [start, end) highlighted on that line
    };
    struct block_case {
        const char* name;
        int32_t mode;
        pos b, e;
        uint32_t top_row;
        int16_t left_col;
        std::vector<span> highlighted;
    };
    // The end column is left out in stream and columns mode, the end line in lines mode; columns
    // mode keeps its end line. Spans are in view cells: with left_col 10 a stream from 4 to 20
    // becomes 0 to 10. Rows inside a stream are coloured to column 78, beyond their 40 letters,
    // and a begin after its end highlights nothing.
    const std::vector<block_case> cases = {
        {"stream on one line", 0, {5, 3}, {5, 7}, 0, 0, {{5, 3, 7}}},
        {"stream over lines", 0, {2, 5}, {4, 3}, 0, 0, {{2, 5, 78}, {3, 0, 78}, {4, 0, 3}}},
        {"lines: the end line is out", 1, {10, 4}, {12, 2}, 0, 0, {{10, 0, 78}, {11, 0, 78}}},
        {"columns", 2, {10, 5}, {12, 9}, 0, 0, {{10, 5, 9}, {11, 5, 9}, {12, 5, 9}}},
        {"columns scrolled sideways", 2, {10, 5}, {12, 9}, 0, 3, {{10, 2, 6}, {11, 2, 6}, {12, 2, 6}}},
        {"stream starting left of the view", 0, {3, 4}, {3, 20}, 0, 10, {{3, 0, 10}}},
        {"lines starting above the view", 1, {10, 0}, {13, 0}, 11, 0, {{11, 0, 78}, {12, 0, 78}}},
        {"stream starting above the view", 0, {1, 30}, {9, 2}, 5, 0, {{5, 0, 78}, {6, 0, 78}, {7, 0, 78}, {8, 0, 78}, {9, 0, 2}}},
        {"below the view", 1, {28, 0}, {29, 0}, 0, 0, {}},
        {"begin after end", 0, {6, 5}, {5, 2}, 0, 0, {}},
    };
    auto expect_highlight = [&](const block_case& c, const char* how) {
        SCOPED_TRACE(how);
        const term_model t = terminal_snapshot();
        for (int r = 0; r < 22; ++r) {
            // Starts from a row of plain colour and lays the spans over it, so a highlight outside
            // the spans fails as well as a missing one.
            std::string want(text_cols, char(normal));
            for (const span& s : c.highlighted)
                if (s.line == int(c.top_row) + r)
                    for (int x = s.start; x < s.end; ++x) want[x] = char(block);
            EXPECT_EQ(row_attrs(t, r), want) << "text row " << r;
        }
    };
    for (const block_case& c : cases) {
        SCOPED_TRACE(c.name);
        view* r = view_of(v);
        r->top_row = c.top_row;
        r->left_col = c.left_col;
        show_block(v, c.mode, c.b, c.e);
        repaint_all();
        expect_highlight(c, "repaint_view");

        // Takes the colour off while the block stays set, so that paint_block below starts from
        // plain rows and has to restore the whole highlight itself.
        clear_block_paint(v);
        video_flush();
        expect_highlight({c.name, c.mode, c.b, c.e, c.top_row, c.left_col, {}}, "clear_block_paint");

        paint_block(v, true, 0, 0);
        video_flush();
        expect_highlight(c, "paint_block");

        r->block_state = 0;
        clear_block_paint(v);
    }
}

TEST_F(view_paint, rows_an_edit_moved_off_the_block_lose_the_highlight) {
    full_view(numbered(30));
    show_block(v, 1, {10, 0}, {12, 0});
    repaint_all();
    ASSERT_EQ(shown_attr(terminal_snapshot(), 1, 11), block);
    // A line inserted above: the block moves down with its text.
    ASSERT_EQ(insert_empty_line(3), 1);
    // Called without marking rows first, so the insert itself must have marked every row whose
    // text or colour changed.
    repaint_view(v);
    video_flush();
    const term_model t = terminal_snapshot();
    EXPECT_EQ(shown_attr(t, 1, 11), normal);  // line 10 now, the old 9
    EXPECT_EQ(shown_attr(t, 1, 12), block);
    EXPECT_EQ(shown_attr(t, 1, 13), block);
    EXPECT_EQ(shown_attr(t, 1, 14), normal);
}

TEST_F(view_paint, emptying_the_sheet_clears_the_block_paint) {
    full_view(numbered(30));
    show_block(v, 1, {2, 0}, {6, 0});
    repaint_all();
    ASSERT_EQ(shown_attr(terminal_snapshot(), 1, 3), block);
    // No repaint follows, just a flush, so clear_sheet has to take the highlight off the window by
    // itself.
    clear_sheet(sh);
    video_flush();
    const term_model t = terminal_snapshot();
    for (int r = 0; r < 22; ++r) EXPECT_EQ(row_attrs(t, r), std::string(text_cols, char(normal))) << r;
    EXPECT_EQ(view_of(v)->block_state, 0);
}

TEST_F(view_paint, a_one_character_change_repaints_one_row) {
    full_view(numbered(30));
    const term_model before = terminal_snapshot();
    // Column 70 is padding, beyond the short numbers, so painting a row turns its planted sign
    // back into a blank.
    for (int r = 0; r < 22; ++r) plant(v, r, 70, '#');
    const uint16_t at = mark_on(3, 1);
    ASSERT_EQ(insert_char(at, 'Z'), 1);
    EXPECT_EQ(view_of(v)->dirty_rows, (std::array<uint16_t, 4>{1u << 3, 0, 0, 0}));
    const uint64_t bytes = video_get_stats().bytes;
    repaint_view(v);
    for (int r = 0; r < 22; ++r) EXPECT_EQ(buffer_char(v, r, 70), r == 3 ? ' ' : '#') << r;
    video_flush();
    const term_model after = terminal_snapshot();
    // Text row 3 is screen row 4. The signs planted in the other rows must not reach the terminal
    // either, since those rows have to look as before.
    for (int y = 0; y < 25; ++y)
        EXPECT_EQ(model_row(after, y) == model_row(before, y), y != 4) << "screen row " << y;
    EXPECT_EQ(text_row(3), padded("3Z"));
    // A full text row is 78 cells, so a limit of 20 bytes means that the unchanged cells of the
    // row are not sent again.
    EXPECT_LT(video_get_stats().bytes - bytes, 20u);
}

TEST_F(view_paint, a_line_inserted_above_the_view_leaves_its_display_unchanged) {
    full_view(numbered(60));
    view_of(v)->top_row = 20;
    repaint_all();
    const term_model before = terminal_snapshot();
    ASSERT_EQ(text_row(0), padded("20"));
    ASSERT_EQ(insert_empty_line(5), 1);
    EXPECT_EQ(view_of(v)->top_row, 21u);
    EXPECT_EQ(view_of(v)->flags & view_repaint, 0);
    const uint64_t bytes = video_get_stats().bytes;
    repaint_view(v);
    video_flush();
    EXPECT_EQ(video_get_stats().bytes, bytes);
    const term_model after = terminal_snapshot();
    for (int y = 0; y < 24; ++y) EXPECT_EQ(model_row(after, y), model_row(before, y)) << y;
}

TEST_F(view_paint, repaint_rows_paints_what_a_scroll_brought_in) {
    full_view(numbered(100));
    view* r = view_of(v);
    // The rows that come in start the block, so the cells they inherit
    // from the move have the wrong colour.
    auto expect_rows = [&](int block_line) {
        const term_model t = terminal_snapshot();
        for (int row = 0; row < 22; ++row) {
            const int line = int(r->top_row) + row;
            EXPECT_EQ(text_row(row), padded(std::to_string(line))) << row;
            EXPECT_EQ(shown_attr(t, 1, 1 + row), line == block_line ? block : normal) << row;
            EXPECT_EQ(shown_attr(t, 78, 1 + row), line == block_line ? block : normal) << row;
        }
    };
    // Down the text by one: the last row comes in.
    show_block(v, 1, {22, 0}, {23, 0});
    repaint_all();
    scroll_inner(r->win, 0, 1);
    r->top_row = 1;
    repaint_rows(v, 21, 1);
    video_flush();
    expect_rows(22);

    // Up the text by one: the first row comes in.
    show_block(v, 1, {0, 0}, {1, 0});
    repaint_all();
    scroll_inner(r->win, 1, 1);
    r->top_row = 0;
    repaint_rows(v, 0, 1);
    video_flush();
    expect_rows(0);
}

TEST_F(view_paint, repaint_rows_is_cut_to_the_view) {
    full_view(numbered(100));
    struct run_case {
        int32_t first, count;
        int painted_first, painted_last;  // -1: none
    };
    // Three rows from -2 are -2, -1 and 0, so row 0 is painted; ten rows from 20 stop at row 21,
    // the last. A count of 0 paints nothing.
    const std::vector<run_case> cases = {
        {-2, 3, 0, 0}, {-5, 2, -1, -1}, {20, 10, 20, 21}, {22, 3, -1, -1}, {5, 0, -1, -1}, {4, 2, 4, 5},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count));
        for (int row = 0; row < 22; ++row) plant(v, row, 60, '#');
        repaint_rows(v, c.first, c.count);
        for (int row = 0; row < 22; ++row) {
            const bool painted = row >= c.painted_first && row <= c.painted_last;
            EXPECT_EQ(buffer_char(v, row, 60), painted ? ' ' : '#') << row;
        }
    }
}

TEST_F(view_paint, other_views_wait_while_a_key_is_waiting) {
    set_text(sh, {"old"});
    const mem_handle back = open_view(10, 40, 0, 0, sh);
    v = open_view(10, 40, 0, 40, sh);  // current, at the front
    repaint_views();
    ASSERT_EQ(buffer_char(back, 0, 0), 'o');
    ASSERT_EQ(buffer_char(v, 0, 0), 'o');

    set_text(sh, {"new"});
    line_changed(sheet_at(sh)->first_view, 0);
    pushback = 'k';  // typed ahead
    // The pushed-back key is taken without the terminal, and because it is already waiting the
    // other view keeps its old text and its repaint flag for later.
    EXPECT_EQ(wait_key_at_cursor(), 'k');
    EXPECT_EQ(buffer_char(v, 0, 0), 'n');     // the current view is never held back
    EXPECT_EQ(buffer_char(back, 0, 0), 'o');  // the others are
    EXPECT_TRUE(view_of(back)->flags & view_repaint);

    repaint_views();  // idle again
    EXPECT_EQ(buffer_char(back, 0, 0), 'n');
    EXPECT_FALSE(view_of(back)->flags & view_repaint);
    video_flush();
    EXPECT_EQ(screen_row(1).substr(1, 3), "new");
}

// ---- The cursor, while the editor waits for a key ----

TEST(view_paint_keys, the_cursor_shows_in_the_colour_its_block_gives_it) {
    EXPECT_CHILD_PASSES([] {
        screen_with_status_and_keys();
        const mem_handle sh = new_current_sheet();
        set_text(sh, numbered(40));
        const mem_handle v = open_view(24, 80, 0, 0, sh);
        view* r = view_of(v);

        struct cursor_case {
            const char* name;
            int32_t state, mode;
            pos b, e, at;
            uint8_t want;
        };
        // The cursor's cell counts as in the block by the same bounds as the highlight: in the
        // stream from 3 to 7, column 3 is in and 7 is out. In lines mode the column does not
        // matter, so column 0 is in although the block begins at 6.
        const std::vector<cursor_case> cases = {
            {"no block", 0, 0, {0, 0}, {0, 0}, {3, 4}, cursor},
            {"inside lines", 2, 1, {10, 0}, {12, 0}, {11, 4}, block_cursor},
            {"first line of lines", 2, 1, {10, 6}, {12, 0}, {10, 0}, block_cursor},
            {"end line of lines", 2, 1, {10, 0}, {12, 0}, {12, 4}, cursor},
            {"stream start", 2, 0, {5, 3}, {5, 7}, {5, 3}, block_cursor},
            {"stream end", 2, 0, {5, 3}, {5, 7}, {5, 7}, cursor},
            {"columns, last line", 2, 2, {10, 5}, {12, 9}, {12, 8}, block_cursor},
            {"columns, right of it", 2, 2, {10, 5}, {12, 9}, {12, 9}, cursor},
            {"columns, left of it", 2, 2, {10, 5}, {12, 9}, {11, 4}, cursor},
            {"block not shown", 1, 1, {10, 0}, {12, 0}, {11, 4}, cursor},
        };
        // Goes up by one with each case, so a key left from an earlier case would not pass for
        // this one's.
        key_code next = key_up;
        for (const cursor_case& c : cases) {
            SCOPED_TRACE(c.name);
            r->block_begin = mark_on(c.b.row, c.b.col);
            r->block_end = mark_on(c.e.row, c.e.col);
            r->block_mode = c.mode;
            r->block_state = c.state;
            text_test::place(r->cursor_mark, c.at.row, c.at.col);
            all_dirty(v);
            key_code got = 0;
            // The wait blocks until a key comes, so it runs in a second thread while this one
            // looks at the terminal. got is read after the join.
            std::thread ui([&] { got = wait_key_at_cursor(); });
            EXPECT_TRUE(wait_terminal_idle(10000));
            const term_model t = terminal_snapshot();
            EXPECT_EQ(shown_attr(t, 1 + c.at.col, 1 + c.at.row), c.want);
            // The status line follows the cursor.
            EXPECT_EQ(model_row(t, 24).substr(63, 3), padded(std::to_string(c.at.row + 1)).substr(0, 3));
            EXPECT_EQ(model_row(t, 24).substr(71, 2), padded(std::to_string(c.at.col + 1)).substr(0, 2));
            feed_keys(&next, 1);
            ui.join();
            EXPECT_EQ(got, next);
            ++next;
            // The cell gets its own colour back.
            video_flush();
            // The cursor's colour tells which cell it stood on: block_cursor means a cell of the
            // block, which goes back to the block colour.
            const uint8_t own = (c.want == block_cursor) ? block : normal;
            EXPECT_EQ(shown_attr(terminal_snapshot(), 1 + c.at.col, 1 + c.at.row), own);
            r->block_state = 0;
            clear_block_paint(v);
        }
    });
}

TEST(view_paint_keys, a_cursor_out_of_view_is_brought_into_view) {
    EXPECT_CHILD_PASSES([] {
        screen_with_status_and_keys();
        const mem_handle sh = new_current_sheet();
        set_text(sh, numbered(40));
        const mem_handle v = open_view(24, 80, 0, 0, sh);
        text_test::place(view_of(v)->cursor_mark, 30, 2);  // below the 22 text rows
        key_code got = 0;
        std::thread ui([&] { got = wait_key_at_cursor(); });
        EXPECT_TRUE(wait_terminal_idle(10000));
        const term_model t = terminal_snapshot();
        EXPECT_EQ(view_of(v)->top_row, 9u);  // the cursor's line on the last text row
        EXPECT_EQ(model_row(t, 1).substr(1, 2), "9 ");
        EXPECT_EQ(model_row(t, 22).substr(1, 3), "30 ");
        EXPECT_EQ(shown_attr(t, 3, 22), cursor);
        EXPECT_EQ(model_row(t, 24).substr(63, 3), "31 ");
        const key_code k = 'q';
        feed_keys(&k, 1);
        ui.join();
        EXPECT_EQ(got, 'q');
    });
}

}  // namespace
