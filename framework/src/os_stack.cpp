#include "osprey/os/stack.h"

#include <pthread.h>

#include <cstdint>
#include <limits>

namespace osprey::os {

namespace {

// The lowest address of this thread's stack, 0 when unknown; found once per thread (the
// stack grows down from its top towards it).
std::uintptr_t stack_low_end() {
    thread_local std::uintptr_t const low = [] {
        pthread_attr_t attr;
        if (::pthread_getattr_np(::pthread_self(), &attr) != 0)
            return std::uintptr_t{0};
        void* base = nullptr;
        std::size_t size = 0;
        int const got = ::pthread_attr_getstack(&attr, &base, &size);
        ::pthread_attr_destroy(&attr);
        return got == 0 ? reinterpret_cast<std::uintptr_t>(base) : std::uintptr_t{0};
    }();
    return low;
}

} // namespace

std::size_t stack_left() {
    std::uintptr_t const low = stack_low_end();
    // The frame address, not a local's: a sanitizer may keep locals on a heap of its own.
    auto const here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (low == 0 || here <= low)
        return low == 0 ? std::numeric_limits<std::size_t>::max() : 0;
    return here - low;
}

} // namespace osprey::os
