#pragma once
// Helpers for the block tests: the whole editor in a child process
// (edit_test_util.h), blocks marked with F5 and F6 as a user marks them,
// the scrap read back, and the message box the editor waits in.

#include <sstream>
#include <string>

#include "block/block.h"
#include "edit/edit_test_util.h"
#include "screen/bwind.h"
#include "screen/view_paint.h"
#include "support/modal.h"

namespace block_test {

using namespace edit_test;

constexpr int status_row = 24;

// The cursor put at p while the editor is idle.
inline void put_cursor(pos p) {
    mark* m = mark_of(current_sheet(), cv()->cursor_mark);
    m->row = p.row;
    m->col = p.col;
}

// The mode chosen in the Block menu's Mode sub-menu.
inline void choose_mode(int32_t mode) {
    static const key_code letters[] = {'s', 'l', 'c'};
    keys({key_f7, 'm', letters[mode]});
}

// F5 at b and F6 at e, after the mode was chosen.
inline void mark_block(int32_t mode, pos b, pos e) {
    choose_mode(mode);
    put_cursor(b);
    keys({key_f5});
    put_cursor(e);
    keys({key_f6});
}

inline lines scrap_text() { return text_test::text_of(current_scrap_sheet()); }

// The sign the status line shows for the block.
inline char block_sign() { return screen_row(status_row)[2]; }

// The background the screen shows for (line, col) of the current view (a
// blank the terminal erased tells only its background).
inline uint8_t shown_attr(pos p) {
    const view* v = cv();
    const window* w = window_at(v->win);
    const int x = w->box.ul.x + 1 + (p.col - v->left_col);
    const int y = w->box.ul.y + v->text_top + (p.row - int32_t(v->top_row));
    return uint8_t(screen_cell(x, y) >> 8 & 0xf0);
}

inline uint8_t block_bg() { return cv()->colours[role_block] & 0xf0; }
inline uint8_t normal_bg() { return cv()->colours[role_normal] & 0xf0; }

// "group/code answers" of the message box the editor waits in, or "" when
// none is up.
inline std::string box_shown() {
    const std::string s = screen_text();
    if (box_row(s, 0).substr(0, 1) != "\xc9") return "";
    const std::string head = box_row(s, 1);
    int group = -1, code = -1;
    std::istringstream(head.substr(head.find(':') + 1)) >> group >> code;
    return std::to_string(group) + "/" + std::to_string(code) + " " + trimmed(box_row(s, 5).substr(2, 56));
}

}  // namespace block_test
