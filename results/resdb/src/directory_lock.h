// The exclusive lock of a repository directory, held while the object lives: flock(2) on the
// directory's "lock" file (made empty when missing), which serialises processes and is dropped
// by the kernel when a process dies, so no lock outlives its holder; and, before it, a mutex
// per lock path, so threads of one process take turns the same way.
#pragma once

#include <string>

namespace resdbapi::detail {

struct lock_mutex;

class directory_lock {
public:
    // The lock file of `dir` is "<dir>/lock".
    struct lock_file {
        std::string const& path;
    };

    // Waits for the lock of `dir`; filesystem_error when the lock file cannot be made or locked.
    explicit directory_lock(std::string const& dir);
    // The same, given the lock file's path (a data file's commit keeps it).
    explicit directory_lock(lock_file file);
    directory_lock(directory_lock const&) = delete;
    directory_lock& operator=(directory_lock const&) = delete;
    ~directory_lock();

private:
    void take(std::string const& path);

    lock_mutex* mutex_ = nullptr;
    int fd_ = -1;
};

} // namespace resdbapi::detail
