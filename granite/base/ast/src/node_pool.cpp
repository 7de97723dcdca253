#include "granite/ast/node_pool.h"

#include "node_pool_inline.h"

#include <sys/mman.h>
#include <tbb/spin_mutex.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>

namespace granite::ast {

namespace pool_detail {

thread_local node_pool* glCurrentPool [[gnu::tls_model("initial-exec")]] = nullptr;

} // namespace pool_detail

namespace {

using pool_detail::csTagShift;
using pool_detail::csTextAddress;
using pool_detail::glCurrentPool;

std::atomic<std::uint64_t> glPoolsAlive{0};

// The free store's pool is shared by every thread. Its work under the lock is a few
// instructions (a free-list pop or push, a bump), so a spinning lock: the system mutex's lock
// and unlock cost several times the allocation itself (each location the database copies).
tbb::spin_mutex& free_store_lock() {
    static tbb::spin_mutex fsLock; // made at its first use, whatever the order of statics
    return fsLock;
}

using pool_detail::csHeaderBytes;
using pool_detail::slab_header;

std::atomic<std::uint64_t> glSlabsGivenBack{0};
// Emptied neighbours a drained pool gives back in one call.
constexpr std::size_t csGivenTogether = 8;
// A slab from the heap is asked for a little short of its size, so that malloc's header of the
// next block fits before the next boundary: slab after slab comes from the top of the heap
// without a gap for the alignment.
constexpr std::size_t csHeapSlabBytes = node_pool::slab_size - 16;
// Slabs of a pool taken from the heap (1 MiB: a netlist of some thousand lines), and the size
// of each mapped run after them.
constexpr std::uint64_t csHeapSlabs = 32;
constexpr std::size_t csRunBytes = std::size_t{1} << 21;

} // namespace

node_pool::scope::scope(et_slabs slabs)
    : pool_(new node_pool(false, slabs == et_slabs::evMappedOnly)), outer_(glCurrentPool) {
    glCurrentPool = pool_;
}

node_pool::scope::~scope() {
    glCurrentPool = outer_;
    pool_->close();
}

node_pool::node_pool(bool free_store, bool mapped_only)
    : free_store_(free_store), mapped_only_(free_store || mapped_only) {
    if (!free_store) {
        glPoolsAlive.fetch_add(1, std::memory_order_relaxed);
    }
}

std::uint64_t node_pool::pools_alive() {
    return glPoolsAlive.load(std::memory_order_relaxed);
}

node_pool::~node_pool() {
    if (!free_store_) {
        glPoolsAlive.fetch_sub(1, std::memory_order_relaxed);
    }
    for (std::string* text : texts_) {
        std::destroy_at(text); // built in slab memory; the short ones own nothing else
    }
    for (void* slab : slabs_) {
        ::operator delete(slab, std::align_val_t(slab_size));
    }
    for (void* run : runs_) {
        munmap(run, csRunBytes);
    }
}

node_pool& node_pool::free_store() {
    // Never destroyed: objects made outside every scope may outlive any static order.
    static node_pool* const fsFreeStore = new node_pool(true, true);
    return *fsFreeStore;
}

node_pool* node_pool::current() noexcept {
    return glCurrentPool;
}

[[gnu::noinline]] void node_pool::add_slab() {
    std::size_t bytes = 0;
    char* const slab = new_slab(bytes);
    next_ = slab + csHeaderBytes;
    end_ = slab + bytes;
}

void* node_pool::take_text(std::size_t size) {
    if (text_next_ == nullptr || static_cast<std::size_t>(text_end_ - text_next_) < size) {
        std::size_t bytes = 0;
        char* const slab = new_slab(bytes);
        text_next_ = slab + csHeaderBytes;
        text_end_ = slab + bytes;
    }
    void* p = text_next_;
    text_next_ += size;
    return p;
}

void node_pool::drain(void const* object) noexcept {
    node_pool* const pool = of(object);
    if (pool == nullptr || pool->free_store_ || pool->draining_) {
        return;
    }
    pool->draining_ = true;
    // What the lists hold stays unused: a drained slab's pages may be read as zeros later.
    std::fill(std::begin(pool->free_), std::end(pool->free_), nullptr);
}

std::uint64_t node_pool::slabs_given_back() {
    return glSlabsGivenBack.load(std::memory_order_relaxed);
}

void node_pool::give_back_slab(void* slab) noexcept {
    auto* const start = static_cast<char*>(slab);
    // The slab being filled keeps its pages: the next objects go there.
    if (next_ != nullptr && next_ >= start && next_ <= start + slab_size) {
        return;
    }
    // Nothing refers into the slab any more (no free list, no live object), so its header may
    // read as zeros too; the run stays mapped until the pool goes. Slabs empty in the order
    // they were filled: neighbours go back together, a call for several.
    if (start != emptied_end_) {
        give_back_emptied();
        emptied_begin_ = start;
    }
    emptied_end_ = start + slab_size;
    if (static_cast<std::size_t>(emptied_end_ - emptied_begin_) >= csGivenTogether * slab_size) {
        give_back_emptied();
    }
}

void node_pool::give_back_emptied() noexcept {
    auto const bytes = static_cast<std::size_t>(emptied_end_ - emptied_begin_);
    if (bytes != 0 && madvise(emptied_begin_, bytes, MADV_DONTNEED) == 0) {
        glSlabsGivenBack.fetch_add(bytes / slab_size, std::memory_order_relaxed);
    }
    emptied_begin_ = emptied_end_ = nullptr;
}

char* node_pool::new_slab(std::size_t& bytes) {
    void* slab = nullptr;
    bytes = slab_size;
    bool mapped = false;
    // The free store's slabs live until the pool empties, and its objects (the locations the
    // database copies for its records) are made among the records: slabs of it in the heap
    // would cut the space the records leave when they go into pieces too small for the set-up's
    // large blocks, which then grow the heap instead. Its slabs come from mapped runs from the
    // first.
    if (!mapped_only_ && slab_count_ < csHeapSlabs) {
        slabs_.reserve(slabs_.size() + 1);
        slab = ::operator new(csHeapSlabBytes, std::align_val_t(slab_size));
        slabs_.push_back(slab);
        bytes = csHeapSlabBytes;
    } else {
        if (run_next_ == run_end_) {
            map_run();
        }
        slab = run_next_;
        run_next_ += slab_size;
        mapped = true;
    }
    ++slab_count_;
    auto* const header = static_cast<slab_header*>(slab);
    header->pool = this;
    header->live = 0;
    header->mapped = mapped ? 1 : 0;
    return static_cast<char*>(slab);
}

void node_pool::map_run() {
    runs_.reserve(runs_.size() + 1);
    // Mapped with a slab to spare, then cut to the run that starts at a slab boundary.
    std::size_t const length = csRunBytes + slab_size;
    void* const base =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto const start = reinterpret_cast<std::uintptr_t>(base);
    auto const aligned = (start + slab_size - 1) & ~(std::uintptr_t{slab_size} - 1);
    std::size_t const head = aligned - start;
    std::size_t const tail = length - head - csRunBytes;
    if (head != 0) {
        munmap(base, head);
    }
    if (tail != 0) {
        munmap(reinterpret_cast<void*>(aligned + csRunBytes), tail);
    }
    runs_.push_back(reinterpret_cast<void*>(aligned));
    run_next_ = reinterpret_cast<char*>(aligned);
    run_end_ = run_next_ + csRunBytes;
}

void node_pool::release_runs() noexcept {
    // Every object is free, so every free list points into the runs only: all go.
    for (void* run : runs_) {
        munmap(run, csRunBytes);
    }
    runs_.clear();
    std::fill(std::begin(free_), std::end(free_), nullptr);
    slab_count_ = slabs_.size();
    run_next_ = run_end_ = next_ = end_ = nullptr;
}

void node_pool::close() noexcept {
    open_ = false;
    if (live_ == 0) {
        delete this;
    }
}

void* node_pool::allocate(std::size_t size) {
    return allocate_inline(glCurrentPool, size);
}

void* node_pool::allocate_in(node_pool* pool, std::size_t size) {
    return allocate_inline(pool, size);
}

void* node_pool::allocate_locked(std::size_t size) {
    node_pool& store = free_store();
    tbb::spin_mutex::scoped_lock const guard(free_store_lock());
    return store.take(size);
}

void node_pool::deallocate(void* p, std::size_t size) noexcept {
    deallocate_inline(p, size);
}

void node_pool::deallocate_rare(node_pool* pool, void* p, std::size_t size) noexcept {
    if (pool->free_store_) {
        tbb::spin_mutex::scoped_lock const guard(free_store_lock());
        pool->give(p, size);
        // A large circuit's database leaves its locations here, runs of them, and frees them all
        // when its records go after the expansion: kept, those runs would stay resident through
        // the set-up and the analyses. More than one run, so that a pool that empties and fills
        // again unmaps at most once per run it has filled.
        if (pool->live_ == 0 && pool->runs_.size() > 1) {
            pool->release_runs();
        }
        return;
    }
    pool->give(p, size);
    if (pool->live_ == 0 && !pool->open_) {
        delete pool; // its scope closed and its last object is gone
    }
}

std::string const* node_pool::intern(std::string const& text) {
    return intern_inline(text);
}

std::string const* node_pool::intern_miss(std::string const& text, std::uintptr_t& slot,
                                          std::uintptr_t tag) {
    // Texts live as long as the pool: their storage is not counted among its live objects. Only
    // a text too long to sit inside its string owns memory to give back later.
    bool const long_text = text.size() > std::string().capacity();
    if (long_text) {
        texts_.reserve(texts_.size() + 1);
    }
    void* storage = take_text(sizeof(std::string));
    auto* copy = new (storage) std::string(text);
    if (long_text) {
        texts_.push_back(copy);
    }
    auto const address = reinterpret_cast<std::uintptr_t>(copy);
    // An address above the tag's bits is never met in user space; such a text is only not cached.
    slot = (address & ~csTextAddress) == 0 ? (address | tag) : 0;
    return copy;
}

} // namespace granite::ast
