#include "screen/status_line.h"

#include <cstring>

#include "keyboard/key_store.h"
#include "keyboard/macro.h"
#include "screen/bwind.h"
#include "screen/winstart.h"
#include "settings/settings.h"

namespace {

struct status_line_state {
    mem_handle win = 0;               // the real status line
    mem_handle registered = 0;        // the line kept above the views
    mem_handle saved_registered = 0;  // the real one while a temporary line is up
    mem_handle message_win = 0;
    key_hook_fn hook_before_message = nullptr;

    // What the fields show now; -1 so that the first call always draws.
    int64_t shown_row = -1;
    int32_t shown_col = -1;
    int16_t shown_changed = -1;
    int16_t shown_block = -1;
    int16_t shown_numlock = -1;
};

status_line_state sl;

uint8_t status_attr() { return settings.colour_table[colours_status][role_normal]; }

bool status_covered() {
    if (sl.saved_registered) return true;
    return sl.message_win && (window_at(sl.message_win)->flags & window_shown);
}

cell blank() { return static_cast<cell>(0x20 | status_attr() << 8); }

// A window over the screen's last row, for the status line or a line that
// stands in for it.
mem_handle open_bottom_line() {
    return open_window(1, static_cast<uint16_t>(screen.cols), static_cast<uint16_t>(screen.rows - 1), 0);
}

void clear_line(mem_handle w) { fill_rect(w, 0, 0, 0, static_cast<uint16_t>(screen.cols - 1), blank()); }

void put_char(uint16_t col, char c) {
    char text[2] = {c, 0};
    put_text(sl.win, 0, col, text);
}

// A number left-aligned in a field of `width` cells (at most 20), straight
// to the screen: these fields change on almost every key, and the row
// field on every tenth line of a file being loaded. Digits past the width
// are cut.
void put_number_field(uint16_t col, int64_t value, int width) {
    char digits[20];
    int n = 0;
    uint64_t rest = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    do {
        digits[n++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    char text[24];
    int i = 0;
    if (value < 0) text[i++] = '-';
    while (i < width && n > 0) text[i++] = digits[--n];
    while (i < width) text[i++] = ' ';
    text[width] = 0;
    // Straight to the screen only while nothing covers the status line; a
    // message line or a temporary line over it keeps its cells, and the
    // value shows when the cover goes.
    if (status_covered())
        put_text(sl.win, 0, col, text);
    else
        put_text_fast(sl.win, 0, col, text);
}

int16_t message_hook(key_code key) {
    hide_window(sl.message_win);
    key_hook_fn next = sl.hook_before_message;
    key_hook = next;
    return next ? next(key) : 1;
}

}  // namespace

void status_open() {
    // A new, blank line: every field draws on its first call.
    sl.shown_row = -1;
    sl.shown_col = -1;
    sl.shown_changed = -1;
    sl.shown_block = -1;
    sl.shown_numlock = -1;
    sl.message_win = 0;
    sl.saved_registered = 0;
    sl.win = open_bottom_line();
    clear_line(sl.win);
    put_text(sl.win, 0, 62, "R       C");
    raise_window(sl.win);
    sl.registered = sl.win;
}

mem_handle status_window_on_top() { return sl.registered; }

void status_name(const char* name) {
    put_text(sl.win, 0, 6, "                                   ");
    if (!name) return;
    size_t len = std::strlen(name);
    put_text(sl.win, 0, 6, len > 35 ? name + (len - 35) : name);
}

void status_refresh() {
    status_numlock();
    put_text(sl.registered, 0, 43, "ESC=menus F1=Help");
    set_attrs(sl.win, 0, 0, status_attr(), static_cast<uint16_t>(screen.cols));
}

void status_row(uint32_t line) {
    int64_t v = int64_t(line) + 1;
    if (v == sl.shown_row) return;
    put_number_field(63, v, 7);
    sl.shown_row = v;
}

void status_col(int16_t column) {
    int32_t v = int32_t(column) + 1;
    if (v == sl.shown_col) return;
    put_number_field(71, v, 5);
    sl.shown_col = v;
}

void status_changed(int16_t flag) {
    if (flag == sl.shown_changed) return;
    sl.shown_changed = flag;
    put_char(4, flag ? '\xeb' : ' ');
}

void status_cut(int16_t flag) { put_char(5, flag ? '+' : ' '); }

void status_block_mode(int16_t mode) {
    if (mode == sl.shown_block) return;
    sl.shown_block = mode;
    static const char signs[3] = {'\xb1', '\xf0', '\xfe'};
    put_char(2, mode >= 0 && mode <= 2 ? signs[mode] : ' ');
}

void status_recording(int16_t flag) { put_char(0, flag ? 'R' : ' '); }

void status_insert(int16_t flag) { put_char(78, flag ? 'I' : 'O'); }

void status_indent(int16_t flag) { put_char(3, flag ? '\x14' : ' '); }

// Looked at before every key: drawn only when NumLock changed.
void status_numlock() {
    const int16_t on = numlock_state == 0x20 ? 1 : 0;
    if (on == sl.shown_numlock) return;
    sl.shown_numlock = on;
    put_char(77, on ? 'N' : ' ');
}

void show_message_line(const char* text) {
    if (!text) {
        if (!sl.message_win) return;
        if (key_hook == message_hook) key_hook = sl.hook_before_message;
        hide_window(sl.message_win);
        return;
    }
    uint16_t cols = static_cast<uint16_t>(screen.cols);
    if (!sl.message_win) sl.message_win = open_bottom_line();
    clear_line(sl.message_win);
    if (cols > 5) put_text_n(sl.message_win, 0, 5, text, static_cast<uint16_t>(cols - 5));
    raise_window(sl.message_win);
    if (key_hook != message_hook) {
        sl.hook_before_message = key_hook;
        key_hook = message_hook;
    }
}

void show_temp_line(const char* text) {
    uint16_t cols = static_cast<uint16_t>(screen.cols);
    if (text) {
        if (!sl.saved_registered) {
            sl.saved_registered = sl.registered;
            sl.registered = open_bottom_line();
        }
        clear_line(sl.registered);
        put_text_n(sl.registered, 0, 0, text, cols);
        raise_window(sl.registered);
        return;
    }
    if (!sl.saved_registered) return;
    close_window(sl.registered);
    sl.registered = sl.saved_registered;
    sl.saved_registered = 0;
}
