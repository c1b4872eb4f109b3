/*
 * Holds the fixed data of the option dialogs, the attribute filter and the command runner as menu
 * definitions. Each definition ties together an item array, its count, flags, a width and a help
 * context. Menus that show current values point their items into writable text buffers, so a
 * dialog changes what is shown by writing into the buffer; the other menus use constant strings.
 * The order of the items is part of the contract, as help topics and dialogs go by item number.
 */
#include "ui/dialog_menus.h"

#include <iterator>

namespace {

// Group and topic in the help file, then the left column and top row of the help window. For menus
// with per_item the topic is that of the first item.
constexpr help_context view_options_help{5, 101, 10, 10};
constexpr help_context editor_options_help{5, 81, 10, 10};
constexpr help_context path_options_help{5, 121, 10, 10};
constexpr help_context colors_help{5, 21, 10, 10};
constexpr help_context colour_roles_help{5, 40, 10, 10};
constexpr help_context attribute_filter_help{7, 3, 10, 10};
// -1 for both column and row centres the help window.
constexpr help_context command_runner_help{15, 10, -1, -1};

// With item help the topic follows the highlighted item: the third view option shows 101 + 2 =
// 103. Inserting an item therefore shifts the topics of those after it.
constexpr uint16_t per_item = menu_hot_letters | menu_item_help;

// Taking the array by reference keeps its length in the type, so the count follows the list by
// itself.
template <size_t n>
constexpr int16_t count_of(const char* const (&)[n]) {
    return int16_t(n);
}

}  // namespace

// The value starts at offset 15 and takes three characters; with the terminator that is 19 of the
// 20 bytes.
value_item view_options_texts[4] = {
    "Insert mode    xxx", "Auto-indent    xxx", "Use tabs       xxx", "Tab size       xxx",
};
namespace {
// Pointers into the buffers, not copies, so a value written there shows at the next display.
const char* const view_options_items[] = {
    view_options_texts[0], view_options_texts[1], view_options_texts[2], view_options_texts[3],
};
}  // namespace
// The width is that of the longest item, here 18, as in the other menus below; a longer text needs
// a larger number.
const menu_def view_options_menu{view_options_items, count_of(view_options_items), 6 | per_item, 18,
                                 &view_options_help};

// Items 9 and 10, the two printer entries, have no value tail, so no value may be written over
// them.
value_item editor_options_texts[13] = {
    "Insert mode    xxx", "Auto-indent    xxx", "Use tabs       xxx", "Tab size       xxx",
    "Expand tabs    xxx", "Write EOF      xxx", "Backup files   xxx", "Safe Save      xxx",
    "Def extension  xxx", "Printer file",       "Printer Setup Str",  "Old PageUp/Dn  xxx",
    "Numlock ON ?   xxx",
};
namespace {
const char* const editor_options_items[] = {
    editor_options_texts[0], editor_options_texts[1],  editor_options_texts[2],  editor_options_texts[3],
    editor_options_texts[4], editor_options_texts[5],  editor_options_texts[6],  editor_options_texts[7],
    editor_options_texts[8], editor_options_texts[9],  editor_options_texts[10], editor_options_texts[11],
    editor_options_texts[12],
};
}  // namespace
const menu_def editor_options_menu{editor_options_items, count_of(editor_options_items), 1 | per_item, 18,
                                   &editor_options_help};

namespace {
constexpr const char* path_options_items[] = {"Backup file spec", "Temporary file spec", "Help path"};
}  // namespace
const menu_def path_options_menu{path_options_items, count_of(path_options_items), 1 | per_item, 19,
                                 &path_options_help};

namespace {
constexpr const char* colors_items[] = {
    "This view", "Dialog", "Filelist", "Help", "Menu", "Redbox", "Status line", "ASCII box", "View defaults",
};
}  // namespace
const menu_def colors_menu{colors_items, count_of(colors_items), 1 | per_item, 13, &colors_help};

namespace {
constexpr const char* colour_roles_items[] = {
    "A:normal text", "B:normal cursor", "C:block text", "D:block cursor", "E:border", "F:other", "Restore",
};
}  // namespace
const menu_def colour_roles_menu{colour_roles_items, count_of(colour_roles_items), 1 | menu_hot_letters, 15,
                                 &colour_roles_help};

namespace {
constexpr const char* colour_set_items[] = {"1:Color set 1", "2:Color set 2", "3:Color set 3", "4:Color set 4"};
}  // namespace
// No help context of its own.
const menu_def colour_set_menu{colour_set_items, count_of(colour_set_items), 1 | menu_hot_letters, 13, nullptr};

value_item attribute_filter_texts[4] = {"Read-only xxx", "Archive   xxx", "System    xxx", "Hidden    xxx"};
namespace {
const char* const attribute_filter_items[] = {
    attribute_filter_texts[0], attribute_filter_texts[1], attribute_filter_texts[2], attribute_filter_texts[3],
};
}  // namespace
// Without menu_item_help, one topic serves all four items.
const menu_def attribute_filter_menu{attribute_filter_items, count_of(attribute_filter_items), 2 | menu_hot_letters,
                                     13, &attribute_filter_help};

// The first two items carry no value; the other four have theirs at offset 10.
value_item command_runner_texts[6] = {
    "Command", "Run!", "Screen    xxx", "Load log  xxx", "File save xxx", "All save  xxx",
};
namespace {
const char* const command_runner_items[] = {
    command_runner_texts[0], command_runner_texts[1], command_runner_texts[2],
    command_runner_texts[3], command_runner_texts[4], command_runner_texts[5],
};
}  // namespace
const menu_def command_runner_menu{command_runner_items, count_of(command_runner_items), 1 | per_item, 13,
                                   &command_runner_help};
