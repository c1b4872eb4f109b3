#pragma once
#include <cstddef>

#include "ui/menu.h"

// The dialog menus of the option dialogs, the filelist's attribute filter
// and the command runner: their items in order, place, width and help, for
// the dialogs that run them (with run_menu_def). A value item ends in
// "xxx" until its dialog writes the current value over that tail before
// each showing (set_item_onoff, set_item_yesno, or a number), so those
// texts live in writable buffers with room for the value and its end.

constexpr size_t value_item_bytes = 20;
using value_item = char[value_item_bytes];

// Options > View: the current view's own modes (help (5, 101 + item)).
extern value_item view_options_texts[4];
extern const menu_def view_options_menu;

// Options > Editor: the defaults for new views and the editor options
// (help (5, 81 + item)).
extern value_item editor_options_texts[13];
extern const menu_def editor_options_menu;

// Options > Path (help (5, 121 + item)).
extern const menu_def path_options_menu;

// Options > Colors: which colour set to edit (help (5, 21 + item)).
extern const menu_def colors_menu;

// The roles of the colour set being edited, and Restore (help (5, 40)).
extern const menu_def colour_roles_menu;

// The four view colour sets.
extern const menu_def colour_set_menu;

// The filelist's attribute filter, values at offset 10 (help (7, 3)).
extern value_item attribute_filter_texts[4];
extern const menu_def attribute_filter_menu;

// The command runner, values at offset 10 (help (15, 10 + item)).
extern value_item command_runner_texts[6];
extern const menu_def command_runner_menu;
