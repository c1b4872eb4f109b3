// The real program in a real terminal: it takes the screen, gives the
// user's terminal back exactly as it was on every way out, and reports the
// failures of start-up on the user's screen.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "terminal/tmux.h"

namespace {

const std::string tov = TOV_BINARY;

// The shell records the terminal's modes first, to compare after the run.
void record_modes(tmux_session& t) {
    // The shell joins re''ady into "ready" when it runs the echo, so the wait matches the output
    // and not the command line as typed. The core limit of 0 keeps signals such as SEGV and ABRT
    // from leaving core files.
    t.run("ulimit -c 0; stty -g > before.txt; echo re''ady");
    ASSERT_TRUE(t.wait_for_text("ready")) << t.capture();
}

// Runs the editor under a non-interactive shell that reports how it ended,
// with its process id in pid.txt.
void run_reporting(tmux_session& t) {
    t.run(reporting_command_line(tov));
    // A fatal assertion needs a function returning void, and it leaves only this helper, not the
    // test that called it.
    ASSERT_TRUE(t.wait_for_editor()) << t.capture();
}

TEST(terminal, the_editor_takes_the_screen_and_alt_x_gives_it_back) {
    tmux_session t;
    record_modes(t);
    // The typed line shows "status=$?", so "status=0" can only come from the echo after the editor
    // has ended.
    t.run(tov + "; echo \"status=$?\"");
    ASSERT_TRUE(t.wait_for_editor()) << t.capture();
    // "ready" was left on the shell's screen by record_modes: it must vanish while the editor
    // shows its own screen and be there again after Alt-X.
    EXPECT_TRUE(t.wait_for([](const std::string& s) { return s.find("ready") == std::string::npos; }))
        << "the editor's own screen shows: " << t.capture();
    t.send("M-x");
    ASSERT_TRUE(t.wait_for_text("status=0")) << t.capture();
    EXPECT_NE(t.capture().find("ready"), std::string::npos) << "the shell's screen is back";
    expect_modes_restored(t);
}

TEST(terminal, escape_then_x_typed_quickly_is_alt_x) {
    tmux_session t;
    t.run(tov + "; echo \"status=$?\"");
    ASSERT_TRUE(t.wait_for_editor()) << t.capture();
    // Both keys go in one call, with no wait between them, so the x follows the Escape closely
    // enough to be taken as Alt.
    t.send("Escape x");
    ASSERT_TRUE(t.wait_for_text("status=0")) << t.capture();
}

TEST(terminal, help_and_version_print_and_exit) {
    tmux_session t;
    t.run(tov + " --help; echo \"status=$?\"");
    ASSERT_TRUE(t.wait_for_text("status=0")) << t.capture();
    EXPECT_NE(t.capture().find("Usage: tov"), std::string::npos) << t.capture();
    // A word of its own: the first run's status may still be on the screen.
    t.run("clear; " + tov + " --version; echo \"version_status=$?\"");
    ASSERT_TRUE(t.wait_for_text("version_status=0")) << t.capture();
    EXPECT_NE(t.capture().find("tov 0.1"), std::string::npos) << t.capture();
}

TEST(terminal, output_not_a_terminal_is_reported_and_nothing_is_touched) {
    tmux_session t;
    record_modes(t);
    // Only the editor's output is redirected; the echo still writes to the terminal, where the
    // status is awaited. The status 25 is the number that ends the message in out.txt.
    t.run(tov + " > out.txt; echo \"status=$?\"");
    ASSERT_TRUE(t.wait_for_text("status=25")) << t.capture();
    EXPECT_NE(t.read("out.txt").find("A critical error occurred!"), std::string::npos) << t.read("out.txt");
    EXPECT_NE(t.read("out.txt").find(" Unknown VIDEO adapter       25\n"), std::string::npos) << t.read("out.txt");
    expect_modes_restored(t);
}

TEST(terminal, input_not_a_terminal_is_reported_on_the_users_screen) {
    tmux_session t;
    record_modes(t);
    // Without the "-" argument a pipe on standard input is not read as text: start-up fails with
    // 23. Standard output is still the terminal, so the message is looked for on the screen.
    t.run("echo | " + tov + "; echo \"status=$?\"");
    ASSERT_TRUE(t.wait_for_text("status=23")) << t.capture();
    EXPECT_NE(t.capture().find(" Failed to setup Keyboard       23"), std::string::npos) << t.capture();
    expect_modes_restored(t);
}

class signals : public testing::TestWithParam<ending_signal> {};

TEST_P(signals, end_the_editor_with_the_terminal_put_back) {
    tmux_session t;
    record_modes(t);
    run_reporting(t);
    std::string pid = editor_pid(t);
    ASSERT_FALSE(pid.empty());
    shell_output("kill -" + std::string(GetParam().name) + " " + pid);
    // The shell adds 128 to the signal's number, so INT (2) gives 130, ABRT (6) 134 and SEGV (11)
    // 139.
    ASSERT_TRUE(t.wait_for_text("status=" + std::to_string(128 + GetParam().number))) << t.capture();
    expect_modes_restored(t);
}

INSTANTIATE_TEST_SUITE_P(all, signals,
                         testing::Values(ending_signal{"TERM", SIGTERM}, ending_signal{"HUP", SIGHUP},
                                         ending_signal{"INT", SIGINT}, ending_signal{"SEGV", SIGSEGV},
                                         ending_signal{"ABRT", SIGABRT}),
                         [](const testing::TestParamInfo<ending_signal>& info) { return info.param.name; });

TEST(terminal, a_stop_gives_the_terminal_back_and_continuing_takes_it_again) {
    tmux_session t;
    record_modes(t);
    run_reporting(t);
    std::string pid = editor_pid(t);
    shell_output("kill -TSTP " + pid);
    ASSERT_TRUE(t.wait_for_format("#{alternate_on}", "0")) << t.capture();
    // The shell in the pane is still waiting for the editor and can run nothing, so the modes are
    // read from outside, through the pane's terminal device.
    EXPECT_EQ(shell_output("stty -g < " + t.display("#{pane_tty}")), t.read("before.txt"))
        << "while stopped, the terminal is in its own modes";
    shell_output("kill -CONT " + pid);
    // The key must wait until the editor has the screen again; sent sooner, it could arrive while
    // the terminal is still in the shell's modes.
    ASSERT_TRUE(t.wait_for_format("#{alternate_on}", "1")) << t.capture();
    t.send("M-x");
    ASSERT_TRUE(t.wait_for_text("status=0")) << t.capture();
    expect_modes_restored(t);
}

TEST(terminal, a_job_stopped_from_the_shell_comes_back_with_fg) {
    tmux_session t;
    record_modes(t);
    // The single quotes leave $$ to the inner sh, and exec keeps its process id, so pid.txt names
    // the editor itself. The editor is then a job of the interactive shell, which reports
    // "Stopped" and can bring it back with fg.
    t.run("sh -c 'echo $$ > pid.txt; exec " + tov + "'");
    ASSERT_TRUE(t.wait_for_editor()) << t.capture();
    shell_output("kill -TSTP " + editor_pid(t));
    ASSERT_TRUE(t.wait_for_text("Stopped")) << t.capture();
    EXPECT_EQ(t.display("#{alternate_on}"), "0");
    t.run("fg");
    ASSERT_TRUE(t.wait_for_format("#{alternate_on}", "1")) << t.capture();
    t.send("M-x");
    ASSERT_TRUE(t.wait_for_format("#{alternate_on}", "0")) << t.capture();
    expect_modes_restored(t);
}

TEST(terminal, closing_the_terminal_ends_the_editor) {
    tmux_session t;
    t.run("sh -c 'echo $$ > pid.txt; exec " + tov + "'");
    ASSERT_TRUE(t.wait_for_editor()) << t.capture();
    // The id is read while the editor runs, since it is needed after the terminal is gone.
    std::string pid = editor_pid(t);
    t.kill_server();
    bool gone = false;
    // Up to 1000 tries with 10 ms between them give the editor at least ten seconds to end.
    for (int i = 0; i < 1000 && !gone; ++i) {
        // Signal 0 delivers nothing and only tests whether the process exists. "alive" is printed
        // when it does, so empty output means it has ended.
        gone = shell_output("kill -0 " + pid + " 2>/dev/null && echo alive").empty();
        if (!gone) usleep(10000);
    }
    EXPECT_TRUE(gone) << "the editor still runs after its terminal went away";
}

}  // namespace
