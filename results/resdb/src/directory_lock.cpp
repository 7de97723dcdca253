#include "directory_lock.h"

#include "resdbapi/exceptions.h"
#include "resdbapi/utils.h"

#include <osprey/os/os.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <unordered_map>

namespace resdbapi::detail {

// One per lock path in use; dropped when its last user lets go.
struct lock_mutex {
    std::mutex mutex;
    std::size_t users = 0;
};

namespace {

struct lock_registry {
    std::mutex guard;
    std::unordered_map<std::string, std::unique_ptr<lock_mutex>> entries;
};

lock_registry& registry() {
    static lock_registry r;
    return r;
}

lock_mutex* acquire(std::string const& path) {
    lock_registry& r = registry();
    lock_mutex* m = nullptr;
    {
        std::lock_guard<std::mutex> hold(r.guard);
        auto& slot = r.entries[path];
        if (!slot)
            slot = std::make_unique<lock_mutex>();
        m = slot.get();
        ++m->users;
    }
    m->mutex.lock();
    return m;
}

void release(std::string const& path, lock_mutex* m) {
    m->mutex.unlock();
    lock_registry& r = registry();
    std::lock_guard<std::mutex> hold(r.guard);
    if (--m->users == 0)
        r.entries.erase(path);
}

} // namespace

directory_lock::directory_lock(std::string const& dir)
    : path_(utils::build_lock_file_path_for_dir(dir)) {
    mutex_ = acquire(path_);
    try {
        if (!osprey::os::touch_file(path_))
            throw filesystem_error("cannot create lock file " + path_ + ": " +
                                   osprey::os::system_error_text(errno));
        file_ = std::make_unique<osprey::platform::file_lock>(path_);
        file_->lock();
    } catch (std::system_error const& e) {
        file_.reset();
        release(path_, mutex_);
        throw filesystem_error("cannot lock " + path_ + ": " + e.code().message());
    } catch (...) {
        file_.reset();
        release(path_, mutex_);
        throw;
    }
}

directory_lock::~directory_lock() {
    file_.reset(); // closing the descriptor drops the lock
    release(path_, mutex_);
}

} // namespace resdbapi::detail
