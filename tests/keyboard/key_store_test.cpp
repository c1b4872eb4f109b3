// The key store between the keyboard thread and the main thread, with the
// hook, the recorder and playback that sit in the key read.

#include "keyboard/key_store.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "keyboard/macro.h"
#include "platform/keys.h"
#include "support/editor.h"
#include "support/modal.h"

namespace {

// The keyboard thread alone, reading from the test terminal.
void start_keyboard_only() {
    // The terminal has to be in place first, as the keyboard thread reads from it.
    install_test_terminal({});
    start_test_keyboard();
}

// Waits until the keyboard thread has taken everything fed to it.
void wait_stored(uint16_t expected) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Both conditions matter. The count alone could match while keys are still unread, as when the
    // store is full and six more are coming; an empty feed alone could mean bytes taken but not
    // yet stored.
    while ((terminal_feed_size() != 0 || key_count() != expected) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A failed ASSERT leaves only this helper, so the calling test goes on after it.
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
        // The codes run from 1 to 255 and then start at 1 again, so code 0 is never fed.
        for (int i = 0; i < key_store_size + 6; ++i) many.push_back(static_cast<key_code>(1 + i % 255));
        feed_keys(many.data(), many.size());
        // The wait also needs the feed to be empty, so the six surplus keys have been taken by
        // now, and the reads below cannot make room for them.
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
        // Both markers count as keys, so with the letters and q the store must pass on 5003 keys.
        // Unlike the surplus typed keys in the test above, none of them may be dropped.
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
            // The pause gives the main thread time to be waiting in read_key before the key
            // arrives.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            feed({'q'});
        });
        EXPECT_EQ(read_key(), 'q');
        // A std::thread destroyed without a join would end the process.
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
    // finish is passed as a plain function and has no object to write to, hence the static
    // members; -1 shows that it has not been called.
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
        const uint64_t reads = terminal_wake_counts().reads;
        feed({'c'});
        EXPECT_EQ(terminal_feed_size(), 1u);
        EXPECT_EQ(key_count(), 0);
        EXPECT_EQ(terminal_wake_counts().reads, reads);
        child_end();
        EXPECT_EQ(read_key(), 'c');
        EXPECT_GT(terminal_wake_counts().reads, reads);
        child_begin();  // and again
        child_end();
        feed({'d'});
        EXPECT_EQ(read_key(), 'd');
    });
}

// ---- Asleep: no thread spins, polls or sleeps in a loop ----

// The fields of /proc/self/task/TID/stat after the command's name.
std::string thread_stat(const std::string& tid) {
    std::FILE* f = std::fopen(("/proc/self/task/" + tid + "/stat").c_str(), "r");
    if (!f) return "";
    char line[1024] = {};
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = 0;
    const char* p = std::strrchr(line, ')');
    return p ? std::string(p + 1) : "";
}

// Waits (a while) until done() holds.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// CPU time (utime + stime, in clock ticks) of every thread of this process
// but the calling one: in a test child, the editor's own threads.
uint64_t other_threads_ticks() {
    uint64_t ticks = 0;
    const std::string self = std::to_string(gettid());
    DIR* d = opendir("/proc/self/task");
    if (!d) return 0;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' || self == e->d_name) continue;
        // Fields 14 and 15 of the line.
        unsigned long long utime = 0, stime = 0;
        std::sscanf(thread_stat(e->d_name).c_str(), " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                    &stime);
        ticks += utime + stime;
    }
    closedir(d);
    return ticks;
}

// From a state where everything should sleep: for a second, no thread
// comes back to the terminal and none uses any CPU. A thread that spins
// would use the whole second; one that polls or sleeps in a loop wakes.
void expect_asleep(const char* what) {
    const terminal_wakes w0 = terminal_wake_counts();
    // What led into the sleep (a last repaint, the heap's pages being
    // filled in ahead on a slow machine) ends first: the ticks stand still.
    uint64_t t0 = other_threads_ticks();
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const uint64_t t = other_threads_ticks();
        if (t == t0) break;
        t0 = t;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const terminal_wakes w1 = terminal_wake_counts();
    EXPECT_EQ(w1.reads, w0.reads) << what;
    EXPECT_EQ(w1.reader_sleeps, w0.reader_sleeps) << what;
    EXPECT_EQ(w1.main_sleeps, w0.main_sleeps) << what;
    EXPECT_EQ(other_threads_ticks(), t0) << what << ": CPU clock ticks of the editor's threads";
}

std::string paste_of(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

void expect_paste(const std::string& text) {
    EXPECT_EQ(read_key(), key_paste_begin);
    for (size_t i = 0; i < text.size(); ++i) ASSERT_EQ(read_key(), static_cast<key_code>(text[i])) << i;
    EXPECT_EQ(read_key(), key_paste_end);
}

TEST(key_store_sleep, an_idle_editor_sleeps_and_a_key_wakes_each_thread_once) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        expect_asleep("idle after start-up");
        const terminal_wakes w0 = terminal_wake_counts();
        constexpr int typed = 20;
        for (int i = 0; i < typed; ++i) keys({static_cast<key_code>('a' + i)});
        const terminal_wakes w1 = terminal_wake_counts();
        // Each key: the keyboard thread's read returns it and the next read
        // waits; the main thread takes it and sleeps again. No other wake.
        EXPECT_EQ(w1.reads - w0.reads, uint64_t(typed));
        EXPECT_EQ(w1.reader_sleeps - w0.reader_sleeps, uint64_t(typed));
        EXPECT_EQ(w1.main_sleeps - w0.main_sleeps, uint64_t(typed));
        expect_asleep("idle after typing");
    });
}

// A main thread woken for a key may not run for a while (a busy machine, a
// signal handler): the keyboard thread does not wait for it but goes back
// to reading at once, and the main thread still gets the key.
TEST(key_store_sleep, the_keyboard_thread_does_not_wait_for_the_woken_main_thread) {
    EXPECT_CHILD_PASSES([] {
        start_keyboard_only();
        static int hold[2];
        static std::atomic<bool> held{false};
        ASSERT_EQ(pipe(hold), 0);
        struct sigaction sa {};
        sa.sa_handler = [](int) {
            held = true;
            char c;
            (void)!read(hold[0], &c, 1);
        };
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGUSR1, &sa, nullptr);

        const terminal_wakes w0 = terminal_wake_counts();
        std::atomic<pid_t> main_tid{0};
        std::atomic<key_code> got{0};
        std::thread main_thread([&] {
            main_tid = gettid();
            got = read_key();
        });
        // Asleep at the gate: past the hook that says it waits, and sleeping.
        ASSERT_TRUE(wait_until([&] {
            return terminal_wake_counts().main_sleeps > w0.main_sleeps && main_tid != 0 &&
                   thread_stat(std::to_string(main_tid)).substr(0, 2) == " S";
        }));
        pthread_kill(main_thread.native_handle(), SIGUSR1);
        ASSERT_TRUE(wait_until([] { return held.load(); }));
        const uint64_t reader_sleeps = terminal_wake_counts().reader_sleeps;
        feed({'k'});
        EXPECT_TRUE(wait_until([&] { return terminal_wake_counts().reader_sleeps > reader_sleeps; }, 5000))
            << "the keyboard thread waits for the main thread to run";
        EXPECT_EQ(got.load(), 0);
        (void)!write(hold[1], "x", 1);
        main_thread.join();
        EXPECT_EQ(got.load(), 'k');
    });
}

TEST(key_store_sleep, a_paste_waiting_for_room_sleeps_until_keys_are_taken) {
    EXPECT_CHILD_PASSES([] {
        start_keyboard_only();
        const std::string text = paste_of(5000);
        feed_bytes("\x1b[200~" + text + "\x1b[201~q");
        wait_stored(key_store_size);
        expect_asleep("a full store during a paste");
        expect_paste(text);
        EXPECT_EQ(read_key(), 'q');
    });
}

TEST(key_store_sleep, a_child_program_starts_while_a_paste_waits_for_room_and_nobody_wakes_while_it_runs) {
    EXPECT_CHILD_PASSES([] {
        start_keyboard_only();
        const std::string text = paste_of(3000);
        feed_bytes("\x1b[200~" + text + "\x1b[201~q");
        wait_stored(key_store_size);
        // The keyboard thread gives way although the paste is not in yet.
        child_begin();
        expect_asleep("a child program runs");
        child_end();
        expect_paste(text);
        EXPECT_EQ(read_key(), 'q');
        // And a child started from the terminal read.
        child_begin();
        feed({'c'});
        expect_asleep("a child program runs with a key typed");
        EXPECT_EQ(terminal_feed_size(), 1u) << "the child's key stays the child's";
        child_end();
        EXPECT_EQ(read_key(), 'c');
    });
}

}  // namespace
