#include "edit/typing.h"

#include <algorithm>
#include <string>

#include "edit/motion.h"
#include "keyboard/key_store.h"
#include "platform/terminal.h"
#include "screen/status_line.h"
#include "text/line_edit.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/undo.h"
#include "text/view.h"

namespace {

constexpr uint8_t enter_char = 13;
constexpr uint8_t tab_char = 9;
// Fixed tab stops when the tab size is 0.
constexpr int32_t fallback_tab_size = 8;

view* current() { return view_of(cur_view); }
uint16_t cursor_mark() { return current()->cursor_mark; }
mark cursor() { return *mark_at(cursor_mark()); }
bool insert_mode() { return (current()->flags & view_insert) != 0; }

std::string_view text_of(uint32_t row) { return line_chars(line_at(current_sheet(), row)); }

int16_t refuse() {
    term_beep();
    return 0;
}

// The nearest line from `from` upwards whose length is not 0; -1 when
// there is none down to line 0.
int64_t non_empty_from(int64_t from) {
    for (int64_t r = from; r >= 0; --r)
        if (line_length(current_sheet(), uint32_t(r)) != 0) return r;
    return -1;
}

bool step(int16_t direction) { return mark_step(current_sheet(), cursor_mark(), direction) != 0; }

int16_t put_char(uint8_t c) {
    const char ch = char(c);
    return insert_mode() ? insert_char(cursor_mark(), ch) : overwrite_char(cursor_mark(), ch);
}

// The blanks auto_indent will insert after Enter at (r, k) on a line of
// length l, worked out before the split so that a line too long for them
// refuses the whole key.
int32_t indent_after_split(uint32_t r, int32_t k, int32_t l) {
    if (k >= l) return 0;  // the cursor only moves on its new empty line
    if (k > 0) return std::min(indentation(text_of(r)), k);
    const int64_t above = non_empty_from(int64_t(r) - 1);
    return above < 0 ? 0 : indentation(text_of(uint32_t(above)));
}

int16_t enter() {
    const mark m = cursor();
    const bool indent = (current()->flags & view_auto_indent) != 0;
    if (indent) {
        const int32_t l = line_length(current_sheet(), uint32_t(m.row));
        const int32_t i = indent_after_split(uint32_t(m.row), m.col, l);
        if (i > 0 && i + (l - m.col) > max_line_length) return refuse();
    }
    if (!split_line(cursor_mark())) return 0;
    if (indent) auto_indent();
    return 1;
}

int16_t insert_blanks(int32_t n) { return insert_text(cursor_mark(), std::string(size_t(n), ' ')); }

// The paste being collected between its markers.
struct paste_state {
    bool active = false;
    std::string text;
};
paste_state paste;

// Whether the paste fits the line store: every line it makes or lengthens
// within max_line_length, the sheet within max_lines.
bool paste_fits(std::string_view text) {
    const mark m = cursor();
    int64_t length = line_length(current_sheet(), uint32_t(m.row));
    int64_t col = m.col;
    int64_t lines = current_sheet()->line_count;
    const bool insert = insert_mode();
    size_t at = 0;
    for (;;) {
        const size_t end = std::min(text.find(char(enter_char), at), text.size());
        const int64_t n = int64_t(end - at);
        if (n > 0) {
            // Typing at or past the end pads the line up to the cursor.
            length = insert ? std::max(length, col) + n : std::max(length, col + n);
            if (length > max_line_length) return false;
            col += n;
        }
        if (end == text.size()) return true;
        if (++lines > int64_t(max_lines)) return false;
        length = col < length ? length - col : 0;  // what the split moves down
        col = 0;
        at = end + 1;
    }
}

}  // namespace

int16_t type_char(uint8_t c) {
    if (!cur_view) return 0;
    if (c == enter_char) return enter();
    if (c == tab_char) return tab_key();
    // Characters typed one after another in a line are one step to undo.
    undo_note_typing();
    return put_char(c);
}

int16_t auto_indent() {
    if (!cur_view) return 0;
    const mark m = cursor();
    const int64_t above = non_empty_from(int64_t(m.row) - 1);
    if (above < 0) return 0;
    const int32_t i = indentation(text_of(uint32_t(above)));
    if (line_length(current_sheet(), uint32_t(m.row)) == 0) {
        // Typing there pads the line; no blanks are written now.
        mark_at(cursor_mark())->col = int16_t(i);
        return 1;
    }
    return insert_blanks(i);
}

int16_t tab_key() {
    if (!cur_view) return 0;
    const view* v = current();
    if (!(v->flags & view_use_tabs)) return smart_tab();
    const int32_t size = v->tab_size > 0 ? v->tab_size : fallback_tab_size;
    const int32_t n = size - cursor().col % size;
    if (insert_mode()) return insert_blanks(n);
    return mark_move(cursor_mark(), mark_right, n);
}

int16_t smart_tab() {
    if (!cur_view) return 0;
    const mark m = cursor();
    const int64_t above = non_empty_from(int64_t(m.row) - 1);
    if (above < 0) return 0;
    const std::string_view text = text_of(uint32_t(above));
    const size_t k = size_t(m.col);
    if (k >= text.size()) return 0;
    // Every byte but the blank counts as part of a word here.
    size_t j = k;
    while (j < text.size() && text[j] != ' ') ++j;
    while (j < text.size() && text[j] == ' ') ++j;
    if (insert_mode()) return insert_blanks(int32_t(j - k));
    mark_at(cursor_mark())->col = int16_t(j);
    return 1;
}

void toggle_insert() {
    if (!cur_view) return;
    view* v = current();
    v->flags ^= view_insert;
    status_insert(v->flags & view_insert);
}

int16_t delete_under() {
    if (!cur_view) return 0;
    return delete_char(cursor_mark());
}

int16_t backspace() {
    if (!cur_view) return 0;
    if (cursor().col == 0) return join_line(cursor_mark());
    mark_move(cursor_mark(), mark_left, 1);
    delete_char(cursor_mark());  // nothing past the end of the line
    return 1;
}

int16_t delete_line() {
    if (!cur_view) return 0;
    return delete_lines(uint32_t(cursor().row), 1);
}

int16_t delete_to_end() {
    if (!cur_view) return 0;
    const mark m = cursor();
    const int32_t n = line_length(current_sheet(), uint32_t(m.row)) - m.col;
    for (int32_t i = 0; i < n; ++i) delete_char(cursor_mark());
    return n > 0 ? 1 : 0;
}

int16_t delete_to_start() {
    if (!cur_view) return 0;
    const mark m = cursor();
    const int16_t length = line_length(current_sheet(), uint32_t(m.row));
    if (m.col > length) mark_at(cursor_mark())->col = length;
    if (cursor().col == 0) return m.col > 0 ? 1 : 0;
    while (cursor().col > 0) backspace();
    return 1;
}

int16_t delete_word_right() {
    if (!cur_view) return 0;
    const mark m = cursor();
    const sheet* s = current_sheet();
    const int32_t length = line_length(s, uint32_t(m.row));
    if (m.col >= length) {
        // The next line comes up after this line's last character.
        if (uint32_t(m.row) + 1 >= s->line_count) return 0;
        if (length + line_length(s, uint32_t(m.row) + 1) > max_line_length) return refuse();
        step(mark_right);
        return backspace();
    }
    const uint8_t c = char_under_cursor();
    if (!is_word_char(c) && c != ' ') return delete_under();
    while (is_word_char(char_under_cursor())) delete_under();
    while (is_blank(char_under_cursor())) delete_under();
    return 1;
}

int16_t delete_word_left() {
    if (!cur_view) return 0;
    const mark m = cursor();
    const std::string_view text = text_of(uint32_t(m.row));
    // Past the end of the line the word left of the line's end goes; the
    // literal steps would join the next line on instead.
    const int32_t k = std::min<int32_t>(m.col, int32_t(text.size()));
    // Only blanks left of the cursor: the steps end by joining this line
    // to the one above, which must fit before anything changes.
    const bool joins = m.row > 0 && std::all_of(text.begin(), text.begin() + k, [](char c) { return is_blank(uint8_t(c)); });
    if (joins && line_length(current_sheet(), uint32_t(m.row) - 1) + int32_t(text.size()) - k > max_line_length)
        return refuse();
    mark_at(cursor_mark())->col = int16_t(k);

    if (!step(mark_left)) return k != m.col ? 1 : 0;
    while (is_blank(char_under_cursor())) {
        delete_under();
        if (!step(mark_left)) return 1;
    }
    if (char_under_cursor() == end_of_line_char) {
        step(mark_right);
        backspace();
        return 1;
    }
    if (!is_word_char(char_under_cursor())) return delete_under();
    while (is_word_char(char_under_cursor())) {
        delete_under();
        if (!step(mark_left)) return 1;
    }
    step(mark_right);
    return 1;
}

int16_t type_text(std::string_view text) {
    if (!cur_view) return 0;
    return insert_text(cursor_mark(), text);
}

int16_t type_chars(std::string_view text) {
    if (!cur_view) return 0;
    return insert_mode() ? insert_text(cursor_mark(), text) : overwrite_text(cursor_mark(), text);
}

bool paste_active() { return paste.active; }

void paste_begin() {
    paste.active = true;
    paste.text.clear();
}

bool paste_key(key_code key) {
    if (!paste.active) return false;
    if (key > 0 && key < 0x100) {
        paste.text += char(key);
        return true;
    }
    if (key == 0) return true;
    // The end marker, or a key no paste holds: then the end marker was lost
    // (a full key store drops keys) and the paste ends before that key,
    // which goes to the main loop as usual; a new paste starts afresh.
    paste.active = false;
    paste_text(paste.text);
    paste.text.clear();
    paste.text.shrink_to_fit();
    if (key == key_paste_begin)
        paste_begin();
    else if (key != key_paste_end)
        pushback = key;
    return true;
}

int16_t paste_text(std::string_view text) {
    if (!cur_view || text.empty()) return 0;
    if (!paste_fits(text)) return refuse();
    for (const char c : text) {
        if (uint8_t(c) == enter_char)
            split_line(cursor_mark());
        else
            put_char(uint8_t(c));
    }
    return 1;
}
