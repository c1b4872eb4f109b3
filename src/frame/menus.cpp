#include "frame/menus.h"

#include <cstring>
#include <iterator>

#include "block/block.h"
#include "block/block_ops.h"
#include "edit/motion.h"
#include "files/file_commands.h"
#include "files/save.h"
#include "frame/commands.h"
#include "screen/view_paint.h"
#include "search/search.h"
#include "search/search_commands.h"
#include "settings/settings.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/view.h"
#include "ui/help_context.h"
#include "ui/menu.h"
#include "ui/pick_view.h"

namespace {

// The item each menu was left on. The Options menu first opens on "Colors".
struct menu_positions {
    int16_t bar = 0;
    int16_t file = 0;
    int16_t block = 0;
    int16_t mode = 0;
    int16_t search = 0;
    int16_t print = 0;
    int16_t about = 0;
    int16_t options = 2;
} mp;

// A pull-down: the menu, what each item runs, where it opens next time, and
// what it writes into its value items before it shows.
struct pulldown {
    menu_def menu;
    const command_fn* actions;  // one per item; null: nothing yet
    int16_t* remembered;
    void (*before_showing)();   // null: no value items
};

template <auto f, auto... args>
command_result run_command() {
    f(args...);
    return command_done;
}

// The menus stay open after a command under the bar: the screen below
// them is brought up to date as before a key in the editing loop.
void show_what_changed() {
    if (!cur_view) return;
    follow_cursor();
    repaint_views();
}

// The item chosen, or -1 when the menu was left.
int16_t run_pulldown_item(const pulldown& p, command_result* result) {
    if (p.before_showing) p.before_showing();
    const int16_t chosen = run_menu_def(p.menu, p.remembered);
    *result = command_done;
    if (chosen < 0 || !p.actions[chosen]) return chosen;
    *result = p.actions[chosen]();
    if (*result != command_quit && bar_active == 1) show_what_changed();
    return chosen;
}

command_result run_pulldown(const pulldown& p) {
    command_result result;
    run_pulldown_item(p, &result);
    return result;
}

// ---- File ----

command_result quit_item() { return command_quit; }

// A new empty sheet in a new view.
command_result new_window() {
    new_current_sheet();
    new_view(1);
    return command_done;
}

// A second view of the current sheet, its cursor on the current view's
// line and showing the same lines.
command_result duplicate_view() {
    if (!cur_view) return command_done;
    const view* from = view_of(cur_view);
    const int32_t line = mark_at(from->cursor_mark)->row;
    const uint32_t top = from->top_row;
    new_view(2);
    view* v = view_of(cur_view);
    mark* cursor = mark_at(v->cursor_mark);
    cursor->row = line;
    cursor->col = 0;
    v->top_row = top;
    mark_view_dirty(v);
    return command_done;
}

constexpr const char* file_items[] = {"Load ", "Open", "Save", "Save As", "New window", "Duplicate", "Close", "Quit"};
constexpr command_fn file_actions[] = {
    run_command<load_command>,
    run_command<open_command>,
    run_command<save_current>,
    run_command<save_as>,
    new_window,
    duplicate_view,
    run_command<close_current_view>,
    quit_item,
};
static_assert(std::size(file_items) == std::size(file_actions));
constexpr help_context file_help{2, 2, 20, 10};
const pulldown file_menu{
    {file_items, int16_t(std::size(file_items)), 8 | menu_hot_letters | menu_item_help, 10, &file_help},
    file_actions, &mp.file, nullptr};

// ---- Block ----

constexpr const char* mode_items[] = {"Stream", "Lines", "Columns"};
constexpr help_context mode_help{3, 7, 20, 10};
constexpr menu_def mode_menu{mode_items, int16_t(std::size(mode_items)), 1 | menu_hot_letters, 7, &mode_help};

// The sub-menu opens on the mode chosen last; leaving it changes nothing,
// wherever the highlight was.
command_result block_mode_menu() {
    int16_t highlight = mp.mode;
    const int16_t chosen = run_menu_def(mode_menu, &highlight);
    if (chosen >= 0) {
        mp.mode = chosen;
        set_block_mode(chosen);
    }
    return command_done;
}

constexpr const char* block_items[] = {"Copy", "Delete", "Paste", "Zap", "Adjust", "Mode", "View", "Read", "Write"};
constexpr command_fn block_actions[] = {
    run_command<copy_block, false>,
    run_command<copy_block, true>,
    run_command<paste_scrap>,
    run_command<zap_block>,
    run_command<adjust_command>,
    block_mode_menu,
    run_command<view_scrap>,
    run_command<read_block_file>,
    run_command<write_block_file>,
};
static_assert(std::size(block_items) == std::size(block_actions));
constexpr help_context block_help{3, 2, 20, 10};
const pulldown block_menu{
    {block_items, int16_t(std::size(block_items)), 9 | menu_hot_letters | menu_item_help, 6, &block_help},
    block_actions, &mp.block, nullptr};

// ---- Search ----

constexpr size_t search_item_bytes = 22;
char search_texts[][search_item_bytes] = {
    "Search", "Replace", "Next", "Previous",
    "Direction    xxxxxxxx", "Case sensitive    xxx", "Match words only  xxx", "Query replace     xxx",
};
constexpr size_t direction_offset = 13;
constexpr size_t toggle_offset = 18;

const char* const search_items[] = {
    search_texts[0], search_texts[1], search_texts[2], search_texts[3],
    search_texts[4], search_texts[5], search_texts[6], search_texts[7],
};

void show_search_options() {
    std::memcpy(search_texts[4] + direction_offset, settings.search_direction < 0 ? "BACKWARD" : " FORWARD", 9);
    set_item_yesno(search_texts[5], toggle_offset, !(settings.search_flags & search_ignore_case));
    set_item_yesno(search_texts[6], toggle_offset, settings.search_flags & search_whole_words);
    set_item_yesno(search_texts[7], toggle_offset, settings.search_flags & search_query_replace);
}

constexpr command_fn search_actions[] = {
    run_command<search_command>,
    run_command<replace_command>,
    run_command<search_next>,
    run_command<search_previous>,
    run_command<toggle_search_direction>,
    run_command<toggle_case_sensitive>,
    run_command<toggle_whole_words>,
    run_command<toggle_query_replace>,
};
// The items from here on are toggles: the menu shows again with the new
// values after one.
constexpr int16_t first_search_toggle = 4;
static_assert(std::size(search_items) == std::size(search_actions));
static_assert(std::size(search_texts) == std::size(search_items));
constexpr help_context search_help{6, 2, 20, 10};
const pulldown search_menu{
    {search_items, int16_t(std::size(search_items)), 11 | menu_hot_letters | menu_item_help, 21, &search_help},
    search_actions, &mp.search, show_search_options};

// ---- Print ----

constexpr const char* print_items[] = {"Print file", "Block print", "Scrap print", "Linefeed", "Formfeed"};
// Bound when printing lands.
constexpr command_fn print_actions[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
static_assert(std::size(print_items) == std::size(print_actions));
constexpr help_context print_help{9, 10, 10, 10};
const pulldown print_menu{
    {print_items, int16_t(std::size(print_items)), 14 | menu_hot_letters | menu_item_help, 11, &print_help},
    print_actions, &mp.print, nullptr};

// ---- About ----

constexpr const char* about_items[] = {"About the Editor"};
// The about screen, bound when it lands.
constexpr command_fn about_actions[] = {nullptr};
static_assert(std::size(about_items) == std::size(about_actions));
// Hot letters only; F1 shows what the place below the bar shows.
const pulldown about_menu{{about_items, int16_t(std::size(about_items)), 13 | menu_hot_letters, 16, nullptr},
                          about_actions, &mp.about, nullptr};

// ---- Options ----

constexpr const char* options_items[] = {"Load", "Save", "Colors", "Editor", "View", "Path"};
// The settings file's Load and Save and the four option dialogs, bound
// when those land.
constexpr command_fn options_actions[] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
static_assert(std::size(options_items) == std::size(options_actions));
constexpr help_context options_help{5, 2, 10, 10};
const pulldown options_menu{
    {options_items, int16_t(std::size(options_items)), 12 | menu_hot_letters | menu_item_help, 6, &options_help},
    options_actions, &mp.options, nullptr};

// ---- The bar ----

// The Search menu opens again after a toggle, showing its new value.
command_result run_search_menu() {
    command_result result;
    while (run_pulldown_item(search_menu, &result) >= first_search_toggle) {
    }
    return result;
}

template <const pulldown& p>
bool under_bar() {
    if (&p == &search_menu) return run_search_menu() == command_quit;
    return run_pulldown(p) == command_quit;
}

constexpr const char* bar_items[] = {" File", "Block", "Search", "Print", "About", "Options"};
constexpr pulldown_fn bar_pulldowns[] = {
    under_bar<file_menu>, under_bar<block_menu>, under_bar<search_menu>,
    under_bar<print_menu>, under_bar<about_menu>, under_bar<options_menu>,
};
static_assert(std::size(bar_items) == std::size(bar_pulldowns));
constexpr uint16_t bar_position = 1;

}  // namespace

int16_t open_menus() {
    const int16_t result = run_menu_bar(bar_items, bar_pulldowns, int16_t(std::size(bar_items)), &mp.bar, bar_position);
    return result == -1 ? 1 : 0;
}

command_result menu_bar_command() { return open_menus() ? command_quit : command_done; }
command_result file_menu_command() { return run_pulldown(file_menu); }
command_result print_menu_command() { return run_pulldown(print_menu); }
command_result options_menu_command() { return run_pulldown(options_menu); }
command_result block_menu_command() { return run_pulldown(block_menu); }
command_result search_menu_command() { return run_search_menu(); }

command_result pick_view_command() {
    const mem_handle v = pick_view();
    if (v) {
        set_current_view(v);
        bring_view_to_front();
    }
    return command_done;
}
