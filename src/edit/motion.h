#pragma once
#include <cstdint>
#include <string_view>

// Cursor motion and scrolling of the current view. The cursor is a mark of
// the sheet, so moving it moves a mark; the view only follows, once per key,
// in follow_cursor. Moves that would leave the sheet or pass column 15999
// are refused silently.

// Letters, digits and "_"; nothing above 127.
constexpr bool is_word_char(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
constexpr bool is_blank(uint8_t c) { return c == ' ' || c == '\t'; }

// Leading blanks of a line (32 only: a tab ends the indentation); the whole
// length when the line is all blanks.
inline int32_t indentation(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    return int32_t(first == std::string_view::npos ? text.size() : first);
}

// The character under the cursor of the current view, or 10 at or past the
// end of its line.
uint8_t char_under_cursor();

// Where the cursor shows in the view's window; visible is false only for a
// view without a text area.
struct cursor_spot {
    uint16_t row = 0;
    uint16_t col = 0;
    bool visible = false;
};

// Before every key: the status fields, the view scrolled just enough to show
// the cursor (repainting what came into view), the view repainted.
cursor_spot follow_cursor();

// Directions of scroll_view: what the view moves towards in the text.
constexpr int16_t scroll_down_text = 0;   // top_row grows
constexpr int16_t scroll_up_text = 1;     // top_row shrinks
constexpr int16_t scroll_right_text = 2;  // left_col grows
constexpr int16_t scroll_left_text = 3;   // left_col shrinks

// Moves the view (not the cursor) n lines or columns; the window content
// moves by at most 1000 and what came into view is repainted.
void scroll_view(int16_t direction, uint32_t n);

// Ctrl-Q (up: the view shows one line more at the top) and Ctrl-Z.
void scroll_line(bool up);
void page_up();
void page_down();
// Home: to the line's indentation when that is left of the cursor, else to
// column 0.
void smart_home();
// End: just after the line's last character.
void line_end();
// Line n, or the last line when n is past it (so -1 is the last line); the
// column stays.
void goto_line(uint32_t n);
// Ctrl-G: "Goto line:" from 1 to the line count, starting from the last
// number given; the cursor goes to that line, its column as Home sets it.
// 1 when it moved, 0 when the prompt was left.
int16_t goto_line_command();
// The number last given at "Goto line:"; 1 at first.
extern int32_t goto_line_value;
void word_left();
void word_right();

void cursor_up();
void cursor_down();
void cursor_left();
void cursor_right();
