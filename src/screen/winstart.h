#pragma once
#include <cstdint>

#include "memory/page_heap.h"
#include "platform/video.h"
#include "screen/box.h"

// The screen: its size and kind, the logical video buffer, and the user's
// own screen, which the terminal keeps on its normal screen while the
// editor draws on the alternate one.

struct screen_record {
    cell* lvb;
    int16_t rows;
    int16_t cols;
    uint8_t bg_attr;
    uint8_t bg_char;
    int16_t display_class;  // 1 colour, 2 monochrome, 0 not decided
    int16_t save_chunks;    // bands of the saved user screen; the terminal keeps it here
    uint16_t saved_cursor;  // row << 8 | column at start-up
    mem_handle top_window;  // top of the window stack, 0 when none is shown
    box screen_box;
};

extern screen_record screen;
// Bytes in the lvb (two a cell). 32 bits: a large terminal has more than
// 65535 bytes of cells.
extern uint32_t lvb_length;

// The page chains of the window system: window records and masks, and
// cell buffers.
extern uint16_t record_chain;
extern uint16_t buffer_chain;

// The smallest screen the editor runs on: a view of one text row and one
// text column inside its frame (3 x 3), and the status line below it.
constexpr int16_t min_screen_rows = 4;
constexpr int16_t min_screen_cols = 3;

// 0 when the screen can be drawn on; otherwise the terminal's failure code,
// *unknown_size telling whether the terminal's size could not be learnt or
// is smaller than the editor can run on.
int screen_init(screen_record& s, bool* unknown_size = nullptr);
void screen_setup();
void screen_exit();
void exchange_screens();

// The background cell as a cell value.
inline cell background_cell() {
    return static_cast<cell>(screen.bg_char | screen.bg_attr << 8);
}
