#include "filelist/name_prompt.h"

#include <cstring>
#include <string>

#include "filelist/paths.h"
#include "ui/message_box.h"
#include "ui/prompt.h"

namespace {

// Copies a name that fits; a longer one is refused, never cut.
bool put_name(char* name, size_t name_size, const char* text) {
    const size_t len = std::strlen(text);
    if (len >= name_size || len > max_path_length) {
        show_message(msg_name_too_long, answer_continue, text);
        return false;
    }
    std::memcpy(name, text, len + 1);
    return true;
}

// Up to 255 bytes of text into a prompt buffer; a longer start is cut,
// since the prompt could not show more.
void start_text(char (&text)[path_size], const char* from) {
    std::strncpy(text, from ? from : "", path_size - 1);
    text[path_size - 1] = 0;
}

}  // namespace

int16_t prompt_load_name(const char* initial, char* name, size_t name_size, const char* default_dir) {
    char text[path_size];
    if (initial) start_text(text, initial);
    for (;;) {
        if (initial) {
            if (!ask(prompt_load, text)) return 0;
            if (!put_name(name, name_size, text)) continue;
        }
        const bool complete = !default_dir || full_path(name, name_size, default_dir);
        // A wildcard asks for the filelist, which is not there yet: the
        // name is refused, as an empty one is.
        if (complete && name[0] != 0 && !has_wildcard(name)) return 1;
        if (!initial) return 0;
    }
}

int16_t prompt_save_name(char* name, size_t name_size, const char* default_dir) {
    char text[path_size];
    start_text(text, name);
    const std::string old = name;
    for (;;) {
        if (!ask(prompt_save, text)) return 0;
        if (text[0] == 0) continue;  // no name to save under
        char result[path_size];
        if (old.empty()) {
            std::strcpy(result, text);
            if (default_dir && !full_path(result, sizeof result, default_dir)) continue;
        } else if (old == text) {
            std::strcpy(result, old.c_str());
        } else {
            // The answer is a pattern over the old name: relative to the
            // default directory when it begins with ".", else to the old
            // name's own directory.
            std::string base = old;
            if (text[0] == '.' && default_dir) {
                base = default_dir;
                if (!base.empty() && base.back() != '/') base += '/';
                base += name_part(old.c_str());
            }
            if (!apply_pattern(result, sizeof result, base.c_str(), text)) continue;
        }
        // A wildcard left over (in a directory, or on a sheet without a
        // name) names no file.
        if (has_wildcard(result)) continue;
        if (!put_name(name, name_size, result)) continue;
        return 1;
    }
}
