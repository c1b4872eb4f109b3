#include "text/view_changes.h"

#include <algorithm>

#include "screen/bwind.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/view.h"

namespace {

// Whole view when the line is on it; a line above only shifts the view.
void rows_moved(mem_handle first_view, uint32_t line, int32_t shift) {
    for (mem_handle h = first_view; h != 0;) {
        view* v = view_of(h);
        if (line < v->top_row)
            v->top_row = uint32_t(int64_t(v->top_row) + shift);
        else if (line - v->top_row < view_text_rows(v))
            mark_view_dirty(v);
        h = v->sheet_next;
    }
}

}  // namespace

void line_changed(mem_handle first_view, uint32_t line) {
    for (mem_handle h = first_view; h != 0;) {
        view* v = view_of(h);
        if (line >= v->top_row && line - v->top_row < view_text_rows(v)) {
            const uint32_t r = line - v->top_row;
            v->dirty_rows[r / 16] |= uint16_t(1u << (r % 16));
            v->flags |= view_repaint;
        }
        h = v->sheet_next;
    }
}

void line_inserted(mem_handle first_view, uint32_t line, uint32_t count) {
    rows_moved(first_view, line, int32_t(count));
}

void line_deleted(mem_handle first_view, uint32_t line, uint32_t count) {
    // As `count` deletions at `line` one after the other: the lines above a
    // view's top pull it up, and once the deletion reaches the view's first
    // line the rest of it changes what the view shows.
    for (mem_handle h = first_view; h != 0;) {
        view* v = view_of(h);
        if (line < v->top_row) {
            const uint32_t above = v->top_row - line < count ? v->top_row - line : count;
            v->top_row -= above;
            if (count > above) mark_view_dirty(v);
        } else if (line - v->top_row < view_text_rows(v)) {
            mark_view_dirty(v);
        }
        h = v->sheet_next;
    }
}

void reset_sheet_views(mem_handle first_view) {
    for (mem_handle h = first_view; h != 0;) {
        view* v = view_of(h);
        v->top_row = 0;
        v->left_col = 0;
        mark_view_dirty(v);
        v->cursor_mark = new_mark(sheet_at(v->sheet));
        v->block_mode = 0;
        v->block_state = 0;
        clear_block_paint(h);
        h = v->sheet_next;
    }
}

void clear_block_paint(mem_handle h) {
    const view* v = view_of(h);
    if (v->win == 0) return;  // a view record without its window yet
    set_attr_rect(v->win, uint16_t(v->text_top), 1, uint16_t(view_text_rows(v)), uint16_t(std::max<int16_t>(v->cols, 0)),
                  v->colours[role_normal]);
    show_rows(v->win, 0, window_at(v->win)->height - 1u);
}
