#include "screen/winstart.h"

#include <cerrno>
#include <cstring>

#include "platform/env.h"
#include "platform/terminal.h"
#include "screen/wdisp.h"

screen_record screen{};
uint32_t lvb_length = 0;
uint16_t record_chain = 0;
uint16_t buffer_chain = 0;

namespace {
bool user_screen_shown = false;

// Colour unless the user asked for none (NO_COLOR) or the terminal cannot
// show any.
int16_t decide_display_class() {
    // NO_COLOR counts only when it is not empty; set to an empty string it leaves the choice to
    // TERM.
    const char* no_color = env_get("NO_COLOR");
    if (no_color && *no_color) return 2;
    const char* term = env_get("TERM");
    if (term && std::strcmp(term, "dumb") == 0) return 2;
    return 1;
}
}  // namespace

int screen_init(screen_record& s, bool* unknown_size) {
    int16_t rows = 0;
    int16_t cols = 0;
    bool size_failed = false;
    if (int err = term_open(&rows, &cols, &size_failed)) {
        if (unknown_size) *unknown_size = size_failed;
        return err;
    }
    // Below this the first view would get no text row (at one row, no row
    // at all: a window of height 0, whose box wraps round).
    if (rows < min_screen_rows || cols < min_screen_cols) {
        if (unknown_size) *unknown_size = true;
        return EINVAL;
    }
    s.lvb = video_lvb();
    lvb_length = static_cast<uint32_t>(rows) * static_cast<uint32_t>(cols) * 2u;
    s.saved_cursor = get_cursor_pos();
    s.display_class = decide_display_class();
    video_set_mono(s.display_class != 1);
    s.cols = cols;
    s.rows = rows;
    s.screen_box = {{0, 0}, {static_cast<uint16_t>(cols - 1), static_cast<uint16_t>(rows - 1)}};
    s.save_chunks = 0;
    s.bg_char = 0x20;
    s.bg_attr = 0x02;
    return 0;
}

void screen_setup() {
    record_chain = new_chain();
    buffer_chain = new_chain();
    // The user's screen stays on the terminal's normal screen; the editor
    // starts on a blank alternate screen of background cells.
    term_enter_screen();
    cell bg = background_cell();
    for (uint32_t i = 0; i < lvb_length / 2; ++i) screen.lvb[i] = bg;
    show_span(0, lvb_length);
    screen.saved_cursor = get_cursor_pos();
    set_cursor_shape(63, 0);
}

void screen_exit() {
    term_restore();
    set_cursor_pos(screen.saved_cursor);
}

void exchange_screens() {
    if (!user_screen_shown) {
        term_leave_screen();
        user_screen_shown = true;
    } else {
        term_enter_screen();
        video_invalidate();
        video_flush();
        user_screen_shown = false;
    }
    set_cursor_shape(63, 0);
}
