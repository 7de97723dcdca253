#include "huge_page_arena.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>

namespace voltaic::plugin::device {

namespace {

// The first bytes of a block count the chunks still in it.
struct block_header {
    std::size_t live = 0;
};

struct arena_state {
    std::mutex mutex;
    char* current = nullptr; // the block being carved
    std::size_t used = 0;    // bytes of it given out, header included
};

// Never destroyed: chunks may be freed by other objects' destructors at exit.
arena_state& state() {
    static auto* const s = new arena_state();
    return *s;
}

// A mapping of `bytes` (a multiple of csBlock) aligned to csBlock and advised as huge pages.
char* map_aligned(std::size_t bytes) {
    std::size_t const span = bytes + huge_page_arena::csBlock;
    void* const raw =
        ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto const address = reinterpret_cast<std::uintptr_t>(raw);
    std::uintptr_t const start =
        (address + huge_page_arena::csBlock - 1) & ~(huge_page_arena::csBlock - 1);
    if (start > address) {
        ::munmap(raw, start - address);
    }
    std::uintptr_t const end = start + bytes;
    if (address + span > end) {
        ::munmap(reinterpret_cast<void*>(end), address + span - end);
    }
    void* const block = reinterpret_cast<void*>(start);
    ::madvise(block, bytes, MADV_HUGEPAGE); // advice: without it the pages are small
    return static_cast<char*>(block);
}

std::size_t rounded(std::size_t bytes, std::size_t to) {
    return (bytes + to - 1) / to * to;
}

} // namespace

void* huge_page_arena::allocate(std::size_t bytes, std::size_t alignment) {
    std::size_t const head = rounded(sizeof(block_header), alignment);
    if (head + bytes > csBlock) {
        return map_aligned(rounded(bytes, csBlock));
    }
    arena_state& s = state();
    std::lock_guard const lock(s.mutex);
    std::size_t at = rounded(s.used, alignment);
    if (s.current == nullptr || at + bytes > csBlock) {
        char* const old = s.current;
        s.current = map_aligned(csBlock);
        new (s.current) block_header();
        if (old != nullptr && reinterpret_cast<block_header*>(old)->live == 0) {
            ::munmap(old, csBlock);
        }
        at = head;
    }
    s.used = at + bytes;
    ++reinterpret_cast<block_header*>(s.current)->live;
    return s.current + at;
}

void huge_page_arena::release(void* p, std::size_t bytes) noexcept {
    if (p == nullptr) {
        return;
    }
    // A large request's mapping starts at a block boundary, a chunk never does (the header).
    auto const address = reinterpret_cast<std::uintptr_t>(p);
    if ((address & (csBlock - 1)) == 0) {
        ::munmap(p, rounded(bytes, csBlock));
        return;
    }
    char* const block = reinterpret_cast<char*>(address & ~(csBlock - 1));
    arena_state& s = state();
    std::lock_guard const lock(s.mutex);
    auto* const header = reinterpret_cast<block_header*>(block);
    if (--header->live == 0 && block != s.current) {
        ::munmap(block, csBlock);
    }
}

} // namespace voltaic::plugin::device
