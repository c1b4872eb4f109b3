/*
 * Turns typed names into full paths and edits paths held in fixed char buffers. full_path is the
 * centre: it puts the home or default directory in front, lets resolve and drop_last_dir work out
 * the dots, and marks a directory with a pattern; apply_pattern completes its pattern through it
 * before filling in wildcards. Results are built in a std::string, measured against limit_for and
 * then copied back, so a refused call leaves the caller's buffer as it was. Relative names depend
 * on cur_dir, which query_cur_dir fills.
 */
#include "filelist/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "ui/message_box.h"

char cur_dir[path_size] = "";

namespace {

// The longest text a buffer of that size may receive.
size_t limit_for(size_t buffer_size) { return std::min(max_path_length, buffer_size > 0 ? buffer_size - 1 : 0); }

void too_long(const char* name) { show_message(msg_name_too_long, answer_continue, name); }

// A run of slashes such as "//" counts as the root too; an empty directory does not, since it is
// relative.
bool is_root(std::string_view dir) { return !dir.empty() && dir.find_first_not_of('/') == std::string_view::npos; }

// An empty HOME counts as unset, and the user database is asked instead.
const char* home_dir() {
    const char* home = env_get("HOME");
    if (home && *home) return home;
    return user_database_home();
}

// Drops the last directory of a path ending in "/": "/a/b/" gives "/a/".
// At the root nothing changes; a relative path that has no directory left
// to drop climbs further ("../").
void drop_last_dir(std::string& dir) {
    if (dir.empty()) {
        dir = "../";
        return;
    }
    // Past this point the "/" at end has something before it, so end - 1 cannot wrap around.
    if (is_root(dir)) return;
    size_t end = dir.size() - 1;  // its "/"
    size_t start = dir.rfind('/', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    // A ".." cannot be cancelled by another one, so "../" grows to "../../", while "a/" becomes
    // empty.
    if (dir.compare(start, end - start, "..") == 0)
        dir += "../";
    else
        dir.erase(start);
}

// "." and ".." resolved and runs of "/" made one, byte by byte otherwise.
std::string resolve(std::string_view text) {
    std::string result = !text.empty() && text[0] == '/' ? "/" : "";
    size_t i = 0;
    while (i < text.size()) {
        size_t slash = text.find('/', i);
        bool last = slash == std::string_view::npos;
        std::string_view part = text.substr(i, last ? std::string_view::npos : slash - i);
        i = last ? text.size() : slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // result is empty or ends in "/" here, as drop_last_dir needs, because only the last
            // part goes in without one. After a final ".." that slash stays: "/a/b/.." gives
            // "/a/", which full_path then treats as a directory.
            drop_last_dir(result);
            continue;
        }
        result += part;
        if (!last) result += '/';
    }
    // A relative name that came back to where it started.
    if (result.empty()) result = "./";
    return result;
}

}  // namespace

bool query_cur_dir() {
    char buf[path_size];
    // Room is left for the "/" to come.
    if (!current_directory(buf, sizeof buf - 1)) {
        // Before the editor's screen is up the user can read this; on it
        // the line would only garble the screen.
        if (!term_screen_active())
            std::fprintf(stderr, "Error getting current directory: %s\n", std::strerror(errno));
        cur_dir[0] = 0;
        return false;
    }
    // At the root the directory is already "/", and a second slash is not added.
    size_t len = std::strlen(buf);
    if (len == 0 || buf[len - 1] != '/') {
        buf[len++] = '/';
        buf[len] = 0;
    }
    std::memcpy(cur_dir, buf, len + 1);
    return true;
}

int16_t full_path(char* name, size_t name_size, const char* default_dir) {
    if (name[0] == 0) return 1;
    if (!default_dir) default_dir = cur_dir;
    std::string_view given = name;
    std::string text;
    // Only "~/" is expanded; "~" alone or "~name" is an ordinary relative name, and so is "~/"
    // when no home is found.
    const char* home = given.substr(0, 2) == "~/" ? home_dir() : nullptr;
    if (home) {
        text = std::string(home) + "/" + std::string(given.substr(2));
    } else if (given[0] == '/') {
        text = given;
    } else {
        text = default_dir;
        if (!text.empty() && text.back() != '/') text += '/';
        text += given;
    }
    std::string result = resolve(text);
    // The two bytes added here count towards the limit checked next.
    if (!result.empty() && result.back() == '/') result += "*.";
    if (result.size() > limit_for(name_size)) {
        too_long(name);
        return 0;
    }
    std::memcpy(name, result.c_str(), result.size() + 1);
    return 1;
}

int16_t has_wildcard(const char* name) { return std::strpbrk(name, "*?") ? 1 : 0; }

char* name_part(char* path) {
    char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

const char* name_part(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

int16_t set_name_part(char* path, size_t capacity, const char* name) {
    char* at = name_part(path);
    size_t dir_len = static_cast<size_t>(at - path);
    size_t name_len = std::strlen(name);
    if (dir_len + name_len > limit_for(capacity)) return 0;
    // memmove, because name may point into path itself.
    std::memmove(at, name, name_len + 1);
    return 1;
}

int16_t descend(char* path, size_t capacity, const char* dir_name) {
    std::string_view sub = dir_name;
    if (!sub.empty() && sub.back() == '/') sub.remove_suffix(1);
    if (sub.empty() || sub == ".") return 1;
    // The 1 is for the added "/". It also covers ".." on a relative path, which can grow by the
    // three bytes of "../".
    if (std::strlen(path) + sub.size() + 1 > limit_for(capacity)) return 0;
    const char* pattern = name_part(path);
    std::string dir(path, static_cast<size_t>(pattern - path));
    if (sub == "..") {
        if (is_root(dir)) return 1;
        drop_last_dir(dir);
    } else {
        dir += sub;
        dir += '/';
    }
    // pattern still points into path, so the new path is put together apart before path is
    // overwritten.
    std::string result = dir + pattern;
    std::memcpy(path, result.c_str(), result.size() + 1);
    return 1;
}

int16_t apply_pattern(char* result, size_t result_size, const char* base, const char* pattern) {
    const char* q_start = name_part(base);
    std::string base_dir(base, static_cast<size_t>(q_start - base));
    std::string_view q = q_start;

    char completed[path_size];
    if (std::strlen(pattern) > max_path_length) {
        too_long(pattern);
        return 0;
    }
    std::strcpy(completed, pattern);
    // A base without a directory passes "" rather than null, so the pattern stays relative instead
    // of being completed from cur_dir.
    if (!full_path(completed, sizeof completed, base_dir.c_str())) return 0;

    char* p_start = name_part(completed);
    std::string_view p = p_start;
    std::string name;
    size_t qi = 0;
    // Walks the pattern p with qi following in the base name q, the dots keeping both in step. For
    // "*.bak" on "main.txt", "*" copies "main" and leaves qi on the dot at 4, "." moves it to 5,
    // and "bak" is copied while qi runs to the end.
    for (size_t pi = 0; pi < p.size(); ++pi) {
        char c = p[pi];
        if (c == '.') {
            name += '.';
            // Skips what is left of the base's part before its dot: with "m.bak" on "main.txt", qi
            // goes from 1 to 4.
            if (qi < q.size() && q[qi] != '.') qi = std::min(q.find('.', qi), q.size());
        } else if (c == '?') {
            if (qi < q.size() && q[qi] != '.') name += q[qi];
        } else if (c == '*') {
            size_t end = std::min(q.find('.', qi), q.size());
            name.append(q.substr(qi, end - qi));
            qi = end;
            // Pattern characters between "*" and the next dot are dropped; the 1 taken off is
            // given back by the loop's ++pi, which lands on that dot.
            pi = std::min(p.find('.', pi), p.size()) - 1;
        } else {
            name += c;
        }
        // The base moves on with the pattern, but past a dot only with one.
        if (qi < q.size() && (q[qi] != '.' || c == '.')) ++qi;
    }

    std::string built = std::string(completed, static_cast<size_t>(p_start - completed)) + name;
    if (built.size() > limit_for(result_size)) {
        too_long(built.c_str());
        return 0;
    }
    std::memcpy(result, built.c_str(), built.size() + 1);
    return 1;
}

int16_t apply_default_extension(char* path, size_t capacity, const char* ext) {
    if (!ext) return 0;
    if (*ext == '.') ++ext;
    if (!*ext) return 0;
    const char* last = name_part(path);
    // A leading dot counts as well, so ".profile" gets no extension.
    if (!*last || std::strchr(last, '.')) return 0;
    struct stat st;
    // Anything of that name, even a dangling link, is what the user meant;
    // so is a name that cannot be looked at.
    if (sys_lstat(path, &st) == 0 || errno != ENOENT) return 0;
    std::string with = std::string(path) + "." + ext;
    if (with.size() > limit_for(capacity)) return 0;
    // Unlike the check above, this one follows links: a dangling link with the extension does not
    // count as a file. As with a result that is too long, path stays as given and no message is
    // shown.
    if (sys_stat(with.c_str(), &st) != 0) return 0;
    std::memcpy(path, with.c_str(), with.size() + 1);
    return 1;
}
