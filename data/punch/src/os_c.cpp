/*
 * Wraps POSIX file and process-time calls in C-linkage functions that keep no state between calls.
 * The truncating and block-reserving functions return the errno value itself, while those that
 * hand out a stream or descriptor signal failure by their result and leave the cause in errno. The
 * caller owns what it is handed, and a lock lasts only while its descriptor stays open.
 */
#include "os_c.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int osprey_os_truncate_file(const char* path, int64_t length) {
    if (path == nullptr || length < 0) {
        return EINVAL;
    }
    return ::truncate(path, static_cast<off_t>(length)) == 0 ? 0 : errno;
}

extern "C" FILE* osprey_os_open_for_writing(const char* path) {
    int const fd = ::open(path, O_WRONLY | O_CREAT, 0666);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    // Pipes and devices skip the truncation, since ftruncate would fail on them and turn a usable
    // target into an error.
    if (ok && S_ISREG(st.st_mode) && st.st_size != 0) {
        ok = ::ftruncate(fd, 0) == 0;
    }
    FILE* fp = ok ? ::fdopen(fd, "wb") : nullptr;
    if (fp == nullptr) {
        // A failed fdopen leaves the descriptor with this function, and close may overwrite errno,
        // so the cause is kept across it.
        int const err = errno;
        ::close(fd);
        errno = err;
    }
    return fp;
}

extern "C" int osprey_os_reserve_blocks(int fd, int64_t offset, int64_t length) {
    if (fd < 0 || offset < 0 || length <= 0) {
        return EINVAL;
    }
#ifdef __linux__
    for (;;) {
        if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                        static_cast<off_t>(length)) == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
#else
    return EOPNOTSUPP;
#endif
}

extern "C" int osprey_os_release_blocks_past_end(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return errno;
    }
    // st_size counts only bytes that reached the kernel, so a stream on this descriptor needs
    // flushing first.
    if (!S_ISREG(st.st_mode) || st.st_size == 0) {
        return 0;
    }
    return ::ftruncate(fd, st.st_size) == 0 ? 0 : errno;
}

extern "C" int osprey_os_try_lock_file(const char* path, int create) {
    // Without O_CLOEXEC a program started by exec would inherit the descriptor and could keep the
    // lock held after the caller closes its own.
    int const fd = ::open(path, O_RDONLY | O_CLOEXEC | (create != 0 ? O_CREAT : 0), 0666);
    if (fd < 0) {
        return -1;
    }
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return fd;
        }
        if (errno != EINTR) {
            break;
        }
    }
    int const err = errno;
    ::close(fd);
    errno = err;
    return err == EWOULDBLOCK ? -2 : -1;
}

extern "C" void osprey_os_capture_user_sys_times(double* user, double* sys) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Either pointer may be null; 2 s and 500000 µs give 2.5.
    if (user != nullptr) {
        *user = static_cast<double>(usage.ru_utime.tv_sec) +
                1e-6 * static_cast<double>(usage.ru_utime.tv_usec);
    }
    if (sys != nullptr) {
        *sys = static_cast<double>(usage.ru_stime.tv_sec) +
               1e-6 * static_cast<double>(usage.ru_stime.tv_usec);
    }
}
