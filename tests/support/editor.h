#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"
#include "support/test_terminal.h"

// Drives the whole editor in-process: start-up, the main loop and its key
// reads run for real against the test terminal, and the test reads back
// what the terminal shows.
//
// The editor's state is global and lives for the process, so every run
// happens in a child process of its own: wrap the test body in run_child()
// (or EXPECT_CHILD_PASSES) and call start_editor() inside it.
//
//   EXPECT_CHILD_PASSES([] {
//       start_editor({.args = {"a.c"}, .terminal = {}});
//       keys({key_alt_x});
//       EXPECT_EQ(wait_exit(), 0);
//   });

struct editor_config {
    std::vector<std::string> args;  // after the program's name
    test_terminal_options terminal;
};

// Starts the editor on a thread and waits until it waits for its first key
// (or has ended). Fails the test when neither happens in time.
void start_editor(const editor_config& config = {});

// Keys as key_codes, or raw bytes as a terminal would send them; then waits
// until the editor is idle again (or has ended).
void keys(std::initializer_list<key_code> codes);
void bytes(std::string_view raw);
// Waits until the editor waits for a key; false (and a test failure) if it
// does not within the time.
bool wait_idle(int timeout_ms = 10000);

// The status tov_main returned once the editor ended; -1 (and a test
// failure) if it did not end in time.
int wait_exit(int timeout_ms = 10000);
bool editor_ended();

// What the terminal shows: a row as code page 437 characters, one cell as
// character | attribute << 8, all rows joined by '\n'.
std::string screen_row(int y);
uint16_t screen_cell(int x, int y);
std::string screen_text();

struct child_result {
    int exit_status = -1;  // when it exited
    int signal = 0;        // when a signal ended it
    std::string out;       // its standard output
    std::string err;       // its standard error
};

// Runs body in a child process with its own copy of everything; the child
// exits 1 if the body recorded a test failure, else 0, unless the body
// itself ends the process. Standard output and error are captured.
child_result run_child(const std::function<void()>& body, int timeout_ms = 60000);

// The child ran the body without a failure.
#define EXPECT_CHILD_PASSES(...)                                          \
    do {                                                                  \
        child_result r_ = run_child(__VA_ARGS__);                         \
        EXPECT_EQ(r_.exit_status, 0) << "signal " << r_.signal << "\n"    \
                                     << r_.out << r_.err;                 \
    } while (0)
