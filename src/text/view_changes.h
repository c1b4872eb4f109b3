#pragma once
#include <cstdint>

#include "memory/page_heap.h"

// What the line store tells the views of a sheet. Each takes the sheet's
// first view and walks the chain along sheet_next, marking the text rows
// that now show something else and keeping the same text in view when the
// change lies above it.

// One line's text changed.
void line_changed(mem_handle first_view, uint32_t line);
// `count` lines were inserted at `line`.
void line_inserted(mem_handle first_view, uint32_t line, uint32_t count = 1);
// `count` lines were deleted at `line`.
void line_deleted(mem_handle first_view, uint32_t line, uint32_t count = 1);
// The sheet was emptied: every view starts over at the top with a fresh
// cursor mark and no block.
void reset_sheet_views(mem_handle first_view);
// The whole text area in the normal-text colour, shown.
void clear_block_paint(mem_handle v);
