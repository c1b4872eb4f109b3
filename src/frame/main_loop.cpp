#include "frame/main_loop.h"

#include <array>
#include <utility>

#include "edit/motion.h"
#include "edit/typing.h"
#include "files/save.h"
#include "frame/commands.h"
#include "frame/key_wait.h"
#include "frame/macro_commands.h"
#include "keyboard/key_store.h"
#include "help/help_hook.h"
#include "keyboard/macro.h"
#include "screen/winstart.h"
#include "text/view.h"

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
    {0x02, edit_command<delete_to_start>},  // Ctrl-B: delete to the start of the line
    {0x05, edit_command<delete_to_end>},  // Ctrl-E: delete to the end of the line
    {0x07, nullptr},    // Ctrl-G: goto line
    {0x08, edit_command<backspace>},  // Backspace
    {0x09, edit_command<type_char, uint8_t(0x09)>},  // Tab
    {0x0D, edit_command<type_char, uint8_t(0x0D)>},  // Enter: split the line
    {0x0E, nullptr},    // Ctrl-N: search or replace again, forward
    {0x11, edit_command<scroll_line, true>},  // Ctrl-Q: scroll one line down
    {0x12, edit_command<delete_word_left>},  // Ctrl-R: delete the word to the left
    {0x14, edit_command<delete_word_right>},  // Ctrl-T: delete the word to the right
    {0x16, nullptr},    // Ctrl-V: search or replace again, backward
    {0x19, edit_command<delete_line>},  // Ctrl-Y: delete the line
    {0x1A, edit_command<scroll_line, false>},  // Ctrl-Z: scroll one line up
    {0x1B, nullptr},    // Esc: the menu bar
    {0x1000, edit_command<close_current_view>},  // Alt-Q: close the view
    {0x1400, edit_command<insert_date_time>},  // Alt-T: insert date and time
    {0x1900, nullptr},  // Alt-P: copy the block here
    {0x1E00, nullptr},  // Alt-A: ASCII box
    {0x1F00, edit_command<save_current>},  // Alt-S: save
    {0x2000, show_user_screen},  // Alt-D: the user's screen
    {0x2100, nullptr},  // Alt-F: the File pull-down
    {0x2500, edit_command<type_key_code>},  // Alt-K: type a key code
    {0x2600, edit_command<goto_error_line>},  // Alt-L: go to a compiler error
    {0x2D00, quit_command},  // Alt-X: quit
    {0x2F00, nullptr},  // Alt-V: about
    {0x3000, front_then_user_screen},  // Alt-B: view to the front, then the user's screen
    {0x3100, edit_command<next_view>},       // Alt-N: next view
    {0x3200, edit_command<prev_view>},       // Alt-M: previous view
    {0x3C00, nullptr},  // F2: the Print pull-down
    {0x3D00, nullptr},  // F3: as Alt-F
    {0x3E00, nullptr},  // F4: the Options menu
    {0x3F00, nullptr},  // F5: block's first mark
    {0x4000, nullptr},  // F6: block's second mark
    {0x4100, nullptr},  // F7: the Block pull-down
    {0x4200, nullptr},  // F8: the Search menu
    {0x4400, nullptr},  // F10: pick a view
    {0x4700, edit_command<smart_home>},  // Home
    {0x4800, edit_command<cursor_up>},  // Up
    {0x4900, edit_command<page_up>},  // PgUp
    {0x4B00, edit_command<cursor_left>},  // Left
    {0x4D00, edit_command<cursor_right>},  // Right
    {0x4F00, edit_command<line_end>},  // End
    {0x5000, edit_command<cursor_down>},  // Down
    {0x5100, edit_command<page_down>},  // PgDn
    {0x5200, edit_command<toggle_insert>},  // Ins: insert or overwrite
    {0x5300, edit_command<delete_under>},  // Del
    {0x5500, nullptr},  // Shift-F2: the command shell
    {0x5600, nullptr},  // Shift-F3: run the configured command
    {0x5700, nullptr},  // Shift-F4: the command runner menu
    {0x5800, nullptr},  // Shift-F5: to the block's first mark
    {0x5900, nullptr},  // Shift-F6: to the block's second mark
    {0x5A00, edit_command<record_macro>},  // Shift-F7: record a macro
    {0x6E00, edit_command<play_macro>},    // Alt-F7: play the macro
    {0x7300, edit_command<word_left>},  // Ctrl-Left: word left
    {0x7400, edit_command<word_right>},  // Ctrl-Right: word right
    {0x7600, edit_command<goto_line, uint32_t(-1)>},  // Ctrl-PgDn: last line
    {0x8400, edit_command<goto_line, uint32_t(0)>},  // Ctrl-PgUp: first line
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

bool quit_path() { return query_save_all() != 0; }

void main_loop() {
    install_hook_key(0x3B00, help_key_hook);  // F1 opens help wherever keys are read
    for (;;) {
        key_code k = wait_key_at_cursor();
        command_fn command = command_for(k);
        if (!command) continue;
        if (command() == command_quit && quit_path()) return;
    }
}
