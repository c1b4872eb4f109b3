#pragma once
#include <cstddef>
#include <cstdint>

// The editor's file operations. Each makes its system call and, when the
// call fails, lets fs_error tell the user and ask whether to try again;
// callers only see success (non-zero) or failure (0). A missing file or
// directory fails silently. The box names the file of the failed call: a
// call on a handle the name the handle was opened or created under.

// An open file: a POSIX file descriptor.
using fs_handle = int32_t;

// Set by fs_error for every error but "not found", so that a file that
// exists but cannot be read is never taken for a new, empty one. Clear it
// before an operation and test it after.
extern bool hard_error;

// Modes of fs_open.
constexpr int16_t open_read = 1;
constexpr int16_t open_write = 2;
constexpr int16_t open_read_write = 3;

// Methods of fs_seek.
constexpr int16_t seek_start = 0;
constexpr int16_t seek_current = 1;
constexpr int16_t seek_end = 2;

// Attribute bits of a directory entry.
constexpr uint8_t attr_read_only = 0x01;
constexpr uint8_t attr_hidden = 0x02;
constexpr uint8_t attr_system = 0x04;
constexpr uint8_t attr_directory = 0x10;
constexpr uint8_t attr_archive = 0x20;

// One entry of a directory listing.
struct fs_entry {
    char name[256];
    uint8_t attributes;
    uint16_t time;  // FTIME: hours << 11 | minutes << 5 | seconds / 2
    uint16_t date;  // FDATE: (year - 1980) << 9 | month << 5 | day
    uint32_t size;  // 0xFFFFFFFF for anything larger
};

// What the saver needs to know of a file.
struct fs_status {
    uint32_t mode;   // permission bits, 07777
    uint32_t owner;  // uid
    uint32_t group;  // gid
    uint32_t links;
    int64_t size;
    int64_t mtime;  // seconds since the epoch
    int32_t mtime_ns;
    bool regular;
    bool directory;
    bool symlink;
};

// Tells the user of a failed call (code is an errno) with the name shown,
// and returns 1 when the call is to be made again, 0 to give up.
int16_t fs_error(int code, const char* name);

// Creates the file or empties an existing one, open for reading and writing.
int16_t fs_create(const char* name, fs_handle* out);
// Creates a file that does not exist yet, open for reading and writing; an
// existing file (or link) of the name is never opened. 0 when it cannot be
// made, and without a box with *taken set when the name is taken.
int16_t fs_create_new(const char* name, fs_handle* out, bool* taken);
// Opens an existing file in mode open_read, open_write or open_read_write.
// A directory is refused (the error box). For reading the open never
// waits, and only a regular file or a device that reads as empty at once
// (/dev/null, which then reads without waiting) is taken: a named pipe, a
// socket, a block device or any other character device is refused with a
// box that says what it is (2/207 to 2/210), and sets hard_error.
int16_t fs_open(const char* name, fs_handle* out, int16_t mode);
int16_t fs_close(fs_handle h);
// The number of bytes read: 0 at the end of the file or on failure.
uint32_t fs_read(fs_handle h, void* buf, uint32_t n);
// Reads from offset; success or failure, not the count.
int16_t fs_read_at(fs_handle h, int64_t offset, void* buf, uint32_t n);
// Success only when all n bytes were written.
int16_t fs_write(fs_handle h, const void* buf, uint32_t n);
int16_t fs_seek(fs_handle h, int64_t offset, int16_t method);
// The position; 0 on failure.
int64_t fs_tell(fs_handle h);
int16_t fs_delete(const char* name);
int16_t fs_remove_dir(const char* name);
// Renames; an existing new_name is replaced in one step.
int16_t fs_move(const char* old_name, const char* new_name);
// Sets the last-write date and time (local time); failures are not reported.
int16_t fs_set_time(fs_handle h, uint16_t date, uint16_t time);
// Seconds since the epoch as the packed local date and time that listings
// and fs_set_time use; times outside 1980-2107 take the nearer end.
void fs_pack_time(int64_t seconds, uint16_t* date, uint16_t* time);

// Lists the directory of the pattern's path: the names matching its last
// component (DOS rules: "*" any run, "?" one character, "*.*" every name,
// a trailing "." names without a dot; case counts). Entries that are
// hidden, system or directories are listed only when those bits are in
// attributes. "." and ".." come first (not in "/"). 0 when an entry was
// found, 1 when none. One listing at a time.
int16_t fs_find_first(const char* pattern, uint8_t attributes, fs_entry* entry);
// 0 when another entry was found, 1 at the end.
int16_t fs_find_next(fs_entry* entry);
// Ends the listing early.
void fs_find_close();

// Flushes the file to the disk.
int16_t fs_sync(fs_handle h);
// Flushes the directory holding path (after a rename or a create in it).
int16_t fs_sync_dir(const char* path);
// Status of the file, through a symbolic link (fs_stat) or of the link
// itself (fs_lstat). A missing file fails silently.
int16_t fs_stat(const char* name, fs_status* out);
int16_t fs_lstat(const char* name, fs_status* out);
int16_t fs_chmod(fs_handle h, uint32_t mode);
int16_t fs_chown(fs_handle h, uint32_t owner, uint32_t group);
// The file a name finally stands for: symbolic links followed (a relative
// target from the link's directory) until a name that is no link or does
// not exist. A loop fails with ELOOP. out receives at most 255 bytes.
int16_t fs_readlink(const char* name, char* out, size_t out_size);
// 1 when the file may be written or does not exist; 0 (after the box) when
// it exists and the user may not write it.
int16_t fs_writable(const char* name);
