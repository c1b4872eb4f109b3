#include "files/emergency.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "filelist/paths.h"
#include "platform/env.h"
#include "platform/files.h"
#include "text/sheet.h"
#include "text/view.h"

namespace {

bool write_all(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = sys_write(fd, data, n);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// A new file of the name, or of the name with .1, .2, ... added; never an
// existing one.
int create_fresh(const std::string& base, std::string* chosen) {
    for (int n = 0; n < 1000; ++n) {
        std::string name = n == 0 ? base : base + "." + std::to_string(n);
        int fd = sys_open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            *chosen = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool save_sheet(const sheet* s, const std::string& base) {
    std::string name;
    int fd = create_fresh(base, &name);
    if (fd < 0) return false;
    const char* end = s->line_end == line_end_crlf ? "\r\n" : "\n";
    size_t end_len = std::strlen(end);
    bool ok = true;
    std::string buffer;
    buffer.reserve(1 << 16);
    for (uint32_t i = 0; i < s->line_count && ok; ++i) {
        std::string_view text = line_chars(line_at(s, i));
        buffer.append(text.data(), text.size());
        if (i + 1 < s->line_count) buffer.append(end, end_len);
        if (buffer.size() >= (1 << 16)) {
            ok = write_all(fd, buffer.data(), buffer.size());
            buffer.clear();
        }
    }
    if (ok) ok = write_all(fd, buffer.data(), buffer.size());
    if (ok) ok = sys_fsync(fd) == 0;
    sys_close(fd);
    return ok;
}

}  // namespace

void emergency_save() {
    const std::string unnamed = std::string(cur_dir) + "tov." + std::to_string(process_id()) + ".save";
    mem_handle v = front_view;
    for (uint16_t i = 0; i < view_count && v; ++i, v = view_of(v)->next) {
        const sheet* s = sheet_at(view_of(v)->sheet);
        // Each sheet once: at the view that heads its own list of views.
        if (s->first_view != v) continue;
        if (!s->modified || (s->sheet_flags & sheet_no_save)) continue;
        // A name that cannot take a suffix (too long, a directory gone) still
        // has a place to go.
        if (!s->file_name[0] || !save_sheet(s, std::string(s->file_name) + ".save")) save_sheet(s, unnamed);
    }
}
