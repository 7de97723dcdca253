/*
 * Counts the calls to the replaced global operator new in one atomic counter, takes the memory
 * from malloc and gives it back through free in the matching deletes.
 */
#include "allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> glAllocations{0};
} // namespace

std::uint64_t bench_support::allocations() {
    return glAllocations.load(std::memory_order_relaxed);
}

// The replacements pair operator new with free by design, which GCC flags once it inlines them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    glAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the check below would take for a failure, so an empty
    // request asks for one byte.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void* operator new[](std::size_t size) {
    // The scalar form does the counting, so an array allocation counts once.
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
