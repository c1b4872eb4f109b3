/*
 * Runs a real tmux server through its command line so that tests can type into a terminal and read
 * its screen. The constructor makes a scratch directory, starts a detached session and waits for
 * the prompt; send and run put keys in, while capture and display bring the state back as text.
 * The wait functions poll that state until it fits or a deadline passes. Files left in the scratch
 * directory carry what the screen can't show, such as process ids and terminal modes.
 */
#include "terminal/tmux.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Inside single quotes sh treats only the quote itself as special, so each one closes the string,
// adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Keeps socket names apart within one process; the process id in the name does so between test
// processes running at once.
int session_counter = 0;

}  // namespace

std::string shell_output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
    return out;
}

tmux_session::tmux_session(int cols, int rows) {
    socket = "tov-test-" + std::to_string(getpid()) + "-" + std::to_string(++session_counter);
    // mkdtemp overwrites the X's in place, so this has to be a writable array.
    char tmpl[] = "/tmp/tov-term-XXXXXX";
    dir = mkdtemp(tmpl);
    // The temporary stream closes at the end of the statement, so the file is complete before tmux
    // reads it.
    std::ofstream(dir + "/tmux.conf") << "set -g status off\n"
                                         "set -s escape-time 10\n"
                                         "set -g default-terminal tmux-256color\n";
    std::string shell = "env -u TOV PS1='$ ' LC_ALL=C.UTF-8 /bin/sh";
    std::system(("cd " + quote(dir) + " && tmux -L " + socket + " -f " + quote(dir + "/tmux.conf") +
                 " new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " + quote(shell))
                    .c_str());
    // Keys sent after construction then meet a shell that has already printed its prompt.
    wait_for_text("$");
}

tmux_session::~tmux_session() {
    // The server goes first, so the pane's shell is not left working in a directory that is being
    // removed.
    kill_server();
    std::system(("rm -rf " + quote(dir)).c_str());
}

void tmux_session::kill_server() {
    std::system(("tmux -L " + socket + " kill-server 2>/dev/null").c_str());
}

// Key names stay unquoted so that the shell splits "Down C-y" into two keys; literal text is
// quoted into one argument, and -l makes tmux type "Enter" as five letters.
void tmux_session::send(const std::string& keys, bool literal) {
    std::system(("tmux -L " + socket + " send-keys " + (literal ? "-l " : "") + (literal ? quote(keys) : keys)).c_str());
}

void tmux_session::run(const std::string& command_line) {
    send(command_line, true);
    send("Enter");
}

std::string tmux_session::capture() { return shell_output("tmux -L " + socket + " capture-pane -p"); }

std::string tmux_session::display(const std::string& format) {
    std::string out = shell_output("tmux -L " + socket + " display -p " + quote(format));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool tmux_session::wait_for(const std::function<bool(const std::string&)>& ok, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // The condition is tested before the clock, so even a timeout of 0 gets one look at the
        // screen.
        if (ok(capture())) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool tmux_session::wait_for_text(const std::string& needle, int timeout_ms) {
    return wait_for([&](const std::string& screen) { return screen.find(needle) != std::string::npos; }, timeout_ms);
}

bool tmux_session::wait_for_format(const std::string& format, const std::string& value, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (display(format) == value) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool tmux_session::wait_for_screen_text(const std::string& needle, int timeout_ms) {
    return wait_for(
        [&](const std::string& screen) {
            return screen.find(needle) != std::string::npos && display("#{alternate_on}") == "1";
        },
        timeout_ms);
}

bool tmux_session::wait_for_editor(int timeout_ms) { return wait_for_screen_text("ESC=menus", timeout_ms); }

// A file that doesn't exist reads as an empty string.
std::string tmux_session::read(const std::string& file_name) {
    std::ifstream in(dir + "/" + file_name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string reporting_command_line(const std::string& command) {
    // The outer sh turns \$\$ into $$, and the inner one expands that to its own id, which exec
    // keeps for command. The text is pasted in as it is, so it must not contain quotes.
    return "sh -c 'sh -c \"echo \\$\\$ > pid.txt; exec " + command + "\"; echo status=$?'";
}

std::string editor_pid(tmux_session& t) {
    std::string pid = t.read("pid.txt");
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    return pid;
}

void expect_modes_restored(tmux_session& t) {
    // Quotes split the word, so the command line's echo does not already
    // show what the wait looks for.
    t.run("stty -g > after.txt; echo com''pared");
    // stty runs before echo, so after.txt is complete once the word shows.
    ASSERT_TRUE(t.wait_for_text("compared")) << t.capture();
    // Two missing files would compare equal, so the first must have content.
    EXPECT_FALSE(t.read("before.txt").empty());
    EXPECT_EQ(t.read("before.txt"), t.read("after.txt"));
    EXPECT_EQ(t.display("#{alternate_on}"), "0");
}

void PrintTo(const ending_signal& s, std::ostream* os) { *os << s.name; }
