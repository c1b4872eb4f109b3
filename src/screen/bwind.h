#pragma once
#include <array>
#include <cstdint>

#include "memory/page_heap.h"
#include "platform/key_code.h"
#include "platform/video.h"
#include "screen/box.h"

// Boxed windows. Every rectangle the editor shows is a window with its own
// cell buffer in the page heap; drawing writes the buffer and, when the
// window is shown, puts just the written rectangle on the screen. Shown
// windows form a stack, and each keeps an occlusion mask of the cells that
// windows above it cover, so any window can redraw itself without
// overwriting what lies on top, and hiding a window repaints the ones below
// from their own buffers.
//
// Rows and columns of the drawing operations are window coordinates: (0, 0)
// is the window's upper-left cell, the frame corner when it has a frame.

struct window {
    uint16_t width;           // columns, frame included
    uint16_t height;          // rows, frame included
    uint16_t mask_row_bytes;  // ((width + 16) / 16) * 2
    struct box box;           // on the screen
    uint16_t flags;           // window_shown
    uint16_t margins[4];      // inner border widths: top, bottom, left, right
    mem_handle mask;          // occlusion mask while shown, else 0
    mem_handle cells;         // height rows of width cells
    mem_handle next;          // the window just below on the stack
    uint16_t cell_bytes;      // 2 * width * height
};

constexpr uint16_t window_shown = 1;

enum margin_index : uint8_t { margin_top = 0, margin_bottom = 1, margin_left = 2, margin_right = 3 };

// Eight characters: upper-left, top, upper-right, right, lower-right,
// bottom, lower-left, left.
using frame_set = std::array<uint8_t, 8>;
extern const frame_set frame_single;      // inactive views, prompts, help
extern const frame_set frame_double;      // the current view, message boxes
extern const frame_set frame_outer_half;  // assertion box, options dialogs
extern const frame_set frame_inner_half;  // filelist, view picker

inline window* window_at(mem_handle w) { return static_cast<window*>(deref(w)); }
inline cell* window_cells(const window* w) { return static_cast<cell*>(deref(w->cells)); }

// Window life.
mem_handle open_window(uint16_t height, uint16_t width, uint16_t top, uint16_t left);
void raise_window(mem_handle w);
void hide_window(mem_handle w);
void close_window(mem_handle w);
void get_window_pos(mem_handle w, uint16_t* top, uint16_t* left);
void get_window_size(mem_handle w, uint16_t* height, uint16_t* width);
void set_margins(mem_handle w, uint16_t top, uint16_t bottom, uint16_t left, uint16_t right);

// Drawing. Texts are zero-terminated code page 437 bytes.
void fill_rect(mem_handle w, uint16_t top, uint16_t bottom, uint16_t left, uint16_t right, cell value);
void put_text(mem_handle w, uint16_t row, uint16_t col, const char* text);
void put_text_n(mem_handle w, uint16_t row, uint16_t col, const char* text, uint16_t n);
// alignment 0 centred, 1 right (inside the right margin), else at the left margin.
void put_text_aligned(mem_handle w, uint16_t row, int16_t alignment, const char* text);
void put_text_wrapped(mem_handle w, uint16_t row, uint16_t col, const char* text);
void repeat_char(mem_handle w, uint16_t row, uint16_t col, uint8_t ch, uint16_t n);
void set_attrs(mem_handle w, uint16_t row, uint16_t col, uint8_t attr, uint16_t n);
// Attributes of a rectangle of the window's cells, cut to the window; not shown.
void set_attr_rect(mem_handle win, uint16_t row, uint16_t col, uint16_t rows, uint16_t cols, uint8_t attr);
void draw_frame(mem_handle w, const frame_set& set, uint8_t attr);
// Straight to the screen, no mask: only for a never-covered window whose
// left edge is screen column 0 (the status line).
void put_text_fast(mem_handle w, uint16_t row, uint16_t col, const char* text);
// Shows the cell in attr until a key comes; returns the key.
key_code flash_cell(mem_handle w, uint16_t row, uint16_t col, uint8_t attr);
void move_rect(mem_handle w, uint16_t dest_row, uint16_t dest_col, uint16_t rows, uint16_t cols,
               uint16_t src_row, uint16_t src_col);
// Inner area n rows up (0), down (1), or n columns left (2), right (3).
void scroll_inner(mem_handle w, int16_t direction, uint16_t n);

// Showing; rectangles in screen coordinates.
void show_region(mem_handle w, const box& rect);
// Shows rows first..last of window w, all its columns, when w is on the
// stack; nothing otherwise.
void show_rows(mem_handle w, uint32_t first, uint32_t last);
void show_rect_direct(mem_handle w, const box& rect);
void fill_visible(mem_handle w, const box& rect, cell value);
void refresh_screen(const box& rect);
void expose_region(const box& region, mem_handle first);
void cover_bits(mem_handle w, const box& rect);
void uncover_bits(mem_handle w, const box& rect);

// A condition that must hold: when it does not, a box says so and waits
// for a key; Esc ends the program (status 3), any other key goes on.
void assert_box(bool condition, const char* expression, const char* source, int line);
