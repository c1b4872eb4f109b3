#pragma once
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>

// The system's file calls, one function each, so that every file access of
// the editor passes one place where tests can make a call fail. Each returns
// what the POSIX call returns (-1 or null with errno on failure). A call
// interrupted by a signal is made again, unless the editor was asked to end:
// on the main thread that request is then served (serve_terminate_request).
// Close is not made again, since Linux releases the descriptor even then.

int sys_open(const char* path, int flags, mode_t mode = 0);
// Creates the file or empties it, open for reading and writing.
int sys_creat(const char* path, mode_t mode);
// Creates a file that does not exist yet, open for reading and writing;
// EEXIST when anything has the name, a symbolic link included.
int sys_create_new(const char* path, mode_t mode);
ssize_t sys_read(int fd, void* buf, size_t n);
ssize_t sys_write(int fd, const void* buf, size_t n);
int sys_close(int fd);
off_t sys_lseek(int fd, off_t offset, int whence);
int sys_unlink(const char* path);
int sys_rmdir(const char* path);
int sys_rename(const char* old_path, const char* new_path);
int sys_fsync(int fd);
// Flushes the directory entry itself (after a rename or a create in it).
int sys_fsync_dir(const char* dir_path);
int sys_fstat(int fd, struct stat* st);
// fcntl with an int argument (F_GETFL, F_SETFL).
int sys_fcntl(int fd, int cmd, int arg);
int sys_lstat(const char* path, struct stat* st);
int sys_stat(const char* path, struct stat* st);
ssize_t sys_readlink(const char* path, char* buf, size_t size);
int sys_fchmod(int fd, mode_t mode);
int sys_fchown(int fd, uid_t owner, gid_t group);
int sys_futimens(int fd, const struct timespec times[2]);
int sys_access(const char* path, int how);
DIR* sys_opendir(const char* path);
dirent* sys_readdir(DIR* dir);
int sys_closedir(DIR* dir);

// A new file of the process can be given this owner and group: the process
// is root, or owns such files and is in the group.
bool process_can_give_owner(uid_t owner, gid_t group);

// The calls a test can make fail.
enum class file_op : uint8_t {
    open, creat, read, write, close, lseek, unlink, rmdir, rename, fsync, fsync_dir,
    fstat, lstat, stat, readlink, fchmod, fchown, futimens, access, opendir, readdir, closedir, fcntl,
    count
};

// Makes calls of op fail with error without making them: `times` calls in a
// row, starting with the nth call from now (1 is the next one). Arming an
// operation again replaces what was armed for it. creat stands for both
// sys_creat and sys_create_new.
void arm_file_fault(file_op op, int nth, int error, int times = 1);
// Disarms every operation.
void clear_file_faults();
// How many calls of op failed through the hook since it was last armed.
int file_faults_hit(file_op op);

// The error's class and locus as the error handler sorts them.
constexpr int16_t error_class_not_found = 8;
constexpr int16_t error_class_bad_format = 9;
int16_t error_class(int error);
constexpr int16_t error_locus_disk = 2;
inline int16_t error_locus(int) { return error_locus_disk; }
