#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/key_code.h"
#include "support/term_model.h"

// An in-memory terminal for the platform layer: what the editor writes is
// fed into a terminal model, and keys come from a feed the test fills with
// key_codes or raw bytes (the raw bytes go through the real key decoder).
// Held bytes that could still start a longer sequence are settled as soon as
// the feed runs dry, as if the Esc delay had passed.

struct test_terminal_options {
    int16_t rows = 25;
    int16_t cols = 80;
    bool utf8_input = true;
    bool not_a_terminal = false;  // the output is not a terminal (errno ENOTTY)
    bool keyboard_fails = false;  // the keyboard cannot be put in raw mode
    // Say on standard error what the terminal looks like when its input
    // modes are put back, for runs that end the process.
    bool report_restore = false;
    // Install the editor's own signal handlers, as the real terminal does,
    // with this terminal to put back and to wake. Send signals with raise()
    // from the test body then: the handlers take this terminal's lock, which
    // the body never holds.
    bool signal_handlers = false;
};

// Installs the test terminal as the platform backend.
void install_test_terminal(const test_terminal_options& options);

void feed_keys(const key_code* keys, size_t n);
void feed_bytes(std::string_view bytes);
// The input ends, as when the terminal hangs up.
void feed_close();

// Waits until the editor waits for a key with nothing left to read and
// everything it drew written; false when that did not happen in time.
bool wait_terminal_idle(int timeout_ms);

// Copies of what the terminal shows, taken under its lock.
term_model terminal_snapshot();
uint64_t terminal_writes();
bool terminal_raw();  // the keyboard is in raw mode now
size_t terminal_feed_size();  // feed items the keyboard has not taken yet
// Whether the keyboard thread is inside a keyboard read now (how often it
// called one is terminal_wake_counts().reads).
bool terminal_reading();
// Waits until the keyboard thread waits for input with nothing left to read.
bool wait_reader_blocked(int timeout_ms);  // feed items the keyboard has not taken yet

// How often each thread came to the terminal: a thread that polls or spins
// shows here while the editor should be asleep.
struct terminal_wakes {
    uint64_t reads = 0;          // key reads the keyboard thread started
    uint64_t reader_sleeps = 0;  // of those, the ones that had to wait for input
    uint64_t main_sleeps = 0;    // times the main thread went to sleep for a key
    bool operator==(const terminal_wakes&) const = default;
};
terminal_wakes terminal_wake_counts();
