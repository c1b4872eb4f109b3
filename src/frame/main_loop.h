#pragma once
#include <cstdint>

#include "platform/key_code.h"

// What a command asks of the loop once it has run.
enum command_result : int16_t {
    command_done = 0,
    command_quit = 1,  // the user chose Quit: run the quit path
};

using command_fn = command_result (*)();

// One row of the fixed binding table.
struct key_binding {
    key_code key;
    command_fn command;  // null: nothing is bound there yet
};

// The command bound to a key, or null (unbound keys are ignored).
command_fn command_for(key_code key);

// Runs until the user quits and every modified sheet has been dealt with.
void main_loop();

// The quit path: true when the editor may end.
bool quit_path();
