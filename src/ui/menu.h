#pragma once
#include <cstddef>
#include <cstdint>

#include "memory/page_heap.h"
#include "platform/key_code.h"
#include "screen/bwind.h"
#include "ui/help_context.h"

// Menus: a framed column of items (pull-downs and dialog menus), the one-row
// menu bar whose items drop those pull-downs, and a scrolling pick list.
// Each runs until a choice or Esc, reading keys with read_key; a menu is
// drawn in the Menu colours, taken afresh at every opening, at one of the
// box_pos places of the settings.

// menu flags: the low 8 bits are the box_pos entry of the box's corner.
constexpr uint16_t menu_position_bits = 0x00ff;
constexpr uint16_t menu_hot_letters = 0x1000;  // a letter chooses the first item it starts
constexpr uint16_t menu_item_help = 0x4000;    // help topic = the current one + the item

// What the driver draws from; the call's arguments fill it every time.
struct menu_desc {
    uint16_t item_width;      // cells of the highlight bar
    uint16_t position;        // box_pos entry
    const frame_set* frame;
    uint8_t normal_attr;      // Menu role A
    uint8_t highlight_attr;   // Menu role B
    uint8_t frame_attr;       // Menu role E
    uint16_t flags;
};

// 1 while the bar has a pull-down open.
extern int16_t bar_active;
// What a menu under the bar asked of it: move to a neighbour pull-down.
extern int16_t bar_request;
constexpr int16_t bar_no_request = 0;
constexpr int16_t bar_move_left = -2;
constexpr int16_t bar_move_right = -3;

// A column of `count` items, `item_width` cells each, starting on
// *remembered, which keeps the item highlighted when it closes. The index
// chosen (Enter, or a hot letter), or -1 when it was left: with Esc (which
// also ends the bar), or with Left or Right under the bar (which then opens
// the neighbour pull-down).
int16_t run_menu(const char* const* items, int16_t count, int16_t* remembered, uint16_t flags,
                 uint16_t item_width);

// A menu and the help subject it shows while open.
struct menu_def {
    const char* const* items;
    int16_t count;
    uint16_t flags;             // position | menu_hot_letters | menu_item_help
    uint16_t item_width;
    const help_context* help;   // current while it is open; null: unchanged
};

// run_menu of the menu with its help context current, the previous one
// back afterwards.
int16_t run_menu_def(const menu_def& m, int16_t* remembered);

// A pull-down of the bar; true when the user chose Quit in it.
using pulldown_fn = bool (*)();

// The bar: one row of `count` items of 7 cells at box_pos[position]. Enter
// drops the current item's pull-down, and after a pull-down returns it
// drops again (the same one, or a neighbour after Left or Right in it),
// until Esc in a pull-down or on the bar, or Quit. -1 after Quit; else the
// index of the last pull-down, 0 after Esc on the bar itself.
int16_t run_menu_bar(const char* const* items, const pulldown_fn* pulldowns, int16_t count,
                     int16_t* remembered, uint16_t position);

// A value item's tail: "ON" or "OFF", "YES" or "NO " at offset, the text
// ending after it. The text needs offset + 4 bytes.
void set_item_onoff(char* text, size_t offset, bool on);
void set_item_yesno(char* text, size_t offset, bool yes);

// Where a pick list sits in its window.
struct pick_list_desc {
    uint16_t first_row;  // window row of the first visible item
    uint16_t col;
    uint16_t rows;       // visible items
    uint16_t width;      // cells of the highlight
    uint8_t highlight_attr;
    uint8_t normal_attr;
};

struct pick_list_calls {
    bool (*accept_key)(key_code key);      // null: every key; a key refused is not acted on
    const char* (*item_text)(uint16_t i);  // required; null: no such item
    void (*highlighted)(uint16_t i);       // null: no notice
};

// A list of `count` items in the window's rows, scrolling one row at a
// time past either end of what shows. The index chosen with Enter, or -1
// after Esc.
int16_t pick_list(const pick_list_desc& list, mem_handle win, const pick_list_calls& calls, uint16_t count);
