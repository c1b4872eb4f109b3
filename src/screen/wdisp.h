#pragma once
#include <cstdint>

#include "platform/video.h"

// Row operations that put window cells on the screen, and the cursor.
//
// A mask row belongs to one row of one window: bit 0 of word 0 set means
// some of the row's cells are covered by a window above; then the cell at
// window column k is covered when bit (k + 1) % 16 of word (k + 1) / 16 is
// set, and covered cells are left as they are on the screen.

// Shows bytes [byte_offset, byte_offset + byte_length) of the lvb.
void show_span(uint32_t byte_offset, uint32_t byte_length);

// Cells k0 .. k0 + n - 1 of a window row to the lvb at cell offset `at`.
void copy_row(uint32_t at, const cell* row, const uint16_t* mask_row, uint16_t k0, uint16_t n);
// The same with one cell value.
void fill_row(uint32_t at, cell value, const uint16_t* mask_row, uint16_t k0, uint16_t n);

uint16_t get_cursor_pos();
void set_cursor_pos(uint16_t position);
void set_cursor_shape(uint16_t start, uint16_t end);
