/*
 * Tests the marks of a sheet: numbered slots in a table that each hold a row and a column. The
 * tests set marks on the current sheet, run one operation, and read the positions back with
 * mark_pos. They go from taking, freeing and growing slots, through moving, stepping and comparing
 * marks, to the passes that shift marks after an edit. Those passes are called directly here,
 * without the text edit they belong to, so the test sets the line count they rely on. Operations
 * that report success do so with 1, and a refusal gives 0 or no_mark.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text/marks.h"
#include "text/sheet.h"
#include "text_test_util.h"

namespace {

using namespace text_test;

using marks = text_model;

TEST_F(marks, the_first_mark_is_slot_0_and_free_slots_are_reused) {
    const uint16_t a = new_mark();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(mark_pos(a), (pos{0, 0}));
    const uint16_t b = mark_on(3, 4);
    const uint16_t c = mark_on(5, 6);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    // Moving the mark away from (0, 0) first makes the later check of the reused slot mean
    // something: a stale (7, 7) would show.
    place(a, 7, 7);
    free_mark(a);
    // Slot 1 is freed last, yet slot 0 must come back first: the lowest free slot wins, not the
    // latest one freed.
    free_mark(b);
    EXPECT_EQ(mark_at(a)->row, free_mark_row);
    EXPECT_EQ(new_mark(), 0);  // the first free slot, back at (0, 0)
    EXPECT_EQ(mark_pos(0), (pos{0, 0}));
    EXPECT_EQ(new_mark(s()), 1);
    EXPECT_EQ(new_mark(), 3);
    EXPECT_EQ(s()->mark_count, 4);
    EXPECT_EQ(mark_pos(c), (pos{5, 6}));
}

TEST_F(marks, the_table_grows_by_half_and_keeps_every_mark) {
    // Capacity after taking each mark, from the first to the 1233rd.
    const std::vector<uint16_t> steps = {10, 15, 22, 33, 49, 73, 109, 163, 244, 366, 549, 823, 1234};
    // Index into steps of the capacity now expected. Each step adds half, rounded down: 10 + 5 =
    // 15, 15 + 7 = 22, 22 + 11 = 33.
    size_t step = 0;
    // One slot of the table stays unused, so the loop ends one short of the maximum. Slot 9 is the
    // tenth, and taking it turns a capacity of 10 into 15.
    for (uint16_t i = 0; i < max_mark_capacity - 1; ++i) {
        const uint16_t capacity_before = s()->mark_capacity;
        const uint16_t m = new_mark();
        ASSERT_EQ(m, i);
        place(m, i, int16_t(i % 100));
        if (s()->mark_capacity != capacity_before) {
            // The slot that would fill the table grows it first.
            EXPECT_EQ(i + 1, capacity_before) << i;
            ++step;
        }
        // Stops before steps is read out of range if the table grows more often than listed.
        ASSERT_LT(step, steps.size());
        EXPECT_EQ(s()->mark_capacity, steps[step]);
        // Growth may give the table a new handle, which must still belong to the sheet's chain.
        EXPECT_TRUE(in_chain(s()->marks, s()->chain));
    }
    EXPECT_EQ(step, steps.size() - 1);
    // Read back only after the last growth, so every position has survived all the growths that
    // came after it was set.
    for (uint16_t i = 0; i < max_mark_capacity - 1; ++i)
        ASSERT_EQ(mark_pos(i), (pos{i, int16_t(i % 100)}));
}

TEST_F(marks, the_1234th_mark_is_refused_and_nothing_changes) {
    for (uint16_t i = 0; i < max_mark_capacity - 1; ++i) place(new_mark(), i, 1);
    // Kept to show that a refused request does not even swap the table for another one.
    const mem_handle table = s()->marks;
    ASSERT_EQ(s()->mark_capacity, max_mark_capacity);
    ASSERT_EQ(s()->mark_count, max_mark_capacity - 1);

    EXPECT_EQ(new_mark(), no_mark);
    EXPECT_EQ(new_mark(s()), no_mark);
    EXPECT_EQ(s()->marks, table);
    EXPECT_EQ(s()->mark_capacity, max_mark_capacity);
    EXPECT_EQ(s()->mark_count, max_mark_capacity - 1);
    for (uint16_t i = 0; i < max_mark_capacity - 1; ++i) ASSERT_EQ(mark_pos(i), (pos{i, 1}));

    // A freed slot can be taken again.
    free_mark(600);
    // The table has room for exactly the one freed slot, so the next request fails again.
    EXPECT_EQ(new_mark(), 600);
    EXPECT_EQ(new_mark(), no_mark);
}

TEST_F(marks, mark_move_stays_within_the_sheet_and_the_columns) {
    set_text(sh, numbered(10));
    // One move from a fresh position. A move is done in full or not at all, so done == 0 goes with
    // to == from.
    struct move_case {
        pos from;
        int16_t direction;
        int32_t n;
        int16_t done;
        pos to;
    };
    // The sheet has rows 0 to 9: from row 5, down 4 reaches the last row and down 5 is refused.
    // Columns end at 15999 whatever the line's length. A distance of 40000 does not fit in
    // int16_t, so the limit has to be tested before narrowing. Negative distances are refused, and
    // 0 succeeds without moving.
    const std::vector<move_case> cases = {
        {{5, 3}, mark_up, 5, 1, {0, 3}},
        {{5, 3}, mark_up, 6, 0, {5, 3}},
        {{5, 3}, mark_down, 4, 1, {9, 3}},
        {{5, 3}, mark_down, 5, 0, {5, 3}},
        {{5, 3}, mark_left, 3, 1, {5, 0}},
        {{5, 3}, mark_left, 4, 0, {5, 3}},
        {{5, 15998}, mark_right, 1, 1, {5, 15999}},
        {{5, 15999}, mark_right, 1, 0, {5, 15999}},
        {{5, 3}, mark_right, 200, 1, {5, 203}},  // past the end of the line is fine
        {{5, 3}, mark_right, 40000, 0, {5, 3}},
        {{5, 3}, 4, 1, 0, {5, 3}},
        {{5, 3}, -1, 1, 0, {5, 3}},
        {{5, 3}, mark_up, -1, 0, {5, 3}},
        {{5, 3}, mark_down, 0, 1, {5, 3}},
    };
    const uint16_t m = new_mark();
    for (const move_case& c : cases) {
        place(m, c.from.row, c.from.col);
        EXPECT_EQ(mark_move(m, c.direction, c.n), c.done) << c.from << " " << c.direction << " " << c.n;
        EXPECT_EQ(mark_pos(m), c.to) << c.from << " " << c.direction << " " << c.n;
    }
}

TEST_F(marks, mark_step_wraps_at_line_ends) {
    set_text(sh, {"zero", "one", "two", "three", "four", "five"});
    struct step_case {
        pos from;
        int16_t direction;
        int16_t done;
        pos to;
    };
    // Left and right depend on the line's length, up and down do not. "four" has 4 characters, so
    // left from (5, 0) lands on (4, 4), while up from (1, 7) keeps column 7 although "zero" is
    // shorter.
    const std::vector<step_case> cases = {
        {{5, 0}, mark_left, 1, {4, 4}},   // to the end of the line above
        {{0, 0}, mark_left, 0, {0, 0}},
        {{2, 2}, mark_left, 1, {2, 1}},
        {{3, 9}, mark_left, 1, {3, 8}},   // past the end: one column left
        {{3, 2}, mark_right, 1, {3, 3}},
        {{3, 5}, mark_right, 1, {4, 0}},  // at the end: onto the next line
        {{3, 9}, mark_right, 1, {4, 0}},  // past the end too
        {{5, 4}, mark_right, 0, {5, 4}},  // the end of the last line
        {{0, 7}, mark_up, 0, {0, 7}},
        {{1, 7}, mark_up, 1, {0, 7}},
        {{4, 7}, mark_down, 1, {5, 7}},
        {{5, 7}, mark_down, 0, {5, 7}},
        {{2, 2}, 9, 0, {2, 2}},
    };
    const uint16_t m = new_mark();
    for (const step_case& c : cases) {
        place(m, c.from.row, c.from.col);
        EXPECT_EQ(mark_step(s(), m, c.direction), c.done) << c.from << " " << c.direction;
        EXPECT_EQ(mark_pos(m), c.to) << c.from << " " << c.direction;
    }
}

TEST_F(marks, copy_mark_and_mark_before) {
    const uint16_t i = mark_on(4, 6);
    const uint16_t j = new_mark();
    struct order_case {
        pos j;
        int16_t before;
    };
    // Mark i stays at (4, 6), and the result tells whether j comes before i, not the reverse. The
    // row decides first, so (3, 9) is before, and an equal position is not.
    for (const order_case& c : std::vector<order_case>{
             {{3, 9}, 1}, {{4, 5}, 1}, {{4, 6}, 0}, {{4, 7}, 0}, {{5, 0}, 0}, {{0, 0}, 1}}) {
        place(j, c.j.row, c.j.col);
        EXPECT_EQ(mark_before(i, j), c.before) << c.j;
    }
    // The destination comes first: j takes the position of i.
    copy_mark(j, i);
    EXPECT_EQ(mark_pos(j), (pos{4, 6}));
    EXPECT_EQ(mark_pos(i), (pos{4, 6}));
}

// Each adjustment pass over a table holding marks around its boundaries and
// a free slot, which must never move.
TEST_F(marks, adjustment_rules) {
    // before[k] and after[k] belong to the same mark.
    struct rule_case {
        const char* name;
        void (*adjust)(sheet*);
        uint32_t line_count;  // after the edit
        std::vector<pos> before;
        std::vector<pos> after;
    };
    // Splitting at (2, 4) sends (2, 30) to (3, 26): one row down, 4 columns less, even past the
    // line's end. Deleting 20 lines from 10 leaves 10 lines, so marks in the range find no
    // following line and go to (9, 0).
    const std::vector<rule_case> cases = {
        {"insert char at (2, 5)", [](sheet* t) { marks_insert_char(t, 2, 5); }, 10,
         {{2, 5}, {2, 9}, {2, 4}, {1, 5}, {3, 5}}, {{2, 6}, {2, 10}, {2, 4}, {1, 5}, {3, 5}}},
        {"delete char at (2, 5)", [](sheet* t) { marks_delete_char(t, 2, 5); }, 10,
         {{2, 5}, {2, 6}, {2, 9}, {2, 4}, {3, 9}}, {{2, 5}, {2, 5}, {2, 8}, {2, 4}, {3, 9}}},
        {"split (2, 4)", [](sheet* t) { marks_split(t, 2, 4); }, 10,
         {{2, 4}, {2, 7}, {2, 3}, {2, 30}, {3, 1}, {1, 9}},
         {{3, 0}, {3, 3}, {2, 3}, {3, 26}, {3, 1}, {1, 9}}},
        {"join line 8 after 5 characters", [](sheet* t) { marks_join(t, 8, 5); }, 10,
         {{8, 0}, {8, 3}, {7, 2}, {9, 2}}, {{7, 5}, {7, 8}, {7, 2}, {9, 2}}},
        {"insert 3 before 4", [](sheet* t) { marks_insert(t, 4, 3); }, 13,
         {{3, 9}, {4, 0}, {4, 7}, {9, 1}}, {{3, 9}, {7, 0}, {7, 7}, {12, 1}}},
        {"delete 10..19 of 30", [](sheet* t) { marks_delete(t, 10, 10); }, 20,
         {{25, 7}, {12, 4}, {9, 4}, {20, 3}, {19, 2}, {10, 1}},
         {{15, 7}, {10, 0}, {9, 4}, {10, 3}, {10, 0}, {10, 0}}},
        {"delete 10..29 of 30", [](sheet* t) { marks_delete(t, 10, 20); }, 10,
         {{15, 3}, {10, 2}, {29, 9}, {9, 9}}, {{9, 0}, {9, 0}, {9, 0}, {9, 9}}},
        // A mark inside a range that lines follow goes to the first of them,
        // whatever its old number.
        {"delete 5..9 of 12", [](sheet* t) { marks_delete(t, 5, 5); }, 7,
         {{5, 1}, {6, 1}, {7, 1}, {9, 1}, {10, 1}}, {{5, 0}, {5, 0}, {5, 0}, {5, 0}, {5, 1}}},
    };
    for (const rule_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the marks of the previous case, so slots are counted from 0 again.
        s()->mark_count = 0;
        std::vector<uint16_t> ids;
        for (const pos& p : c.before) ids.push_back(mark_on(p.row, p.col));
        // Taken last and then freed, so the slot still lies within mark_count and each pass comes
        // across it.
        const uint16_t gone = new_mark();
        free_mark(gone);
        // Must precede the pass: marks_delete gets only the range, and needs the new count to
        // choose between the following line and the last one.
        s()->line_count = c.line_count;
        c.adjust(s());
        for (size_t k = 0; k < ids.size(); ++k) EXPECT_EQ(mark_pos(ids[k]), c.after[k]) << k;
        EXPECT_EQ(mark_at(gone)->row, free_mark_row);
        EXPECT_EQ(mark_at(gone)->col, 0);
    }
}

}  // namespace
