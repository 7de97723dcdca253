// The inline paths of node_pool for this library's node.cpp and node_pool.cpp (see node_pool.h).
#pragma once

#include "granite/ast/export.h"
#include "granite/ast/node_pool.h"
#include "short_text.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace granite::ast {

namespace pool_detail {

// The open scope's pool of each thread. Initial-exec: a read is one load at a fixed offset from
// the thread pointer, where the dynamic model called the loader's look-up at every node, location
// and text made (the library and its few bytes of thread storage come with the first plug-in).
GRANITE_AST_API extern thread_local node_pool* glCurrentPool [[gnu::tls_model("initial-exec")]];

// A text cache slot: the text's address in the low 48 bits, 16 bits of its hash above them.
constexpr unsigned csTagShift = 48;
constexpr std::uintptr_t csTextAddress = (std::uintptr_t{1} << csTagShift) - 1;

// The cache slot's hash. Nearly every text is a name or a number of a few characters: FNV-1a over
// them, inline, costs a third of the library's hash call; longer texts take the library's.
[[gnu::always_inline]] inline std::size_t hash_of(std::string const& text) {
    constexpr std::size_t csShort = 16;
    if (text.size() > csShort) {
        return std::hash<std::string_view>{}(std::string_view(text));
    }
    std::uint64_t h = 14695981039346656037ULL;
    for (char const c : text) {
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return static_cast<std::size_t>(h ^ (h >> 32)); // the slot takes the low bits
}

using text_detail::same_text;

} // namespace pool_detail

[[gnu::always_inline]] inline node_pool* node_pool::current_inline() noexcept {
    return pool_detail::glCurrentPool;
}

[[gnu::always_inline]] inline std::string const* node_pool::intern_inline(std::string const& text) {
    return intern_inline(text, pool_detail::hash_of(text));
}

[[gnu::always_inline]] inline std::string const* node_pool::intern_inline(std::string const& text,
                                                                          std::size_t hash) {
    assert(!free_store_ && "node_pool: the free store's pool shares no texts");
    assert(hash == pool_detail::hash_of(text) && "node_pool: a text's cache key is its hash");
    using namespace pool_detail;
    if (recent_.empty()) {
        recent_.assign(text_cache_size, 0);
    }
    std::uintptr_t const tag = static_cast<std::uintptr_t>(hash >> csTagShift) << csTagShift;
    std::uintptr_t& slot = recent_[hash & (text_cache_size - 1)];
    if ((slot & ~csTextAddress) == tag) {
        auto const* cached = reinterpret_cast<std::string const*>(slot & csTextAddress);
        if (cached != nullptr && same_text(*cached, text)) {
            return cached;
        }
    }
    return intern_miss(text, slot, tag);
}

namespace pool_detail {

// Each slab starts with the pool it belongs to and the count of its objects alive (texts are
// in slabs of their own and not counted); objects follow, 8-byte aligned.
struct slab_header {
    node_pool* pool;
    std::uint32_t live;
    std::uint32_t mapped; // from a mapped run (1) or the heap (0)
};
constexpr std::size_t csHeaderBytes = 16;
static_assert(sizeof(slab_header) <= csHeaderBytes);

[[gnu::always_inline]] inline slab_header* header_of(void const* p) noexcept {
    return reinterpret_cast<slab_header*>(reinterpret_cast<std::uintptr_t>(p) &
                                          ~(std::uintptr_t{node_pool::slab_size} - 1));
}

} // namespace pool_detail

// Nearly always a pop from a free list or a bump in the slab.
[[gnu::always_inline]] inline void* node_pool::take(std::size_t size) {
    assert(size % 8 == 0 && size != 0 && size <= max_object &&
           "node_pool: object size out of range");
    void*& head = free_[size / 8];
    if (head != nullptr) {
        void* p = head;
        head = *static_cast<void**>(p);
        ++live_;
        ++pool_detail::header_of(p)->live;
        return p;
    }
    if (next_ == nullptr || static_cast<std::size_t>(end_ - next_) < size) {
        add_slab();
    }
    void* p = next_;
    next_ += size;
    ++live_;
    ++pool_detail::header_of(p)->live;
    return p;
}

[[gnu::always_inline]] inline void node_pool::give(void* p, std::size_t size) noexcept {
    --live_;
    pool_detail::slab_header* const slab = pool_detail::header_of(p);
    --slab->live;
    if (draining_) [[unlikely]] {
        if (slab->live == 0 && slab->mapped != 0) {
            give_back_slab(slab);
        }
        return;
    }
    void*& head = free_[size / 8];
    *static_cast<void**>(p) = head;
    head = p;
}

[[gnu::always_inline]] inline void* node_pool::allocate_inline(node_pool* pool, std::size_t size) {
    if (pool != nullptr && !pool->free_store_) {
        return pool->take(size);
    }
    return allocate_locked(size);
}

[[gnu::always_inline]] inline void node_pool::deallocate_inline(void* p,
                                                                std::size_t size) noexcept {
    if (p == nullptr) {
        return;
    }
    node_pool* const pool = of(p);
    if (pool->free_store_ || (pool->live_ == 1 && !pool->open_)) {
        deallocate_rare(pool, p, size);
        return;
    }
    pool->give(p, size);
}

} // namespace granite::ast
