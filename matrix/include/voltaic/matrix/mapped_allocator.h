#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace voltaic::matrix::sparse_detail {

// A block of its own mapping, for the allocators below and the ordering's own: taken whole,
// given back whole.
inline void* map_block(std::size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return p;
}
inline void unmap_block(void* p, std::size_t bytes) noexcept {
    munmap(p, bytes);
}

// Storage for a set-up's short-lived arrays of some size, freed before its peak. On the heap
// such an array leaves a hole of resident pages, and whether a later large block takes that
// hole or fresh room falls with the heap's lay-out, which moves with the addresses a run gets:
// the 10^4 RC mesh's peak moved by 0.4-0.8 MB from run to run. A block of its own mapping is
// given back whole when it is freed.
template <typename T> struct mapped_allocator {
    using value_type = T;
    static constexpr std::size_t csMappedFrom = std::size_t{1} << 15;
    mapped_allocator() = default;
    template <typename U> mapped_allocator(const mapped_allocator<U>&) noexcept {}
    T* allocate(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < csMappedFrom)
            return std::allocator<T>().allocate(count);
        return static_cast<T*>(map_block(bytes));
    }
    void deallocate(T* p, std::size_t count) noexcept {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < csMappedFrom)
            std::allocator<T>().deallocate(p, count);
        else
            unmap_block(p, bytes);
    }
    friend bool operator==(const mapped_allocator&, const mapped_allocator&) noexcept {
        return true;
    }
};

template <typename T> using mapped_vector = std::vector<T, mapped_allocator<T>>;

} // namespace voltaic::matrix::sparse_detail
