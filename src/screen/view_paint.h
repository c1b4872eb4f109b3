#pragma once
#include <cstdint>

#include "memory/page_heap.h"
#include "platform/key_code.h"

// What the line store tells the views of a sheet. Each takes the sheet's
// first view and walks the chain along sheet_next, marking the text rows
// that now show something else and keeping the same text in view when the
// change lies above it.

// One line's text changed.
void line_changed(mem_handle first_view, uint32_t line);
// A line was inserted at `line`.
void line_inserted(mem_handle first_view, uint32_t line);
// `count` lines were deleted at `line`.
void line_deleted(mem_handle first_view, uint32_t line, uint32_t count = 1);
// The sheet was emptied: every view starts over at the top with a fresh
// cursor mark and no block.
void reset_sheet_views(mem_handle first_view);

// Painting. A view's rows are painted from its dirty set into its window
// and shown; the text area is `cols` cells from window column 1, text row r
// on window row text_top + r showing line top_row + r from column left_col.

// One row's characters: n characters of text into the text area of the
// window row (tabs expanded when cur_view uses tabs, by cur_view's tab
// size), padded with spaces; attributes stay. Shows the whole window row.
void paint_row_text(mem_handle win, const char* text, int16_t n, uint16_t row);
// Attributes of the row's text area: normal before start, block from start
// up to end, normal after; start and end count text cells. Not shown.
void paint_row_attrs(mem_handle win, uint16_t row, uint8_t normal, uint8_t block, int32_t start, int32_t end);
// The view's dirty rows, when its repaint flag is set; clears both.
void repaint_view(mem_handle v);
// repaint_view of every view from the front, stopping while a key waits.
void repaint_views();
// Text rows first .. first + count - 1 at once (after a scroll), text and
// block highlight; the run is cut to the view.
void repaint_rows(mem_handle v, int32_t first, int32_t count);
// The text area's attributes from the block. Unless whole, only the window
// rows first .. last need to come out right and nothing is shown; whole
// shows the whole window.
void paint_block(mem_handle v, bool whole, int32_t first, int32_t last);
// The whole text area in the normal-text colour, shown.
void clear_block_paint(mem_handle v);
// Attributes of a rectangle of the window's cells, cut to the window; not shown.
void set_attr_rect(mem_handle win, uint16_t row, uint16_t col, uint16_t rows, uint16_t cols, uint8_t attr);

// The main loop's input step: the current view brought up to date, the
// other views repainted while no key waits, the cursor cell shown in its
// colour until the next key, which is returned.
key_code wait_key_at_cursor();
