/*
 * Runs undo and redo on the current view's sheet, passing its cursor mark; without a view both
 * return 0.
 */
#include "edit/undo_commands.h"

#include "text/undo.h"
#include "text/view.h"

int16_t undo_command() {
    if (!cur_view) return 0;
    const view* v = view_of(cur_view);
    return undo_step(v->sheet, v->cursor_mark);
}

int16_t redo_command() {
    if (!cur_view) return 0;
    const view* v = view_of(cur_view);
    return redo_step(v->sheet, v->cursor_mark);
}
