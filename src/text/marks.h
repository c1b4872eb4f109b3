#pragma once
#include <cstdint>

#include "text/sheet.h"

// Marks: positions in a sheet that stay on their text while it is edited.
// They live in a table in the sheet's chain and are named by their slot
// index, which stays the same for a mark's life. Every edit adjusts all of a
// sheet's marks in one pass over the table.

// Six bytes, as the table is laid out; packed, so bind fields by value.
struct [[gnu::packed]] mark {
    int32_t row;  // -1: a free slot
    int16_t col;  // may lie past the end of the line
};
static_assert(sizeof(mark) == 6);

constexpr int32_t free_mark_row = -1;
constexpr uint16_t new_mark_capacity = 10;
// Growth by half from 10 reaches 1234 slots, the largest table that fits in
// one heap block; the table keeps one slot spare, so 1233 marks can be taken.
constexpr uint16_t max_mark_capacity = 1234;
// What new_mark returns when the table cannot grow; it beeps, and the
// caller treats it as a refused command.
constexpr uint16_t no_mark = 0xffff;
// mark_move keeps columns below this.
constexpr int16_t max_mark_col = 16000;

// Directions of mark_move and mark_step.
constexpr int16_t mark_up = 0;
constexpr int16_t mark_down = 1;
constexpr int16_t mark_left = 2;
constexpr int16_t mark_right = 3;

// A mark at (0, 0): a free slot again if there is one, else a new slot.
uint16_t new_mark(sheet* s);
uint16_t new_mark();  // of the current sheet
void free_mark(sheet* s, uint16_t i);
void free_mark(uint16_t i);  // of the current sheet

// Addresses stay valid until the table grows (the next new_mark).
inline mark* mark_of(sheet* s, uint16_t i) { return static_cast<mark*>(deref(s->marks)) + i; }
inline const mark* mark_of(const sheet* s, uint16_t i) {
    return static_cast<const mark*>(deref(s->marks)) + i;
}
inline mark* mark_at(uint16_t i) { return mark_of(current_sheet(), i); }

// n steps in one direction within the sheet's lines and columns 0..15999
// of the current sheet; 1 if done, 0 if refused (the mark unchanged).
int16_t mark_move(uint16_t i, int16_t direction, int32_t n);
// One position, wrapping at line ends; 1 or 0 as mark_move.
int16_t mark_step(sheet* s, uint16_t i, int16_t direction);
// Mark i takes mark j's position (current sheet).
void copy_mark(uint16_t i, uint16_t j);
// 1 when mark j stands before mark i (current sheet).
int16_t mark_before(uint16_t i, uint16_t j);

// The adjustments the edits make, each one pass over the table.
// A character inserted at (r, k): marks on r at k or after move right.
void marks_insert_char(sheet* s, int32_t r, int16_t k);
// The character at (r, k) deleted: marks on r after k move left.
void marks_delete_char(sheet* s, int32_t r, int16_t k);
// Line r split at column k: marks on r at k or after go to r + 1, k less.
void marks_split(sheet* s, int32_t r, int16_t k);
// Line a appended to line a - 1, which had length p.
void marks_join(sheet* s, int32_t a, int16_t p);
// n lines inserted before line a.
void marks_insert(sheet* s, int32_t a, int32_t n);
// Lines a .. a + n - 1 deleted, line_count already reduced: marks below move
// up; marks inside go to column 0 of line a, or of the new last line when
// their old line number is not below the new line count.
void marks_delete(sheet* s, int32_t a, int32_t n);
