#include "frame/commands.h"

#include <ctime>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "edit/motion.h"
#include "edit/typing.h"
#include "filelist/paths.h"
#include "files/load.h"
#include "files/save.h"
#include "fs/fs.h"
#include "keyboard/key_store.h"
#include "platform/env.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/view.h"

namespace {

constexpr std::array<const char*, 7> day_names = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> month_names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr size_t date_time_length = 24;

// The view is moved this far past the error line, so that the line shows
// with the text after it.
constexpr uint32_t lines_after_error = 10;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word_gap(char c) { return is_blank(uint8_t(c)); }

// Digits from `at`, saturating; `at` ends after them. False when none.
bool read_number(std::string_view text, size_t* at, uint32_t* out) {
    const size_t start = *at;
    uint64_t n = 0;
    for (; *at < text.size() && is_digit(text[*at]); ++*at)
        if (n < 0xffffffffull) n = n * 10 + uint64_t(text[*at] - '0');
    *out = n > 0xffffffffull ? 0xffffffffu : uint32_t(n);
    return *at > start;
}

bool colon_at(std::string_view word, size_t at) { return at < word.size() && word[at] == ':'; }

// What follows a file name in both place forms: at the colon at p, the line
// number, and the column when a colon and digits follow it.
struct place_numbers {
    uint32_t line = 0;
    uint32_t column = 0;
    bool has_column = false;
    size_t line_end = 0;    // just after the line's digits
    size_t column_end = 0;  // just after the column's digits
};

bool read_place_numbers(std::string_view word, size_t p, place_numbers* n) {
    if (!colon_at(word, p)) return false;
    size_t at = p + 1;
    if (!read_number(word, &at, &n->line)) return false;
    n->line_end = at;
    if (colon_at(word, at)) {
        size_t col_end = at + 1;
        n->has_column = read_number(word, &col_end, &n->column);
        n->column_end = col_end;
    }
    return true;
}

std::string_view next_word(std::string_view text, size_t* at) {
    while (*at < text.size() && is_word_gap(text[*at])) ++*at;
    const size_t start = *at;
    while (*at < text.size() && !is_word_gap(text[*at])) ++*at;
    return text.substr(start, *at - start);
}

// The name completed against the current directory, as the loader will
// take it; false when it does not fit.
bool complete_name(std::string_view name, std::string* out) {
    if (name.size() > max_path_length) return false;
    char path[path_size] = {};
    name.copy(path, name.size());
    if (!full_path(path, sizeof path, nullptr)) return false;
    *out = path;
    return true;
}

bool names_existing_file(std::string_view name) {
    std::string path;
    fs_status st{};
    return complete_name(name, &path) && fs_stat(path.c_str(), &st) && !st.directory;
}

// Opens the file in a new view of a new sheet at the place; a load that
// fails leaves no view behind.
int16_t open_at(const error_place& place) {
    std::string path;
    if (!complete_name(place.file, &path)) return 0;
    new_current_sheet();
    new_view(1);
    if (!load_into_view(path.c_str())) {
        close_current_view();
        return 0;
    }
    goto_line(place.line - 1);  // 0 wraps round to the last line
    if (place.column > 0) {
        mark* m = mark_at(view_of(cur_view)->cursor_mark);
        m->col = int16_t(std::min<uint32_t>(place.column - 1, max_mark_col - 1));
    }
    follow_cursor();
    scroll_view(scroll_down_text, lines_after_error);
    return 1;
}

}  // namespace

int16_t close_current_view() {
    if (!cur_view || !query_save(cur_view)) return 0;
    close_view();
    ensure_view();
    return 1;
}

int16_t insert_date_time() {
    std::tm t{};
    if (!local_time_now(&t)) return 0;
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d", day_names[size_t(t.tm_wday) % 7],
                                month_names[size_t(t.tm_mon) % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                                t.tm_year + 1900);
    if (n < int(date_time_length)) return 0;
    return type_chars(std::string_view(text, date_time_length));
}

int16_t type_key_code() {
    const key_code k = read_key();
    return type_chars(std::to_string(k));
}

bool parse_compiler_form(std::string_view text, error_place* out) {
    size_t end = 0;
    while (end < text.size() && !is_word_gap(text[end])) ++end;
    const std::string_view word = text.substr(0, end);
    // The first colon that has digits and another colon after it ends the
    // file name, so a name may hold colons of its own.
    for (size_t p = 1; p < word.size(); ++p) {
        place_numbers n;
        if (!read_place_numbers(word, p, &n) || !colon_at(word, n.line_end)) continue;
        *out = {word.substr(0, p), n.line, n.has_column && colon_at(word, n.column_end) ? n.column : 0};
        return true;
    }
    return false;
}

bool parse_file_place(std::string_view word, error_place* out, size_t from) {
    for (size_t p = std::max<size_t>(from, 1); p < word.size(); ++p) {
        place_numbers n;
        if (!read_place_numbers(word, p, &n)) continue;
        if (n.line_end == word.size()) {
            *out = {word.substr(0, p), n.line, 0};
            return true;
        }
        if (n.has_column && n.column_end == word.size()) {
            *out = {word.substr(0, p), n.line, n.column};
            return true;
        }
    }
    return false;
}

bool parse_three_words(std::string_view text, error_place* out) {
    size_t at = 0;
    next_word(text, &at);  // the label
    const std::string_view file = next_word(text, &at);
    const std::string_view number = next_word(text, &at);
    if (number.empty()) return false;
    size_t digits = 0;
    uint32_t line = 0;
    read_number(number, &digits, &line);
    *out = {file, line, 0};
    return true;
}

int16_t goto_error_line() {
    if (!cur_view) return 0;
    const mark m = *mark_at(view_of(cur_view)->cursor_mark);
    // A copy: the cursor's line belongs to a sheet that loading may touch.
    const std::string text(line_chars(line_at(current_sheet(), uint32_t(m.row))));
    error_place place;
    if (parse_compiler_form(text, &place) && names_existing_file(place.file)) return open_at(place);
    if (!parse_three_words(text, &place)) return 0;
    return open_at(place);
}
