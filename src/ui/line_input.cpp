#include "ui/line_input.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "keyboard/key_store.h"
#include "platform/keys.h"
#include "screen/bwind.h"
#include "settings/settings.h"
#include "ui/help_context.h"

edit_field_state edit_field{};
int16_t replace_pending = 0;
ascii_pick_fn ascii_pick = nullptr;

namespace {

edit_field_state& f = edit_field;

// While the ASCII box is open over a field.
constexpr help_context ascii_help{8, 1, 25, 10};

// Draws field cells first..last (cut to the field): fill before text index
// 0 and after the text, the text between. Only characters are written; the
// cells keep the box's attribute.
void draw_cells(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, f.width - 1);
    if (first > last) return;
    std::string cells;
    for (int i = first; i <= last; ++i) {
        const int at = i - f.shift;
        const char c = at >= 0 && at < f.length ? f.text[at] : char(f.fill);
        cells += c ? c : char(f.fill);
    }
    put_text_n(f.box, uint16_t(f.row), uint16_t(f.column + first), cells.c_str(), uint16_t(cells.size()));
}

void draw_all() { draw_cells(0, f.width - 1); }

int cursor_cell() { return f.shift + f.cursor; }

void justify() {
    if (f.length >= f.width)
        f.shift = 0;
    else if (f.justification == justify_right)
        f.shift = int16_t(f.width - f.length);
    else if (f.justification == justify_centre)
        f.shift = int16_t((f.width - f.length) / 2);
    else
        f.shift = 0;
}

// The cursor to p, clamped to the places a character can go; the text
// scrolls when that would leave the cursor outside the field.
void move_to(int p) {
    f.cursor = int16_t(std::clamp(p, 0, std::max(f.max_length - 1, 0)));
    if (cursor_cell() < 0) {
        f.shift = int16_t(-f.cursor);
        draw_all();
    } else if (cursor_cell() >= f.width) {
        f.shift = int16_t(f.width - 1 - f.cursor);
        draw_all();
    }
}

// Puts c at the cursor, which stays there; the caller moves on.
void put_at_cursor(uint8_t c) {
    if (f.max_length < 1) return;
    const int16_t old_shift = f.shift;
    if (f.cursor < f.length) {
        if (!f.insert) {
            f.text[f.cursor] = char(c);
            draw_cells(cursor_cell(), cursor_cell());
            return;
        }
        const int16_t old_length = f.length;
        int moved = f.length - f.cursor;
        if (f.length == f.max_length)
            --moved;  // the last character falls off
        else
            ++f.length;
        std::memmove(f.text + f.cursor + 1, f.text + f.cursor, size_t(moved));
        f.text[f.cursor] = char(c);
        // Text narrower than the field keeps its justification: the part
        // before the cursor moves left instead of the part after it right.
        if (f.length > old_length && old_length < f.width) {
            if (f.justification == justify_right ||
                (f.justification == justify_centre && (f.width - old_length) % 2 == 0))
                --f.shift;
        }
        if (f.shift != old_shift)
            draw_cells(0, cursor_cell());
        else
            draw_cells(cursor_cell(), f.width - 1);
        return;
    }
    // At or beyond the end: blanks up to the cursor, then c.
    const int16_t old_length = f.length;
    std::memset(f.text + f.length, ' ', size_t(f.cursor - f.length));
    f.text[f.cursor] = char(c);
    f.length = int16_t(f.cursor + 1);
    if (f.length < f.width) justify();
    if (f.shift != old_shift)
        draw_all();
    else
        draw_cells(f.shift + old_length, cursor_cell());
}

void put_and_move(uint8_t c) {
    put_at_cursor(c);
    move_to(f.cursor + 1);
}

// Removes the character at the cursor; nothing at or beyond the end.
void delete_at_cursor() {
    if (f.cursor >= f.length) return;
    const int16_t old_shift = f.shift;
    std::memmove(f.text + f.cursor, f.text + f.cursor + 1, size_t(f.length - f.cursor - 1));
    f.text[f.length - 1] = char(f.fill);
    --f.length;
    if (f.length < f.width &&
        (f.justification == justify_right ||
         (f.justification == justify_centre && (f.width - f.length) % 2 == 0)))
        ++f.shift;
    if (f.shift != old_shift)
        draw_cells(0, cursor_cell());
    else
        draw_cells(cursor_cell(), f.width - 1);
}

void clear_field() {
    f.length = 0;
    f.cursor = 0;
    justify();
    move_to(0);
    draw_all();
}

// Waits for a key with the cursor cell shown in the cursor attribute, and
// the mark « there while a first key would replace the text.
key_code wait_key() {
    const int cell = cursor_cell();
    const bool mark = replace_pending && f.cursor != 0;
    if (mark) {
        const char m[2] = {char(replace_mark), 0};
        put_text_n(f.box, uint16_t(f.row), uint16_t(f.column + cell), m, 1);
    }
    const key_code k = flash_cell(f.box, uint16_t(f.row), uint16_t(f.column + cell), f.cursor_attr);
    if (mark) draw_cells(cell, cell);
    return k;
}

bool numeric_char(key_code k) { return (k >= '0' && k <= '9') || k == '+' || k == '-'; }

// A character typed or pasted: capitals under edit_capitals, and the first
// one after a replace-on-first-key start clears the field.
void type_char(uint8_t c, int16_t options, bool replaces) {
    if ((options & edit_capitals) && c >= 'a' && c <= 'z') c = uint8_t(c - 'a' + 'A');
    if (replaces) clear_field();
    put_and_move(c);
}

// Alt-A: the characters the ASCII box gives, one by one.
void ascii_box() {
    if (!ascii_pick) return;
    const uint8_t under = f.cursor < f.length ? uint8_t(f.text[f.cursor]) : 0;
    const help_context* was = set_help_context(&ascii_help);
    char out[16];
    const int16_t n = ascii_pick(under, out, int16_t(sizeof out));
    set_help_context(was);
    for (int16_t i = 0; i < n && i < int16_t(sizeof out); ++i) put_and_move(uint8_t(out[i]));
}

}  // namespace

int16_t edit_line(mem_handle box, int16_t row, int16_t column, int16_t width, char* text, int16_t max_length,
                  const uint8_t* colours, int16_t options) {
    max_length = std::max<int16_t>(max_length, 0);
    const int16_t length = int16_t(std::min<size_t>(std::strlen(text), size_t(max_length)));
    f = edit_field_state{};
    f.text = text;
    f.box = box;
    f.max_length = max_length;
    f.length = length;
    f.cursor = length;
    f.width = std::max<int16_t>(width, 1);
    f.row = row;
    f.column = column;
    f.insert = (options & edit_insert) ? 1 : 0;
    f.justification = (options & edit_right) ? justify_right : (options & edit_centre) ? justify_centre : justify_left;
    f.fill = ' ';
    f.cursor_attr = colours[role_cursor];
    replace_pending = (options & edit_replace) ? 1 : 0;
    text[length] = ' ';  // the terminator comes back at the end
    justify();
    move_to(f.cursor);
    if (options & edit_draw) draw_all();

    const bool is_numeric = (options & edit_numeric) != 0;
    bool pasting = false;
    key_code k = 0;
    for (;;) {
        k = wait_key();
        // Pasted text is characters, never keys: line ends are dropped, and
        // no byte of it ends the edit.
        if (k == key_paste_begin) {
            pasting = true;
            continue;
        }
        if (pasting) {
            if (k == key_paste_end) {
                pasting = false;
                continue;
            }
            if (k < 0x100) {
                const bool takes = is_numeric ? numeric_char(k) : (k != key_enter && k != key_ctrl_j && k != 0);
                if (takes) {
                    const bool replaces = replace_pending != 0;
                    replace_pending = 0;
                    type_char(uint8_t(k), options, replaces);
                }
                continue;
            }
            pasting = false;  // the end marker was lost: this is a key again
        }

        const bool first = replace_pending != 0;
        replace_pending = 0;
        if (is_numeric ? numeric_char(k) : (k >= 0x20 && k < 0x100)) {
            type_char(uint8_t(k), options, first);
            continue;
        }
        if (k == key_enter || k == key_esc) break;
        switch (k) {
        case key_backspace:
            if (f.length > 0 && f.cursor > 0) {
                move_to(f.cursor - 1);
                delete_at_cursor();
            }
            break;
        case key_del:
            if (f.length > 0) delete_at_cursor();
            break;
        case key_left: move_to(f.cursor - 1); break;
        case key_home: move_to(0); break;
        case key_end: move_to(f.length); break;
        case key_right:
            if (!first) move_to(f.cursor + 1);
            break;
        case key_ins: f.insert = f.insert ? 0 : 1; break;
        case key_f2: clear_field(); break;
        case key_alt_a: ascii_box(); break;
        case key_ctrl_p: {
            if (is_numeric) break;
            // Any key as a character; an extended key as Esc and its scan
            // code, the way a PC program reads one.
            const key_code q = wait_key();
            if (q >= 0x100) {
                put_and_move(key_esc);
                put_and_move(uint8_t(q >> 8));
            } else if (q != 0) {
                put_and_move(uint8_t(q));
            }
            break;
        }
        default: break;  // nothing else means anything here
        }
    }
    text[f.length] = 0;
    if (options & edit_push_end_key) pushback = k;
    return f.length;
}
