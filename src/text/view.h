#pragma once
#include <array>
#include <cstdint>

#include "memory/page_heap.h"
#include "settings/settings.h"

// A framed window onto a sheet, with its own cursor, scroll position,
// block and modes. View records live in the sheet store.
struct view {
    mem_handle win;         // its window
    mem_handle sheet_next;  // next view of the same sheet; 0 at the end
    mem_handle next;        // ring, towards the back
    mem_handle prev;
    mem_handle sheet;
    int16_t colour_index;   // 8-11: the view colour set it took
    uint32_t top_row;       // line shown on text row 0
    int16_t left_col;       // line column shown in text column 0
    // Text rows to repaint: row n is bit n % 16 of word n / 16.
    std::array<uint16_t, 4> dirty_rows;
    int16_t rows;           // text rows, at most 64
    int16_t cols;           // text columns
    int16_t text_top;       // window row of text row 0
    uint16_t cursor_mark;
    uint16_t flags;
    colour_set colours;
    int16_t page_margin;
    uint16_t block_begin;   // marks of the block's two ends
    uint16_t block_end;
    int32_t block_mode;     // 0 stream, 1 lines, 2 columns
    int32_t block_state;    // 0 no marks, 1 marks not shown, 2 block shown
    int16_t tab_size;
};

// view::flags
constexpr uint16_t view_insert = 1;
constexpr uint16_t view_auto_indent = 2;
constexpr uint16_t view_repaint = 4;  // some row waits to be repainted
constexpr uint16_t view_use_tabs = 8;

constexpr int16_t max_view_rows = 64;

// Text rows a view paints: its dirty set names no more than max_view_rows,
// and a record claiming more is not trusted.
inline uint32_t view_text_rows(const view* v) {
    return v->rows <= 0 ? 0 : v->rows < max_view_rows ? uint32_t(v->rows) : uint32_t(max_view_rows);
}

// Every row of the view to be repainted.
inline void mark_view_dirty(view* v) {
    v->dirty_rows.fill(0xffff);
    v->flags |= view_repaint;
}

inline view* view_of(mem_handle v) { return static_cast<view*>(deref(v)); }

// The current view; 0 while none exists.
extern mem_handle cur_view;

// The view ring: front_view -> next -> ... -> back_view -> next ->
// front_view, and prev the other way. Every view is on it.
extern mem_handle front_view;
extern mem_handle back_view;
extern uint16_t view_count;
// The view colour set (8-11) the next new view takes.
extern uint16_t next_colour_index;

// A view of cur_sheet shaped by settings.view_layouts[layout]: 0 for a file
// opened into a new sheet, 1 for other new views.
mem_handle new_view(int16_t layout);
// A new view of the sheet, made current, at the front of the ring.
mem_handle open_view(int16_t height, int16_t width, int16_t top, int16_t left, mem_handle sheet);
void set_current_view(mem_handle v);
void next_view();
void prev_view();
// cur_view to the front of the ring and to the top of the window stack.
void bring_view_to_front();
// Closes cur_view; its sheet goes with it when no view is left and it is
// not kept.
void close_view();
// A view always exists: with none left, one of layout 0 on a new empty
// sheet becomes current.
void ensure_view();
// Closes every view of a sheet's chain, from its first view. Their marks
// stay: they go with the sheet, which the caller frees.
void close_sheet_views(mem_handle first);
// The first view from the front whose sheet has exactly this file name, or 0.
mem_handle find_view(const char* name);

// Forgets the ring and cur_view; for tests, after heap_start().
void reset_view_ring();
