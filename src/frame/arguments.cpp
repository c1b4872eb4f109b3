#include "frame/arguments.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "edit/motion.h"
#include "files/load.h"
#include "frame/commands.h"
#include "fs/fs.h"
#include "platform/env.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/view.h"
#include "ui/message_box.h"

char help_base[path_size] = "";
int16_t settings_loaded = 0;

namespace {

// Variables being expanded by & right now, outermost first: a variable
// that names itself, directly or through others, is not expanded again.
std::vector<std::string> expanding;
constexpr size_t max_expansion_depth = 16;

bool copy_path(char* dest, const char* src) {
    size_t len = std::strlen(src);
    if (len >= path_size) return false;
    std::memcpy(dest, src, len + 1);
    return true;
}

bool all_digits(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// The line of a +N given before any file, for the next file named.
std::optional<long> pending_line;

// The cursor of the current view to a line counted from 1; 0 or less, or
// past the end, means the last line. The column stays.
void goto_line_number(long line) {
    // Line 0 and below wrap round past the end, which goto_line takes as
    // the last line; the number is bounded far below the wrap.
    goto_line(uint32_t(line - 1));
}

void goto_line_argument(const char* number) {
    if (cur_view == 0) {
        show_message(msg_line_without_file, answer_continue, "");
        return;
    }
    goto_line_number(parse_line_number(number));
}

// A +N that came before any file goes to the first file opened after it.
void apply_pending_line() {
    if (!pending_line || cur_view == 0) return;
    goto_line_number(*pending_line);
    pending_line.reset();
}

bool exists(const std::string& name) {
    fs_status st;
    return fs_stat(name.c_str(), &st) != 0;
}

// FILE:LINE or FILE:LINE:COLUMN, as compilers and grep print it, when FILE
// exists and no file of the whole name does. False when the argument is
// not such a place.
bool open_place_argument(const char* text) {
    if (exists(text)) return false;
    error_place place;
    for (size_t from = 0; parse_file_place(text, &place, from); from = place.file.size() + 1) {
        const std::string name(place.file);
        if (!exists(name)) continue;
        if (open_file_view(name.c_str(), false)) {
            apply_pending_line();
            goto_line_number(long(place.line));
            if (place.column > 0) {
                mark* m = mark_at(view_of(cur_view)->cursor_mark);
                m->col = int16_t(std::min<uint32_t>(place.column - 1, max_mark_col - 1));
            }
        }
        return true;
    }
    return false;
}

void open_file_argument(const char* text) {
    if (open_place_argument(text)) return;
    if (open_file_view(text, false)) apply_pending_line();
}

}  // namespace

long parse_line_number(const char* text) {
    while (*text == ' ') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long n = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (n < 100000000) n = n * 10 + (*text - '0');
    }
    return negative ? -n : n;
}

void apply_switch(const char* text) {
    const char* value = text + 1;
    switch (text[0]) {
    case 'G':
        if (load_settings(value)) settings_loaded = 1;
        return;
    case 'g':
        if (!settings_loaded && load_settings(value)) settings_loaded = 1;
        return;
    case 'P':
        if (!copy_path(help_base, value)) show_message(msg_name_too_long, answer_continue, value);
        return;
    case 'e':
        if (std::strlen(value) < sizeof settings.def_extension) {
            std::memset(settings.def_extension, 0, sizeof settings.def_extension);
            std::memcpy(settings.def_extension, value, std::strlen(value));
            return;
        }
        break;  // an extension holds three characters at most
    case 's':
        return;
    default:
        break;
    }
    std::string whole = "-";
    whole += text;
    show_message(msg_bad_option, answer_continue, whole.c_str());
}

void apply_argument(const char* text) {
    switch (text[0]) {
    case '#':
        goto_line_argument(text + 1);
        return;
    case '&':
        apply_env_arguments(text + 1);
        return;
    case '@':
        return;
    case '+':
        // The shell takes # for a comment, so +N says the same; before any
        // file it is for the next one named, as other editors take it.
        if (all_digits(text + 1)) {
            if (cur_view == 0)
                pending_line = parse_line_number(text + 1);
            else
                goto_line_argument(text + 1);
            return;
        }
        break;
    case '-':
        if (text[1] == 0) {
            // A pipe on standard input: its text, to edit.
            if (load_stdin_sheet()) apply_pending_line();
            return;
        }
        if ((text[1] >= 'A' && text[1] <= 'Z') || (text[1] >= 'a' && text[1] <= 'z')) {
            apply_switch(text + 1);
            return;
        }
        if (text[1] == '-') {
            // --help and --version were answered before start-up; any other
            // long option is as bad as an unknown letter.
            show_message(msg_bad_option, answer_continue, text);
            return;
        }
        break;
    default:
        break;
    }
    open_file_argument(text);
}

void finish_arguments() {
    if (!pending_line) return;
    pending_line.reset();
    show_message(msg_line_without_file, answer_continue, "");
}

void apply_env_arguments(const char* name) {
    const char* value = env_get(name);
    if (!value) return;
    for (const std::string& active : expanding)
        if (active == name) return;
    if (expanding.size() >= max_expansion_depth) return;
    expanding.emplace_back(name);
    // Copy first: applying an argument may change the environment's strings.
    std::string words = value;
    size_t i = 0;
    while (i < words.size()) {
        while (i < words.size() && words[i] == ' ') ++i;
        size_t start = i;
        while (i < words.size() && words[i] != ' ') ++i;
        if (i > start) apply_argument(words.substr(start, i - start).c_str());
    }
    expanding.pop_back();
}
