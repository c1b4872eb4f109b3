/*
 * Wraps the POSIX file calls so that each wrapper first asks a shared table of armed faults
 * whether to fail, and only then reaches the system. Arming fills one operation's slot, the
 * wrappers use it up call by call, and the hit count can be read afterwards. Calls that can block
 * go through a retry loop that also takes up a request to end. Two helpers stand apart from the
 * table: one sorts errno values into classes, the other checks ownership rights.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/signals.h"

namespace {

// A slot of all zeros is disarmed, since times == 0 lets every call through.
struct file_fault {
    int skip = 0;   // calls still to let through before failing
    int times = 0;  // calls still to fail
    int error = 0;
    // Counts failures delivered; it stays readable after times has run down to 0.
    int hit = 0;
};

// Indexed by the file_op value, so count must stay the last enumerator for every operation to have
// a slot.
std::array<file_fault, static_cast<size_t>(file_op::count)> faults;

// True when this call is to fail; errno is then set.
bool faulted(file_op op) {
    file_fault& f = faults[static_cast<size_t>(op)];
    // Tested before skip, so a disarmed operation is left untouched however often it is called.
    if (f.times == 0) return false;
    if (f.skip > 0) {
        --f.skip;
        return false;
    }
    --f.times;
    ++f.hit;
    errno = f.error;
    return true;
}

// A call that waited (a FIFO, a pipe) and was interrupted by a signal: a
// request to end is taken up here rather than waiting on, else it is made
// again.
template <typename F>
auto again_on_eintr(F call) {
    for (;;) {
        auto r = call();
        // errno is looked at only after -1, because a successful call may leave an old EINTR
        // there. A read or write cut short after some bytes returns that count and is not
        // repeated.
        if (r != -1 || errno != EINTR) return r;
        serve_terminate_request();
    }
}

}  // namespace

void arm_file_fault(file_op op, int nth, int error, int times) {
    file_fault& f = faults[static_cast<size_t>(op)];
    // With nth = 3 and times = 2, skip becomes 2: calls one and two go through, three and four
    // fail, the fifth goes through again. An nth of 1 or less means the next call.
    f.skip = nth > 1 ? nth - 1 : 0;
    f.times = times > 0 ? times : 0;
    f.error = error;
    f.hit = 0;
}

// Resets the hit counts too, so read them before calling this.
void clear_file_faults() { faults = {}; }

int file_faults_hit(file_op op) { return faults[static_cast<size_t>(op)].hit; }

int sys_open(const char* path, int flags, mode_t mode) {
    // The fault check sits outside the retry loop, so an armed EINTR reaches the caller and one
    // wrapper call uses up one count.
    if (faulted(file_op::open)) return -1;
    return again_on_eintr([&] { return ::open(path, flags, mode); });
}

int sys_creat(const char* path, mode_t mode) {
    if (faulted(file_op::creat)) return -1;
    return again_on_eintr([&] { return ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode); });
}

int sys_create_new(const char* path, mode_t mode) {
    if (faulted(file_op::creat)) return -1;
    return again_on_eintr([&] { return ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode); });
}

ssize_t sys_read(int fd, void* buf, size_t n) {
    if (faulted(file_op::read)) return -1;
    return again_on_eintr([&] { return ::read(fd, buf, n); });
}

ssize_t sys_write(int fd, const void* buf, size_t n) {
    if (faulted(file_op::write)) return -1;
    return again_on_eintr([&] { return ::write(fd, buf, n); });
}

int sys_close(int fd) {
    if (faulted(file_op::close)) {
        // A close that fails still gives the descriptor up, as on Linux.
        int error = errno;
        ::close(fd);
        // The real close may have changed errno; the caller must see the armed error.
        errno = error;
        return -1;
    }
    return ::close(fd);
}

off_t sys_lseek(int fd, off_t offset, int whence) {
    if (faulted(file_op::lseek)) return -1;
    return ::lseek(fd, offset, whence);
}

int sys_unlink(const char* path) {
    if (faulted(file_op::unlink)) return -1;
    return ::unlink(path);
}

int sys_rmdir(const char* path) {
    if (faulted(file_op::rmdir)) return -1;
    return ::rmdir(path);
}

int sys_rename(const char* old_path, const char* new_path) {
    if (faulted(file_op::rename)) return -1;
    return ::rename(old_path, new_path);
}

int sys_fsync(int fd) {
    if (faulted(file_op::fsync)) return -1;
    return again_on_eintr([&] { return ::fsync(fd); });
}

int sys_fsync_dir(const char* dir_path) {
    if (faulted(file_op::fsync_dir)) return -1;
    // Calls the system directly rather than sys_open and sys_fsync, so faults armed for those
    // operations neither fire nor count down here.
    int fd = again_on_eintr([&] { return ::open(dir_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return -1;
    int r = again_on_eintr([&] { return ::fsync(fd); });
    // Kept because the close below may overwrite errno before the result of the flush is judged.
    int error = errno;
    ::close(fd);
    // Some file systems cannot flush a directory; there is nothing to lose.
    if (r < 0 && error == EINVAL) return 0;
    errno = error;
    return r;
}

int sys_fstat(int fd, struct stat* st) {
    if (faulted(file_op::fstat)) return -1;
    return ::fstat(fd, st);
}

int sys_fcntl(int fd, int cmd, int arg) {
    if (faulted(file_op::fcntl)) return -1;
    return ::fcntl(fd, cmd, arg);
}

int sys_lstat(const char* path, struct stat* st) {
    if (faulted(file_op::lstat)) return -1;
    return ::lstat(path, st);
}

int sys_stat(const char* path, struct stat* st) {
    if (faulted(file_op::stat)) return -1;
    return ::stat(path, st);
}

// As with POSIX readlink, the result is a length and buf gets no terminator.
ssize_t sys_readlink(const char* path, char* buf, size_t size) {
    if (faulted(file_op::readlink)) return -1;
    return ::readlink(path, buf, size);
}

int sys_fchmod(int fd, mode_t mode) {
    if (faulted(file_op::fchmod)) return -1;
    return ::fchmod(fd, mode);
}

int sys_fchown(int fd, uid_t owner, gid_t group) {
    if (faulted(file_op::fchown)) return -1;
    return ::fchown(fd, owner, group);
}

int sys_futimens(int fd, const struct timespec times[2]) {
    if (faulted(file_op::futimens)) return -1;
    return ::futimens(fd, times);
}

int sys_access(const char* path, int how) {
    if (faulted(file_op::access)) return -1;
    return ::access(path, how);
}

DIR* sys_opendir(const char* path) {
    if (faulted(file_op::opendir)) return nullptr;
    return ::opendir(path);
}

dirent* sys_readdir(DIR* dir) {
    // Null also means the end of the directory, so a caller tells failure apart by setting errno
    // to 0 first.
    if (faulted(file_op::readdir)) return nullptr;
    return ::readdir(dir);
}

int sys_closedir(DIR* dir) {
    if (faulted(file_op::closedir)) {
        int error = errno;
        ::closedir(dir);
        errno = error;
        return -1;
    }
    return ::closedir(dir);
}

// Errors not listed fall into class 13; ENOSPC, for example, gives 1.
int16_t error_class(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return error_class_not_found;
    case ENOSPC:
    case EDQUOT:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
        return 1;  // out of a resource
    case EAGAIN:
    case EINTR:
        return 2;  // temporary
    case EACCES:
    case EPERM:
    case EROFS:
        return 3;  // authorization
    case EIO:
    case ENXIO:
    case ENODEV:
        return 5;  // hardware
    case EINVAL:
    case EBADF:
    case EISDIR:
    case EFAULT:
        return 7;  // the program's own mistake
    case ENAMETOOLONG:
    case EILSEQ:
    case ELOOP:
        return error_class_bad_format;
    case EBUSY:
    case ETXTBSY:
        return 10;  // locked
    case EEXIST:
        return 12;
    default:
        return 13;
    }
}

bool process_can_give_owner(uid_t owner, gid_t group) {
    const uid_t euid = geteuid();
    if (euid == 0) return true;
    if (euid != owner) return false;
    // Checked on its own because POSIX does not promise that getgroups lists the effective group.
    if (getegid() == group) return true;
    // A size of 0 asks only for the number of supplementary groups.
    int n = getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    // If this second call fails, n is -1, the loop does not run and the answer is false.
    n = getgroups(n, groups.data());
    for (int i = 0; i < n; ++i)
        if (groups[static_cast<size_t>(i)] == group) return true;
    return false;
}
