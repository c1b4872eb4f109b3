#pragma once
#include <functional>
#include <ostream>
#include <string>

// A private tmux server with one 80x25 pane running a plain shell, for
// tests that run the real editor in a real terminal. Every wait is for a
// screen state, with a generous limit.
struct tmux_session {
    std::string socket;  // -L name, private to this session
    std::string dir;     // scratch directory; the shell starts in it

    explicit tmux_session(int cols = 80, int rows = 25);
    ~tmux_session();
    tmux_session(const tmux_session&) = delete;
    tmux_session& operator=(const tmux_session&) = delete;

    // tmux send-keys: key names (M-x, Escape, Enter) or, with literal, text.
    void send(const std::string& keys, bool literal = false);
    // Types a shell command line and Enter.
    void run(const std::string& command_line);
    // The pane as text, one line per row.
    std::string capture();
    // A tmux format of the pane, e.g. #{alternate_on}.
    std::string display(const std::string& format);

    bool wait_for(const std::function<bool(const std::string&)>& ok, int timeout_ms = 20000);
    bool wait_for_text(const std::string& needle, int timeout_ms = 20000);
    bool wait_for_format(const std::string& format, const std::string& value, int timeout_ms = 20000);
    // The editor's own screen (the alternate screen) shows needle. The
    // shell's echo of a command line is on the other screen, so this text
    // is the editor's.
    bool wait_for_screen_text(const std::string& needle, int timeout_ms = 20000);
    // The editor is up and takes keys: its screen shows the status line's
    // key hint, which is drawn only once the keyboard is read (keys typed
    // before that are dropped on purpose).
    bool wait_for_editor(int timeout_ms = 20000);

    std::string read(const std::string& file_name);  // a file in dir
    void kill_server();
};

// Runs a command and returns its standard output.
std::string shell_output(const std::string& command);

// A shell command line that runs command (exec'd, so with the shell's
// process id, which goes to pid.txt) under a non-interactive shell that
// prints status=N when it has ended.
std::string reporting_command_line(const std::string& command);

// The process id a command line left in pid.txt, without its newline.
std::string editor_pid(tmux_session& t);

// After a run of the editor: the terminal modes the shell saved in
// before.txt (not none) are the modes now, and the normal screen is shown.
void expect_modes_restored(tmux_session& t);

// A signal that ends the editor, as a test parameter.
struct ending_signal {
    const char* name;  // for kill -NAME
    int number;
};

void PrintTo(const ending_signal& s, std::ostream* os);
