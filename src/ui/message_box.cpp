#include "ui/message_box.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "keyboard/key_store.h"
#include "platform/keys.h"
#include "platform/terminal.h"
#include "screen/bwind.h"
#include "screen/winstart.h"
#include "settings/settings.h"
#include "ui/message_table.h"

namespace {

// Indexed by bit number, so the order must follow the answer constants: index 2 belongs to
// answer_retry, which is 1 << 2.
constexpr const char* answer_labels[6] = {
    "SPACE-continue", "ESC-abort", "RETURN-retry", "ESC-cancel", "Y-yes", "N-no",
};

uint8_t redbox(colour_role role) { return settings.colour_table[colours_redbox][role]; }

constexpr uint16_t box_height = 7;

// A centred box of 7 rows, as wide as the screen when that is narrower:
// filled, framed, its answer row coloured, shown. A box that does not fit
// starts at the screen's top or left edge, never beyond it, so that it
// shows while it waits for its answer.
mem_handle open_box(uint16_t width) {
    if (screen.cols < width) width = static_cast<uint16_t>(screen.cols);
    uint16_t top = static_cast<uint16_t>(std::max(0, (screen.rows - box_height) / 2));
    uint16_t left = static_cast<uint16_t>((screen.cols - width) / 2);
    mem_handle w = open_window(box_height, width, top, left);
    fill_rect(w, 0, box_height - 1, 0, static_cast<uint16_t>(width - 1),
              static_cast<cell>(0x20 | redbox(role_normal) << 8));
    draw_frame(w, frame_double, redbox(role_border));
    set_attrs(w, 5, 1, redbox(role_cursor), static_cast<uint16_t>(width - 2));
    raise_window(w);
    return w;
}

// Columns left for text from col up to the box's right frame.
uint16_t room_from(mem_handle w, uint16_t col) {
    uint16_t height = 0, width = 0;
    get_window_size(w, &height, &width);
    return width > col + 1 ? static_cast<uint16_t>(width - 1 - col) : 0;
}

// Text cut at the frame: a narrow box keeps its frame whole.
void put_inside(mem_handle w, uint16_t row, uint16_t col, const char* text) {
    if (uint16_t room = room_from(w, col)) put_text_n(w, row, col, text, room);
}

void put_number(mem_handle w, uint16_t row, uint16_t col, long n) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%ld", n);
    put_inside(w, row, col, buf);
}

// A name that does not fit shows its end (at most the last 58 characters),
// where the file's own name is.
void put_name_tail(mem_handle w, uint16_t row, uint16_t col, const char* text) {
    const size_t room = std::min<size_t>(58, room_from(w, col));
    const size_t len = std::strlen(text);
    put_inside(w, row, col, len > room ? text + (len - room) : text);
}

// The system's text from row 3, column 2, going on at row 4, column 10
// when it does not fit; line ends show as blanks.
void put_system_text(mem_handle w, char* text) {
    for (char* c = text; *c; ++c)
        if (*c == '\r' || *c == '\n') *c = ' ';
    const size_t first = std::min<size_t>(std::strlen(text), room_from(w, 2));
    put_text_n(w, 3, 2, text, static_cast<uint16_t>(first));
    if (text[first]) put_inside(w, 4, 10, text + first);
}

// Labels of the offered answers from column 2 in bit order, then the keys
// until one chooses an offered answer.
int16_t ask(mem_handle w, int16_t answers) {
    uint16_t col = 2;
    for (int bit = 0; bit < 6; ++bit) {
        if (!(answers & (1 << bit))) continue;
        put_inside(w, 5, col, answer_labels[bit]);
        col = static_cast<uint16_t>(col + std::strlen(answer_labels[bit]) + 1);
    }
    for (;;) {
        key_code k = read_key();
        int16_t chosen = 0;
        switch (k) {
        case ' ': chosen = answer_continue; break;
        case key_enter: chosen = answer_retry; break;
        case 'Y':
        case 'y': chosen = answer_yes; break;
        case 'N':
        case 'n': chosen = answer_no; break;
        case key_esc:
            chosen = (answers & answer_abort) ? answer_abort : answer_cancel;
            break;
        default: break;
        }
        if (chosen & answers) {
            close_window(w);
            return chosen;
        }
    }
}

}  // namespace

int16_t show_message(int16_t group, int16_t code, int16_t answers, const char* extra) {
    mem_handle w = open_box(60);
    put_name_tail(w, 2, 1, extra ? extra : "");
    put_inside(w, 1, 2, severity_label(code));
    put_number(w, 1, 11, group);
    put_number(w, 1, 16, code);
    const message_row& row = find_message(group, code);
    if (row.line1) put_inside(w, 3, 1, row.line1);
    if (row.line2) put_inside(w, 4, 1, row.line2);
    return ask(w, answers);
}

int16_t show_message_plain(int16_t group, int16_t code, int16_t answers) {
    return show_message(group, code, answers, "");
}

int16_t critical_error_box(int16_t locus, int16_t error_class, int code, int16_t answers, const char* file_name) {
    mem_handle w = open_box(61);
    put_inside(w, 2, 2, "File: ");
    put_name_tail(w, 2, 10, file_name ? file_name : "");
    // Two tones on the PC; the terminal has one bell.
    term_beep();
    term_beep();
    put_inside(w, 1, 2, "ERROR:  Locus");
    put_number(w, 1, 18, locus);
    put_inside(w, 1, 20, " Class:");
    put_number(w, 1, 28, error_class);
    char text[100];
    std::snprintf(text, sizeof text, "%s", std::strerror(code));
    put_system_text(w, text);
    return ask(w, answers);
}
