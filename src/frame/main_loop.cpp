#include "frame/main_loop.h"

#include <array>
#include <utility>

#include "block/block.h"
#include "block/block_ops.h"
#include "edit/motion.h"
#include "edit/typing.h"
#include "edit/undo_commands.h"
#include "files/save.h"
#include "frame/commands.h"
#include "frame/key_wait.h"
#include "frame/macro_commands.h"
#include "frame/menus.h"
#include "help/help_hook.h"
#include "keyboard/key_store.h"
#include "keyboard/macro.h"
#include "platform/keys.h"
#include "screen/winstart.h"
#include "search/search_commands.h"
#include "text/undo.h"
#include "text/view.h"
#include "ui/help_context.h"

namespace {

command_result quit_command() { return command_quit; }

// Alt-D: the user's own screen until a key is pressed; that key is not
// acted upon.
command_result show_user_screen() {
    exchange_screens();
    read_key();
    exchange_screens();
    return command_done;
}

// Alt-B: the current view to the front, then the user's screen.
command_result front_then_user_screen() {
    bring_view_to_front();
    return show_user_screen();
}

// Commands that are one call, with fixed arguments if any. Refusals ring
// the bell themselves; the loop only goes on.
template <auto f, auto... args>
command_result edit_command() {
    f(args...);
    return command_done;
}

// The fixed key bindings. Rows whose command is null are keys that the
// editor binds to commands not built into it yet; they are ignored like
// unbound keys. Every other character from 0x01 to 0xFF is typed into the
// text (typing_command).
constexpr key_binding bindings[] = {
    {key_ctrl_b, edit_command<delete_to_start>},  // delete to the start of the line
    {key_ctrl_e, edit_command<delete_to_end>},  // delete to the end of the line
    {key_ctrl_g, edit_command<goto_line_command>},  // goto line
    {key_backspace, edit_command<backspace>},
    {key_tab, edit_command<type_char, uint8_t(0x09)>},
    {key_enter, edit_command<type_char, uint8_t(0x0D)>},  // split the line
    {key_ctrl_n, edit_command<search_next>},  // search or replace again, forward
    {key_ctrl_q, edit_command<scroll_line, true>},  // scroll one line down
    {key_ctrl_r, edit_command<delete_word_left>},  // delete the word to the left
    {key_ctrl_t, edit_command<delete_word_right>},  // delete the word to the right
    {key_ctrl_v, edit_command<search_previous>},  // search or replace again, backward
    {key_ctrl_y, edit_command<delete_line>},  // delete the line
    {key_ctrl_z, edit_command<scroll_line, false>},  // scroll one line up
    {key_esc, menu_bar_command},  // the menu bar
    {key_alt_q, edit_command<close_current_view>},  // close the view
    {key_alt_t, edit_command<insert_date_time>},  // insert date and time
    {key_alt_p, edit_command<copy_block_here>},  // copy the block here
    {key_alt_a, nullptr},  // ASCII box
    {key_alt_s, edit_command<save_current>},  // save
    {key_alt_u, edit_command<undo_command>},  // undo the last change
    {key_alt_r, edit_command<redo_command>},  // redo what was undone
    {key_alt_d, show_user_screen},  // the user's screen
    {key_alt_f, file_menu_command},  // the File pull-down
    {key_alt_k, edit_command<type_key_code>},  // type a key code
    {key_alt_l, edit_command<goto_error_line>},  // go to a compiler error
    {key_alt_x, quit_command},  // quit
    {key_alt_v, nullptr},  // about
    {key_alt_b, front_then_user_screen},  // view to the front, then the user's screen
    {key_alt_n, edit_command<next_view>},  // next view
    {key_alt_m, edit_command<prev_view>},  // previous view
    {key_f2, print_menu_command},  // the Print pull-down
    {key_f3, file_menu_command},  // as Alt-F
    {key_f4, options_menu_command},  // the Options menu
    {key_f5, edit_command<set_block_mark, int16_t(0)>},  // block's first mark
    {key_f6, edit_command<set_block_mark, int16_t(1)>},  // block's second mark
    {key_f7, block_menu_command},  // the Block pull-down
    {key_f8, search_menu_command},  // the Search menu
    {key_f10, pick_view_command},  // pick a view
    {key_home, edit_command<smart_home>},
    {key_up, edit_command<cursor_up>},
    {key_pgup, edit_command<page_up>},
    {key_left, edit_command<cursor_left>},
    {key_right, edit_command<cursor_right>},
    {key_end, edit_command<line_end>},
    {key_down, edit_command<cursor_down>},
    {key_pgdn, edit_command<page_down>},
    {key_ins, edit_command<toggle_insert>},  // insert or overwrite
    {key_del, edit_command<delete_under>},
    {key_shift_f2, nullptr},  // the command shell
    {key_shift_f3, nullptr},  // run the configured command
    {key_shift_f4, nullptr},  // the command runner menu
    {key_shift_f5, edit_command<goto_block_mark, int16_t(0)>},  // to the block's first mark
    {key_shift_f6, edit_command<goto_block_mark, int16_t(1)>},  // to the block's second mark
    {key_shift_f7, edit_command<record_macro>},  // record a macro
    {key_alt_f7, edit_command<play_macro>},  // play the macro
    {key_ctrl_left, edit_command<word_left>},  // word left
    {key_ctrl_right, edit_command<word_right>},  // word right
    {key_ctrl_pgdn, edit_command<goto_line, uint32_t(-1)>},  // last line
    {key_ctrl_pgup, edit_command<goto_line, uint32_t(0)>},  // first line
    // Pasted text follows, up to key_paste_end; the command reads it, so no
    // pasted byte reaches this table.
    {key_paste_begin, edit_command<paste_from_keys>},
};

// Typing a character into the text; bound to every character code the
// table does not name.
template <size_t... c>
constexpr std::array<command_fn, 256> typing_table(std::index_sequence<c...>) {
    return {edit_command<type_char, uint8_t(c)>...};
}
constexpr std::array<command_fn, 256> typing_command = typing_table(std::make_index_sequence<256>{});

struct dispatch_tables {
    std::array<command_fn, 256> by_char{};
    std::array<command_fn, 256> by_scan{};
    std::array<bool, 256> char_named{};
};

constexpr dispatch_tables build_tables() {
    dispatch_tables t{};
    for (const key_binding& b : bindings) {
        if (b.key < 0x100) {
            t.by_char[b.key] = b.command;
            t.char_named[b.key] = true;
        } else {
            t.by_scan[b.key >> 8] = b.command;
        }
    }
    for (int c = 1; c < 256; ++c)
        if (!t.char_named[c]) t.by_char[c] = typing_command[c];
    return t;
}

constexpr dispatch_tables tables = build_tables();

}  // namespace

command_fn command_for(key_code key) {
    if (key == 0) return nullptr;
    if (key < 0x100) return tables.by_char[key];
    if (key & 0xff) return nullptr;  // not a scan code form
    return tables.by_scan[key >> 8];
}

// F1 while editing.
constexpr help_context editing_help{1, 1, -1, -1};

bool quit_path() { return query_save_all() != 0; }

void main_loop() {
    install_hook_key(key_f1, help_key_hook);  // F1 opens help wherever keys are read
    set_help_context(&editing_help);
    for (;;) {
        key_code k = wait_key_at_cursor();
        command_fn command = command_for(k);
        if (!command) continue;
        undo_step_boundary();  // each command is one step to undo
        if (command() == command_quit && quit_path()) return;
    }
}
