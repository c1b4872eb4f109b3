#pragma once
// Helpers for the editing tests: they run the whole editor in a child
// process (support/editor.h) and, while it waits for a key, put text and
// the cursor in place through the text model and read back the sheet, the
// cursor and what the terminal shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/keys.h"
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
inline void refresh() { keys({key_f9}); }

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

// Bells the terminal has heard.
inline uint64_t bells() { return terminal_snapshot().bells; }

}  // namespace edit_test
