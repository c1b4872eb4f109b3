// The key store between the keyboard thread and the main thread, with the
// hook, the recorder and playback that sit in the key read.

#include "keyboard/key_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "keyboard/macro.h"
#include "platform/keys.h"
#include "support/editor.h"
#include "support/modal.h"

namespace {

// The keyboard thread alone, reading from the test terminal.
void start_keyboard_only() {
    install_test_terminal({});
    start_test_keyboard();
}

// Waits until the keyboard thread has taken everything fed to it.
void wait_stored(uint16_t expected) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((terminal_feed_size() != 0 || key_count() != expected) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(key_count(), expected);
}

void feed(std::initializer_list<key_code> codes) { feed_keys(codes.begin(), codes.size()); }

TEST(key_store, keys_leave_in_the_order_they_came_after_a_pushed_back_key) {
    EXPECT_CHILD_PASSES([] {
        start_keyboard_only();
        feed({'a', 'b', 'c'});
        wait_stored(3);
        pushback = key_up;
        EXPECT_EQ(read_key(), key_up);
        EXPECT_EQ(read_key(), 'a');
        EXPECT_EQ(read_key(), 'b');
        EXPECT_EQ(read_key(), 'c');
        EXPECT_EQ(key_pending(), 0);
    });
}

TEST(key_store, key_pending_does_not_take_the_key) {
    EXPECT_CHILD_PASSES([] {
        start_keyboard_only();
        EXPECT_EQ(key_pending(), 0);
        feed({key_f1});
        wait_stored(1);
        EXPECT_EQ(key_pending(), 1);
        EXPECT_EQ(key_pending(), 1);
        EXPECT_EQ(read_key(), key_f1);
        EXPECT_EQ(key_count(), 0);
        EXPECT_EQ(key_pending(), 0);
        pushback = 'x';
        EXPECT_EQ(key_pending(), 1);
        EXPECT_EQ(read_key(), 'x');
    });
}

TEST(key_store, a_full_store_drops_further_keys) {
    EXPECT_CHILD_PASSES([] {
        start_keyboard_only();
        std::vector<key_code> many;
        for (int i = 0; i < key_store_size + 6; ++i) many.push_back(static_cast<key_code>(1 + i % 255));
        feed_keys(many.data(), many.size());
        wait_stored(key_store_size);
        for (int i = 0; i < key_store_size; ++i) ASSERT_EQ(read_key(), many[i]) << i;
        EXPECT_EQ(key_pending(), 0);
        feed({'z'});
        EXPECT_EQ(read_key(), 'z') << "the store takes keys again once emptied";
    });
}

TEST(key_store, a_paste_larger_than_the_store_arrives_whole) {
    EXPECT_CHILD_PASSES([] {
        start_keyboard_only();
        std::string text;
        for (int i = 0; i < 5000; ++i) text += static_cast<char>('a' + i % 26);
        feed_bytes("\x1b[200~" + text + "\x1b[201~q");
        wait_stored(key_store_size);  // full, and the keyboard thread waits for room
        EXPECT_EQ(read_key(), key_paste_begin);
        for (int i = 0; i < 5000; ++i) ASSERT_EQ(read_key(), static_cast<key_code>(text[i])) << i;
        EXPECT_EQ(read_key(), key_paste_end);
        EXPECT_EQ(read_key(), 'q');
    });
}

TEST(key_store, read_key_sleeps_until_a_key_comes) {
    EXPECT_CHILD_PASSES([] {
        start_keyboard_only();
        std::thread later([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            feed({'q'});
        });
        EXPECT_EQ(read_key(), 'q');
        later.join();
    });
}

TEST(key_store, bytes_go_through_the_decoder) {
    EXPECT_CHILD_PASSES([] {
        start_keyboard_only();
        feed_bytes("a\x1b[A\x1b[1;5D\x7f\x1bx");
        EXPECT_EQ(read_key(), 'a');
        EXPECT_EQ(read_key(), key_up);
        EXPECT_EQ(read_key(), key_ctrl_left);
        EXPECT_EQ(read_key(), key_backspace);
        EXPECT_EQ(read_key(), key_alt_x);
    });
}

TEST(key_store, the_hook_sees_keys_first_and_may_swallow_them) {
    EXPECT_CHILD_PASSES([] {
        start_keyboard_only();
        static std::vector<key_code> seen;
        key_hook = [](key_code k) -> int16_t {
            seen.push_back(k);
            return k == key_f1 ? 0 : 1;
        };
        feed({'a', key_f1, 'b'});
        EXPECT_EQ(read_key(), 'a');
        EXPECT_EQ(read_key(), 'b');
        EXPECT_EQ(seen, (std::vector<key_code>{'a', key_f1, 'b'}));
        key_hook = nullptr;
    });
}

struct recording {
    static inline int16_t reason = -1;
    static inline uint16_t length = 0;
    static void finish(int16_t r, uint16_t l) {
        reason = r;
        length = l;
    }
};

TEST(macro, recording_encodes_keys_and_the_stop_key_is_swallowed) {
    EXPECT_CHILD_PASSES([] {
        start_keyboard_only();
        uint8_t buf[80] = {};
        start_recording(buf, sizeof buf, key_alt_f7, recording::finish);
        feed({'a', 'b', key_enter, key_up, 0x00FF, key_alt_f7, 'z'});
        EXPECT_EQ(read_key(), 'a');
        EXPECT_EQ(read_key(), 'b');
        EXPECT_EQ(read_key(), key_enter);
        EXPECT_EQ(read_key(), key_up);
        EXPECT_EQ(read_key(), 0x00FF);
        EXPECT_EQ(read_key(), 'z') << "the stop key never reaches the reader";
        EXPECT_EQ(recording::reason, 0);
        const uint8_t expected[] = {0x61, 0x62, 0x0D, 0xFF, 0x00, 0x48, 0xFF, 0xFF, 0x00};
        ASSERT_EQ(recording::length, sizeof expected);
        EXPECT_EQ(std::vector<uint8_t>(buf, buf + sizeof expected),
                  std::vector<uint8_t>(expected, expected + sizeof expected));
        EXPECT_FALSE(recorder_active());
    });
}

TEST(macro, a_full_buffer_ends_the_recording_and_the_key_still_acts) {
    EXPECT_CHILD_PASSES([] {
        start_keyboard_only();
        uint8_t buf[80] = {};
        start_recording(buf, sizeof buf, key_alt_f7, recording::finish);
        std::vector<key_code> typed;
        for (int i = 0; i < 80; ++i) typed.push_back(static_cast<key_code>('a' + i % 26));
        feed_keys(typed.data(), typed.size());
        for (int i = 0; i < 80; ++i) ASSERT_EQ(read_key(), typed[i]);
        EXPECT_EQ(recording::reason, 1);
        EXPECT_EQ(recording::length, 79) << "the 79th key is the last recorded";
        EXPECT_FALSE(recorder_active());
    });
}

TEST(macro, playback_comes_before_stored_keys_and_passes_neither_hook_nor_recorder) {
    EXPECT_CHILD_PASSES([] {
        start_keyboard_only();
        feed({'s'});
        wait_stored(1);
        key_hook = [](key_code) -> int16_t { return 0; };  // would swallow everything
        const uint8_t macro[] = {0x61, 0xFF, 0x00, 0x3B, 0x0D};
        start_playback(macro, sizeof macro);
        EXPECT_EQ(read_key(), 'a');
        EXPECT_EQ(read_key(), key_f1);
        EXPECT_EQ(read_key(), key_enter);
        key_hook = nullptr;
        EXPECT_EQ(read_key(), 's');
    });
}

TEST(key_store, the_keyboard_is_left_alone_while_a_child_program_runs) {
    EXPECT_CHILD_PASSES([] {
        start_keyboard_only();
        feed({'a'});
        EXPECT_EQ(read_key(), 'a');
        child_begin();
        // The read the keyboard thread was in has ended, and it starts no
        // other until the child has ended: a key typed now stays unread.
        EXPECT_FALSE(terminal_reading());
        const uint64_t reads = terminal_read_attempts();
        feed({'c'});
        EXPECT_EQ(terminal_feed_size(), 1u);
        EXPECT_EQ(key_count(), 0);
        EXPECT_EQ(terminal_read_attempts(), reads);
        child_end();
        EXPECT_EQ(read_key(), 'c');
        EXPECT_GT(terminal_read_attempts(), reads);
        child_begin();  // and again
        child_end();
        feed({'d'});
        EXPECT_EQ(read_key(), 'd');
    });
}

}  // namespace
