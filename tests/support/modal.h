#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/key_code.h"

// For tests of dialogs and boxes without the editor's main loop: a screen
// and a keyboard on the test terminal, and a way to run code that waits for
// keys. Use inside run_child() (editor.h): the state is the process's.

// The keyboard thread started on the installed test terminal and waiting
// for input, Num Lock off. Keys fed before it waits would be thrown away.
void start_test_keyboard();

// Heap, screen (rows x cols), status line not included, keyboard thread
// started and reading.
void screen_and_keys(int16_t rows = 25, int16_t cols = 80);

// On the platform backend already installed: glyphs as UTF-8 (LC_ALL), a
// fresh heap, text model, view ring and settings, the screen set up in
// colour and the status line open and shown.
void fresh_screen_with_status();

// The same on a new test terminal of rows x cols. No keyboard.
void screen_with_status(int16_t rows = 25, int16_t cols = 80);

// And with the keyboard thread started and reading.
void screen_with_status_and_keys(int16_t rows = 25, int16_t cols = 80);

// Runs f on a thread of its own. Each time it waits for a key, the screen
// (all rows, as screen_text() gives them) is recorded and the next key of
// `keys` is fed; when the keys run out while it still waits, the test fails
// and f is left waiting. Returns the screens seen, one per key fed (keys
// not needed are not fed).
std::vector<std::string> run_modal(const std::function<void()>& f, const std::vector<key_code>& keys);

// What op returned and the screens of the boxes it showed, one per key.
struct boxed {
    int16_t result = -1;
    std::vector<std::string> screens;
};

// run_modal for an operation that returns a result: the keys answer its
// boxes, and a box that finds no key left fails the test (rather than
// waiting for ever).
boxed answering(const std::vector<key_code>& keys, const std::function<int16_t()>& op);

// A recorded screen's rows.
std::vector<std::string> lines_of(const std::string& screen);

// Row r of a 7-row box centred on 25 x 80: screen row 9 + r, from column
// (80 - width) / 2. A message box is 60 wide, the critical-error box 61.
std::string box_row(const std::string& screen, int r, int width = 60);

// s without its trailing spaces.
std::string trimmed(std::string s);

// The keys that type the text, one character each.
std::vector<key_code> keys_of(const std::string& text);
// One run of keys after another.
std::vector<key_code> operator+(std::vector<key_code> a, const std::vector<key_code>& b);
