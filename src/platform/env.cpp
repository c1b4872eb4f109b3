/*
 * Answers questions about the process and its surroundings through C library and POSIX calls:
 * environment, locale, paths, terminal and clock. Paths found by search or asked of the system are
 * written to the caller's buffer, and a failed lookup comes back as false or null. The locale
 * probe briefly switches the process-wide LC_CTYPE and then puts it back.
 */
#include "platform/env.h"

#include <langinfo.h>
#include <pwd.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>


const char* env_get(const char* name) { return std::getenv(name); }

bool file_readable(const char* path) { return access(path, R_OK) == 0; }

// With the list "/bin::/opt/" and the name "x", the candidates are /bin/x, ./x and /opt/x, in that
// order.
bool search_env_path(const char* variable, const char* name, char* out, size_t out_size) {
    const char* list = env_get(variable);
    if (!list || !*name) return false;
    const char* p = list;
    for (;;) {
        const char* end = std::strchr(p, ':');
        size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        // An empty entry is the current directory.
        std::string path = len ? std::string(p, len) : std::string(1, '.');
        if (path.back() != '/') path.push_back('/');
        path.append(name);
        // Strictly less, so the terminating zero fits too; a candidate too long for the buffer is
        // passed over and the search goes on.
        if (path.size() < out_size && file_readable(path.c_str())) {
            std::memcpy(out, path.c_str(), path.size() + 1);
            return true;
        }
        if (!end) return false;
        p = end + 1;
    }
}

bool locale_is_utf8() {
    // Ask the locale the user configured without keeping it: the editor's
    // own character tests must not change with the locale.
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    // Copied because the next setlocale call may overwrite the string that old points to.
    std::string saved = old ? old : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "")) {
        const char* codeset = nl_langinfo(CODESET);
        utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int32_t process_id() { return static_cast<int32_t>(getpid()); }

bool own_program_path(char* out, size_t out_size) {
    if (out_size < 2) return false;
    ssize_t n = readlink("/proc/self/exe", out, out_size - 1);
    // readlink cuts a long path silently, so a result that fills the space counts as cut: with
    // out_size 16, 14 bytes is the longest accepted.
    if (n <= 0 || static_cast<size_t>(n) >= out_size - 1) return false;
    out[n] = 0;
    return true;
}

const char* user_database_home() {
    const passwd* pw = getpwuid(getuid());
    // The result points into storage that a later getpwuid call may overwrite.
    return pw && pw->pw_dir && *pw->pw_dir ? pw->pw_dir : nullptr;
}

bool current_directory(char* out, size_t out_size) { return getcwd(out, out_size) != nullptr; }

bool stdin_is_terminal() { return isatty(0) != 0; }

// _exit runs no atexit handlers and flushes no stdio buffers.
void exit_now(int status) { _exit(status); }

bool local_time_now(std::tm* out) {
    const time_t now = time(nullptr);
    return localtime_r(&now, out) != nullptr;
}
