// What the line store tells the views of a sheet: view records on the
// sheet's view chain show which rows are due for repainting and how their
// top rows follow lines inserted and deleted above them.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "text/view_changes.h"
#include "text/line_edit.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/view.h"
#include "text_test_util.h"

namespace {

using namespace text_test;

using rows_set = std::array<uint16_t, 4>;
constexpr rows_set all_rows = {0xffff, 0xffff, 0xffff, 0xffff};
constexpr rows_set no_rows = {0, 0, 0, 0};

rows_set only(std::initializer_list<int> rows) {
    rows_set set = no_rows;
    for (int r : rows) set[r / 16] |= uint16_t(1u << (r % 16));
    return set;
}

class invalidation : public text_model {
protected:
    void SetUp() override {
        text_model::SetUp();
        set_text(sh, numbered(200));
        // Views at three places on the sheet, 20 rows each.
        low = add_view(100, 20);
        mid = add_view(50, 20);
        top = add_view(0, 20);
    }

    view* v(mem_handle h) { return view_of(h); }

    void clean() {
        for (mem_handle h : {top, mid, low}) {
            v(h)->dirty_rows = no_rows;
            v(h)->flags = 0;
        }
    }

    mem_handle top = 0, mid = 0, low = 0;
};

TEST_F(invalidation, line_changed_marks_one_row_of_each_view_showing_it) {
    struct changed_case {
        uint32_t line;
        rows_set top, mid;
    };
    const std::vector<changed_case> cases = {
        {0, only({0}), no_rows},   {19, only({19}), no_rows}, {20, no_rows, no_rows},
        {49, no_rows, no_rows},    {50, no_rows, only({0})},  {69, no_rows, only({19})},
        {70, no_rows, no_rows},    {199, no_rows, no_rows},
    };
    for (const changed_case& c : cases) {
        SCOPED_TRACE(c.line);
        clean();
        line_changed(s()->first_view, c.line);
        EXPECT_EQ(v(top)->dirty_rows, c.top);
        EXPECT_EQ(v(mid)->dirty_rows, c.mid);
        EXPECT_EQ((v(top)->flags & view_repaint) != 0, c.top != no_rows);
        EXPECT_EQ((v(mid)->flags & view_repaint) != 0, c.mid != no_rows);
        EXPECT_EQ(v(top)->top_row, 0u);
        EXPECT_EQ(v(mid)->top_row, 50u);
    }
}

TEST_F(invalidation, a_64_row_view_uses_every_bit) {
    const mem_handle tall = add_view(0, 64);
    for (int r : {0, 15, 16, 47, 63}) {
        view_of(tall)->dirty_rows = no_rows;
        line_changed(s()->first_view, uint32_t(r));
        EXPECT_EQ(view_of(tall)->dirty_rows, only({r})) << r;
    }
    view_of(tall)->dirty_rows = no_rows;
    line_changed(s()->first_view, 64);
    EXPECT_EQ(view_of(tall)->dirty_rows, no_rows);
}

TEST_F(invalidation, inserted_and_deleted_lines_shift_or_repaint) {
    struct moved_case {
        bool inserted;
        uint32_t line;
        uint32_t mid_top;  // afterwards
        bool mid_dirty;
    };
    const std::vector<moved_case> cases = {
        {true, 10, 51, false},  {true, 49, 51, false}, {true, 50, 50, true},
        {true, 69, 50, true},   {true, 70, 50, false}, {false, 10, 49, false},
        {false, 49, 49, false}, {false, 50, 50, true}, {false, 69, 50, true},
        {false, 70, 50, false},
    };
    for (const moved_case& c : cases) {
        SCOPED_TRACE(std::string(c.inserted ? "inserted " : "deleted ") + std::to_string(c.line));
        clean();
        v(mid)->top_row = 50;
        if (c.inserted) line_inserted(s()->first_view, c.line);
        else line_deleted(s()->first_view, c.line);
        EXPECT_EQ(v(mid)->top_row, c.mid_top);
        EXPECT_EQ(v(mid)->dirty_rows, c.mid_dirty ? all_rows : no_rows);
        EXPECT_EQ((v(mid)->flags & view_repaint) != 0, c.mid_dirty);
    }
}

TEST_F(invalidation, edits_tell_the_views) {
    const uint16_t m = mark_on(55, 2);
    clean();
    ASSERT_EQ(insert_char(m, 'x'), 1);
    EXPECT_EQ(v(mid)->dirty_rows, only({5}));
    EXPECT_EQ(v(top)->dirty_rows, no_rows);
    EXPECT_EQ(v(low)->dirty_rows, no_rows);

    // Enter inside line 55: the line changes and a line comes in below it.
    clean();
    ASSERT_EQ(split_line(m), 1);
    EXPECT_EQ(v(mid)->dirty_rows, all_rows);
    EXPECT_EQ(v(low)->top_row, 101u);  // the same text stays in view
    EXPECT_EQ(v(low)->dirty_rows, no_rows);

    // Backspace joins it again.
    clean();
    ASSERT_EQ(join_line(m), 1);
    EXPECT_EQ(v(mid)->dirty_rows, all_rows);
    EXPECT_EQ(v(low)->top_row, 100u);

    // A line inserted above every view but the top one.
    clean();
    ASSERT_EQ(insert_empty_line(30), 1);
    EXPECT_EQ(v(top)->dirty_rows, no_rows);
    EXPECT_EQ(v(mid)->top_row, 51u);
    EXPECT_EQ(v(low)->top_row, 101u);
    ASSERT_EQ(delete_lines(30, 1), 1);
    EXPECT_EQ(v(mid)->top_row, 50u);
    EXPECT_EQ(v(low)->top_row, 100u);
}

TEST_F(invalidation, deleting_many_lines_keeps_each_view_on_its_text) {
    // Lines 10..39 go: the middle view (top 50) keeps its text, now 30 lines
    // higher, and nothing it shows changed.
    clean();
    ASSERT_EQ(delete_lines(10, 30), 1);
    EXPECT_EQ(v(mid)->top_row, 20u);
    EXPECT_EQ(v(mid)->dirty_rows, no_rows);
    EXPECT_EQ(v(low)->top_row, 70u);
    EXPECT_EQ(v(top)->dirty_rows, all_rows);

    // Lines 15..34 of the rest: the middle view's first lines are among
    // them, so it starts where the deletion did and repaints.
    clean();
    ASSERT_EQ(delete_lines(15, 20), 1);
    EXPECT_EQ(v(mid)->top_row, 15u);
    EXPECT_EQ(v(mid)->dirty_rows, all_rows);
    EXPECT_EQ(v(low)->top_row, 50u);
    EXPECT_EQ(v(low)->dirty_rows, no_rows);
}

TEST_F(invalidation, reset_sheet_views_starts_every_view_over) {
    for (mem_handle h : {top, mid, low}) {
        v(h)->left_col = 7;
        v(h)->block_mode = 1;
        v(h)->block_state = 2;
        v(h)->cursor_mark = 99;
    }
    clean();
    const uint16_t count = s()->mark_count;
    reset_sheet_views(s()->first_view);
    std::vector<uint16_t> cursors;
    for (mem_handle h : {top, mid, low}) {
        EXPECT_EQ(v(h)->top_row, 0u);
        EXPECT_EQ(v(h)->left_col, 0);
        EXPECT_EQ(v(h)->dirty_rows, all_rows);
        EXPECT_TRUE(v(h)->flags & view_repaint);
        EXPECT_EQ(v(h)->block_mode, 0);
        EXPECT_EQ(v(h)->block_state, 0);
        EXPECT_EQ(mark_pos(v(h)->cursor_mark), (pos{0, 0}));
        cursors.push_back(v(h)->cursor_mark);
    }
    EXPECT_EQ(s()->mark_count, count + 3);  // a mark of its own for each
    EXPECT_NE(cursors[0], cursors[1]);
    EXPECT_NE(cursors[1], cursors[2]);
}

}  // namespace
