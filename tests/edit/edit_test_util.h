#pragma once
// Helpers for the editing tests: they run the whole editor in a child
// process (support/editor.h) and, while it waits for a key, put text and
// the cursor in place through the text model and read back the sheet, the
// cursor and what the terminal shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/editor.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/text_test_util.h"
#include "text/view.h"

namespace edit_test {

using text_test::lines;
using text_test::numbered;
using text_test::pos;

namespace keys_of {
constexpr key_code ctrl_b = 0x02, ctrl_e = 0x05, bksp = 0x08, tab = 0x09, enter = 0x0D, ctrl_q = 0x11,
                   ctrl_r = 0x12, ctrl_t = 0x14, ctrl_y = 0x19, ctrl_z = 0x1A, esc = 0x1B;
constexpr key_code alt_t = 0x1400, alt_s = 0x1F00, alt_k = 0x2500, alt_l = 0x2600, alt_x = 0x2D00;
constexpr key_code f2 = 0x3C00, f9 = 0x4300;
constexpr key_code home = 0x4700, up = 0x4800, pg_up = 0x4900, left = 0x4B00, right = 0x4D00, end = 0x4F00,
                   down = 0x5000, pg_dn = 0x5100, ins = 0x5200, del = 0x5300;
constexpr key_code ctrl_left = 0x7300, ctrl_right = 0x7400, ctrl_pg_dn = 0x7600, ctrl_pg_up = 0x8400;
}  // namespace keys_of

inline view* cv() { return view_of(cur_view); }

inline pos cursor() {
    const mark m = *mark_of(current_sheet(), cv()->cursor_mark);
    return {m.row, m.col};
}

inline lines text() { return text_test::text_of(cur_sheet); }

// Only while the editor is idle: replaces the current sheet's text (left
// unmodified), puts the cursor and the view's top line in place and has the
// whole view repainted at the next key.
inline void set_sheet_text(const lines& t, pos at = {0, 0}, uint32_t top = 0) {
    text_test::set_text(cur_sheet, t);
    mark* m = mark_of(current_sheet(), cv()->cursor_mark);
    m->row = at.row;
    m->col = at.col;
    cv()->top_row = top;
    cv()->left_col = 0;
    cv()->dirty_rows.fill(0xffff);
    cv()->flags |= view_repaint;
}

// A key bound to nothing: the editor only brings the screen up to date.
inline void refresh() { keys({keys_of::f9}); }

// The view's modes, set while idle.
inline void set_mode(uint16_t flag, bool on) {
    if (on)
        cv()->flags |= flag;
    else
        cv()->flags &= uint16_t(~flag);
}

// The status line's line and column fields as shown, without the padding.
inline std::string shown_line_number(int status_row) {
    std::string s = screen_row(status_row).substr(63, 7);
    return s.substr(0, s.find(' '));
}
inline std::string shown_column(int status_row) {
    std::string s = screen_row(status_row).substr(71, 5);
    return s.substr(0, s.find(' '));
}

// Bells the terminal has heard: the bell goes past the renderer as a raw
// byte, which the terminal model notes as not understood.
inline size_t bells() {
    const std::string errors = terminal_snapshot().errors;
    size_t n = 0;
    for (size_t at = errors.find("0x07"); at != std::string::npos; at = errors.find("0x07", at + 1)) ++n;
    return n;
}

}  // namespace edit_test
