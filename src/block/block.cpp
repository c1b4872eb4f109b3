/*
 * Keeps the block of the current view and a linked stack of scrap sheets. The block lives in the
 * view: two marks, a mode, and a state that starts without marks and then moves between hidden and
 * shown. Setting a mark creates the pair on first use, then decides from their positions whether
 * the block shows, and brings painting and status sign into line. The scrap stack is global, and
 * its top entry is the one viewed or popped.
 */
#include "block/block.h"

#include <new>

#include "screen/bwind.h"
#include "screen/status_line.h"
#include "screen/view_paint.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/view.h"
#include "text/view_changes.h"
#include "ui/message_box.h"

scrap_entry* scrap_stack = nullptr;

namespace {

// Strict order: equal positions are not before each other, so a block whose ends coincide is not
// shown.
bool before(block_pos a, block_pos b) { return a.line < b.line || (a.line == b.line && a.col < b.col); }

block_pos pos_of(uint16_t m) {
    const mark k = *mark_at(m);
    return {k.row, k.col};
}

void show_sign(const view* v) {
    status_block_mode(v->block_state == block_shown ? int16_t(v->block_mode) : int16_t(-1));
}

}  // namespace

// Neither this nor block_end_pos checks anything: a current view whose marks already exist is
// required.
block_pos block_begin_pos() { return pos_of(view_of(cur_view)->block_begin); }
block_pos block_end_pos() { return pos_of(view_of(cur_view)->block_end); }

bool block_defined() { return cur_view != 0 && view_of(cur_view)->block_state == block_shown; }

void set_block_mark(int16_t which) {
    if (!cur_view) return;
    view* v = view_of(cur_view);
    if (v->block_state == block_no_marks) {
        const uint16_t b = new_mark();
        if (b == no_mark) return;
        const uint16_t e = new_mark();
        if (e == no_mark) {
            // The marks come as a pair or not at all. The view has not been touched yet, so it
            // stays in block_no_marks and a later call tries again.
            free_mark(b);
            return;
        }
        v = view_of(cur_view);
        v->block_begin = b;
        v->block_end = e;
        v->block_state = block_hidden;
    }
    if (which == 0) {
        copy_mark(v->block_begin, v->cursor_mark);
    } else if (which == 1) {
        copy_mark(v->block_end, v->cursor_mark);
    } else {
        assert_box(false, "FALSE", "block", __LINE__);
    }
    const block_pos b = block_begin_pos(), e = block_end_pos();
    const bool shown = before(b, e) && (v->block_mode != block_columns || b.col < e.col);
    if (shown) {
        v->block_state = block_shown;
        paint_block(cur_view, true, 0, 0);
    } else {
        if (v->block_state == block_shown) clear_block_paint(cur_view);
        v->block_state = block_hidden;
    }
    show_sign(v);
}

void goto_block_mark(int16_t which) {
    if (!cur_view) return;
    const view* v = view_of(cur_view);
    // A hidden block still has its marks, so the cursor can go to them.
    if (v->block_state == block_no_marks) return;
    if (which != 0 && which != 1) {
        assert_box(false, "FALSE", "block", __LINE__);
        return;
    }
    copy_mark(v->cursor_mark, which == 0 ? v->block_begin : v->block_end);
}

void set_block_mode(int32_t mode) {
    const bool valid = mode >= 0 && mode < 3;
    assert_box(valid, "mode >= 0 && mode < 3", "block", __LINE__);
    if (!valid || !cur_view) return;
    view* v = view_of(cur_view);
    v->block_mode = mode;
    show_sign(v);
    if (v->block_state == block_shown) paint_block(cur_view, true, 0, 0);
}

bool inside_block(block_pos p, block_pos b, block_pos e, int32_t mode) {
    switch (mode) {
    case block_stream: return !before(p, b) && before(p, e);
    case block_lines: return b.line <= p.line && p.line < e.line;
    case block_columns: return b.line <= p.line && p.line <= e.line && b.col <= p.col && p.col < e.col;
    default: assert_box(false, "FALSE", "block", __LINE__); return false;
    }
}

void hide_block() {
    if (!cur_view) return;
    view* v = view_of(cur_view);
    if (v->block_state == block_shown) {
        v->block_state = block_hidden;
        clear_block_paint(cur_view);
    }
    status_block_mode(-1);
}

bool push_scrap() {
    auto* entry = new (std::nothrow) scrap_entry;
    if (!entry) {
        show_message(msg_scrap_heap_full, answer_abort, "");
        return false;
    }
    entry->next = scrap_stack;
    entry->mode = uint32_t(block_lines);
    entry->sheet = new_sheet(new_sheet_keep | new_sheet_no_save);
    scrap_stack = entry;
    return true;
}

bool pop_scrap() {
    scrap_entry* entry = scrap_stack;
    if (!entry) {
        show_message(msg_no_scrap, answer_abort, "");
        return false;
    }
    // Taken before free_sheet, so that the test below compares the sheet that was current on
    // entry.
    const mem_handle was_current = cur_sheet;
    free_sheet(entry->sheet);  // closes its views first
    if (was_current == entry->sheet && cur_view) cur_sheet = view_of(cur_view)->sheet;
    scrap_stack = entry->next;
    delete entry;
    return true;
}

mem_handle current_scrap_sheet() { return scrap_stack ? scrap_stack->sheet : 0; }

void view_scrap() {
    const mem_handle s = current_scrap_sheet();
    if (!s) {
        show_message(msg_no_scrap, answer_abort, "");
        return;
    }
    // A view edits lines: an empty scrap gets one to type into.
    if (sheet_at(s)->line_count == 0) give_empty_line(sheet_at(s));
    // new_view is given no sheet, so the scrap must be made current first.
    cur_sheet = s;
    new_view(1);
}
