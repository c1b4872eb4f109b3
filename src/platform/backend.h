#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/key_code.h"

// The outside world of the platform layer: the terminal the editor draws on
// and reads keys from. The default is the controlling terminal (tty.cpp);
// the in-process tests install an in-memory terminal instead, so the whole
// editor runs unchanged above this table.

enum class read_status : uint8_t {
    key,     // a key was read
    woken,   // wake_reader() was called (a signal, a child program)
    closed,  // the terminal is gone: no key will ever come again
};

struct key_event {
    read_status status = read_status::woken;
    key_code code = 0;
    uint8_t shift = 0;  // 0x20 when NumLock is on
};

struct platform_backend {
    // 0 when the output is a terminal the editor can draw on, else an errno.
    int (*open_output)();
    // Rows and columns of the terminal; false when unknown.
    bool (*screen_size)(int16_t* rows, int16_t* cols);
    // Writes all bytes (one call per flush of the screen).
    void (*write_output)(const char* data, size_t len);
    // Puts the keyboard in raw mode; false when it cannot.
    bool (*open_input)();
    // Blocks until a key is read, wake_reader() is called or input ends.
    key_event (*read_key)();
    // Makes a blocked read_key() return read_status::woken; async-signal-safe.
    void (*wake_reader)();
    // Throws away keys typed but not yet read.
    void (*flush_input)();
    // NumLock where the terminal lets it be set (the Linux console).
    bool (*set_numlock)(bool on);
    // Back to the terminal's own modes (cooked input), and raw again.
    void (*restore_input)();
    void (*resume_input)();
    // True when the output is the Linux virtual console.
    bool (*is_linux_console)();
    // Called as the main thread starts and stops waiting for a key (tests
    // use it to know when the editor is idle); may be null.
    void (*main_waiting)(bool waiting);
};

platform_backend& backend();
void use_backend(const platform_backend& b);
