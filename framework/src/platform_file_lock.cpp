#include "osprey/platform/file_lock.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace osprey::platform {

namespace {

// flock, retried when a signal interrupts the wait; false when a non-waiting try finds it held.
bool do_flock(int fd, int op, std::string const& path) {
    for (;;) {
        if (::flock(fd, op) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if ((op & LOCK_NB) != 0 && errno == EWOULDBLOCK)
            return false;
        throw std::system_error(errno, std::generic_category(),
                                "osprey::platform::file_lock: " + path);
    }
}

} // namespace

file_lock::file_lock(std::string const& path) : path_(path) {
    // Read-only is enough for flock and works on files this process may not write.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(),
                                "osprey::platform::file_lock: " + path);
}

file_lock::~file_lock() {
    if (fd_ >= 0)
        ::close(fd_);
}

void file_lock::lock() {
    do_flock(fd_, LOCK_EX, path_);
}
bool file_lock::try_lock() {
    return do_flock(fd_, LOCK_EX | LOCK_NB, path_);
}
void file_lock::unlock() {
    do_flock(fd_, LOCK_UN, path_);
}
void file_lock::lock_shared() {
    do_flock(fd_, LOCK_SH, path_);
}
bool file_lock::try_lock_shared() {
    return do_flock(fd_, LOCK_SH | LOCK_NB, path_);
}
void file_lock::unlock_shared() {
    do_flock(fd_, LOCK_UN, path_);
}

} // namespace osprey::platform
