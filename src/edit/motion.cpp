/*
 * Moves the cursor mark of the current view and scrolls the view over its sheet. Simple motions
 * change just the mark and leave the view behind; follow_cursor, run before each key, then scrolls
 * by the least amount that shows the cursor and returns its place in the window. scroll_line and
 * the old style of paging also call scroll_view themselves, to control which lines stay in sight.
 * Without a current view the public functions do nothing or return a neutral value.
 */
#include "edit/motion.h"

#include <algorithm>

#include "screen/bwind.h"
#include "screen/status_line.h"
#include "screen/view_paint.h"
#include "settings/settings.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/view.h"
#include "ui/prompt.h"

namespace {

// A window move of more than this repaints what is visible instead.
constexpr uint32_t max_content_move = 1000;

// Needs a current view: functions test cur_view before they use this, cursor() or step().
view* current() { return view_of(cur_view); }

mark* cursor() { return mark_at(current()->cursor_mark); }

// Takes 64 bits so that row arithmetic can go below 0 or past the end before it is clamped; the
// clamping is the caller's job.
void set_row(int64_t r) { cursor()->row = int32_t(r); }
void set_col(int32_t k) { cursor()->col = int16_t(k); }

void move(int16_t direction) {
    if (cur_view) mark_move(current()->cursor_mark, direction, 1);
}

bool step(int16_t direction) { return mark_step(current_sheet(), current()->cursor_mark, direction) != 0; }

}  // namespace

uint8_t char_under_cursor() {
    if (!cur_view) return end_of_line_char;
    return char_at(current_sheet(), current()->cursor_mark);
}

cursor_spot follow_cursor() {
    cursor_spot at;
    if (!cur_view) return at;
    view* v = current();
    const sheet* s = sheet_at(v->sheet);
    const mark m = *mark_of(s, v->cursor_mark);
    status_changed(s->modified);
    status_row(uint32_t(m.row));
    status_col(m.col);
    status_numlock();

    const int32_t rows = int32_t(view_text_rows(v));
    // Without a text area there is no place for the cursor, so the spot goes back with visible
    // still false.
    if (rows == 0 || v->cols <= 0) {
        repaint_view(cur_view);
        return at;
    }
    int32_t text_row = 0;
    const int64_t r = m.row;
    // With top_row 40 and the cursor on 37, the view moves up 3 and the cursor shows on the first
    // text row.
    if (r < int64_t(v->top_row)) {
        scroll_view(scroll_up_text, uint32_t(v->top_row - r));
    } else {
        const int64_t d = r - int64_t(v->top_row);
        if (d < rows) {
            text_row = int32_t(d);
        } else {
            // With 20 rows, top_row 40 and the cursor on 65, d is 25: the view moves 6 to 46 and
            // the cursor shows on row 19, the last.
            scroll_view(scroll_down_text, uint32_t(d - rows + 1));
            text_row = rows - 1;
        }
    }
    int32_t c = int32_t(m.col) - v->left_col;
    if (c < 0) {
        scroll_view(scroll_left_text, uint32_t(-c));
        c = 0;
    } else if (c >= v->cols) {
        // The same sum sideways: 80 columns from 0 and a cursor at 100 move left_col to 21,
        // leaving the cursor at 79.
        scroll_view(scroll_right_text, uint32_t(c - v->cols + 1));
        c = v->cols - 1;
    }
    // Needed after a sideways scroll above all, which just marks the view dirty and paints
    // nothing.
    repaint_view(cur_view);
    at.row = uint16_t(v->text_top + text_row);
    at.col = uint16_t(c + 1);
    at.visible = true;
    return at;
}

void scroll_view(int16_t direction, uint32_t n) {
    if (!cur_view || n == 0) return;
    view* v = current();
    const int32_t rows = int32_t(view_text_rows(v));
    // Limits the window move alone; top_row and left_col still change by the full n.
    const uint16_t m = uint16_t(std::min(n, max_content_move));
    // Up and down, pending rows are painted first: the window content is
    // about to move and must be right where it lands. scroll_inner leaves
    // the area alone when m covers it all; the rows repainted after it are
    // then everything visible.
    switch (direction) {
    case scroll_down_text:
        repaint_view(cur_view);
        // The line count is not checked here, so the caller must choose n to keep top_row inside
        // the sheet.
        v->top_row += n;
        scroll_inner(v->win, 0, m);
        repaint_rows(cur_view, rows - m, m);
        break;
    case scroll_up_text:
        repaint_view(cur_view);
        // top_row is unsigned and would wrap if more than its own value were taken off.
        v->top_row -= std::min(n, v->top_row);
        scroll_inner(v->win, 1, m);
        repaint_rows(cur_view, 0, m);
        break;
    // Sideways every row changes: all are repainted.
    case scroll_right_text:
        // Added in 64 bits and limited before the cast, so a large n cannot overflow the 16-bit
        // column.
        v->left_col = int16_t(std::min<int64_t>(int64_t(v->left_col) + n, max_mark_col));
        mark_view_dirty(v);
        break;
    case scroll_left_text:
        v->left_col = int16_t(std::max<int64_t>(int64_t(v->left_col) - n, 0));
        mark_view_dirty(v);
        break;
    default:
        break;
    }
}

void scroll_line(bool up) {
    if (!cur_view) return;
    const view* v = current();
    const int64_t r = cursor()->row;
    const int64_t t = v->top_row;
    const int64_t h = int32_t(view_text_rows(v));
    const int64_t n = current_sheet()->line_count;
    if (up) {
        if (t > 0) {
            // On the last visible row the cursor must move first, or follow_cursor would scroll
            // straight back. With t = 10 and h = 20, a cursor on 29 goes to 28, the new last row.
            if (r == t + h - 1) move(mark_up);
            scroll_view(scroll_up_text, 1);
        } else if (r > 0) {
            move(mark_up);
        }
        return;
    }
    if (t + h < n) {
        // The mirror case: the top row is about to leave the window, so a cursor on it goes down
        // one.
        if (r == t) move(mark_down);
        scroll_view(scroll_down_text, 1);
    } else if (r < n - 1) {
        move(mark_down);
    }
}

void page_up() {
    if (!cur_view) return;
    const view* v = current();
    const int64_t h = int32_t(view_text_rows(v));
    const int64_t t = v->top_row;
    const int64_t r = cursor()->row;
    if (settings.old_page_keys) {
        // Less than a page lies above the cursor, so both view and cursor go to the start of the
        // sheet.
        if (r < h) {
            scroll_view(scroll_up_text, uint32_t(t));
            set_row(0);
            return;
        }
        const int64_t to = r - h;
        set_row(to);
        // When the view cannot go up a full page, the target line becomes the top row: h = 20, t =
        // 5 and r = 22 give to = 2 and a scroll of 3.
        if (t >= h)
            scroll_view(scroll_up_text, uint32_t(h));  // the cursor keeps its row
        else if (t > to)
            scroll_view(scroll_up_text, uint32_t(t - to));
        else if (to > t)
            scroll_view(scroll_down_text, uint32_t(to - t));
        return;
    }
    // The first press goes to the margin row near the top, a second one a page up. With margin 2,
    // h = 20 and t = 40, row 50 goes to 42, then to 22.
    if (r - t > v->page_margin) {
        set_row(t + v->page_margin);
        return;
    }
    set_row(r < h ? 0 : r - h);  // follow_cursor puts it on the first row
}

void page_down() {
    if (!cur_view) return;
    const view* v = current();
    const int64_t h = int32_t(view_text_rows(v));
    const int64_t t = v->top_row;
    const int64_t r = cursor()->row;
    const int64_t n = current_sheet()->line_count;
    if (settings.old_page_keys) {
        if (n - 1 - r > h) {
            set_row(r + h);
            scroll_view(scroll_down_text, uint32_t(h));
        } else {
            // The view is left alone here; follow_cursor brings the last line into sight.
            set_row(n - 1);
        }
        return;
    }
    // Above the bottom margin the cursor goes to the last visible row, otherwise a page on. With h
    // = 20, margin 2 and t = 40, row 50 goes to 59, and 59 to 79.
    const int64_t target = r - t < h - 1 - v->page_margin ? t + h - 1 : r + h;
    set_row(target < n ? target : n - 1);
}

void smart_home() {
    if (!cur_view) return;
    const mark m = *cursor();
    const std::string_view text = line_chars(line_at(current_sheet(), uint32_t(m.row)));
    const int32_t indent = indentation(text);
    // With an indentation of 4, column 10 goes to 4, and a second press goes to 0.
    set_col(indent < m.col ? indent : 0);
}

void line_end() {
    if (!cur_view) return;
    set_col(line_length(current_sheet(), uint32_t(cursor()->row)));
}

void goto_line(uint32_t n) {
    if (!cur_view) return;
    const uint32_t count = current_sheet()->line_count;
    // An empty sheet gets row 0, because count - 1 would wrap.
    set_row(n < count ? n : (count > 0 ? count - 1 : 0));
}

int32_t goto_line_value = 1;

int16_t goto_line_command() {
    if (!cur_view) return 0;
    const uint32_t count = current_sheet()->line_count;
    // The prompt edits a copy, so leaving it keeps the last number given.
    int32_t n = goto_line_value;
    if (!ask(prompt_goto_line, &n, int32_t(std::min<uint32_t>(count, INT32_MAX)))) return 0;
    goto_line_value = n;
    // The prompt counts lines from 1, rows count from 0.
    goto_line(uint32_t(n - 1));
    smart_home();
    return 1;
}

void word_right() {
    if (!cur_view) return;
    const uint8_t first = char_under_cursor();
    if (first == end_of_line_char) {
        step(mark_right);
        return;
    }
    // Stops where a word begins after something that is not one: in "foo bar", column 0 goes to 4.
    // With no further word it stops at the line's end, and the next call steps over that.
    bool in_word = is_word_char(first);
    while (step(mark_right)) {
        const uint8_t c = char_under_cursor();
        if (c == end_of_line_char) return;
        if (!in_word && is_word_char(c)) return;
        in_word = is_word_char(c);
    }
}

void word_left() {
    if (!cur_view) return;
    if (cursor()->col == 0) {
        step(mark_left);
        return;
    }
    // Starts false so that blanks and punctuation left of the cursor are passed over before a word
    // is looked for.
    bool in_word = false;
    while (cursor()->col > 0) {
        step(mark_left);
        const uint8_t c = char_under_cursor();
        if (in_word && !is_word_char(c)) {
            // The word's start shows only once the cursor is one too far left, hence the step
            // back: in "foo bar", from 7 it reaches 3 and returns to 4. A word at column 0 ends
            // the loop instead.
            step(mark_right);
            return;
        }
        in_word = is_word_char(c);
    }
}

void cursor_up() { move(mark_up); }
void cursor_down() { move(mark_down); }
void cursor_left() { move(mark_left); }
void cursor_right() { move(mark_right); }
