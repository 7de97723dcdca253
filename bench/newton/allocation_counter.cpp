// The replaced global allocation functions behind the allocation count. They live in a unit of
// their own, so no caller sees malloc and free through inlining.
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> glAllocations{0};
} // namespace

std::uint64_t bench_allocations::count() {
    return glAllocations.load(std::memory_order_relaxed);
}

void* operator new(std::size_t size) {
    glAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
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
