#include "host/platform/stop_event.h"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <sys/eventfd.h>
#include <unistd.h>

namespace host::platform {

stop_event::stop_event() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) {
        throw std::system_error(errno, std::generic_category(), "host::platform::stop_event");
    }
}

stop_event::~stop_event() {
    close(fd_);
}

void stop_event::set() {
    std::lock_guard lock(mutex_);
    if (!set_) {
        std::uint64_t one = 1;
        // A non-blocking eventfd below its maximum always takes the value.
        (void)!write(fd_, &one, sizeof one);
        set_ = true;
    }
}

void stop_event::reset() {
    std::lock_guard lock(mutex_);
    if (set_) {
        std::uint64_t value = 0;
        (void)!read(fd_, &value, sizeof value);
        set_ = false;
    }
}

bool stop_event::is_set() const {
    std::lock_guard lock(mutex_);
    return set_;
}

} // namespace host::platform
