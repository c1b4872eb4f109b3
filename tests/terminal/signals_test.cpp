// Signals to the real program: a request to end is served even while the
// editor waits in the kernel, a second signal never cuts the emergency save
// short (closing a terminal sends two), and every signal whose default
// would end the process saves first and puts the terminal back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "terminal/tmux.h"

namespace {

const std::string tov = TOV_BINARY;

void put(tmux_session& t, const std::string& name, const std::string& text) {
    std::ofstream(t.dir + "/" + name, std::ios::binary) << text;
}

std::string numbered(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

std::string proc_file(const std::string& pid, const char* name) {
    std::ifstream in("/proc/" + pid + "/" + name);
    std::string text;
    std::getline(in, text);
    return text;
}

// The process's main thread sleeps in a system call on a pipe: the call
// (its number and first arguments) as /proc shows it, or the kernel
// function it waits in where that can be seen.
bool waits_in(const std::string& pid, const std::string& call, const char* kernel_function) {
    return proc_file(pid, "syscall").rfind(call, 0) == 0 ||
           proc_file(pid, "wchan").find(kernel_function) != std::string::npos;
}

bool wait_until(const std::function<bool()>& ok, int timeout_ms = 20000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ok()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The editor on a.txt under a shell that reports how it ended, with the
// terminal's modes saved first and a.txt changed ("X" typed at its start).
std::string start_changed(tmux_session& t, const std::string& text) {
    put(t, "a.txt", text);
    t.run("ulimit -c 0; stty -g > before.txt; " + reporting_command_line(tov + " a.txt"));
    if (!t.wait_for_editor()) return "";
    t.send("X", true);
    if (!t.wait_for_screen_text("Xline 1")) return "";
    return editor_pid(t);
}

TEST(terminal_signals, a_terminate_signal_ends_a_save_that_waits_on_a_fifo) {
    tmux_session t;
    const std::string text = numbered(20000);  // more than a pipe holds
    const std::string pid = start_changed(t, text);
    ASSERT_FALSE(pid.empty()) << t.capture();
    // The file is a FIFO now, and nobody reads it: the save waits for ever.
    shell_output("cd " + t.dir + " && rm a.txt && mkfifo a.txt");
    t.send("M-s");
    ASSERT_TRUE(wait_until([&] { return waits_in(pid, std::to_string(SYS_write) + " ", "pipe_write"); })) << proc_file(pid, "wchan");
    shell_output("kill -TERM " + pid);
    ASSERT_TRUE(t.wait_for_text("status=143")) << t.capture();
    EXPECT_TRUE(t.read("a.txt.save") == "X" + text) << "the emergency save holds the whole text";
    expect_modes_restored(t);
}

TEST(terminal_signals, a_terminate_signal_ends_a_read_of_standard_input_that_waits) {
    tmux_session t;
    const std::string fifo = t.dir + "/in";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Held open here and never written: the editor's read of it waits.
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    t.run("ulimit -c 0; stty -g > before.txt; " + reporting_command_line(tov + " - < in"));
    std::string pid;
    ASSERT_TRUE(wait_until([&] {
        pid = editor_pid(t);
        return !pid.empty() && waits_in(pid, std::to_string(SYS_read) + " 0x0 ", "pipe_read");  // fd 0
    })) << t.capture();
    shell_output("kill -TERM " + pid);
    ASSERT_TRUE(t.wait_for_text("status=143")) << t.capture();
    close(writer);
    expect_modes_restored(t);
}

TEST(terminal_signals, two_signals_back_to_back_end_after_the_whole_emergency_save) {
    tmux_session t;
    const std::string text = numbered(200000);
    const std::string pid = start_changed(t, text);
    ASSERT_FALSE(pid.empty()) << t.capture();
    shell_output("kill -TERM " + pid + "; kill -HUP " + pid);
    // By whichever the editor took first: both can be pending when it looks.
    ASSERT_TRUE(t.wait_for([](const std::string& screen) {
        return screen.find("status=143") != std::string::npos || screen.find("status=129") != std::string::npos;
    })) << t.capture();
    EXPECT_TRUE(t.read("a.txt.save") == "X" + text) << "the emergency save holds the whole text";
    expect_modes_restored(t);
}

TEST(terminal_signals, closing_the_terminal_of_an_interactive_shell_saves_the_text) {
    tmux_session t;
    const std::string text = numbered(200000);
    put(t, "a.txt", text);
    // bash passes the terminal's hang-up on to its jobs: the editor gets two.
    t.run("exec bash --norc --noprofile -i");
    t.run("sh -c 'echo $$ > pid.txt; exec " + tov + " a.txt'");
    ASSERT_TRUE(t.wait_for_editor()) << t.capture();
    t.send("X", true);
    ASSERT_TRUE(t.wait_for_screen_text("Xline 1")) << t.capture();
    const std::string pid = editor_pid(t);
    ASSERT_FALSE(pid.empty());
    t.kill_server();
    ASSERT_TRUE(wait_until([&] { return shell_output("kill -0 " + pid + " 2>/dev/null && echo alive").empty(); }))
        << "the editor still runs after its terminal went away";
    EXPECT_TRUE(t.read("a.txt.save") == "X" + text) << "the emergency save holds the whole text";
}

class ending_signals : public testing::TestWithParam<ending_signal> {};

TEST_P(ending_signals, save_restore_the_terminal_and_end_by_the_signal) {
    tmux_session t;
    const std::string pid = start_changed(t, "line 1\n");
    ASSERT_FALSE(pid.empty()) << t.capture();
    // By number: not every shell knows every name.
    shell_output("kill -" + std::to_string(GetParam().number) + " " + pid);
    ASSERT_TRUE(t.wait_for_text("status=" + std::to_string(128 + GetParam().number))) << t.capture();
    EXPECT_EQ(t.read("a.txt.save"), "Xline 1\n");
    expect_modes_restored(t);
}

INSTANTIATE_TEST_SUITE_P(
    all, ending_signals,
    testing::Values(ending_signal{"QUIT", SIGQUIT}, ending_signal{"USR1", SIGUSR1}, ending_signal{"USR2", SIGUSR2},
                    ending_signal{"ALRM", SIGALRM}, ending_signal{"VTALRM", SIGVTALRM},
                    ending_signal{"PROF", SIGPROF}, ending_signal{"XCPU", SIGXCPU}, ending_signal{"SYS", SIGSYS},
                    ending_signal{"TRAP", SIGTRAP}, ending_signal{"PWR", SIGPWR},
                    ending_signal{"STKFLT", SIGSTKFLT}, ending_signal{"IO", SIGIO}),
    [](const testing::TestParamInfo<ending_signal>& info) { return info.param.name; });

}  // namespace
