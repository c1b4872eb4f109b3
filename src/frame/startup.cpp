/*
 * Takes the editor from its command line to the main loop and back to the user's terminal. The
 * --help and --version words are answered first and end the run; otherwise the screen comes up,
 * then the program's path is found, and the help search starts from it. Words of the TOV variable
 * and of the command line are applied after that, on top of what discovery left in the settings. A
 * help path still empty by then is derived from a name, without looking for the file.
 */
#include "frame/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "block/block.h"
#include "files/emergency.h"
#include "frame/arguments.h"
#include "frame/fatal.h"
#include "frame/leaving.h"
#include "frame/main_loop.h"
#include "keyboard/key_store.h"
#include "memory/page_heap.h"
#include "platform/env.h"
#include "platform/tty.h"
#include "screen/status_line.h"
#include "screen/winstart.h"
#include "settings/settings.h"
#include "text/sheet.h"
#include "text/view.h"

char prog_path[path_size] = "";

namespace {

constexpr const char* version_text = "tov 0.1\n";

constexpr const char* usage_text =
    "Usage: tov [OPTION]... [FILE[:LINE[:COL]]]... [-]\n"
    "A full-screen text editor for programmers.\n"
    "\n"
    "  FILE        open FILE in a view of its own\n"
    "  FILE:LINE[:COL]\n"
    "              open FILE at LINE (and column COL) when FILE exists and\n"
    "              no file has the whole name\n"
    "  +N          move to line N in the file named next, or, after a file,\n"
    "              in that file\n"
    "  #N          move the cursor of the current view to line N\n"
    "  -           read standard input into a new sheet\n"
    "  -GPATH      load the settings file PATH\n"
    "  -gPATH      load the settings file PATH when no other was loaded\n"
    "  -PPATH      derive the help file's name from PATH\n"
    "  -eEXT       default extension for file names without one\n"
    "  &NAME       apply the words of the environment variable NAME\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Words of the TOV environment variable are applied before the command line.\n"
    "Alt-X quits; F1 shows help.\n";

// The program itself, so the help file can be found beside it whatever
// directory it was started from.
void find_prog_path(const char* argv0) {
    // The system's answer goes through a buffer, so a failed call leaves prog_path untouched for
    // the fallback below.
    char buf[path_size];
    if (own_program_path(buf, sizeof buf)) {
        std::memcpy(prog_path, buf, std::strlen(buf) + 1);
        return;
    }
    // A missing or overlong word leaves prog_path empty; the strict comparison keeps a byte for
    // the closing zero.
    if (argv0 && std::strlen(argv0) < path_size) std::strcpy(prog_path, argv0);
}

// Keeps the last "/", so a file name can be appended directly: "/usr/bin/tov" gives "/usr/bin/". A
// path without a slash gives an empty string.
std::string directory_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? std::string(path, static_cast<size_t>(slash - path + 1)) : std::string();
}

// The path's directory and base name with the extension replaced.
std::string with_extension(const char* path, const char* ext) {
    std::string p = path;
    size_t slash = p.rfind('/');
    size_t dot = p.rfind('.');
    // Only a dot after the last slash starts an extension: "/opt/v1.2/tov" has its dot at 7 and
    // its slash at 9, so nothing is cut and ".HLP" is appended to the whole path.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.resize(dot);
    return p + ext;
}

// help_path holds 79 characters; a longer path is not one it can keep.
bool set_help_path(const std::string& path) {
    // A refused path leaves the earlier value in place, and the help search goes on to its next
    // candidate.
    if (path.size() >= sizeof settings.help_path) return false;
    std::memset(settings.help_path, 0, sizeof settings.help_path);
    std::memcpy(settings.help_path, path.c_str(), path.size());
    return true;
}

bool try_help_file(const std::string& path) { return file_readable(path.c_str()) && set_help_path(path); }

// Names are case-sensitive here: the help file is found in either spelling.
bool try_help_names(const std::string& dir) {
    return try_help_file(dir + "tov.hlp") || try_help_file(dir + "TOV.HLP");
}

bool search_help(const char* variable) {
    char found[path_size];
    for (const char* name : {"TOV.HLP", "tov.hlp"})
        if (search_env_path(variable, name, found, sizeof found) && set_help_path(found)) return true;
    return false;
}

// The first candidate that is found and fits help_path ends the search. When none does, help_path
// stays as it was and tov_main may still fill it.
void find_help_file() {
    if (try_help_names(cur_dir)) return;
    if (try_help_file(with_extension(prog_path, ".HLP")) || try_help_file(with_extension(prog_path, ".hlp"))) return;
    if (search_help("PATH") || search_help("HELP")) return;
    std::string dir = directory_of(prog_path);
    if (!dir.empty() && (try_help_names(dir) || try_help_names(dir + "../share/tov/"))) return;
}

// Settings and help discovery, and what is set up with them.
void discover_and_set_up() {
    screen_setup();
    settings_loaded = 0;
    find_help_file();
    if (screen.display_class != 1) use_colour_defaults(0);
    if (!set_numlock(settings.numlock_on)) fatal_error("Failed to setup Keyboard", 23);
    status_open();
    // The first scrap stays at the bottom of the stack for the whole run.
    push_scrap();
}

bool has_argument(int argc, char** argv, const char* word) {
    // Whole words are compared, so "-" does not match "-GPATH". Element 0 is the program's name
    // and is skipped.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], word) == 0) return true;
    return false;
}

}  // namespace

int tov_main(int argc, char** argv) {
    // Answered before the terminal is touched.
    if (has_argument(argc, argv, "--help")) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (has_argument(argc, argv, "--version")) {
        std::fputs(version_text, stdout);
        return 0;
    }
    // Standard input holds text to edit: keys come from the terminal itself.
    if (has_argument(argc, argv, "-")) tty_keyboard_from_dev_tty(true);

    bool unknown_size = false;
    if (int err = screen_init(screen, &unknown_size))
        fatal_error(unknown_size ? "Unknown VIDEO mode" : "Unknown VIDEO adapter", static_cast<int16_t>(err));
    query_cur_dir();
    heap_start();
    install_leaving_handlers();
    emergency_save_hook = emergency_save;
    find_prog_path(argc > 0 ? argv[0] : nullptr);
    discover_and_set_up();

    if (!start_keyboard()) fatal_error(" Failed to start critical threads", 0);

    apply_env_arguments("TOV");
    // Has to come before the loop, because -P on the command line names another base for the help
    // file.
    std::strcpy(help_base, prog_path);
    // Order counts: +N belongs to the file named next, or to the one before it.
    for (int i = 1; i < argc; ++i) apply_argument(argv[i]);
    finish_arguments();
    if (settings.help_path[0] == 0) set_help_path(with_extension(help_base, ".HLP"));
    ensure_view();

    main_loop();
    screen_exit();
    return 0;
}
