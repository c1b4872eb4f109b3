#include "ui/message_box.h"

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

constexpr const char* answer_labels[6] = {
    "SPACE-continue", "ESC-abort", "RETURN-retry", "ESC-cancel", "Y-yes", "N-no",
};

uint8_t redbox(colour_role role) { return settings.colour_table[colours_redbox][role]; }

// A centred box of 7 rows: filled, framed, its answer row coloured, shown.
mem_handle open_box(uint16_t width) {
    uint16_t top = static_cast<uint16_t>((screen.rows - 7) / 2);
    uint16_t left = static_cast<uint16_t>((screen.cols - width) / 2);
    mem_handle w = open_window(7, width, top, left);
    fill_rect(w, 0, 6, 0, static_cast<uint16_t>(width - 1), static_cast<cell>(0x20 | redbox(role_normal) << 8));
    draw_frame(w, frame_double, redbox(role_border));
    set_attrs(w, 5, 1, redbox(role_cursor), static_cast<uint16_t>(width - 2));
    raise_window(w);
    return w;
}

void put_number(mem_handle w, uint16_t row, uint16_t col, long n) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%ld", n);
    put_text(w, row, col, buf);
}

// The last 58 characters of a text that does not fit.
const char* tail_58(const char* text) {
    size_t len = std::strlen(text);
    return len > 58 ? text + (len - 58) : text;
}

// Labels of the offered answers from column 2 in bit order, then the keys
// until one chooses an offered answer.
int16_t ask(mem_handle w, int16_t answers) {
    uint16_t col = 2;
    for (int bit = 0; bit < 6; ++bit) {
        if (!(answers & (1 << bit))) continue;
        put_text(w, 5, col, answer_labels[bit]);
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
    put_text(w, 2, 1, tail_58(extra ? extra : ""));
    put_text(w, 1, 2, severity_label(code));
    put_number(w, 1, 11, group);
    put_number(w, 1, 16, code);
    const message_row& row = find_message(group, code);
    if (row.line1) put_text(w, 3, 1, row.line1);
    if (row.line2) put_text(w, 4, 1, row.line2);
    return ask(w, answers);
}

int16_t show_message_plain(int16_t group, int16_t code, int16_t answers) {
    return show_message(group, code, answers, "");
}

int16_t critical_error_box(int16_t locus, int16_t error_class, int code, int16_t answers, const char* file_name) {
    mem_handle w = open_box(61);
    put_text(w, 2, 2, "File: ");
    put_text(w, 2, 10, tail_58(file_name ? file_name : ""));
    // Two tones on the PC; the terminal has one bell.
    term_beep();
    term_beep();
    put_text(w, 1, 2, "ERROR:  Locus");
    put_number(w, 1, 18, locus);
    put_text(w, 1, 20, " Class:");
    put_number(w, 1, 28, error_class);
    char text[100];
    std::snprintf(text, sizeof text, "%s", std::strerror(code));
    put_text_wrapped(w, 3, 2, text);
    return ask(w, answers);
}
