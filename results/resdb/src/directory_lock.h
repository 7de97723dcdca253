// The exclusive lock of a repository directory, held while the object lives: flock(2) on the
// directory's "lock" file (made empty when missing), which serialises processes and is dropped
// by the kernel when a process dies, so no lock outlives its holder; and, before it, a mutex
// per lock path, so threads of one process take turns the same way.
#pragma once

#include <osprey/platform/file_lock.h>

#include <memory>
#include <string>

namespace resdbapi::detail {

struct lock_mutex;

class directory_lock {
public:
    // Waits for the lock of `dir`; filesystem_error when the lock file cannot be made or locked.
    explicit directory_lock(std::string const& dir);
    directory_lock(directory_lock const&) = delete;
    directory_lock& operator=(directory_lock const&) = delete;
    ~directory_lock();

private:
    std::string path_;
    lock_mutex* mutex_ = nullptr;
    std::unique_ptr<osprey::platform::file_lock> file_;
};

} // namespace resdbapi::detail
