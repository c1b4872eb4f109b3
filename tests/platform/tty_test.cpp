// The terminal backend against the end of the process: the keyboard thread
// reads keys into the backend's state until the process is gone, so the exit
// handlers must leave that state alone; a terminal that takes no output
// must not keep the editor from ending.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "keyboard/key_store.h"
#include "platform/backend.h"
#include "platform/signals.h"
#include "platform/tty.h"
#include "support/editor.h"

namespace {

int terminal_master = -1;
std::atomic<bool> armed{false};

// A new pseudo-terminal; the slave side's descriptor, its master in
// terminal_master.
int open_terminal() {
    terminal_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal_master < 0 || grantpt(terminal_master) != 0 || unlockpt(terminal_master) != 0) return -1;
    return open(ptsname(terminal_master), O_RDWR | O_NOCTTY);
}

constexpr unsigned char mark = 0xA5;

// Runs once every object of static storage is destroyed, those of the editor
// included: types keys then, and looks whether the keyboard thread put them
// into memory the exit handlers gave back. That memory goes to the next
// requests of its sizes, so blocks of the sizes the key decoder's queue uses
// are taken and marked first.
void type_after_the_exit_handlers() {
    if (!armed) return;
    constexpr size_t sizes[] = {512, 64};  // a node of the queue, its map
    constexpr int per_size = 32;
    unsigned char* blocks[std::size(sizes)][per_size];
    for (size_t s = 0; s < std::size(sizes); ++s)
        for (int i = 0; i < per_size; ++i) {
            blocks[s][i] = static_cast<unsigned char*>(std::malloc(sizes[s]));
            std::memset(blocks[s][i], mark, sizes[s]);
        }
    const uint16_t before = key_count();
    if (write(terminal_master, "abc", 3) != 3) _exit(3);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (key_count() != before + 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (key_count() != before + 3) _exit(4);
    for (size_t s = 0; s < std::size(sizes); ++s)
        for (int i = 0; i < per_size; ++i)
            for (size_t b = 0; b < sizes[s]; ++b)
                if (blocks[s][i][b] != mark) {
                    static const char said[] = "the keyboard thread wrote into memory the exit handlers freed\n";
                    (void)!write(2, said, sizeof said - 1);
                    _exit(1);
                }
    (void)!write(1, "checked\n", 8);
    _exit(0);
}

// Made before any object of the editor (init_priority), so the function it
// registers runs after all their destructors.
struct after_everything {
    after_everything() { std::atexit(type_after_the_exit_handlers); }
};
__attribute__((init_priority(101))) after_everything registered;

TEST(tty, the_keyboard_thread_outlives_the_exit_handlers_without_touching_freed_state) {
    child_result r = run_child([] {
        int slave = open_terminal();
        ASSERT_GE(slave, 0);
        ASSERT_EQ(dup2(slave, 0), 0);  // the keyboard is standard input

        use_backend(tty_backend());
        ASSERT_TRUE(backend().open_input());
        ASSERT_TRUE(start_keyboard());
        ASSERT_EQ(write(terminal_master, "x", 1), 1);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (key_count() != 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(key_count(), 1) << "the keyboard thread reads the terminal";

        // As the program ends: the exit handlers run while the keyboard
        // thread still reads.
        armed = true;
        std::exit(0);
    });
    EXPECT_EQ(r.exit_status, 0) << "signal " << r.signal << "\n" << r.err;
    EXPECT_EQ(r.out, "checked\n");
}

std::atomic<bool> writing{false};

TEST(tty, a_terminal_that_takes_no_output_keeps_no_one_from_ending) {
    child_result r = run_child(
        [] {
            int slave = open_terminal();
            ASSERT_GE(slave, 0);
            const int captured_output = dup(1);
            ASSERT_EQ(dup2(slave, 0), 0);
            ASSERT_EQ(dup2(slave, 1), 1);
            use_backend(tty_backend());
            ASSERT_EQ(backend().open_output(), 0);
            ASSERT_TRUE(backend().open_input());
            signals_serve_on_this_thread([](int) {});
            std::thread([] {
                while (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                post_signal(signal_request::terminate, SIGTERM);
            }).detach();
            // Nobody reads the terminal: the output fills it and waits.
            static const std::string screenful(1 << 20, 'x');
            writing = true;
            backend().write_output(screenful.data(), screenful.size());
            // The modes go back all the same.
            backend().restore_input();
            dup2(captured_output, 1);
            termios modes{};
            ASSERT_EQ(tcgetattr(slave, &modes), 0);
            EXPECT_TRUE(modes.c_lflag & ICANON) << "the terminal's own modes are back";
        },
        20000);
    EXPECT_EQ(r.exit_status, 0) << "signal " << r.signal << "\n" << r.out << r.err;
}

}  // namespace
