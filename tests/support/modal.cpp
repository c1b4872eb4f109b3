/*
 * Sets up a screen and keyboard on the test terminal and drives code that blocks for keys. The
 * set-up functions build on one another, with the terminal installed first and the keyboard
 * started last. run_modal puts the blocking code on a second thread while the caller records a
 * screen and feeds one key at each wait.
 */
#include "support/modal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "keyboard/key_store.h"
#include "memory/page_heap.h"
#include "platform/video.h"
#include "screen/status_line.h"
#include "screen/winstart.h"
#include "settings/settings.h"
#include "support/editor.h"
#include "support/test_terminal.h"
#include "text/sheet.h"
#include "text/view.h"

void start_test_keyboard() {
    // A failed ASSERT returns from this function only, so the caller carries on with the test
    // already marked as failed.
    ASSERT_EQ(set_numlock(0), 1);
    ASSERT_TRUE(start_keyboard());
    ASSERT_TRUE(wait_reader_blocked(10000));
}

void screen_and_keys(int16_t rows, int16_t cols) {
    heap_start();
    test_terminal_options options;
    options.rows = rows;
    options.cols = cols;
    install_test_terminal(options);
    screen = screen_record{};
    screen_init(screen);
    screen_setup();
    start_test_keyboard();
}

void fresh_screen_with_status() {
    setenv("LC_ALL", "C.UTF-8", 1);
    heap_start();
    reset_text_model();
    reset_view_ring();
    reset_settings();
    screen = screen_record{};
    screen_init(screen);
    video_set_mono(false);
    screen_setup();
    status_open();
    video_flush();
}

void screen_with_status(int16_t rows, int16_t cols) {
    install_test_terminal({.rows = rows, .cols = cols});
    fresh_screen_with_status();
}

void screen_with_status_and_keys(int16_t rows, int16_t cols) {
    screen_with_status(rows, cols);
    start_test_keyboard();
}

std::vector<std::string> run_modal(const std::function<void()>& f, const std::vector<key_code>& keys) {
    std::atomic<bool> done{false};
    std::thread t([&] {
        f();
        done = true;
    });
    std::vector<std::string> screens;
    size_t next = 0;
    while (!done) {
        // The short timeout lets the loop notice that f has ended; done is read again because f
        // may finish during the wait, and no key is due then.
        if (!wait_terminal_idle(20) || done) continue;
        if (next == keys.size()) {
            ADD_FAILURE() << "still waiting for a key after " << keys.size() << " keys";
            t.detach();
            return screens;
        }
        video_flush();
        // Recorded before the key is fed, so screens[i] is what keys[i] answered.
        screens.push_back(screen_text());
        feed_keys(&keys[next++], 1);
        // Until the key is taken the terminal does not look idle again.
    }
    t.join();
    return screens;
}

boxed answering(const std::vector<key_code>& keys, const std::function<int16_t()>& op) {
    boxed b;
    b.screens = run_modal([&] { b.result = op(); }, keys);
    return b;
}

std::vector<std::string> lines_of(const std::string& screen) {
    std::vector<std::string> rows;
    std::stringstream in(screen);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    return rows;
}

std::string box_row(const std::string& screen, int r, int width) {
    // Width 60 starts at column 10, and 61 at 9 as the division rounds down. A missing row throws.
    return lines_of(screen).at(9 + r).substr((80 - width) / 2, width);
}

std::string trimmed(std::string s) {
    // For a blank string npos + 1 wraps to 0, so everything is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::vector<key_code> keys_of(const std::string& text) {
    std::vector<key_code> k;
    // Through uint8_t, so that a character above 127 does not turn negative where char is signed.
    for (char c : text) k.push_back(key_code(uint8_t(c)));
    return k;
}

std::vector<key_code> operator+(std::vector<key_code> a, const std::vector<key_code>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
