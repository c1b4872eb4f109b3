// Undo and redo at the line store: every edit taken back and done again,
// what a step is, the saved state, marks, the history's bounds, and the
// steps refused.

#include "text/undo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "files/load.h"
#include "support/scratch_dir.h"
#include "text/line_edit.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/view.h"
#include "text_test_util.h"

namespace {

using namespace text_test;

// A sheet with a view (a sheet without one keeps no history) whose cursor
// is `cursor`; the view is current, as the editor's would be.
class undo_model : public text_model {
protected:
    void SetUp() override {
        text_model::SetUp();
        view_h = add_view(0, 20);
        cursor = new_mark();
        view_of(view_h)->cursor_mark = cursor;
        cur_view = view_h;
    }
    void TearDown() override { cur_view = 0; }

    // What the main loop does between two commands.
    void next_command() { undo_step_boundary(); }
    int16_t undo() { return undo_step(sh, cursor); }
    int16_t redo() { return redo_step(sh, cursor); }

    // Every record holds its text within its capacity and the limit.
    testing::AssertionResult records_sound() {
        for (uint32_t i = 0; i < s()->line_count; ++i) {
            const line* l = line_at(s(), i);
            if (l->length < 0 || l->capacity < l->length || l->capacity > max_line_length)
                return testing::AssertionFailure() << "line " << i << ": " << l->length << "/" << l->capacity;
        }
        return testing::AssertionSuccess();
    }

    mem_handle view_h = 0;
    uint16_t cursor = 0;
};

struct edit_case {
    const char* name;
    lines text;
    pos at;  // the cursor, where the edits at a mark work
    std::function<int16_t(uint16_t m, mem_handle other)> edit;
};

lines long_lines(uint32_t n, size_t length) {
    lines out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(std::to_string(i) + std::string(length, char('a' + i % 26)));
    return out;
}

// Each edit of the line store: applied, taken back to the text before it,
// done again to the text after it, the cursor where it was before and after.
TEST_F(undo_model, every_edit_is_undone_and_redone) {
    const std::string near_full(size_t(max_line_length - 1), 'f');
    const std::vector<edit_case> cases = {
        {"insert_char inside", {"abc"}, {0, 1}, [](uint16_t m, mem_handle) { return insert_char(m, 'x'); }},
        {"insert_char at the end", {"abc"}, {0, 3}, [](uint16_t m, mem_handle) { return insert_char(m, 'x'); }},
        {"insert_char past the end", {"abc", "d"}, {0, 9}, [](uint16_t m, mem_handle) { return insert_char(m, 'x'); }},
        {"insert_char to the limit", {near_full}, {0, 100}, [](uint16_t m, mem_handle) { return insert_char(m, 'x'); }},
        {"overwrite_char inside", {"abc"}, {0, 1}, [](uint16_t m, mem_handle) { return overwrite_char(m, 'x'); }},
        {"overwrite_char at the end", {"abc"}, {0, 3}, [](uint16_t m, mem_handle) { return overwrite_char(m, 'x'); }},
        {"overwrite_char past the end", {"abc"}, {0, 7}, [](uint16_t m, mem_handle) { return overwrite_char(m, 'x'); }},
        {"delete_char", {"abc", "def"}, {1, 1}, [](uint16_t m, mem_handle) { return delete_char(m); }},
        {"delete_char of the last character", {"abc"}, {0, 2}, [](uint16_t m, mem_handle) { return delete_char(m); }},
        {"split_line at 0", {"abc", "def"}, {1, 0}, [](uint16_t m, mem_handle) { return split_line(m); }},
        {"split_line inside", {"abc", "def"}, {0, 1}, [](uint16_t m, mem_handle) { return split_line(m); }},
        {"split_line at the end", {"abc", "def"}, {0, 3}, [](uint16_t m, mem_handle) { return split_line(m); }},
        {"split_line past the end", {"abc"}, {0, 8}, [](uint16_t m, mem_handle) { return split_line(m); }},
        {"join_line", {"abc", "def", "g"}, {1, 2}, [](uint16_t m, mem_handle) { return join_line(m); }},
        {"join_line of an empty line", {"abc", "", "g"}, {1, 0}, [](uint16_t m, mem_handle) { return join_line(m); }},
        {"join_line onto an empty line", {"", "def"}, {1, 0}, [](uint16_t m, mem_handle) { return join_line(m); }},
        {"insert_empty_line at the top", {"a", "b"}, {1, 1}, [](uint16_t, mem_handle) { return insert_empty_line(0); }},
        {"insert_empty_line at the end", {"a", "b"}, {0, 0}, [](uint16_t, mem_handle) { return insert_empty_line(2); }},
        {"insert_line", {"a", "b"}, {1, 0},
         [](uint16_t, mem_handle) { return insert_line(1, make_line(current_sheet()->chain, "new", 7)); }},
        {"insert_lines, filled by the caller", {"a", "b"}, {0, 0},
         [](uint16_t, mem_handle) {
             if (!insert_lines(1, 3)) return int16_t(0);
             for (uint32_t i = 0; i < 3; ++i)
                 set_line_handle(current_sheet(), 1 + i, make_line(current_sheet()->chain, "in" + std::to_string(i)));
             return int16_t(1);
         }},
        {"insert_lines, 4100 of them", numbered(20), {5, 0},
         [](uint16_t, mem_handle) {
             if (!insert_lines(10, 4100)) return int16_t(0);
             for (uint32_t i = 0; i < 4100; ++i)
                 set_line_handle(current_sheet(), 10 + i, make_line(current_sheet()->chain, "i" + std::to_string(i)));
             return int16_t(1);
         }},
        {"delete_lines inside", numbered(10), {4, 0}, [](uint16_t, mem_handle) { return delete_lines(3, 4); }},
        {"delete_lines at the end", numbered(10), {9, 0}, [](uint16_t, mem_handle) { return delete_lines(7, 3); }},
        {"delete_lines, 5000 of them", numbered(6000), {700, 0}, [](uint16_t, mem_handle) { return delete_lines(500, 5000); }},
        {"delete_lines of every line", {"one", "two", "three"}, {2, 3}, [](uint16_t, mem_handle) { return delete_lines(0, 3); }},
        {"delete_lines of the only line", {"only"}, {0, 2}, [](uint16_t, mem_handle) { return delete_lines(0, 1); }},
        {"delete_lines of 4500 lines, all", long_lines(4500, 30), {0, 0},
         [](uint16_t, mem_handle) { return delete_lines(0, 4500); }},
        {"insert_text", {"abc"}, {0, 1}, [](uint16_t m, mem_handle) { return insert_text(m, "hello"); }},
        {"insert_text, 3000 characters", {"abc"}, {0, 5},
         [](uint16_t m, mem_handle) { return insert_text(m, std::string(3000, 'q')); }},
        {"overwrite_text across the end", {"abcdef"}, {0, 4}, [](uint16_t m, mem_handle) { return overwrite_text(m, "XYZW"); }},
        {"copy_lines from another sheet", {"a", "b"}, {1, 0},
         [](uint16_t, mem_handle other) { return copy_lines(other, 1, 1, 4); }},
        {"copy_lines within the sheet", numbered(6), {0, 0},
         [](uint16_t, mem_handle) { return copy_lines(cur_sheet, 1, 2, 3); }},
        {"copy_lines, 4500 within the sheet", numbered(5000), {0, 0},
         [](uint16_t, mem_handle) { return copy_lines(cur_sheet, 100, 200, 4500); }},
        {"append_line_part", {"abcdef", "x"}, {0, 0},
         [](uint16_t, mem_handle) { return append_line_part(cur_sheet, line_handle(cur_sheet, 0), 1, 4); }},
    };
    const mem_handle other = new_sheet(new_sheet_keep);
    append_packed(other, 3, "source");

    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.name);
        set_text(sh, c.text);
        place(cursor, c.at.row, c.at.col);
        next_command();
        const lines before = text_of(sh);
        ASSERT_EQ(c.edit(cursor, other), 1);
        const lines after = text_of(sh);
        const pos moved_to = mark_pos(cursor);
        ASSERT_NE(after, before);
        EXPECT_EQ(s()->modified, 1);

        next_command();
        ASSERT_EQ(undo(), 1);
        EXPECT_EQ(text_of(sh), before);
        EXPECT_EQ(mark_pos(cursor), c.at);
        EXPECT_EQ(s()->modified, 0);
        EXPECT_TRUE(records_sound());

        next_command();
        ASSERT_EQ(redo(), 1);
        EXPECT_EQ(text_of(sh), after);
        EXPECT_EQ(mark_pos(cursor), moved_to);
        EXPECT_EQ(s()->modified, 1);
        EXPECT_TRUE(records_sound());

        // And once more both ways, from the history redo left.
        next_command();
        ASSERT_EQ(undo(), 1);
        EXPECT_EQ(text_of(sh), before);
        ASSERT_EQ(redo(), 1);
        EXPECT_EQ(text_of(sh), after);
    }
}

TEST_F(undo_model, a_command_is_one_step_and_steps_go_back_in_order) {
    set_text(sh, {"abc", "def"});
    place(cursor, 0, 3);
    next_command();
    insert_text(cursor, "12");
    split_line(cursor);
    insert_char(cursor, 'z');
    const lines first = text_of(sh);  // {"abc12", "z", "def"}
    next_command();
    delete_lines(2, 1);
    next_command();
    place(cursor, 0, 0);
    next_command();  // a command that only moved the cursor
    delete_char(cursor);

    EXPECT_EQ(undo_steps(s()).undo, 3u);
    ASSERT_EQ(undo(), 1);
    EXPECT_EQ(text_of(sh), (lines{"abc12", "z"}));
    EXPECT_EQ(mark_pos(cursor), (pos{0, 0}));
    ASSERT_EQ(undo(), 1);
    EXPECT_EQ(text_of(sh), first);
    ASSERT_EQ(undo(), 1);
    EXPECT_EQ(text_of(sh), (lines{"abc", "def"}));
    EXPECT_EQ(mark_pos(cursor), (pos{0, 3}));
    EXPECT_EQ(undo(), 0);  // nothing left: refused
    EXPECT_EQ(text_of(sh), (lines{"abc", "def"}));
    EXPECT_EQ(undo_steps(s()).redo, 3u);

    ASSERT_EQ(redo(), 1);
    EXPECT_EQ(text_of(sh), first);
    EXPECT_EQ(mark_pos(cursor), (pos{1, 1}));
    ASSERT_EQ(redo(), 1);
    ASSERT_EQ(redo(), 1);
    EXPECT_EQ(text_of(sh), (lines{"bc12", "z"}));
    EXPECT_EQ(redo(), 0);
}

TEST_F(undo_model, a_new_change_after_an_undo_drops_what_redo_would_do) {
    set_text(sh, numbered(3000));
    next_command();
    delete_lines(10, 2500);  // held by the history
    next_command();
    place(cursor, 5, 0);
    insert_char(cursor, 'a');
    next_command();
    ASSERT_EQ(undo(), 1);
    ASSERT_EQ(undo(), 1);
    EXPECT_EQ(text_of(sh), numbered(3000));
    EXPECT_EQ(undo_steps(s()).redo, 2u);

    next_command();
    place(cursor, 0, 0);
    insert_char(cursor, 'b');
    EXPECT_EQ(undo_steps(s()).redo, 0u);
    EXPECT_EQ(redo(), 0);
    ASSERT_EQ(undo(), 1);
    EXPECT_EQ(text_of(sh), numbered(3000));
    EXPECT_EQ(undo(), 0);
}

// Typed characters join one step while each comes where the one before
// left the cursor, in the same line, with no other command between.
TEST_F(undo_model, a_typed_run_in_one_line_is_one_step) {
    set_text(sh, {"ab", ""});
    place(cursor, 0, 2);
    auto type = [&](char c) {
        next_command();
        undo_note_typing();
        insert_char(cursor, c);
    };
    type('c');
    type('d');
    type('e');
    next_command();  // a motion there and back: the run ends
    type('f');
    EXPECT_EQ(text_of(sh), (lines{"abcdef", ""}));
    EXPECT_EQ(undo_steps(s()).undo, 2u);
    next_command();
    ASSERT_EQ(undo(), 1);
    EXPECT_EQ(text_of(sh), (lines{"abcde", ""}));
    ASSERT_EQ(undo(), 1);
    EXPECT_EQ(text_of(sh), (lines{"ab", ""}));
    EXPECT_EQ(mark_pos(cursor), (pos{0, 2}));
    ASSERT_EQ(redo(), 1);
    EXPECT_EQ(mark_pos(cursor), (pos{0, 5}));

    // Typing on after a redo, or where the cursor was put, starts anew.
    type('g');
    EXPECT_EQ(undo_steps(s()).undo, 2u);
    place(cursor, 1, 0);
    type('h');
    type('i');
    EXPECT_EQ(undo_steps(s()).undo, 3u);
    // A command that is not typing, in between.
    next_command();
    place(cursor, 1, 0);
    delete_char(cursor);
    type('j');
    EXPECT_EQ(undo_steps(s()).undo, 5u);
}

// Other marks (other views' cursors, block ends) move with the undone and
// redone edits as with any edit.
TEST_F(undo_model, other_marks_follow_the_undone_change) {
    set_text(sh, numbered(10));
    const uint16_t below = mark_on(8, 1);
    const uint16_t same_line = mark_on(3, 1);
    next_command();
    place(cursor, 3, 0);
    delete_lines(3, 2);
    EXPECT_EQ(mark_pos(below), (pos{6, 1}));
    EXPECT_EQ(mark_pos(same_line), (pos{3, 0}));
    next_command();
    ASSERT_EQ(undo(), 1);
    EXPECT_EQ(mark_pos(below), (pos{8, 1}));
    EXPECT_EQ(mark_pos(same_line), (pos{5, 0}));  // below the lines put back
    ASSERT_EQ(redo(), 1);
    EXPECT_EQ(mark_pos(below), (pos{6, 1}));

    next_command();
    place(cursor, 0, 0);
    const uint16_t after_it = mark_on(0, 1);
    insert_char(cursor, 'x');
    EXPECT_EQ(mark_pos(after_it), (pos{0, 2}));
    next_command();
    ASSERT_EQ(undo(), 1);
    EXPECT_EQ(mark_pos(after_it), (pos{0, 1}));
}

TEST_F(undo_model, the_modified_flag_is_clear_exactly_at_the_saved_state) {
    set_text(sh, {"abc"});  // as loaded: not modified
    place(cursor, 0, 0);
    next_command();
    insert_char(cursor, 'x');
    next_command();
    ASSERT_EQ(undo(), 1);
    EXPECT_EQ(s()->modified, 0);
    ASSERT_EQ(redo(), 1);
    EXPECT_EQ(s()->modified, 1);

    s()->modified = 0;  // saved
    next_command();
    insert_char(cursor, 'y');
    next_command();
    ASSERT_EQ(undo(), 1);
    EXPECT_EQ(s()->modified, 0);
    ASSERT_EQ(undo(), 1);
    EXPECT_EQ(s()->modified, 1);
    ASSERT_EQ(redo(), 1);
    EXPECT_EQ(s()->modified, 0);
    ASSERT_EQ(redo(), 1);
    EXPECT_EQ(s()->modified, 1);

    // Saved after an undo: the state before it is the saved one now, and a
    // new change drops the redo that led away from it.
    ASSERT_EQ(undo(), 1);
    ASSERT_EQ(undo(), 1);
    s()->modified = 0;
    ASSERT_EQ(redo(), 1);
    EXPECT_EQ(s()->modified, 1);
    ASSERT_EQ(undo(), 1);
    EXPECT_EQ(s()->modified, 0);
}

TEST_F(undo_model, a_text_no_file_holds_stays_modified) {
    // As standard input is read: modified from the start, so no state of
    // the history is the saved one.
    set_text(sh, {"piped"});
    s()->modified = 1;
    place(cursor, 0, 0);
    next_command();
    insert_char(cursor, 'x');
    next_command();
    ASSERT_EQ(undo(), 1);
    EXPECT_EQ(s()->modified, 1);
    ASSERT_EQ(redo(), 1);
    EXPECT_EQ(s()->modified, 1);
}

TEST_F(undo_model, a_sheet_without_a_view_keeps_no_history) {
    const mem_handle scrap = new_sheet(new_sheet_keep);
    append_packed(scrap, 1, "x");
    append_line_part(scrap, line_handle(scrap, 0), 0, -1);
    EXPECT_EQ(sheet_at(scrap)->history, 0u);
    EXPECT_EQ(undo_step(scrap, 0), 0);
    cur_sheet = sh;
}

// A step that no longer fits the sheet, because its text changed behind the
// history's back or a limit is in the way, is refused and changes nothing.
TEST_F(undo_model, a_step_that_does_not_fit_is_refused_and_changes_nothing) {
    set_text(sh, {"abc", "def"});
    const uint16_t other = mark_on(1, 2);
    next_command();
    place(cursor, 0, 1);
    insert_char(cursor, 'x');
    place(cursor, 1, 0);
    insert_char(cursor, 'y');  // the same step: undone first
    line_text(static_cast<line*>(deref(line_handle(s(), 0))))[1] = 'Q';  // not as recorded
    const lines changed = text_of(sh);
    const pos other_at = mark_pos(other);
    next_command();
    EXPECT_EQ(undo(), 0);
    EXPECT_EQ(text_of(sh), changed);
    EXPECT_EQ(mark_pos(other), other_at);
    EXPECT_EQ(s()->modified, 1);

    // The line limit: a character deleted from a line filled since.
    set_text(sh, {"ab"});
    place(cursor, 0, 0);
    next_command();
    delete_char(cursor);
    static_cast<line*>(deref(line_handle(s(), 0)))->length = 0;
    set_line_handle(s(), 0, make_line(s()->chain, std::string(size_t(max_line_length), 'm')));
    next_command();
    EXPECT_EQ(undo(), 0);
    EXPECT_EQ(line_length(s(), 0), max_line_length);
}

TEST_F(undo_model, a_full_sheet_refuses_the_lines_an_undo_would_bring_back) {
    set_text(sh, numbered(10));
    next_command();
    ASSERT_EQ(delete_lines(2, 3), 1);
    // Filled to the limit behind the history's back.
    append_packed(sh, max_lines - s()->line_count, "more");
    ASSERT_EQ(s()->line_count, max_lines);
    next_command();
    EXPECT_EQ(undo(), 0);
    EXPECT_EQ(s()->line_count, max_lines);
    EXPECT_EQ(line_chars(record(2)), "5");
    // With room again (made behind the history's back too) it goes.
    s()->line_count -= 3;
    ASSERT_EQ(undo(), 1);
    EXPECT_EQ(line_chars(record(2)), "2");
    EXPECT_EQ(s()->line_count, max_lines);
}

TEST_F(undo_model, a_load_into_the_sheet_starts_its_history_afresh) {
    scratch_dir dir("tov-undo");
    dir.put("more.txt", "x\ny\n");
    set_text(sh, {"abc"});
    place(cursor, 0, 0);
    next_command();
    insert_char(cursor, 'q');
    next_command();
    ASSERT_EQ(load_text_file(sh, dir.path("more.txt").c_str(), false), 1);
    EXPECT_EQ(s()->history, 0u);
    EXPECT_EQ(undo_total_bytes(), 0u);
    EXPECT_EQ(undo(), 0);
    EXPECT_EQ(text_of(sh), (lines{"qabc", "x", "y", ""}));
    // What comes after is recorded as usual.
    next_command();
    ASSERT_EQ(delete_lines(1, 2), 1);
    next_command();
    ASSERT_EQ(undo(), 1);
    EXPECT_EQ(text_of(sh), (lines{"qabc", "x", "y", ""}));
}

uint32_t chain_pages(uint16_t chain) {
    uint32_t n = 0;
    for (uint16_t p = chain; p != 0; p = heap_page_next(p)) ++n;
    return n;
}

// A small heap, so that the bounds are soon reached.
class undo_bounds : public undo_model {
protected:
    void SetUp() override {
        heap_page_table_size = 4096;  // 32 MiB: 4 MiB a sheet, 8 MiB in all
        undo_model::SetUp();
    }
    void TearDown() override {
        undo_model::TearDown();
        heap_page_table_size = 65535;
    }
};

TEST_F(undo_bounds, the_oldest_steps_go_first_and_the_history_stays_within_its_bound) {
    ASSERT_EQ(undo_sheet_cap(), 4u << 20);
    ASSERT_EQ(undo_total_cap(), 8u << 20);
    constexpr uint32_t rows = 60, per_step = 100, steps = 4000;  // 400,000 characters
    set_text(sh, lines(rows, ""));
    auto letter = [](uint32_t step) { return char('a' + step % 26); };
    for (uint32_t i = 0; i < steps; ++i) {
        next_command();
        place(cursor, int32_t(i % rows), line_length(s(), i % rows));
        for (uint32_t k = 0; k < per_step; ++k) insert_char(cursor, letter(i));
        next_command();
        ASSERT_LE(undo_history_bytes(s()), undo_sheet_cap()) << i;
    }
    const uint32_t kept = undo_steps(s()).undo;
    EXPECT_LT(kept, steps);
    EXPECT_GT(kept, steps / 2);

    for (uint32_t i = 0; i < kept; ++i) ASSERT_EQ(undo(), 1);
    EXPECT_EQ(undo(), 0);
    // The text as the steps not kept left it.
    lines want(rows, "");
    for (uint32_t i = 0; i < steps - kept; ++i) want[i % rows] += std::string(per_step, letter(i));
    EXPECT_EQ(text_of(sh), want);
    for (uint32_t i = 0; i < kept; ++i) ASSERT_EQ(redo(), 1);
    EXPECT_EQ(redo(), 0);
}

TEST_F(undo_bounds, deleted_lines_go_back_to_the_heap_when_their_step_goes) {
    set_text(sh, long_lines(6000, 200));  // about 1.2 MB
    const uint32_t pages = chain_pages(s()->chain);
    next_command();
    ASSERT_EQ(delete_lines(0, 5999), 1);
    next_command();
    EXPECT_GE(undo_history_bytes(s()), 5999u * 200);
    EXPECT_EQ(chain_pages(s()->chain), pages);  // the history holds them

    // Enough typing to push the deletion out.
    for (uint32_t i = 0; i < 2500; ++i) {
        place(cursor, 0, 0);
        for (int k = 0; k < 100; ++k) insert_char(cursor, 'k');
        place(cursor, 0, 0);
        for (int k = 0; k < 100; ++k) delete_char(cursor);
        next_command();
    }
    EXPECT_LT(chain_pages(s()->chain), pages / 4);
    EXPECT_LE(undo_history_bytes(s()), undo_sheet_cap());
}

TEST_F(undo_bounds, a_step_larger_than_the_bound_is_not_kept) {
    set_text(sh, long_lines(20000, 300));  // about 6 MB
    next_command();
    ASSERT_EQ(delete_lines(0, 19999), 1);
    place(cursor, 0, 0);
    insert_char(cursor, 'a');  // the same command, after the bound was passed
    next_command();
    EXPECT_EQ(undo_steps(s()).undo, 0u);
    EXPECT_LE(undo_history_bytes(s()), undo_sheet_cap());
    EXPECT_EQ(text_of(sh), (lines{"a19999" + std::string(300, char('a' + 19999 % 26))}));
    // The next command's step is kept again.
    insert_char(cursor, 'b');
    next_command();
    ASSERT_EQ(undo(), 1);
    EXPECT_EQ(line_chars(record(0)).substr(0, 2), "a1");
}

TEST_F(undo_bounds, all_histories_together_stay_within_theirs) {
    // Three sheets, each near its own bound: the total bound (two sheets'
    // worth) takes steps from all of them.
    std::vector<mem_handle> sheets = {sh};
    for (int i = 0; i < 2; ++i) {
        const mem_handle other = new_sheet(0);
        give_empty_line(sheet_at(other));
        text_test::add_view(other, 0, 20);
        sheets.push_back(other);
    }
    for (int round = 0; round < 3000; ++round) {
        for (mem_handle h : sheets) {
            cur_sheet = h;
            const uint16_t m = mark_on(0, 0);
            for (int k = 0; k < 100; ++k) insert_char(m, 'x');
            delete_lines(0, 1);
            free_mark(m);
        }
        next_command();
        ASSERT_LE(undo_total_bytes(), undo_total_cap()) << round;
    }
    cur_sheet = sh;
    uint64_t sum = 0;
    for (mem_handle h : sheets) {
        EXPECT_GT(undo_steps(sheet_at(h)).undo, 0u);
        sum += undo_history_bytes(sheet_at(h));
    }
    EXPECT_EQ(sum, undo_total_bytes());
}

TEST_F(undo_model, closing_the_last_view_frees_the_history) {
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "kept sheet" : "plain sheet");
        const mem_handle other = new_sheet(kept ? new_sheet_keep : 0);
        cur_sheet = other;
        give_empty_line(sheet_at(other));
        append_packed(other, 3000, std::string(100, 'z'));
        const mem_handle v = text_test::add_view(other, 0, 20);
        const uint16_t chain = sheet_at(other)->chain;
        const uint32_t pages = chain_pages(chain);
        next_command();
        ASSERT_EQ(delete_lines(1, 2999), 1);
        next_command();
        EXPECT_GT(undo_total_bytes(), 2999u * 100);

        sheet_at(other)->first_view = 0;  // its view left the sheet's chain
        heap_free(v);
        EXPECT_EQ(discard_unviewed_sheet(other), kept ? 0 : 1);
        EXPECT_EQ(undo_total_bytes(), undo_history_bytes(s()));
        if (kept) {
            EXPECT_EQ(sheet_at(other)->history, 0u);
            EXPECT_LT(chain_pages(chain), pages / 2);  // the deleted lines went
            free_sheet(other);
        }
        cur_sheet = sh;
    }
}

TEST_F(undo_model, clearing_or_freeing_a_sheet_drops_its_history) {
    set_text(sh, numbered(100));
    next_command();
    delete_lines(0, 50);
    next_command();
    ASSERT_GT(undo_total_bytes(), 0u);
    clear_sheet(sh);
    give_empty_line(s());
    EXPECT_EQ(undo_total_bytes(), 0u);
    EXPECT_EQ(undo(), 0);

    insert_empty_line(0);
    ASSERT_GT(undo_total_bytes(), 0u);
    s()->first_view = 0;  // a bare view record has no window to close
    free_sheet(sh);
    EXPECT_EQ(undo_total_bytes(), 0u);
}

}  // namespace
