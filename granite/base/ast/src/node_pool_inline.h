// The inline paths of node_pool for this library's node.cpp and node_pool.cpp (see node_pool.h).
#pragma once

#include "granite/ast/node_pool.h"

#include <cassert>

namespace granite::ast {

// Nearly always a pop from a free list or a bump in the slab.
[[gnu::always_inline]] inline void* node_pool::take(std::size_t size)
{
    assert(size % 8 == 0 && size != 0 && size <= max_object && "node_pool: object size out of range");
    void*& head = free_[size / 8];
    if (head != nullptr) {
        void* p = head;
        head = *static_cast<void**>(p);
        ++live_;
        return p;
    }
    if (next_ == nullptr || static_cast<std::size_t>(end_ - next_) < size) {
        add_slab();
    }
    void* p = next_;
    next_ += size;
    ++live_;
    return p;
}

[[gnu::always_inline]] inline void node_pool::give(void* p, std::size_t size) noexcept
{
    void*& head = free_[size / 8];
    *static_cast<void**>(p) = head;
    head = p;
    --live_;
}

[[gnu::always_inline]] inline void* node_pool::allocate_inline(node_pool* pool, std::size_t size)
{
    if (pool != nullptr && !pool->free_store_) {
        return pool->take(size);
    }
    return allocate_locked(size);
}

[[gnu::always_inline]] inline void node_pool::deallocate_inline(void* p, std::size_t size) noexcept
{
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
