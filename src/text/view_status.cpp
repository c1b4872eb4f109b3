/*
 * Copies the state of the current view and its sheet into the status line fields, then refreshes
 * the line once.
 */
#include "text/view_status.h"

#include "screen/status_line.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/view.h"

void status_update() {
    status_file_name();
    const view* v = cur_view ? view_of(cur_view) : nullptr;
    // -1 means no block to show, which also covers marks that are set but not shown (block_state
    // 1).
    status_block_mode(v && v->block_state == 2 ? static_cast<int16_t>(v->block_mode) : -1);
    if (v) {
        const mark* m = mark_of(sheet_at(v->sheet), v->cursor_mark);
        status_row(m->row);
        status_col(m->col);
        status_changed(sheet_at(v->sheet)->modified);
        status_cut(sheet_at(v->sheet)->sheet_flags & sheet_cut ? 1 : 0);
        status_insert(v->flags & view_insert);
        status_indent(v->flags & view_auto_indent);
    }
    status_refresh();
}

void status_file_name() { status_name(cur_sheet ? current_sheet()->file_name : nullptr); }
