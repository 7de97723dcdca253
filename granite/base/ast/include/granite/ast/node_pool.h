// The memory of parse trees: nodes, their child-list blocks, their locations and their texts
// come from pools of 32 KiB slabs instead of one allocation each, and a text that nodes of a
// pool hold again and again (names of kinds, parameters, nodes met twice, common values) is
// stored once: a pool remembers the texts it met lately in a fixed cache, so unique names cost
// nothing beyond their own copy.
//
//   {
//       granite::ast::node_pool::scope pool;   // opens a pool for this thread
//       auto root = parse(...);                // every node made meanwhile comes from it
//   }                                          // the pool lives on with the tree
//   root.reset();                              // ... and goes with its last object
//
// A pool stays alive while its scope is open or any of its objects lives, so a subtree taken
// out of its tree stays valid. Objects made while no scope is open come from the free store's
// pool, which takes a lock, never shares texts and gives its runs back when it empties (having
// filled more than one). A pool (hence a tree) is used by one thread at a time; the free store's
// pool by any.
#pragma once

#include "granite/ast/export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace granite::ast {

namespace node_detail {
struct list_memory;
}

class GRANITE_AST_API node_pool {
public:
    // Where a scoped pool's slabs come from: its first ones from the heap, as usual, or all
    // from mapped runs, for a tree made on one thread and taken apart on another (the heap's
    // slabs would stay with the making thread's malloc arena, which the other thread's later
    // blocks cannot reuse, so they would fault fresh pages in).
    enum class et_slabs { evHeapFirst, evMappedOnly };

    // Opens a new pool for the objects this thread makes until the scope closes (scopes nest:
    // closing one restores the pool of the scope around it).
    class scope {
    public:
        explicit scope(et_slabs slabs = et_slabs::evHeapFirst);
        scope(scope const&) = delete;
        scope& operator=(scope const&) = delete;
        ~scope();

    private:
        node_pool* pool_;
        node_pool* outer_;
    };

    // Storage of size bytes (a multiple of 8, at most max_object) from the open scope's pool or
    // the free store's. Throws std::bad_alloc.
    [[nodiscard]] static void* allocate(std::size_t size);
    // The same from that pool (null: the free store's, safe from any thread).
    [[nodiscard]] static void* allocate_in(node_pool* pool, std::size_t size);
    // Gives back storage from allocate (any pool, any thread that may use that pool).
    static void deallocate(void* p, std::size_t size) noexcept;
    // The pool that storage from allocate belongs to: the one named at the start of its slab.
    [[nodiscard]] static node_pool* of(void const* p) noexcept {
        auto const base = reinterpret_cast<std::uintptr_t>(p) & ~(std::uintptr_t{slab_size} - 1);
        return *reinterpret_cast<node_pool* const*>(base);
    }
    // The open scope's pool on this thread, or null.
    [[nodiscard]] static node_pool* current() noexcept;

    // A copy of text in this pool, the one it met lately when it did (not for the free store's
    // pool, which shares nothing).
    [[nodiscard]] std::string const* intern(std::string const& text);

    // From now on the pool of `object` (storage from allocate) keeps no free lists and gives
    // each slab of its mapped runs back to the system as soon as the slab's last object goes:
    // for a tree that is only taken apart from then on, piece by piece (a walk that deletes each
    // statement once handled), so that its memory goes while the walk fills other structures.
    // Objects made afterwards still come from the pool, from fresh room. Nothing for the free
    // store's pool.
    static void drain(void const* object) noexcept;

    // Slabs given back by draining pools in this process (tests and reports).
    [[nodiscard]] static std::uint64_t slabs_given_back();

    // Scoped pools in existence in the process (tests and reports).
    [[nodiscard]] static std::uint64_t pools_alive();

    // Bytes in slabs, and objects alive (tests and reports).
    [[nodiscard]] std::uint64_t slab_bytes() const { return slab_count_ * slab_size; }
    [[nodiscard]] std::uint64_t live_objects() const { return live_; }
    [[nodiscard]] bool is_free_store() const { return free_store_; }

    // A slab is aligned to its size, so that an object finds its pool. The first slabs of a
    // pool come from the heap (32 KiB keeps glibc's aligned request below its mmap threshold):
    // a small tree's pages are then reused by what the program allocates after it. A large
    // tree's further slabs come from runs mapped on their own and unmapped with the pool, so its
    // memory goes back to the system instead of staying in the heap (or raising glibc's dynamic
    // mmap threshold, which would keep later large blocks in the heap too). The free store's
    // pool, which lives as long as the process, takes mapped runs only, as does a pool scoped
    // with et_slabs::evMappedOnly.
    static constexpr std::size_t slab_size = std::size_t{1} << 15;
    static constexpr std::size_t max_object = 64;
    static constexpr std::size_t text_cache_size = std::size_t{1} << 14;

private:
    node_pool(bool free_store, bool mapped_only);
    node_pool(node_pool const&) = delete;
    node_pool& operator=(node_pool const&) = delete;
    ~node_pool();

    // The node takes and gives its own storage through the inline paths below (defined in the
    // library's node_pool_inline.h): a node's allocation and release are then a few
    // instructions in place instead of two calls each.
    friend class node;
    friend struct node_detail::list_memory;
    inline void* take(std::size_t size);
    // A new slab to take from; apart from take, whose every other call is a few instructions.
    void add_slab();
    // Room for a text, from slabs of texts only: texts live as long as the pool, and among the
    // objects they would keep a drained slab from ever emptying.
    void* take_text(std::size_t size);
    // The first bytes of a new slab from the heap (the first slabs) or a run, its header set.
    char* new_slab(std::size_t& bytes);
    // A slab of a draining pool whose last object went: its pages go back to the system, with
    // those of the emptied slabs next to it.
    void give_back_slab(void* slab) noexcept;
    void give_back_emptied() noexcept;
    // A new run of mapped slabs to take slabs from.
    void map_run();
    // Unmaps every run of a pool none of whose objects lives (the free store's).
    void release_runs() noexcept;
    inline void give(void* p, std::size_t size) noexcept;
    // allocate_in and deallocate with their common case inline and the rest (the free store's
    // pool under its lock, the deletion of a pool whose last object went) out of line.
    static inline void* allocate_inline(node_pool* pool, std::size_t size);
    static inline void deallocate_inline(void* p, std::size_t size) noexcept;
    // The open scope's pool, read in place by the node's allocation.
    static inline node_pool* current_inline() noexcept;
    // intern with the look-up in the cache inline (a node's text is nearly always met there);
    // a text not found is copied by intern_miss.
    inline std::string const* intern_inline(std::string const& text);
    // The same with the text's cache key given (fixed_text::hash).
    inline std::string const* intern_inline(std::string const& text, std::size_t hash);
    [[nodiscard]] std::string const* intern_miss(std::string const& text, std::uintptr_t& slot,
                                                 std::uintptr_t tag);
    [[nodiscard]] static void* allocate_locked(std::size_t size);
    static void deallocate_rare(node_pool* pool, void* p, std::size_t size) noexcept;
    void close() noexcept;
    static node_pool& free_store();

    bool free_store_;
    bool mapped_only_; // every slab from a mapped run (the free store's and et_slabs::evMappedOnly)
    bool open_ = true; // a scope still holds the pool
    bool draining_ = false; // see drain
    std::uint64_t live_ = 0;
    std::vector<void*> slabs_; // from the heap
    std::vector<void*> runs_;  // mapped
    std::uint64_t slab_count_ = 0;
    char* run_next_ = nullptr; // the next slab of the last run
    char* run_end_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    char* text_next_ = nullptr; // the slab of texts being filled
    char* text_end_ = nullptr;
    char* emptied_begin_ = nullptr; // emptied slabs not given back yet (a draining pool)
    char* emptied_end_ = nullptr;
    void* free_[max_object / 8 + 1] = {}; // one free list per size in units of 8 bytes
    std::vector<std::string*> texts_;     // the long texts made, to destroy them
    // The cache of texts met lately, by hash: a text's address (below 2^48, like a node's text)
    // with 16 more bits of its hash above it, so that a text which only shares the slot is told
    // apart without reading it (in a large tree, a read of memory written long before).
    std::vector<std::uintptr_t> recent_;
};

} // namespace granite::ast
