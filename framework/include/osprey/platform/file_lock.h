// A cross-process lock on a file (flock): exclusive or shared. The lock belongs to this
// object's own open descriptor, so it holds while other descriptors of the same file are
// opened and closed, in this process or another (unlike classic fcntl record locks), and two
// file_lock objects on one file exclude each other also inside one process.
//
//   osprey::os::touch_file(path);
//   osprey::platform::file_lock lock(path);
//   std::lock_guard<osprey::platform::file_lock> hold(lock);   // or std::shared_lock
#pragma once

#include "osprey/export.h"

#include <string>

namespace osprey::platform {

class OSPREY_API file_lock {
public:
    // Opens the file, which must exist; throws std::system_error when it cannot be opened.
    explicit file_lock(std::string const& path);
    file_lock(file_lock const&) = delete;
    file_lock& operator=(file_lock const&) = delete;
    // Closing the descriptor releases a held lock.
    ~file_lock();

    // Exclusive lock (waits; throws std::system_error on failure), non-waiting try, release.
    void lock();
    [[nodiscard]] bool try_lock();
    void unlock();
    // Shared lock, the same way.
    void lock_shared();
    [[nodiscard]] bool try_lock_shared();
    void unlock_shared();

    [[nodiscard]] std::string const& get_path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace osprey::platform
