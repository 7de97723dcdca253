// A manual-reset event that a poll can wait on: set by one thread, it stays set (and wakes every
// waiter) until reset.
#pragma once

#include <mutex>

namespace host::platform {

class stop_event {
public:
    // Throws std::system_error when the system gives no descriptor.
    stop_event();
    ~stop_event();
    stop_event(stop_event const&) = delete;
    stop_event& operator=(stop_event const&) = delete;

    void set();
    void reset();
    [[nodiscard]] bool is_set() const;
    // Readable while the event is set.
    [[nodiscard]] int descriptor() const { return fd_; }

private:
    mutable std::mutex mutex_;
    int fd_ = -1;
    bool set_ = false;
};

} // namespace host::platform
