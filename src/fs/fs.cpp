#include "fs/fs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "ui/message_box.h"

bool hard_error = false;

namespace {

constexpr size_t max_name_length = 255;
// Links followed before a chain counts as a loop (Linux's own limit).
constexpr int max_link_hops = 40;

// The name each open handle was opened under, by descriptor, so that a call
// on a handle that fails can name its file in the box.
std::vector<std::string> handle_names;

void name_handle(fs_handle h, const char* name) {
    if (h < 0) return;
    const size_t at = static_cast<size_t>(h);
    if (at >= handle_names.size()) handle_names.resize(at + 1);
    handle_names[at] = name;
}

// "" for a handle the layer did not open (standard input).
const char* name_of(fs_handle h) {
    const size_t at = static_cast<size_t>(h);
    return h >= 0 && at < handle_names.size() ? handle_names[at].c_str() : "";
}

// The retry loop: makes the call until it succeeds or the user gives up.
template <typename F>
bool with_retry(const char* shown, F call) {
    for (;;) {
        if (call()) return true;
        if (!fs_error(errno, shown)) return false;
    }
}

// The directory part of a path, up to and including its last "/"; empty
// when it has none.
std::string_view dir_part(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

void fill_status(const struct stat& st, fs_status* out) {
    out->mode = st.st_mode & 07777;
    out->owner = st.st_uid;
    out->group = st.st_gid;
    out->links = static_cast<uint32_t>(st.st_nlink);
    out->size = st.st_size;
    out->mtime = st.st_mtim.tv_sec;
    out->mtime_ns = static_cast<int32_t>(st.st_mtim.tv_nsec);
    out->regular = S_ISREG(st.st_mode);
    out->directory = S_ISDIR(st.st_mode);
    out->symlink = S_ISLNK(st.st_mode);
}

// "*" any run, "?" one character, everything else itself.
bool glob_matches(std::string_view p, std::string_view n) {
    size_t pi = 0, ni = 0;
    size_t star = std::string_view::npos, star_n = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            star_n = ni;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            ni = ++star_n;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

bool has_dot(std::string_view name) { return name.find('.') != std::string_view::npos; }

bool name_matches(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return false;
    // A trailing dot asks for names without an extension.
    if (pattern.back() == '.') return !has_dot(name) && glob_matches(pattern.substr(0, pattern.size() - 1), name);
    if (glob_matches(pattern, name)) return true;
    // "X.*" names X itself too, so "*.*" names every file.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && !has_dot(name))
        return glob_matches(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

// The listing in progress.
struct listing {
    DIR* dir = nullptr;
    std::string dir_path;  // as the pattern gave it, with its "/"
    std::string pattern;
    uint8_t attributes = 0;
    int stage = 0;  // 0: "." next, 1: ".." next, 2: the directory's own entries
    bool root = false;
};

listing list;

void close_listing() {
    if (list.dir) sys_closedir(list.dir);
    list.dir = nullptr;
}

// Fills the entry of name; false when it is gone or is not to be listed.
bool fill_entry(const char* name, fs_entry* entry) {
    std::string path = list.dir_path + name;
    struct stat st;
    // A link is listed as what it points at; a dangling one as itself.
    if (sys_stat(path.c_str(), &st) != 0 && sys_lstat(path.c_str(), &st) != 0) return false;
    uint8_t attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= attr_directory;
    else if (S_ISREG(st.st_mode))
        attributes |= attr_archive;
    else
        attributes |= attr_system;
    bool dot_entry = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
    if (name[0] == '.' && !dot_entry) attributes |= attr_hidden;
    if (sys_access(path.c_str(), W_OK) != 0) attributes |= attr_read_only;
    // Read-only and archive entries are always listed; the others on request.
    if (attributes & (attr_hidden | attr_system | attr_directory) & ~list.attributes) return false;

    size_t len = std::strlen(name);
    if (len > max_name_length) len = max_name_length;
    std::memcpy(entry->name, name, len);
    entry->name[len] = 0;
    entry->attributes = attributes;
    entry->size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(st.st_size);
    fs_pack_time(st.st_mtim.tv_sec, &entry->date, &entry->time);
    return true;
}

// 0 with the next entry that matches, 1 at the end or on an error.
int16_t next_entry(fs_entry* entry) {
    while (list.dir) {
        const char* name;
        if (list.stage < 2) {
            name = list.stage == 0 ? "." : "..";
            ++list.stage;
            if (list.root) continue;
        } else {
            errno = 0;
            dirent* d = sys_readdir(list.dir);
            if (!d) break;
            name = d->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        }
        if (name_matches(list.pattern, name) && fill_entry(name, entry)) return 0;
    }
    close_listing();
    return 1;
}

// A file opened for reading without waiting, of status st: a regular file
// reads waiting again; a character device that reads as empty at once is
// taken as an empty file and keeps not waiting. 0, or *refusal set for
// anything else, or the errno of a call that failed.
int check_readable(int fd, const struct stat& st, std::optional<message_id>* refusal) {
    if (S_ISREG(st.st_mode)) return sys_fcntl(fd, F_SETFL, 0) == 0 ? 0 : errno;
    if (S_ISCHR(st.st_mode)) {
        char byte;
        if (sys_read(fd, &byte, 1) == 0) return 0;
        *refusal = msg_not_read_char_device;
    } else if (S_ISBLK(st.st_mode)) {
        *refusal = msg_not_read_block_device;
    } else if (S_ISSOCK(st.st_mode)) {
        *refusal = msg_not_read_socket;
    } else {
        *refusal = msg_not_read_fifo;  // the one kind left
    }
    return 0;
}

int16_t stat_with(int (*call)(const char*, struct stat*), const char* name, fs_status* out) {
    struct stat st;
    if (!with_retry(name, [&] { return call(name, &st) == 0; })) return 0;
    fill_status(st, out);
    return 1;
}

}  // namespace

void fs_pack_time(int64_t seconds, uint16_t* date, uint16_t* time) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm tm {};
    if (!localtime_r(&t, &tm)) tm.tm_year = 80 - 1;
    int year = tm.tm_year + 1900;
    // The packed date holds 1980 to 2107; times outside take the nearer end.
    if (year < 1980) {
        *date = 1 << 5 | 1;
        *time = 0;
    } else if (year > 2107) {
        *date = 127 << 9 | 12 << 5 | 31;
        *time = 23 << 11 | 59 << 5 | 29;
    } else {
        *date = static_cast<uint16_t>((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
        *time = static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    }
}

int16_t fs_error(int code, const char* name) {
    int16_t error_class_of = error_class(code);
    if (error_class_of == error_class_not_found) return 0;
    hard_error = true;
    int16_t answer = critical_error_box(error_locus(code), error_class_of, code, answer_retry | answer_abort,
                                        name ? name : "");
    if (error_class_of == error_class_bad_format) return 0;
    return answer == answer_retry ? 1 : 0;
}

int16_t fs_create(const char* name, fs_handle* out) {
    int fd = -1;
    if (!with_retry(name, [&] { return (fd = sys_creat(name, 0666)) >= 0; })) return 0;
    name_handle(fd, name);
    *out = fd;
    return 1;
}

int16_t fs_create_new(const char* name, fs_handle* out, bool* taken) {
    *taken = false;
    int fd = -1;
    auto make = [&] {
        fd = sys_create_new(name, 0666);
        if (fd >= 0) return true;
        *taken = errno == EEXIST;
        return *taken;
    };
    if (!with_retry(name, make) || *taken) return 0;
    name_handle(fd, name);
    *out = fd;
    return 1;
}

int16_t fs_open(const char* name, fs_handle* out, int16_t mode) {
    int flags;
    switch (mode) {
    case open_read: flags = O_RDONLY; break;
    case open_write: flags = O_WRONLY; break;
    case open_read_write: flags = O_RDWR; break;
    default: return 0;
    }
    // Opening a named pipe for reading waits for a writer, and a device
    // may keep a read waiting or reading for ever: for reading, the open
    // does not wait, and only a regular file or a device that reads as
    // empty at once (/dev/null) is taken.
    const bool reading = mode == open_read;
    if (reading) flags |= O_NONBLOCK | O_NOCTTY;
    int fd = -1;
    std::optional<message_id> refusal;
    auto open_it = [&] {
        fd = sys_open(name, flags | O_CLOEXEC);
        if (fd < 0) {
            // A socket cannot be opened at all.
            const int error = errno;
            struct stat st;
            if (reading && error == ENXIO && sys_stat(name, &st) == 0 && S_ISSOCK(st.st_mode)) {
                refusal = msg_not_read_socket;
                return true;
            }
            errno = error;
            return false;
        }
        struct stat st;
        int refused = 0;
        if (sys_fstat(fd, &st) != 0)
            refused = errno;
        else if (S_ISDIR(st.st_mode))
            refused = EISDIR;  // Linux opens a directory for reading
        else if (reading)
            refused = check_readable(fd, st, &refusal);
        if (refused == 0 && !refusal) return true;
        sys_close(fd);
        fd = -1;
        errno = refused;
        return refused == 0;
    };
    if (!with_retry(name, open_it)) return 0;
    if (refusal) {
        hard_error = true;
        show_message(*refusal, answer_cancel, name);
        return 0;
    }
    name_handle(fd, name);
    *out = fd;
    return 1;
}

int16_t fs_close(fs_handle h) {
    // Linux gives the descriptor up even when close fails: never close twice.
    std::string name = name_of(h);
    if (h >= 0 && static_cast<size_t>(h) < handle_names.size()) handle_names[static_cast<size_t>(h)].clear();
    if (sys_close(h) == 0) return 1;
    fs_error(errno, name.c_str());
    return 0;
}

uint32_t fs_read(fs_handle h, void* buf, uint32_t n) {
    ssize_t got = 0;
    if (!with_retry(name_of(h), [&] { return (got = sys_read(h, buf, n)) >= 0; })) return 0;
    return static_cast<uint32_t>(got);
}

int16_t fs_read_at(fs_handle h, int64_t offset, void* buf, uint32_t n) {
    if (!fs_seek(h, offset, seek_start)) return 0;
    return with_retry(name_of(h), [&] { return sys_read(h, buf, n) >= 0; }) ? 1 : 0;
}

int16_t fs_write(fs_handle h, const void* buf, uint32_t n) {
    const char* p = static_cast<const char*>(buf);
    size_t left = n;
    while (left > 0) {
        ssize_t put = sys_write(h, p, left);
        if (put > 0) {
            // A short write goes on with the rest; the next call tells why.
            p += put;
            left -= static_cast<size_t>(put);
        } else if (put == 0) {
            return 0;
        } else if (!fs_error(errno, name_of(h))) {
            return 0;
        }
    }
    return 1;
}

int16_t fs_seek(fs_handle h, int64_t offset, int16_t method) {
    int whence = method == seek_current ? SEEK_CUR : method == seek_end ? SEEK_END : SEEK_SET;
    return with_retry(name_of(h), [&] { return sys_lseek(h, offset, whence) >= 0; }) ? 1 : 0;
}

int64_t fs_tell(fs_handle h) {
    off_t at = 0;
    if (!with_retry(name_of(h), [&] { return (at = sys_lseek(h, 0, SEEK_CUR)) >= 0; })) return 0;
    return at;
}

int16_t fs_delete(const char* name) {
    return with_retry(name, [&] { return sys_unlink(name) == 0; }) ? 1 : 0;
}

int16_t fs_remove_dir(const char* name) {
    return with_retry(name, [&] { return sys_rmdir(name) == 0; }) ? 1 : 0;
}

int16_t fs_move(const char* old_name, const char* new_name) {
    return with_retry(new_name, [&] { return sys_rename(old_name, new_name) == 0; }) ? 1 : 0;
}

int16_t fs_set_time(fs_handle h, uint16_t date, uint16_t time) {
    struct tm tm {};
    tm.tm_year = (date >> 9) + 80;
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_mday = date & 31;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time & 31) * 2;
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    if (t == -1) return 0;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // the last access stays
    times[1].tv_sec = t;
    times[1].tv_nsec = 0;
    return sys_futimens(h, times) == 0 ? 1 : 0;
}

int16_t fs_find_first(const char* pattern, uint8_t attributes, fs_entry* entry) {
    close_listing();
    std::string_view p = pattern;
    std::string_view dir = dir_part(p);
    list.dir_path = std::string(dir);
    list.pattern = std::string(p.substr(dir.size()));
    list.attributes = attributes;
    list.stage = 0;
    list.root = !dir.empty() && dir.find_first_not_of('/') == std::string_view::npos;
    if (list.pattern.empty()) return 1;
    std::string open_path = dir.empty() ? std::string(".") : list.dir_path;
    DIR* d = nullptr;
    if (!with_retry(pattern, [&] { return (d = sys_opendir(open_path.c_str())) != nullptr; })) return 1;
    list.dir = d;
    return next_entry(entry);
}

int16_t fs_find_next(fs_entry* entry) {
    // Nothing is buffered in this process, so a failing listing just ends.
    return next_entry(entry);
}

void fs_find_close() { close_listing(); }

int16_t fs_sync(fs_handle h) {
    return with_retry(name_of(h), [&] { return sys_fsync(h) == 0; }) ? 1 : 0;
}

int16_t fs_sync_dir(const char* path) {
    std::string dir(dir_part(path));
    if (dir.empty()) dir = ".";
    return with_retry(dir.c_str(), [&] { return sys_fsync_dir(dir.c_str()) == 0; }) ? 1 : 0;
}

int16_t fs_stat(const char* name, fs_status* out) { return stat_with(sys_stat, name, out); }

int16_t fs_lstat(const char* name, fs_status* out) { return stat_with(sys_lstat, name, out); }

int16_t fs_chmod(fs_handle h, uint32_t mode) {
    return with_retry(name_of(h), [&] { return sys_fchmod(h, static_cast<mode_t>(mode & 07777)) == 0; }) ? 1 : 0;
}

int16_t fs_chown(fs_handle h, uint32_t owner, uint32_t group) {
    return with_retry(name_of(h), [&] { return sys_fchown(h, owner, group) == 0; }) ? 1 : 0;
}

int16_t fs_readlink(const char* name, char* out, size_t out_size) {
    std::string at = name;
    for (int hops = 0;; ++hops) {
        struct stat st;
        bool missing = false;
        auto look = [&] {
            if (sys_lstat(at.c_str(), &st) == 0) return true;
            // A name that does not exist ends the chain: that is where a
            // save through the link creates the file.
            missing = error_class(errno) == error_class_not_found;
            return missing;
        };
        if (!with_retry(name, look)) return 0;
        if (missing || !S_ISLNK(st.st_mode)) break;
        if (hops == max_link_hops) {
            fs_error(ELOOP, name);
            return 0;
        }
        char target[PATH_MAX];
        ssize_t len = 0;
        if (!with_retry(name, [&] { return (len = sys_readlink(at.c_str(), target, sizeof target)) >= 0; }))
            return 0;
        if (static_cast<size_t>(len) >= sizeof target) {
            fs_error(ENAMETOOLONG, name);
            return 0;
        }
        std::string_view t(target, static_cast<size_t>(len));
        if (!t.empty() && t[0] == '/')
            at = std::string(t);
        else
            at = std::string(dir_part(at)) + std::string(t);
    }
    if (at.size() > max_name_length || at.size() >= out_size) {
        fs_error(ENAMETOOLONG, name);
        return 0;
    }
    std::memcpy(out, at.c_str(), at.size() + 1);
    return 1;
}

int16_t fs_writable(const char* name) {
    bool missing = false;
    auto check = [&] {
        if (sys_access(name, W_OK) == 0) return true;
        missing = error_class(errno) == error_class_not_found;
        return missing;
    };
    return with_retry(name, check) ? 1 : 0;
}
