#include "support/modal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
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

void screen_and_keys(int16_t rows, int16_t cols) {
    heap_start();
    test_terminal_options options;
    options.rows = rows;
    options.cols = cols;
    install_test_terminal(options);
    screen = screen_record{};
    screen_init(screen);
    screen_setup();
    ASSERT_EQ(set_numlock(0), 1);
    ASSERT_TRUE(start_keyboard());
    ASSERT_TRUE(wait_reader_blocked(10000));
}

void screen_with_status(int16_t rows, int16_t cols) {
    setenv("LC_ALL", "C.UTF-8", 1);
    heap_start();
    reset_text_model();
    reset_view_ring();
    reset_settings();
    install_test_terminal({.rows = rows, .cols = cols});
    screen = screen_record{};
    screen_init(screen);
    video_set_mono(false);
    screen_setup();
    status_open();
    video_flush();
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
        if (!wait_terminal_idle(20) || done) continue;
        if (next == keys.size()) {
            ADD_FAILURE() << "still waiting for a key after " << keys.size() << " keys";
            t.detach();
            return screens;
        }
        video_flush();
        screens.push_back(screen_text());
        feed_keys(&keys[next++], 1);
        // Until the key is taken the terminal does not look idle again.
    }
    t.join();
    return screens;
}
