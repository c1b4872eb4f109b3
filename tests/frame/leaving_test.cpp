// Signals through the whole editor: every request to end is taken up soon,
// whatever the main thread waits for; a second one never cuts the emergency
// save short; every signal whose default would end the process saves first;
// a write past the file size limit is a failed write, not the end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "files/emergency.h"
#include "frame/leaving.h"
#include "keyboard/macro.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/signals.h"
#include "support/editor.h"
#include "support/scratch_dir.h"
#include "text/sheet.h"

namespace {

// The key the hook below acts on; what it is bound to never runs.
constexpr key_code trigger = key_alt_f1;

constexpr const char* restored = "restored: normal screen, cooked input";

std::string numbered(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

// Set by the main thread as it goes into what it will wait in.
std::atomic<bool> entered{false};

bool wait_entered() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!entered && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return entered;
}

// What the main thread waits in once it reads the trigger key.
void (*wait_in)() = nullptr;

int16_t wait_on_trigger(key_code k) {
    if (k != trigger) return 1;
    entered = true;
    for (;;) wait_in();
}

// Starts the editor on a.txt, changes it and has the main thread wait in
// call; the test then asks it to end.
void start_waiting(const std::string& file, void (*call)(), bool handlers) {
    start_editor({.args = {file}, .terminal = {.report_restore = true, .signal_handlers = handlers}});
    keys({'X'});
    wait_in = call;
    key_hook = wait_on_trigger;
    feed_keys(&trigger, 1);
    ASSERT_TRUE(wait_entered());
}

// ---- A request to end reaches a main thread that waits in the kernel ----

std::string fifo_path;
int pipe_fds[2] = {-1, -1};

struct blocking_call {
    const char* name;
    void (*call)();
};

const blocking_call blocking_calls[] = {
    // Nobody opens the other end.
    {"open_fifo_for_writing", [] { sys_open(fifo_path.c_str(), O_WRONLY | O_CLOEXEC); }},
    // Nobody writes.
    {"read_empty_pipe",
     [] {
         char c;
         sys_read(pipe_fds[0], &c, 1);
     }},
    // Nobody reads: the pipe fills and the next write waits.
    {"write_full_pipe",
     [] {
         static char block[1 << 16];
         sys_write(pipe_fds[1], block, sizeof block);
     }},
};

struct request_way {
    const char* name;
    bool handlers;
    void (*send)();
};

const request_way request_ways[] = {
    // As the keyboard thread does when the terminal hangs up.
    {"posted", false, [] { post_signal(signal_request::terminate, SIGTERM); }},
    // The handler runs on this thread, not on the main thread, as when the
    // system hands the signal to the keyboard thread.
    {"signal", true, [] { raise(SIGTERM); }},
};

TEST(leaving, a_request_to_end_is_taken_up_while_the_main_thread_waits_in_a_file_call) {
    for (const blocking_call& call : blocking_calls) {
        for (const request_way& way : request_ways) {
            SCOPED_TRACE(std::string(call.name) + ", " + way.name);
            scratch_dir d("tov-leaving");
            d.put("a.txt", "alpha\n");
            ASSERT_EQ(mkfifo(d.path("fifo").c_str(), 0600), 0);
            child_result r = run_child(
                [&] {
                    fifo_path = d.path("fifo");
                    ASSERT_EQ(pipe(pipe_fds), 0);
                    start_waiting(d.path("a.txt"), call.call, way.handlers);
                    way.send();
                    wait_exit();
                },
                30000);
            EXPECT_EQ(r.signal, SIGTERM) << r.out << r.err;
            EXPECT_EQ(d.get("a.txt.save"), "Xalpha\n");
            EXPECT_NE(r.err.find(restored), std::string::npos) << r.err;
        }
    }
}

// ---- A second signal ----

struct second_signal_case {
    const char* name;
    void (*body)();
};

TEST(leaving, a_second_signal_never_cuts_the_emergency_save_short) {
    const second_signal_case cases[] = {
        // The hang-up of the terminal and the one the shell passes on.
        {"back_to_back",
         [] {
             raise(SIGTERM);
             raise(SIGHUP);
         }},
        {"during_the_save",
         [] {
             emergency_save_hook = [] {
                 raise(SIGHUP);
                 raise(SIGINT);
                 emergency_save();
             };
             raise(SIGTERM);
         }},
    };
    const std::string text = numbered(20000);
    for (const second_signal_case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir d("tov-leaving");
        d.put("a.txt", text);
        child_result r = run_child([&] {
            start_editor({.args = {d.path("a.txt")}, .terminal = {.report_restore = true, .signal_handlers = true}});
            keys({'X'});
            c.body();
            wait_exit();
        });
        EXPECT_EQ(r.signal, SIGTERM) << "ended by the first signal, after the save" << r.out << r.err;
        EXPECT_TRUE(d.get("a.txt.save") == "X" + text) << "the save holds the whole text";
        EXPECT_NE(r.err.find(restored), std::string::npos) << r.err;
    }
}

TEST(leaving, a_second_signal_ends_at_once_when_the_main_thread_never_got_to_the_first) {
    scratch_dir d("tov-leaving");
    d.put("a.txt", "alpha\n");
    child_result r = run_child([&] {
        terminate_repeat_grace_ms = 0;
        // Busy without ever looking for a request.
        start_waiting(d.path("a.txt"), [] {}, true);
        raise(SIGTERM);
        raise(SIGHUP);
        ADD_FAILURE() << "the second signal did not end the editor";
    });
    EXPECT_EQ(r.signal, SIGHUP) << r.out << r.err;
    EXPECT_EQ(d.get("a.txt.save"), std::nullopt) << "no save: the main thread is stuck";
    EXPECT_NE(r.err.find(restored), std::string::npos) << r.err;
}

// ---- Every signal whose default ends the process ----

struct ending_signal {
    const char* name;
    int signo;
};

TEST(leaving, every_signal_that_would_end_the_process_saves_restores_and_ends_by_that_signal) {
    const std::vector<ending_signal> signals = {
        {"HUP", SIGHUP},     {"TERM", SIGTERM},     {"INT", SIGINT},     {"QUIT", SIGQUIT},
        {"USR1", SIGUSR1},   {"USR2", SIGUSR2},     {"ALRM", SIGALRM},   {"VTALRM", SIGVTALRM},
        {"PROF", SIGPROF},   {"XCPU", SIGXCPU},     {"SYS", SIGSYS},     {"TRAP", SIGTRAP},
        {"PWR", SIGPWR},     {"STKFLT", SIGSTKFLT}, {"IO", SIGIO},       {"RTMIN", SIGRTMIN},
        {"RTMAX", SIGRTMAX},
    };
    for (const ending_signal& s : signals) {
        SCOPED_TRACE(s.name);
        scratch_dir d("tov-leaving");
        d.put("a.txt", "alpha\n");
        child_result r = run_child([&] {
            // Some of them dump core by default; not here.
            rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            start_editor({.args = {d.path("a.txt")}, .terminal = {.report_restore = true, .signal_handlers = true}});
            keys({'X'});
            raise(s.signo);
            wait_exit();
        });
        EXPECT_EQ(r.signal, s.signo) << r.out << r.err;
        EXPECT_EQ(d.get("a.txt.save"), "Xalpha\n");
        EXPECT_NE(r.err.find(restored), std::string::npos) << r.err;
    }
}

// ---- The file size limit ----

TEST(leaving, a_save_past_the_file_size_limit_fails_like_any_write_and_the_editor_goes_on) {
    scratch_dir d("tov-leaving");
    const std::string text = numbered(2000);
    d.put("a.txt", text);
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {d.path("a.txt")}, .terminal = {}});
        keys({'X'});
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlimit unlimited = limit;
        limit.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        keys({key_alt_s});
        EXPECT_NE(screen_text().find("File too large"), std::string::npos) << screen_text();
        keys({key_esc});
        EXPECT_NE(screen_text().find("Error writing to file"), std::string::npos) << screen_text();
        keys({key_esc});
        EXPECT_EQ(d.get("a.S$"), std::nullopt) << "the half-written temporary file is removed";
        EXPECT_EQ(d.get("a.txt"), text);
        EXPECT_TRUE(current_sheet()->modified);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
        keys({key_alt_s});
        EXPECT_EQ(d.get("a.txt"), "X" + text);
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

}  // namespace
