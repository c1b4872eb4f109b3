/*
 * Runs the editor inside the test process against a test terminal, and runs test bodies in a
 * forked child. start_editor resets the global state and starts tov_main on its own thread; the
 * test's thread then feeds input and waits until the editor is idle or has ended before it reads
 * the screen. The two threads share ended and exit_status. ended is never set back, so one process
 * can host one editor run.
 */
#include "support/editor.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "frame/startup.h"
#include "screen/winstart.h"
#include "settings/settings.h"
#include "text/sheet.h"
#include "text/view.h"

namespace {

std::atomic<bool> ended{false};
std::atomic<int> exit_status{-1};

// Waits for the editor to be idle or ended.
bool settle(int timeout_ms) {
    // Waits in steps of 20 ms so that ended is looked at in between; an editor that has returned
    // will not ask for a key again.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ended) return true;
        if (wait_terminal_idle(20)) return true;
    }
    return ended.load();
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

void start_editor(const editor_config& config) {
    // Glyphs go out as UTF-8 whatever the environment of the test run.
    setenv("LC_ALL", "C.UTF-8", 1);
    // The child starts from the parent's memory: forget what unit tests run
    // in the parent may have left, as a fresh process would have nothing.
    screen = screen_record{};
    reset_settings();
    reset_text_model();
    reset_view_ring();
    install_test_terminal(config.terminal);
    // The arguments are copied into the thread, because config may be gone while the detached
    // thread still runs.
    std::thread([args = config.args] {
        std::vector<std::string> words = {"tov"};
        words.insert(words.end(), args.begin(), args.end());
        // The pointers lead into words, which must not change from here on and stays alive until
        // tov_main returns.
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        // The status is stored before ended is set, since wait_exit reads it as soon as it sees
        // ended.
        exit_status = tov_main(static_cast<int>(words.size()), argv.data());
        ended = true;
    }).detach();
    EXPECT_TRUE(settle(10000)) << "the editor did not come up";
}

bool wait_idle(int timeout_ms) {
    bool ok = settle(timeout_ms);
    EXPECT_TRUE(ok) << "the editor did not come back for a key";
    return ok;
}

// Waits once, after the last code, so the screens between the keys are not seen.
void keys(std::initializer_list<key_code> codes) {
    feed_keys(codes.begin(), codes.size());
    wait_idle();
}

void bytes(std::string_view raw) {
    feed_bytes(raw);
    wait_idle();
}

// On a timeout the test fails and -1 comes back.
int wait_exit(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ended && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(ended.load()) << "the editor did not end";
    return ended ? exit_status.load() : -1;
}

bool editor_ended() { return ended; }

std::string screen_row(int y) { return model_row(terminal_snapshot(), y); }

uint16_t screen_cell(int x, int y) { return model_cell(terminal_snapshot(), x, y); }

std::string screen_text() {
    // One snapshot serves all rows, so the text cannot mix two states of the screen.
    term_model m = terminal_snapshot();
    std::string text;
    for (int y = 0; y < m.rows; ++y) {
        if (y) text += '\n';
        text += model_row(m, y);
    }
    return text;
}

child_result run_child(const std::function<void()>& body, int timeout_ms) {
    char out_name[] = "/tmp/tov-child-out-XXXXXX";
    char err_name[] = "/tmp/tov-child-err-XXXXXX";
    // Output goes to files, so a child that prints a lot cannot block on a full pipe while the
    // parent only waits for its end.
    int out_fd = mkstemp(out_name);
    int err_fd = mkstemp(err_name);
    // Text still buffered at the fork would exist in both processes, and the child would write it
    // into the captured output.
    std::fflush(stdout);
    std::fflush(stderr);
    child_result result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        // Only what fails in here counts: the test may have failed before.
        const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
        int before = result->total_part_count();
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        bool failed = false;
        for (int i = before; i < result->total_part_count(); ++i)
            failed = failed || result->GetTestPartResult(i).failed();
        // _exit skips the exit handlers inherited from the parent, and with them the flushing of
        // stdio, hence the flushes above.
        _exit(failed ? 1 : 0);
    }
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // WNOHANG returns at once, which lets the loop watch the deadline.
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // Collects the killed child; its status then reports SIGKILL, which ends up in
            // result.signal.
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the child process did not end in time";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = read_file(out_name);
    result.err = read_file(err_name);
    close(out_fd);
    close(err_fd);
    unlink(out_name);
    unlink(err_name);
    return result;
}
