#pragma once
#include <cstdint>

#include "text/sheet.h"
#include "text/view_changes.h"

// The line store's raw edits, by line and column of a given sheet: no
// checks against the limits and nothing recorded. The edits of
// line_edit.h make their checks, record themselves in the sheet's history
// and are built on these; undo and redo replay them. Each sets the sheet's
// modified flag, moves its marks and tells its views as the edit it serves
// does.

// Capacity of a record that must hold `length` characters now and leaves
// room for a few more, within one heap block.
inline int16_t roomy(int32_t length) {
    return int16_t(length + line_growth < max_line_length ? length + line_growth : max_line_length);
}
inline line* line_record(sheet* s, uint32_t n) { return static_cast<line*>(deref(line_handle(s, n))); }
// A record {0, capacity} in the chain.
line* new_record(uint16_t chain, int16_t capacity, mem_handle* h);
// Line n moves to a record of the given capacity; the old block is freed.
line* regrow(sheet* s, uint32_t n, int16_t capacity);
// Pads line n with blanks up to column k and makes room for a character
// there; the caller stores it. k >= the line's length.
line* extend_to(sheet* s, uint32_t n, int16_t k);

// Handles [from, from + count) to [to, to + count), across line blocks.
void move_handles(sheet* s, uint32_t from, uint32_t to, uint32_t count);
void clear_handles(sheet* s, uint32_t at, uint32_t count);
// Line blocks for every entry below `count`.
void take_blocks(sheet* s, uint32_t count);

void repaint_all_views(const sheet* s);
// Line row's text changed: modified, and the views told.
inline void line_text_changed(sheet* s, uint32_t row) {
    s->modified = 1;
    line_changed(s->first_view, row);
}

// Character c goes in at (row, col), col <= the line's length; marks on
// the line at col or after move right.
void insert_char_at(sheet* s, uint32_t row, int16_t col, char c);
// The character at (row, col) goes, col < the line's length; marks after
// it move left.
void delete_char_at(sheet* s, uint32_t row, int16_t col);
// The character at (row, col) becomes c, col < the line's length.
void put_char_at(sheet* s, uint32_t row, int16_t col, char c);
// n blanks at the end of the line, or n characters off its end; no mark
// moves.
void pad_line(sheet* s, uint32_t row, int16_t n);
void cut_line_end(sheet* s, uint32_t row, int16_t n);
// Line row's text from col on (col <= its length) becomes a new line
// after it; the marks there go with it.
void split_line_at(sheet* s, uint32_t row, int16_t col);
// Line row (>= 1) is appended to the line above, its marks with it.
void join_line_at(sheet* s, uint32_t row);
// n lines at `at` (<= line_count) with the handles given, 4 bytes each in
// any alignment; marks from `at` on move down.
void attach_lines(sheet* s, uint32_t at, uint32_t n, const uint8_t* handles);
// Lines at .. at + n - 1 leave the sheet (at least one line stays); their
// handles go to `out` unless it is null, and their records stay whoever
// holds them. Marks move as delete_lines moves them.
void detach_lines(sheet* s, uint32_t at, uint32_t n, uint8_t* out);
// Line row's record becomes h; the old record's handle is returned.
mem_handle replace_line(sheet* s, uint32_t row, mem_handle h);
