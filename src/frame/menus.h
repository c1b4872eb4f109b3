#pragma once
#include <cstdint>

#include "frame/main_loop.h"

// The menu bar and its pull-downs (File, Block, Search, Print, About,
// Options) with the Block menu's Mode sub-menu, and the view list. Each
// menu remembers the item it was left on for its next opening.

// Esc: the bar over the six pull-downs; 1 when the user chose Quit in the
// File pull-down, else 0.
int16_t open_menus();

// The key table's menu commands. The bar and the File pull-down report
// command_quit for Quit, so the loop runs its quit path.
command_result menu_bar_command();      // Esc
command_result file_menu_command();     // Alt-F, F3: the File pull-down alone
command_result print_menu_command();    // F2
command_result options_menu_command();  // F4
command_result block_menu_command();    // F7
command_result search_menu_command();   // F8
// F10: the view chosen from the list becomes current and comes to the front.
command_result pick_view_command();
