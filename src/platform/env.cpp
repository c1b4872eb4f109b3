#include "platform/env.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/backend.h"
#include "platform/terminal.h"

const char* env_get(const char* name) { return std::getenv(name); }

bool file_readable(const char* path) { return access(path, R_OK) == 0; }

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
    std::string saved = old ? old : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "")) {
        const char* codeset = nl_langinfo(CODESET);
        utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}

void beep() {
    // Only the editor's own screen rings; before start-up or after the
    // terminal was given back there is nobody to hear it.
    if (!term_screen_active()) return;
    static const char bell = '\a';
    backend().write_output(&bell, 1);
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
