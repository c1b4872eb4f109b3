#pragma once
#include <cstdint>
#include <string_view>

#include "text/sheet.h"

// The edits every editing command is built from. They act on the current
// sheet, take positions as marks of its table, set `modified`, keep the
// marks on their text and tell the sheet's views what to repaint. Each
// records in the sheet's undo history (text/undo.h) how to reverse it, so
// whatever is built on them can be undone.
//
// Each returns 1 when done and 0 when not. An edit that would make a line
// longer than max_line_length or the sheet longer than max_lines is refused
// before anything changes, with the bell. Edits that find nothing to do
// (join on line 0, delete past the end) and calls outside the sheet (a mark
// or line number past the last line) return 0 quietly and change nothing.

// Opens n slots at line `at` (at <= line_count) for the caller to fill;
// marks from `at` on move down. The views are not told.
int16_t insert_lines(uint32_t at, uint32_t n);
// insert_lines(at, 1) with the record h in the slot, and the views told.
int16_t insert_line(uint32_t at, mem_handle h);
int16_t insert_empty_line(uint32_t at);
// Lines at .. at + n - 1 (n >= 1, at + n <= line_count). Deleting every
// line leaves one empty line.
int16_t delete_lines(uint32_t at, uint32_t n);

// Enter at the mark: its text from the mark on goes to a new next line.
int16_t split_line(uint16_t mark);
// Appends the mark's line to the line above it.
int16_t join_line(uint16_t mark);

// Typing at the mark; past the end the line is first padded with blanks.
// The mark moves past the new character.
int16_t insert_char(uint16_t mark, char c);
int16_t overwrite_char(uint16_t mark, char c);
int16_t delete_char(uint16_t mark);
// The characters one by one as above; the whole text is checked against the
// line limit first, so it never goes in half.
int16_t insert_text(uint16_t mark, std::string_view text);
int16_t overwrite_text(uint16_t mark, std::string_view text);

// n lines of `source` from `first` inserted as new records at `at`; every
// view of the current sheet repaints. The source may be the current sheet.
int16_t copy_lines(mem_handle source, uint32_t first, uint32_t at, uint32_t n);
// Characters [from, to) of the line record h as a new last line of sheet s
// (any sheet); to past the length or negative means up to the end, from
// past the length gives an empty line.
int16_t append_line_part(mem_handle s, mem_handle h, int16_t from, int16_t to);
