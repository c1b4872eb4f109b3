/*
 * Tests sheets and the edits made on them, from creating, clearing and freeing a sheet to typing,
 * splitting, joining, deleting and copying lines. Edits work on the current sheet, cur_sheet, and
 * most take the mark they act at. The tests build a sheet with set_text, place marks, run one edit
 * and compare the text, the marks, the modified flag and often a line's capacity. Lines and the
 * mark table live in a chain of heap pages belonging to the sheet, while line handles sit in
 * separate blocks of 2048. The last group checks the limits, where a refused edit must return 0
 * and leave everything as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "memory/page_heap.h"
#include "text/line_edit.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/view.h"
#include "text_test_util.h"

namespace {

using namespace text_test;

// ---- Sheets ---------------------------------------------------------------

using sheets = text_model;

// Checks each combination of flags against the sheet's own flags, with the other fields at their
// starting values. Such a sheet has no lines and no line blocks, unlike one from
// new_current_sheet.
TEST_F(sheets, new_sheet_flags_and_fields) {
    struct flag_case {
        uint16_t flags;
        uint16_t sheet_flags;
    };
    for (const flag_case& c : std::vector<flag_case>{{0, 0},
                                                      {new_sheet_keep, sheet_keep},
                                                      {new_sheet_no_save, sheet_no_save},
                                                      {new_sheet_keep | new_sheet_no_save,
                                                       sheet_keep | sheet_no_save}}) {
        SCOPED_TRACE(c.flags);
        const sheet* n = sheet_at(new_sheet(c.flags));
        EXPECT_EQ(n->sheet_flags, c.sheet_flags);
        EXPECT_EQ(n->line_count, 0u);
        EXPECT_EQ(n->mark_count, 0);
        EXPECT_EQ(n->mark_capacity, 10);
        EXPECT_NE(n->marks, 0u);
        EXPECT_TRUE(in_chain(n->marks, n->chain));  // the table is in the sheet's chain
        EXPECT_EQ(n->first_view, 0u);
        EXPECT_EQ(n->file_name[0], '\0');
        EXPECT_EQ(n->modified, 0);
        EXPECT_EQ(n->line_end, line_end_lf);
        for (mem_handle b : n->blocks) EXPECT_EQ(b, 0u);
    }
    EXPECT_EQ(cur_sheet, sh);  // new_sheet does not change the current sheet
}

TEST_F(sheets, new_current_sheet_has_one_empty_line) {
    EXPECT_EQ(cur_sheet, sh);
    EXPECT_EQ(s()->line_count, 1u);
    EXPECT_EQ(record(0)->length, 0);
    EXPECT_EQ(record(0)->capacity, 0);
    // Reads past the end share empty_line, so a real line needs its own record for edits to write
    // to.
    EXPECT_NE(record(0), &empty_line);  // a record of its own, not the shared one
    EXPECT_EQ(s()->modified, 0);
    const mem_handle other = new_current_sheet();
    EXPECT_EQ(cur_sheet, other);
    EXPECT_NE(sheet_at(other)->chain, s()->chain);
}

TEST_F(sheets, reading_past_the_end_gives_the_empty_line) {
    set_text(sh, {"ab", "cde"});
    // Row 2 is the first one past the two lines. Any such row reads as the shared empty line, so
    // callers need no range check.
    EXPECT_EQ(line_at(s(), 2), &empty_line);
    EXPECT_EQ(line_at(s(), 100000), &empty_line);
    EXPECT_EQ(line_length(s(), 1), 3);
    EXPECT_EQ(line_length(sh, 2), 0);
    EXPECT_EQ(line_chars(line_at(sh, 1)), "cde");

    const uint16_t m = new_mark();
    struct char_case {
        int32_t row;
        int16_t col;
        uint8_t expected;
    };
    // At or past the end of a line, and on rows past the sheet, char_at gives 10, the newline.
    // "ab" therefore reads as 10 from column 2 on.
    for (const char_case& c : std::vector<char_case>{
             {0, 0, 'a'}, {1, 2, 'e'}, {0, 2, 10}, {0, 50, 10}, {2, 0, 10}, {7, 3, 10}}) {
        place(m, c.row, c.col);
        EXPECT_EQ(char_at(s(), m), c.expected) << c.row << "," << c.col;
    }
    // The mark is still at (7, 3) from the last case; this call goes through the handle instead of
    // the pointer.
    EXPECT_EQ(char_at(sh, m), 10);
}

TEST_F(sheets, clear_sheet_starts_over_and_resets_views) {
    // More than 2048 lines, so a second line block is in use when the sheet is cleared.
    set_text(sh, numbered(3000));
    std::strcpy(s()->file_name, "/tmp/a.c");
    s()->modified = 1;
    s()->line_end = line_end_crlf;
    // Twelve marks push the table past its first capacity of 10, so the check for 10 below proves
    // that a new table was made.
    for (int i = 0; i < 12; ++i) new_mark();
    const uint16_t old_chain = s()->chain;
    const auto old_blocks = s()->blocks;
    const mem_handle v = add_view(500, 20);
    // Values other than the defaults, so that each reset can be seen.
    view_of(v)->left_col = 9;
    view_of(v)->block_mode = 2;
    view_of(v)->block_state = 2;
    view_of(v)->cursor_mark = 7;

    clear_sheet(sh);
    // Clearing leaves no lines, not one empty line.
    EXPECT_EQ(s()->line_count, 0u);
    EXPECT_EQ(s()->file_name[0], '\0');
    EXPECT_EQ(s()->modified, 0);
    EXPECT_EQ(s()->line_end, line_end_lf);
    EXPECT_EQ(s()->mark_capacity, 10);
    EXPECT_EQ(s()->blocks, old_blocks);  // kept for the loader
    // The old chain went back whole; its first page is the free list's head
    // until the new chain takes it again.
    EXPECT_EQ(s()->chain, old_chain);
    EXPECT_TRUE(in_chain(s()->marks, s()->chain));

    const view* r = view_of(v);
    EXPECT_EQ(r->top_row, 0u);
    EXPECT_EQ(r->left_col, 0);
    EXPECT_EQ(r->dirty_rows, (std::array<uint16_t, 4>{0xffff, 0xffff, 0xffff, 0xffff}));
    EXPECT_TRUE(r->flags & view_repaint);
    EXPECT_EQ(r->block_mode, 0);
    EXPECT_EQ(r->block_state, 0);
    EXPECT_EQ(r->cursor_mark, 0);  // the first mark of the new table
    EXPECT_EQ(s()->mark_count, 1);
    EXPECT_EQ(mark_pos(r->cursor_mark), (pos{0, 0}));
}

TEST_F(sheets, free_sheet_gives_back_chain_and_blocks) {
    const mem_handle other = new_current_sheet();
    // 5000 lines need blocks for rows 0 to 2047, 2048 to 4095 and 4096 to 4999.
    set_text(other, numbered(5000));  // three line blocks, several chain pages
    std::vector<uint16_t> pages;
    // The pages are listed before the sheet is freed, while its chain can still be followed. The
    // low 16 bits of a block's handle are its page number.
    for (uint16_t p = sheet_at(other)->chain; p != 0; p = heap_page_next(p)) pages.push_back(p);
    for (mem_handle b : sheet_at(other)->blocks)
        if (b) pages.push_back(uint16_t(b));
    ASSERT_GE(pages.size(), 5u);
    // The next page that was not handed out yet. If it is unchanged at the end, each page request
    // below was met from the freed ones.
    const uint16_t fresh = heap_fresh_page();

    free_sheet(other);
    EXPECT_EQ(cur_sheet, 0u);
    // Every page is taken again before any page never handed out.
    std::vector<uint16_t> again;
    for (size_t i = 0; i < pages.size(); ++i) again.push_back(get_page());
    // Sorted because the order in which freed pages come back does not matter here.
    std::sort(pages.begin(), pages.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, pages);
    EXPECT_EQ(heap_fresh_page(), fresh);
}

TEST_F(sheets, a_sheet_is_discarded_only_when_unviewed_and_not_kept) {
    struct discard_case {
        uint16_t flags;
        bool with_view;
        int16_t discarded;
    };
    for (const discard_case& c : std::vector<discard_case>{
             {0, false, 1}, {new_sheet_no_save, false, 1}, {new_sheet_keep, false, 0}, {0, true, 0}}) {
        const mem_handle h = new_sheet(c.flags);
        // Only whether a view is present counts for this test, so no real view is made.
        if (c.with_view) sheet_at(h)->first_view = sh;  // any non-zero handle
        // Read before the call, since the sheet may be gone afterwards.
        const uint16_t chain = sheet_at(h)->chain;
        EXPECT_EQ(discard_unviewed_sheet(h), c.discarded) << c.flags << c.with_view;
        // A freed sheet's chain heads the free-page list.
        EXPECT_EQ(heap_page_next(0) == chain, c.discarded == 1);
        // Takes the freed page off the list again, so it does not linger as the head for the next
        // case.
        if (c.discarded) get_page();
    }
}

TEST_F(sheets, sheet_store_records_are_4_byte_aligned) {
    // Blocks of odd unit counts between the records shift the free space
    // by one unit at a time. The same allocations without alignment, in a
    // chain of their own, give the pages the aligned ones may take.
    auto fill = [](uint16_t chain, bool aligned) {
        const uint16_t fresh = heap_fresh_page();
        for (int i = 0; i < 300; ++i) {
            mem_handle odd = 0, h = 0;
            heap_alloc(chain, uint16_t(2 + 2 * (i % 5)), &odd);
            const uint16_t size = i % 2 ? sizeof(view) : sizeof(sheet);
            void* p = aligned ? sheet_store_alloc(size, &h) : heap_alloc(chain, size, &h);
            // The plain run is there for its page count alone.
            if (!aligned) continue;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4, 0u) << i;
            EXPECT_EQ(p, deref(h));
            EXPECT_TRUE(in_chain(h, chain));
        }
        return heap_fresh_page() - fresh;
    };
    const int plain = fill(new_chain(), false);
    // Alignment may cost padding, but over 300 records no more than one extra page.
    EXPECT_LE(fill(sheet_store_chain(), true), plain + 1);
}

// ---- Character edits ------------------------------------------------------

using typing = text_model;

// Covers padding, growth and the cursor. With M the old capacity and k the column, a line without
// room grows to M + 8, or to k + 8 when the mark is past the end.
TEST_F(typing, insert_char_pads_grows_and_moves_the_cursor) {
    struct insert_case {
        const char* text;
        int capacity;
        int16_t col;
        std::string expected;
        int16_t expected_capacity;
    };
    // "abc" at column 10 gets 7 blanks and then the x, 11 characters in all, and its capacity
    // becomes 10 + 8 = 18. "ab" at column 5 needs 6, which fits in 10, so its capacity stays.
    const std::vector<insert_case> cases = {
        {"abc", 3, 10, "abc       x", 18},  // past the end: blanks, capacity k + 8
        {"", 0, 0, "x", 8},                 // a new empty line grows by 8
        {"abcd", 4, 1, "axbcd", 12},        // full: capacity M + 8
        {"abcd", 6, 4, "abcdx", 6},         // at the end with room
        {"abcd", 6, 0, "xabcd", 6},
        {"ab", 10, 5, "ab   x", 10},         // past the end within the capacity
        {"abcd", 4, 4, "abcdx", 12},        // at the end of a full line
        {"abcd", 4, 9, "abcd     x", 17},
    };
    for (const insert_case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " col " + std::to_string(c.col));
        // Swaps in a line with exactly the capacity of the case. The old line is freed first,
        // because replacing its handle would lose the only way to reach it.
        heap_free(line_handle(s(), 0));
        set_line_handle(s(), 0, make_line(s()->chain, c.text, c.capacity));
        s()->modified = 0;
        const uint16_t m = mark_on(0, c.col);
        EXPECT_EQ(insert_char(m, 'x'), 1);
        EXPECT_EQ(line_chars(record(0)), c.expected);
        EXPECT_EQ(record(0)->capacity, c.expected_capacity);
        EXPECT_EQ(mark_pos(m), (pos{0, int16_t(c.col + 1)}));
        EXPECT_EQ(s()->modified, 1);
        free_mark(m);
    }
}

// The 1st character raises the capacity from 0 to 8, the 9th to 16 and the 17th to 24. In between,
// the record has room and stays as it is.
TEST_F(typing, growth_by_8_happens_once_per_8_characters) {
    const uint16_t m = new_mark();
    std::vector<int16_t> capacities;
    for (int i = 0; i < 20; ++i) {
        insert_char(m, char('a' + i));
        capacities.push_back(record(0)->capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int16_t>{8, 8, 8, 8, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16,
                                                16, 16, 24, 24, 24, 24}));
    EXPECT_EQ(line_chars(record(0)), "abcdefghijklmnopqrst");
}

TEST_F(typing, insert_char_moves_marks_at_or_after_the_column) {
    set_text(sh, {"line zero", "line one", "0123456789abc"});
    const uint16_t cursor = mark_on(2, 5);
    // A second mark at the cursor's place must move along with it, since the rule goes by position
    // and not by which mark was passed in.
    const uint16_t same = mark_on(2, 5);
    const uint16_t after = mark_on(2, 9);
    const uint16_t before = mark_on(2, 4);
    const uint16_t other_line = mark_on(1, 7);
    // The line has 13 characters, but a mark at column 40 still moves: only columns are compared,
    // not the length.
    const uint16_t past_end = mark_on(2, 40);
    ASSERT_EQ(insert_char(cursor, '#'), 1);
    EXPECT_EQ(line_chars(record(2)), "01234#56789abc");
    EXPECT_EQ(mark_pos(cursor), (pos{2, 6}));
    EXPECT_EQ(mark_pos(same), (pos{2, 6}));
    EXPECT_EQ(mark_pos(after), (pos{2, 10}));
    EXPECT_EQ(mark_pos(before), (pos{2, 4}));
    EXPECT_EQ(mark_pos(other_line), (pos{1, 7}));
    EXPECT_EQ(mark_pos(past_end), (pos{2, 41}));
}

// Within the line one character is replaced. At the end it is appended, and past the end blanks
// fill the gap, so column 9 of "abcdef" gives three blanks and the X.
TEST_F(typing, overwrite_char_replaces_or_pads_and_moves_only_its_mark) {
    struct overwrite_case {
        int16_t col;
        std::string expected;
    };
    for (const overwrite_case& c : std::vector<overwrite_case>{
             {0, "Xbcdef"}, {3, "abcXef"}, {5, "abcdeX"}, {6, "abcdefX"}, {9, "abcdef   X"}}) {
        SCOPED_TRACE(c.col);
        set_text(sh, {"abcdef"});
        const uint16_t m = mark_on(0, c.col);
        // Shares the position of m and must stay behind, unlike after insert_char.
        const uint16_t at_same = mark_on(0, c.col);
        const uint16_t later = mark_on(0, 8);
        EXPECT_EQ(overwrite_char(m, 'X'), 1);
        EXPECT_EQ(line_chars(record(0)), c.expected);
        EXPECT_GE(record(0)->capacity, record(0)->length);
        EXPECT_EQ(mark_pos(m), (pos{0, int16_t(c.col + 1)}));
        EXPECT_EQ(mark_pos(at_same), (pos{0, c.col}));
        EXPECT_EQ(mark_pos(later), (pos{0, 8}));
        EXPECT_EQ(s()->modified, 1);
        for (uint16_t i : {m, at_same, later}) free_mark(i);
    }
}

// Marks after the column move left by one, while a mark at the column stays. The record keeps its
// capacity, so deleting frees no room in the chain.
TEST_F(typing, delete_char_closes_the_gap_and_moves_later_marks_left) {
    set_text(sh, {"abcdef", "xyz"});
    const uint16_t m = mark_on(0, 2);
    const uint16_t after = mark_on(0, 4);
    const uint16_t before = mark_on(0, 1);
    const uint16_t next_line = mark_on(1, 2);
    const int16_t capacity = record(0)->capacity;
    ASSERT_EQ(delete_char(m), 1);
    EXPECT_EQ(line_chars(record(0)), "abdef");
    EXPECT_EQ(record(0)->capacity, capacity);
    EXPECT_EQ(mark_pos(m), (pos{0, 2}));
    EXPECT_EQ(mark_pos(after), (pos{0, 3}));
    EXPECT_EQ(mark_pos(before), (pos{0, 1}));
    EXPECT_EQ(mark_pos(next_line), (pos{1, 2}));
    EXPECT_EQ(s()->modified, 1);
}

// Refused both at column 3, the end, and well past it. Neither the marks nor the modified flag may
// change.
TEST_F(typing, delete_char_at_or_past_the_end_does_nothing) {
    set_text(sh, {"abc"});
    const uint16_t m = mark_on(0, 3);
    const uint16_t later = mark_on(0, 9);
    EXPECT_EQ(delete_char(m), 0);
    place(m, 0, 20);
    EXPECT_EQ(delete_char(m), 0);
    EXPECT_EQ(text_of(sh), (lines{"abc"}));
    EXPECT_EQ(mark_pos(later), (pos{0, 9}));
    EXPECT_EQ(s()->modified, 0);
}

TEST_F(typing, text_goes_in_character_by_character) {
    set_text(sh, {"hello world"});
    const uint16_t m = mark_on(0, 5);
    const uint16_t end = mark_on(0, 11);
    // Five characters at column 5 take m to 10, and the mark at the old end goes from 11 to 16.
    ASSERT_EQ(insert_text(m, ", big"), 1);
    EXPECT_EQ(line_chars(record(0)), "hello, big world");
    EXPECT_EQ(mark_pos(m), (pos{0, 10}));
    EXPECT_EQ(mark_pos(end), (pos{0, 16}));
    // Seven characters from column 10 replace the six of " world" and append the "!". The other
    // mark stays at 16, as overwriting moves only its own mark.
    ASSERT_EQ(overwrite_text(m, " WORLD!"), 1);
    EXPECT_EQ(line_chars(record(0)), "hello, big WORLD!");
    EXPECT_EQ(mark_pos(m), (pos{0, 17}));
    EXPECT_EQ(mark_pos(end), (pos{0, 16}));
    // The line has 17 characters, so text at column 19 is preceded by two blanks.
    place(m, 0, 19);
    ASSERT_EQ(insert_text(m, "ab"), 1);
    EXPECT_EQ(line_chars(record(0)), "hello, big WORLD!  ab");
}

// The mark's row equals the line count, so it names no line. The reads give an empty line there,
// but these edits must refuse it.
TEST_F(typing, edits_at_a_mark_outside_the_sheet_change_nothing) {
    set_text(sh, {"abc"});
    const uint16_t m = mark_on(1, 0);  // the line after the last
    EXPECT_EQ(insert_char(m, 'x'), 0);
    EXPECT_EQ(overwrite_char(m, 'x'), 0);
    EXPECT_EQ(split_line(m), 0);
    EXPECT_EQ(join_line(m), 0);
    EXPECT_EQ(insert_text(m, "xy"), 0);
    EXPECT_EQ(text_of(sh), (lines{"abc"}));
    EXPECT_EQ(s()->modified, 0);
    EXPECT_EQ(mark_pos(m), (pos{1, 0}));
}

// ---- Splitting and joining ------------------------------------------------

using lines_edit = text_model;

TEST_F(lines_edit, split_line_at_start_inside_and_past_the_end) {
    // The marks other, early and far show which part of the line each lies in, and below shows the
    // shift of the lines after it.
    struct split_case {
        const char* name;
        int16_t col;
        lines expected;
        pos cursor;       // the mark split at
        pos other;        // a mark at (1, 7) on the same line
        pos early;        // a mark at (1, 2)
        pos far;          // a mark at (1, 30), past the end
        pos below;        // a mark at (2, 1)
        int16_t new_capacity;  // of the line after the split
    };
    // Inside, the tail gets a new record with 8 to spare: 6 + 8 = 14, and the mark at 30 goes to
    // 30 - 4 = 26. At 0 the old record moves down whole, with its capacity of 10. At or past the
    // end only the cursor moves, and even the mark at column 30 stays on its line.
    const std::vector<split_case> cases = {
        {"at 0", 0, {"first", "", "0123456789", "last"},
         {2, 0}, {2, 7}, {2, 2}, {2, 30}, {3, 1}, 10},
        {"inside", 4, {"first", "0123", "456789", "last"},
         {2, 0}, {2, 3}, {1, 2}, {2, 26}, {3, 1}, 6 + 8},
        {"at the end", 10, {"first", "0123456789", "", "last"},
         {2, 0}, {1, 7}, {1, 2}, {1, 30}, {3, 1}, 0},
        {"past the end", 15, {"first", "0123456789", "", "last"},
         {2, 0}, {1, 7}, {1, 2}, {1, 30}, {3, 1}, 0},
    };
    for (const split_case& c : cases) {
        SCOPED_TRACE(c.name);
        set_text(sh, {"first", "0123456789", "last"});
        // Each case starts with an empty mark table, so no mark left from the case before is
        // counted.
        s()->mark_count = 0;
        const uint16_t cursor = mark_on(1, c.col);
        const uint16_t other = mark_on(1, 7);
        const uint16_t early = mark_on(1, 2);
        const uint16_t far = mark_on(1, 30);
        const uint16_t below = mark_on(2, 1);
        const uint16_t above = mark_on(0, 3);
        // Taken before the split, to compare with the upper half afterwards.
        const int16_t capacity = record(1)->capacity;
        ASSERT_EQ(split_line(cursor), 1);
        EXPECT_EQ(text_of(sh), c.expected);
        EXPECT_EQ(mark_pos(cursor), c.cursor);
        EXPECT_EQ(mark_pos(other), c.other);
        EXPECT_EQ(mark_pos(early), c.early);
        EXPECT_EQ(mark_pos(far), c.far);
        EXPECT_EQ(mark_pos(below), c.below);
        EXPECT_EQ(mark_pos(above), (pos{0, 3}));
        EXPECT_EQ(record(2)->capacity, c.new_capacity);
        // Only a split inside the line shortens its record in place. At column 0 row 1 holds the
        // new empty line instead.
        if (c.col > 0 && c.col < 10) {
            EXPECT_EQ(record(1)->capacity, capacity);  // kept
        }
        EXPECT_EQ(s()->modified, 1);
    }
}

TEST_F(lines_edit, join_line_appends_and_carries_the_marks) {
    // Backspace at column 0 of line 8 with a block mark at (9, 2).
    set_text(sh, [] {
        lines t = numbered(12);
        t[7] = "seven";
        t[8] = "eight";
        return t;
    }());
    const uint16_t cursor = mark_on(8, 0);
    const uint16_t block = mark_on(9, 2);
    const uint16_t on_joined = mark_on(8, 3);
    const uint16_t above = mark_on(7, 4);
    const uint16_t far = mark_on(8, 20);
    ASSERT_EQ(join_line(cursor), 1);
    EXPECT_EQ(line_chars(record(7)), "seveneight");
    EXPECT_EQ(line_chars(record(8)), "9");
    EXPECT_EQ(s()->line_count, 11u);
    EXPECT_EQ(mark_pos(cursor), (pos{7, 5}));
    EXPECT_EQ(mark_pos(on_joined), (pos{7, 8}));
    EXPECT_EQ(mark_pos(far), (pos{7, 25}));
    EXPECT_EQ(mark_pos(above), (pos{7, 4}));
    EXPECT_EQ(mark_pos(block), (pos{8, 2}));
    EXPECT_EQ(s()->modified, 1);
}

TEST_F(lines_edit, join_line_capacity) {
    struct join_case {
        int above_capacity;
        int16_t expected_capacity;
    };
    // "abc" + "defgh": grows to P + Q + 8 unless the room is there.
    for (const join_case& c : std::vector<join_case>{{3, 16}, {7, 16}, {8, 8}, {20, 20}}) {
        SCOPED_TRACE(c.above_capacity);
        set_text(sh, {"x"});
        heap_free(line_handle(s(), 0));
        set_line_handle(s(), 0, make_line(s()->chain, "abc", c.above_capacity));
        insert_line(1, make_line(s()->chain, "defgh"));
        const uint16_t m = mark_on(1, 0);
        ASSERT_EQ(join_line(m), 1);
        EXPECT_EQ(text_of(sh), (lines{"abcdefgh"}));
        EXPECT_EQ(record(0)->capacity, c.expected_capacity);
        free_mark(m);
    }
}

// There is no line above to join to, so the call reports 0 and the sheet still counts as
// unmodified.
TEST_F(lines_edit, join_on_line_0_does_nothing) {
    set_text(sh, {"ab", "cd"});
    const uint16_t m = mark_on(0, 0);
    EXPECT_EQ(join_line(m), 0);
    EXPECT_EQ(text_of(sh), (lines{"ab", "cd"}));
    EXPECT_EQ(s()->modified, 0);
}

// ---- Inserting and deleting lines -----------------------------------------

TEST_F(lines_edit, insert_lines_moves_marks_from_the_line_on) {
    set_text(sh, {"a", "b", "c"});
    const uint16_t at = mark_on(1, 1);
    const uint16_t before = mark_on(0, 1);
    const uint16_t after = mark_on(2, 0);
    // Opens two slots but puts no lines in them. Both must be given a handle before the text is
    // read.
    ASSERT_EQ(insert_lines(1, 2), 1);
    EXPECT_EQ(s()->line_count, 5u);
    EXPECT_EQ(s()->modified, 1);
    set_line_handle(s(), 1, new_empty_line());
    set_line_handle(s(), 2, make_line(s()->chain, "new"));
    EXPECT_EQ(text_of(sh), (lines{"a", "", "new", "b", "c"}));
    EXPECT_EQ(mark_pos(at), (pos{3, 1}));
    EXPECT_EQ(mark_pos(before), (pos{0, 1}));
    EXPECT_EQ(mark_pos(after), (pos{4, 0}));

    // Row 5 equals the line count, the last place where lines can go in. Row 7, tried below with 6
    // lines, is beyond it.
    ASSERT_EQ(insert_empty_line(5), 1);  // at the end
    EXPECT_EQ(text_of(sh), (lines{"a", "", "new", "b", "c", ""}));
    EXPECT_EQ(record(5)->capacity, 0);
    EXPECT_EQ(insert_lines(7, 1), 0);  // past the end
    EXPECT_EQ(s()->line_count, 6u);
}

TEST_F(lines_edit, delete_lines_moves_marks_by_the_rules) {
    struct delete_case {
        uint32_t at, n;
        pos before, after;
    };
    // Marks inside the range lose their column and go to the line now in its place. Deleting 20 of
    // 30 lines from 10 on leaves rows 0 to 9, so there the last line, row 9, takes them.
    const std::vector<delete_case> cases = {
        {10, 10, {25, 7}, {15, 7}},  // below the range: up by n
        {10, 10, {12, 4}, {10, 0}},  // inside: to the line that took its place
        {10, 10, {9, 4}, {9, 4}},    // above: stays
        {10, 10, {20, 3}, {10, 3}},  // first line after the range
        {10, 20, {15, 3}, {9, 0}},   // inside, nothing after: the new last line
        {10, 20, {10, 5}, {9, 0}},
        {5, 5, {8, 2}, {5, 0}},      // inside, with lines after: the first of them
        {5, 5, {6, 2}, {5, 0}},
        {0, 1, {0, 5}, {0, 0}},
    };
    // 12 lines for the {5, 5} cases, 30 for the others.
    for (const delete_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at) + "+" + std::to_string(c.n));
        // With 12 lines, two still follow the deleted rows 5 to 9, so a mark inside them has a
        // line to go to.
        const uint32_t count = c.at == 5 ? 12 : 30;
        set_text(sh, numbered(count));
        s()->mark_count = 0;
        const uint16_t m = mark_on(c.before.row, c.before.col);
        ASSERT_EQ(delete_lines(c.at, c.n), 1);
        lines expected = numbered(count);
        expected.erase(expected.begin() + c.at, expected.begin() + c.at + c.n);
        EXPECT_EQ(text_of(sh), expected);
        EXPECT_EQ(mark_pos(m), c.after);
        EXPECT_EQ(s()->modified, 1);
    }
}

TEST_F(lines_edit, delete_lines_refuses_a_range_outside_the_sheet) {
    set_text(sh, numbered(5));
    // An empty range, a start past the last line, a range ending one line too far, and one longer
    // than the whole sheet.
    for (auto [at, n] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {5, 1}, {3, 3}, {0, 6}})
        EXPECT_EQ(delete_lines(at, n), 0) << at << "+" << n;
    EXPECT_EQ(text_of(sh), numbered(5));
    EXPECT_EQ(s()->modified, 0);
}

// The sheet is not left without lines: a new empty one takes the place of the old. A mark on row 0
// keeps its column, here 2 on an empty line, while marks from the other rows go to (0, 0).
TEST_F(lines_edit, deleting_every_line_leaves_one_empty_line_and_sets_modified) {
    set_text(sh, {"one", "two", "three"});
    const uint16_t cursor = mark_on(2, 3);
    const uint16_t on_first = mark_on(0, 2);
    const uint16_t on_middle = mark_on(1, 1);
    const mem_handle v = add_view(0, 10);
    ASSERT_EQ(delete_lines(0, 3), 1);
    EXPECT_EQ(text_of(sh), (lines{""}));
    EXPECT_EQ(record(0)->capacity, 0);
    EXPECT_EQ(s()->modified, 1);
    EXPECT_EQ(mark_pos(cursor), (pos{0, 0}));
    EXPECT_EQ(mark_pos(on_middle), (pos{0, 0}));
    EXPECT_EQ(mark_pos(on_first), (pos{0, 2}));
    EXPECT_TRUE(view_of(v)->flags & view_repaint);

    // A one-line sheet too.
    s()->modified = 0;
    // The text is already one empty line and stays so, but the call still counts as an edit.
    ASSERT_EQ(delete_lines(0, 1), 1);
    EXPECT_EQ(text_of(sh), (lines{""}));
    EXPECT_EQ(s()->modified, 1);
}

// A block holds the handles of 2048 lines. The next line takes a second block, and the block is
// given back as soon as no line needs it.
TEST_F(lines_edit, line_blocks_are_taken_and_released_at_2048) {
    set_text(sh, numbered(2048));
    EXPECT_NE(s()->blocks[0], 0u);
    EXPECT_EQ(s()->blocks[1], 0u);
    ASSERT_EQ(insert_line(2048, make_line(s()->chain, "2048")), 1);
    const mem_handle second = s()->blocks[1];
    ASSERT_NE(second, 0u);
    EXPECT_EQ(text_of(sh), numbered(2049));

    ASSERT_EQ(delete_lines(2048, 1), 1);
    EXPECT_EQ(s()->blocks[1], 0u);
    // The freed page heads the free list, which page 0 stands for.
    EXPECT_EQ(heap_page_next(0), uint16_t(second));  // the page is free again
    EXPECT_EQ(text_of(sh), numbered(2048));

    // Deleting at the top of 2049 lines also empties the second block.
    insert_line(2048, make_line(s()->chain, "2048"));
    // The handles above move down by one, so the only handle of the second block crosses into slot
    // 2047 and the block becomes empty.
    ASSERT_EQ(delete_lines(0, 1), 1);
    EXPECT_EQ(s()->blocks[1], 0u);
    EXPECT_EQ(line_chars(record(2047)), "2048");
}

// Moves handles over distances longer than a block, in both directions, and compares the whole
// text with a plain list given the same changes.
TEST_F(lines_edit, handles_move_across_block_boundaries) {
    set_text(sh, numbered(5000));
    lines expected = numbered(5000);
    // Open 3000 slots at 100, filled with their own texts.
    ASSERT_EQ(insert_lines(100, 3000), 1);
    // Rows 100 to 3099 lie in two blocks, so the filling crosses a boundary as well.
    for (uint32_t i = 0; i < 3000; ++i)
        set_line_handle(s(), 100 + i, make_line(s()->chain, "n" + std::to_string(i)));
    lines opened;
    for (uint32_t i = 0; i < 3000; ++i) opened.push_back("n" + std::to_string(i));
    expected.insert(expected.begin() + 100, opened.begin(), opened.end());
    EXPECT_EQ(text_of(sh), expected);
    // 8000 lines reach into the fourth block, which starts at row 6144.
    EXPECT_NE(s()->blocks[3], 0u);

    // Leaves 3500 lines, so two blocks suffice and the third and fourth must go.
    ASSERT_EQ(delete_lines(2000, 4500), 1);
    expected.erase(expected.begin() + 2000, expected.begin() + 6500);
    EXPECT_EQ(text_of(sh), expected);
    EXPECT_EQ(s()->blocks[2], 0u);
    EXPECT_EQ(s()->blocks[3], 0u);

    // Exactly one block's worth goes from the top. The remaining 1452 lines fit in the first
    // block.
    ASSERT_EQ(delete_lines(0, 2048), 1);
    expected.erase(expected.begin(), expected.begin() + 2048);
    EXPECT_EQ(text_of(sh), expected);
    EXPECT_EQ(s()->blocks[1], 0u);
}

// ---- Copying ---------------------------------------------------------------

TEST_F(lines_edit, copy_lines_from_another_sheet) {
    // A sheet that is not current serves as the source. It must come out unchanged, its modified
    // flag included.
    const mem_handle source = new_sheet(0);
    set_text(source, {"s0", "source one", "s2", "s3"});
    cur_sheet = sh;
    set_text(sh, {"a", "b", "c"});
    const uint16_t m = mark_on(1, 1);
    const mem_handle v = add_view(0, 5);
    ASSERT_EQ(copy_lines(source, 1, 1, 2), 1);
    EXPECT_EQ(text_of(sh), (lines{"a", "source one", "s2", "b", "c"}));
    // Copies get no spare room, so the first insertion into one makes it grow.
    EXPECT_EQ(record(1)->capacity, 10);  // exactly the length
    EXPECT_EQ(record(2)->capacity, 2);
    // Two lines went in at row 1, where the mark was, so it moves to row 3 with its own line.
    EXPECT_EQ(mark_pos(m), (pos{3, 1}));
    EXPECT_EQ(s()->modified, 1);
    EXPECT_EQ(view_of(v)->dirty_rows, (std::array<uint16_t, 4>{0xffff, 0xffff, 0xffff, 0xffff}));
    EXPECT_EQ(text_of(source), (lines{"s0", "source one", "s2", "s3"}));
    EXPECT_EQ(sheet_at(source)->modified, 0);
}

// Opening the gap moves source lines at or after it, and the copy must still take the lines as
// they were numbered before.
TEST_F(lines_edit, copy_lines_within_the_sheet) {
    struct copy_case {
        uint32_t first, at, n;
        lines expected;
    };
    const std::vector<copy_case> cases = {
        {2, 0, 2, {"2", "3", "0", "1", "2", "3", "4"}},       // source after the gap
        {0, 4, 2, {"0", "1", "2", "3", "0", "1", "4"}},       // source before it
        {1, 2, 3, {"0", "1", "1", "2", "3", "2", "3", "4"}},  // the gap inside the source
        {3, 5, 3, {"0", "1", "2", "3", "4", "3", "4", ""}},   // past the last line: empty
    };
    for (const copy_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "->" + std::to_string(c.at));
        set_text(sh, numbered(5));
        ASSERT_EQ(copy_lines(sh, c.first, c.at, c.n), 1);
        EXPECT_EQ(text_of(sh), c.expected);
    }
}

TEST_F(lines_edit, append_line_part_builds_a_sheet_from_parts) {
    struct part_case {
        int16_t from, to;
        std::string expected;
    };
    // The part runs from the first column up to, but not including, the second, and -1 or a column
    // past the end means the end of the line. A part with nothing in it still adds a line, an
    // empty one.
    const std::vector<part_case> cases = {
        {2, 5, "234"}, {2, -1, "23456789"}, {2, 100, "23456789"}, {0, 10, "0123456789"},
        {0, 0, ""},    {20, -1, ""},        {10, 12, ""},         {4, 4, ""},
    };
    set_text(sh, {"0123456789"});
    const mem_handle scrap = new_sheet(new_sheet_keep | new_sheet_no_save);
    lines expected;
    for (const part_case& c : cases) {
        ASSERT_EQ(append_line_part(scrap, line_handle(s(), 0), c.from, c.to), 1);
        expected.push_back(c.expected);
        const sheet* t = sheet_at(scrap);
        const line* l = line_at(t, t->line_count - 1);
        EXPECT_EQ(l->capacity, l->length) << c.from << "," << c.to;
        // The part is a copy in the target's chain, so it does not depend on the sheet it came
        // from.
        EXPECT_TRUE(in_chain(line_handle(t, t->line_count - 1), t->chain));  // the scrap's own
    }
    EXPECT_EQ(text_of(scrap), expected);
    EXPECT_EQ(cur_sheet, sh);
    EXPECT_EQ(s()->modified, 0);
}

// ---- Marks of two sheets --------------------------------------------------

TEST_F(lines_edit, two_sheets_keep_their_marks_apart) {
    set_text(sh, {"abcdef", "ghi"});
    const uint16_t a = mark_on(0, 2);
    const mem_handle other = new_current_sheet();
    set_text(other, {"abcdef", "ghi"});
    const uint16_t b = mark_on(0, 2);
    EXPECT_EQ(a, b);  // the same slot index, in different tables
    const uint16_t b2 = mark_on(1, 0);

    cur_sheet = sh;
    ASSERT_EQ(insert_char(a, 'x'), 1);
    ASSERT_EQ(split_line(a), 1);
    ASSERT_EQ(delete_lines(0, 1), 1);
    EXPECT_EQ(mark_pos(a), (pos{0, 0}));
    EXPECT_EQ(text_of(sh), (lines{"cdef", "ghi"}));

    cur_sheet = other;
    EXPECT_EQ(mark_pos(b), (pos{0, 2}));
    EXPECT_EQ(mark_pos(b2), (pos{1, 0}));
    EXPECT_EQ(text_of(other), (lines{"abcdef", "ghi"}));
    EXPECT_EQ(sheet_at(other)->modified, 0);
}

// ---- Limits ----------------------------------------------------------------

// What a refused edit must leave exactly as it was.
struct snapshot {
    // Text and marks of the current sheet, so that a single comparison finds a partial edit, such
    // as padding added or marks shifted before the refusal.
    lines text;
    std::vector<pos> marks;
    int16_t modified;
    bool operator==(const snapshot&) const = default;
};

// Reads whichever sheet is current, so it must not change between two snapshots that are compared.
snapshot take_snapshot() {
    const sheet* s = current_sheet();
    snapshot shot{text_of(cur_sheet), {}, s->modified};
    for (uint16_t i = 0; i < s->mark_count; ++i) shot.marks.push_back(mark_pos(i));
    return shot;
}

using limits = text_model;

// Each edit would make a line one character or more longer than the 8184 allowed. All of them must
// be refused before anything is written.
TEST_F(limits, a_full_line_refuses_to_grow) {
    const std::string full(max_line_length, 'f');
    struct refusal {
        const char* name;
        std::string line0;
        int32_t row;
        int16_t col;
        // A plain function pointer, so the lambdas capture nothing and get the mark as their
        // argument.
        int16_t (*edit)(uint16_t);
    };
    // Most cases miss by one: 8180 + 5, 8182 + 3 and 4000 + 4185 each give 8185. Four of the five
    // characters inserted into 8180 would fit, so text has to be measured as a whole and not
    // refused midway.
    const std::vector<refusal> cases = {
        {"insert inside", full, 0, 10, [](uint16_t m) { return insert_char(m, 'x'); }},
        {"insert at the end", full, 0, max_line_length, [](uint16_t m) { return insert_char(m, 'x'); }},
        {"overwrite past the end", full, 0, max_line_length,
         [](uint16_t m) { return overwrite_char(m, 'x'); }},
        {"pad to the limit", "abc", 0, max_line_length, [](uint16_t m) { return insert_char(m, 'x'); }},
        {"overwrite padding", "abc", 0, 9000, [](uint16_t m) { return overwrite_char(m, 'x'); }},
        {"insert text", std::string(8180, 'a'), 0, 3, [](uint16_t m) { return insert_text(m, "12345"); }},
        {"insert text past the end", "abc", 0, 8180,
         [](uint16_t m) { return insert_text(m, "12345"); }},
        {"overwrite text over the end", full, 0, 8182,
         [](uint16_t m) { return overwrite_text(m, "123"); }},
        {"join", std::string(4000, 'a'), 1, 0, [](uint16_t m) { return join_line(m); }},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        set_text(sh, {c.line0, std::string(4185, 'b'), "tail"});
        s()->mark_count = 0;
        const uint16_t m = mark_on(c.row, c.col);
        // These marks lie on the edited line, at the limit and on the lines below, where a partly
        // done edit would move them.
        mark_on(0, 5);
        mark_on(0, 8184);
        mark_on(1, 0);
        mark_on(2, 2);
        const snapshot before = take_snapshot();
        EXPECT_EQ(c.edit(m), 0);
        EXPECT_EQ(take_snapshot(), before);
    }
}

// The counterpart of the refusals, with one character less: 8183 + 1, 8180 + 4 and 4000 + 4184
// each give exactly 8184.
TEST_F(limits, edits_up_to_the_limit_are_done) {
    const std::string full(max_line_length, 'f');
    struct allowed {
        const char* name;
        std::string line0;
        std::string line1;
        int32_t row;
        int16_t col;
        int16_t (*edit)(uint16_t);
        size_t length0;  // of line 0 afterwards
    };
    const std::vector<allowed> cases = {
        {"insert to the limit", std::string(8183, 'a'), "", 0, 5,
         [](uint16_t m) { return insert_char(m, 'x'); }, 8184},
        {"pad to the last column", "abc", "", 0, 8183,
         [](uint16_t m) { return insert_char(m, 'x'); }, 8184},
        {"overwrite inside a full line", full, "", 0, 8183,
         [](uint16_t m) { return overwrite_char(m, 'x'); }, 8184},
        {"insert text to the limit", std::string(8180, 'a'), "", 0, 0,
         [](uint16_t m) { return insert_text(m, "1234"); }, 8184},
        {"join to the limit", std::string(4000, 'a'), std::string(4184, 'b'), 1, 0,
         [](uint16_t m) { return join_line(m); }, 8184},
        {"split a full line", full, "", 0, 100, [](uint16_t m) { return split_line(m); }, 100},
        {"split a full line at 0", full, "", 0, 0, [](uint16_t m) { return split_line(m); }, 0},
    };
    for (const allowed& c : cases) {
        SCOPED_TRACE(c.name);
        set_text(sh, {c.line0, c.line1});
        const uint16_t m = mark_on(c.row, c.col);
        ASSERT_EQ(c.edit(m), 1);
        EXPECT_EQ(record(0)->length, int16_t(c.length0));
        // The usual 8 spare characters would take a line this long past the limit, so the growth
        // has to be cut short there.
        EXPECT_LE(record(0)->capacity, max_line_length);
        EXPECT_GE(record(0)->capacity, record(0)->length);
        free_mark(m);
    }
}

TEST_F(limits, a_full_sheet_refuses_more_lines) {
    set_text(sh, {});
    // Fills the sheet directly, up to the maximum number of lines, instead of editing it line by
    // line.
    append_packed(sh, max_lines, "text");
    ASSERT_EQ(s()->line_count, max_lines);
    // Block 127 holds the handles from row 127 * 2048 = 260096 on.
    EXPECT_NE(s()->blocks[127], 0u);
    s()->modified = 0;
    const uint16_t m = mark_on(100, 2);
    // A mark on the very last line would show any shift of the lines above it.
    const uint16_t last = mark_on(int32_t(max_lines - 1), 4);
    const mem_handle scrap = new_sheet(new_sheet_keep);
    append_packed(scrap, 1, "scrap");

    struct refusal {
        const char* name;
        // The scrap sheet's handle is passed in because the lambdas cannot capture it.
        int16_t (*edit)(uint16_t, mem_handle);
    };
    // Every way of adding a line has to refuse by itself, and before marks, lines or the modified
    // flag have been touched.
    const std::vector<refusal> cases = {
        {"insert_lines", [](uint16_t, mem_handle) { return insert_lines(0, 1); }},
        {"insert_lines at the end", [](uint16_t, mem_handle) { return insert_lines(max_lines, 1); }},
        {"insert_empty_line", [](uint16_t, mem_handle) { return insert_empty_line(5); }},
        {"split inside", [](uint16_t i, mem_handle) { return split_line(i); }},
        {"copy_lines", [](uint16_t, mem_handle from) { return copy_lines(from, 0, 3, 1); }},
        {"append_line_part",
         [](uint16_t, mem_handle) {
             // Here the full sheet is source and target at once, and the limit that counts is the
             // target's.
             return append_line_part(cur_sheet, line_handle(cur_sheet, 0), 0, -1);
         }},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.edit(m, scrap), 0);
        EXPECT_EQ(s()->line_count, max_lines);
        EXPECT_EQ(s()->modified, 0);
        EXPECT_EQ(mark_pos(m), (pos{100, 2}));
        EXPECT_EQ(mark_pos(last), (pos{int32_t(max_lines - 1), 4}));
        EXPECT_EQ(line_chars(record(0)), "text");
        EXPECT_EQ(line_chars(record(max_lines - 1)), "text");
    }
    // Split at 0 and past the end add a line too.
    for (int16_t col : {int16_t(0), int16_t(4), int16_t(9)}) {
        place(m, 100, col);
        EXPECT_EQ(split_line(m), 0) << col;
        EXPECT_EQ(s()->line_count, max_lines);
    }
    // Fewer lines are still welcome.
    ASSERT_EQ(delete_lines(0, 1), 1);
    EXPECT_EQ(insert_empty_line(0), 1);
    EXPECT_EQ(s()->line_count, max_lines);
}

}  // namespace
