#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/key_code.h"

// For tests of dialogs and boxes without the editor's main loop: a screen
// and a keyboard on the test terminal, and a way to run code that waits for
// keys. Use inside run_child() (editor.h): the state is the process's.

// Heap, screen (rows x cols), status line not included, keyboard thread
// started and reading.
void screen_and_keys(int16_t rows = 25, int16_t cols = 80);

// A fresh heap, text model, view ring and settings on the test terminal
// (rows x cols, UTF-8 glyphs, colour), the screen set up and the status
// line open and shown. No keyboard.
void screen_with_status(int16_t rows = 25, int16_t cols = 80);

// Runs f on a thread of its own. Each time it waits for a key, the screen
// (all rows, as screen_text() gives them) is recorded and the next key of
// `keys` is fed; when the keys run out while it still waits, the test fails
// and f is left waiting. Returns the screens seen, one per key fed (keys
// not needed are not fed).
std::vector<std::string> run_modal(const std::function<void()>& f, const std::vector<key_code>& keys);
