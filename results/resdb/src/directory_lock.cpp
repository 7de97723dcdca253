#include "directory_lock.h"

#include "resdbapi/exceptions.h"
#include "resdbapi/utils.h"

#include <osprey/os/os.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace resdbapi::detail {

struct lock_mutex {
    std::mutex mutex;
};

namespace {

// One mutex per lock path this process has locked. Entries stay (a few dozen bytes per
// directory), so taking a lock again allocates nothing.
struct lock_registry {
    std::mutex guard;
    std::unordered_map<std::string, std::unique_ptr<lock_mutex>> entries;
};

lock_registry& registry() {
    static lock_registry r;
    return r;
}

lock_mutex* mutex_of(std::string const& path) {
    lock_registry& r = registry();
    std::lock_guard<std::mutex> hold(r.guard);
    auto it = r.entries.find(path);
    if (it == r.entries.end())
        it = r.entries.emplace(path, std::make_unique<lock_mutex>()).first;
    return it->second.get();
}

} // namespace

directory_lock::directory_lock(std::string const& dir) {
    take(utils::build_lock_file_path_for_dir(dir));
}

directory_lock::directory_lock(lock_file file) {
    take(file.path);
}

void directory_lock::take(std::string const& path) {
    mutex_ = mutex_of(path);
    mutex_->mutex.lock();
    // One descriptor both makes the lock file when it is missing and carries the lock.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        int const code = errno;
        mutex_->mutex.unlock();
        throw filesystem_error("cannot create lock file " + path + ": " +
                               osprey::os::system_error_text(code));
    }
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        int const code = errno;
        ::close(fd_);
        mutex_->mutex.unlock();
        throw filesystem_error("cannot lock " + path + ": " + osprey::os::system_error_text(code));
    }
}

directory_lock::~directory_lock() {
    ::close(fd_); // closing the descriptor drops the lock
    mutex_->mutex.unlock();
}

} // namespace resdbapi::detail
