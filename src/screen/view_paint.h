#pragma once
#include <cstdint>

#include "memory/page_heap.h"

struct view;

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
// True when the view shows a block and (line, col) lies inside it.
bool block_shows_at(const view* v, uint32_t line, int16_t col);
