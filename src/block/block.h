#pragma once
#include <cstdint>

#include "memory/page_heap.h"

// The block of the current view: two marks, a mode that says how the
// region between them is read, and whether it is shown. Also the stack of
// scrap sheets that copied and deleted blocks go to.

constexpr int32_t block_stream = 0;
constexpr int32_t block_lines = 1;
constexpr int32_t block_columns = 2;

// view::block_state
constexpr int32_t block_no_marks = 0;
constexpr int32_t block_hidden = 1;
constexpr int32_t block_shown = 2;

// A position in a sheet, ordered by line, then column.
struct block_pos {
    int32_t line;
    int16_t col;
};

// F5 (which 0) and F6 (which 1): that end of the block at the cursor; the
// block is shown when its begin lies before its end (and, for Columns,
// left of it).
void set_block_mark(int16_t which);
// Shift-F5 and Shift-F6: the cursor to that end of the block; nothing
// while no block mark was ever set.
void goto_block_mark(int16_t which);
// 0 Stream, 1 Lines, 2 Columns. A shown block stays shown and is painted
// again in the new mode.
void set_block_mode(int32_t mode);
// The current view shows a block.
bool block_defined();
// The two ends of the current view's block.
block_pos block_begin_pos();
block_pos block_end_pos();
// Whether p lies in the block from b to e read in that mode.
bool inside_block(block_pos p, block_pos b, block_pos e, int32_t mode);
// The block hidden: state 1, its colouring off, the status sign cleared.
void hide_block();

// A scrap: a sheet kept for the run and never offered for saving, and the
// block mode of the text it holds.
struct scrap_entry {
    uint32_t sheet;
    uint32_t mode;
    scrap_entry* next;
};

// The top of the stack is the current scrap; null when there is none.
extern scrap_entry* scrap_stack;

// A new empty scrap (mode Lines) on top. false after 4/200 when no entry
// could be had.
bool push_scrap();
// Drops the top scrap with its sheet and its views. false after 4/201 when
// the stack is empty.
bool pop_scrap();
// The current scrap's sheet, 0 when there is none.
mem_handle current_scrap_sheet();
// The Block menu's View: a new view (layout 1) on the current scrap.
void view_scrap();
