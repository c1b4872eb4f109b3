#include "frame/key_wait.h"

#include "edit/motion.h"
#include "edit/typing.h"
#include "keyboard/key_store.h"
#include "screen/bwind.h"
#include "screen/view_paint.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/view.h"

namespace {

// The cursor cell's colour: the block cursor colour inside a shown block.
uint8_t cursor_attr(const view* v) {
    const mark m = *mark_of(sheet_at(v->sheet), v->cursor_mark);
    return block_shows_at(v, m.row, m.col) ? v->colours[role_block_cursor] : v->colours[role_cursor];
}

}  // namespace

key_code wait_key_at_cursor() {
    if (cur_view == 0) {
        repaint_views();
        return read_key();
    }
    const cursor_spot at = follow_cursor();
    const uint8_t attr = cursor_attr(view_of(cur_view));
    repaint_views();
    if (!at.visible) return read_key();
    return flash_cell(view_of(cur_view)->win, at.row, at.col, attr);
}

int16_t paste_from_keys() {
    paste_begin();
    // Read as the main loop reads, so the cursor stays shown while the
    // rest of the paste comes in.
    while (paste_active()) paste_key(wait_key_at_cursor());
    return 1;
}
