// A critical section: a recursive mutex (the owning thread may enter again), usable with
// std::lock_guard and std::unique_lock.
#pragma once

#include "osprey/export.h"

#include <mutex>

namespace osprey::platform {

class OSPREY_API critical_section {
public:
    critical_section() = default;
    critical_section(critical_section const&) = delete;
    critical_section& operator=(critical_section const&) = delete;

    void enter() { mutex_.lock(); }
    [[nodiscard]] bool try_enter() { return mutex_.try_lock(); }
    void leave() { mutex_.unlock(); }

    void lock() { enter(); }
    [[nodiscard]] bool try_lock() { return try_enter(); }
    void unlock() { leave(); }

private:
    std::recursive_mutex mutex_;
};

} // namespace osprey::platform
