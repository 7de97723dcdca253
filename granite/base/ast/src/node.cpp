#include "granite/ast/node.h"

#include "granite/ast/node_pool.h"

#include "node_pool_inline.h"

#include <osprey/mem_info.h>

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace granite::ast {

namespace {

constexpr std::uint8_t csPooled = 1;   // in a scope's pool: its text shared there, its block too
constexpr std::uint8_t csOwnsText = 2; // the text is a string of the node's own

// Every address a word holds must leave its tag bits free.
std::uintptr_t checked_address(void const* p, std::uintptr_t free_bits) {
    auto const a = reinterpret_cast<std::uintptr_t>(p);
    if ((a & free_bits) != 0) {
        throw std::logic_error("granite::ast::node: an address with bits the node needs");
    }
    return a;
}

// Constant-initialised, so that reading it takes no guard of a function-local static: every
// node starts with it and every text without characters is it. clang 14 cannot evaluate
// libstdc++'s string constructor at compile time (the fuzz build): there it is initialised as
// the library loads, before any code of a library that uses it runs.
#if defined(__clang__)
std::string const csEmptyText;
#else
constinit std::string const csEmptyText;
#endif

std::string const& empty_text() {
    return csEmptyText;
}

// What operator new handed out last on this thread: the constructor learns from it whether the
// node lives in a scope's pool (a node on the stack or inside another object does not).
struct allocation_hint {
    void const* address = nullptr;
    node_pool* pool = nullptr;
};
// Initial-exec, as the pool's: read and written at every node made.
[[gnu::tls_model("initial-exec")]] thread_local allocation_hint glHint;

} // namespace

// ---- allocation ---------------------------------------------------------------------------------

void* node_detail::list_memory::take(node_pool* pool, std::size_t bytes) {
    if (pool != nullptr && bytes != 0 && bytes <= node_pool::max_object) {
        return node_pool::allocate_inline(pool, (bytes + 7) & ~std::size_t{7});
    }
    return ::operator new(bytes);
}

void node_detail::list_memory::give(node_pool* pool, void* p, std::size_t bytes) noexcept {
    if (pool != nullptr && bytes != 0 && bytes <= node_pool::max_object) {
        node_pool::deallocate_inline(p, (bytes + 7) & ~std::size_t{7});
        return;
    }
    // Unsized: clang leaves sized deallocation off unless asked for it.
    ::operator delete(p);
}

void* node::operator new(std::size_t size) {
    node_pool* const pool = node_pool::current_inline();
    void* p = node_pool::allocate_inline(pool, size);
    glHint = {p, pool != nullptr && !pool->is_free_store() ? pool : nullptr};
    return p;
}

void node::operator delete(node* n, std::destroying_delete_t) {
    n->~node();
    node_pool::deallocate_inline(n, sizeof(node));
}

void node::operator delete(void* p) noexcept {
    node_pool::deallocate_inline(p, sizeof(node));
}

// ---- life cycle -------------------------------------------------------------------------------

node::node() : node(evNetlistContainer, std::string()) {}

// Flattened, as the other steps the grammars take at every node (adding a child, a location, a
// list with room): the pool's allocation, the text cache's look-up and copy and the list's steps
// are inlined into the one call, where each was a call of its own with its own frame (10k RC
// ladder: a twentieth of the parse's instructions).
[[gnu::flatten]] node::node(et_node_type const& type, std::string const& value)
    : text_(reinterpret_cast<std::uintptr_t>(&empty_text()) |
            (std::uintptr_t{type} << type_shift)) {
    if (glHint.address == this) {
        if (glHint.pool != nullptr) {
            text_ |= csPooled;
        }
        glHint = {};
    }
    init_text(value, nullptr);
}

[[gnu::flatten]] node::node(et_node_type const& type, fixed_text const& value)
    : text_(reinterpret_cast<std::uintptr_t>(&empty_text()) |
            (std::uintptr_t{type} << type_shift)) {
    if (glHint.address == this) {
        if (glHint.pool != nullptr) {
            text_ |= csPooled;
        }
        glHint = {};
    }
    std::size_t const hash = value.hash();
    init_text(value.text(), &hash);
}

fixed_text::fixed_text(std::string text)
    : text_(std::move(text)), hash_(pool_detail::hash_of(text_)) {}

node::node(node const& other) : node(other.get_type(), other.get_value()) {
    try {
        if (parser::info const* info = other.get_parser_info()) {
            set_parser_info(info->copy());
        }
        if (!other.has_list()) {
            return;
        }
        if (other.get_type() == evReferenceContainer) {
            // Copying the referenced nodes would leave copies that nobody owns.
            children_type& list = create_meta_children(other.child_count());
            for (std::size_t i = 0; i < other.child_count(); ++i) {
                list.push_back(other.child(i));
            }
            return;
        }
        if (other.child_count() == 0) {
            (void)create_meta_children(0); // an empty list is copied as an empty list
            return;
        }
        // Level by level through an explicit stack: a tree may be as deep as its text is long.
        std::vector<std::pair<node const*, node*>> work{{&other, this}};
        while (!work.empty()) {
            auto const [source, copy] = work.back();
            work.pop_back();
            std::size_t const count = source->child_count();
            if (source != &other) {
                if (parser::info const* info = source->get_parser_info()) {
                    copy->set_parser_info(info->copy());
                }
                if (!source->has_list()) {
                    continue;
                }
                if (source->get_type() == evReferenceContainer) {
                    children_type& list = copy->create_meta_children(count);
                    for (std::size_t i = 0; i < count; ++i) {
                        list.push_back(source->child(i));
                    }
                    continue;
                }
                if (count == 0) {
                    (void)copy->create_meta_children(0);
                    continue;
                }
            }
            for (std::size_t i = 0; i < count; ++i) {
                node const* child = source->child(i);
                if (child == nullptr) {
                    continue; // taken out (take_child)
                }
                node* made = copy->add_child(new node(child->get_type(), child->get_value()));
                work.emplace_back(child, made);
            }
        }
    } catch (...) {
        // The destructor does not run for a constructor that failed: free what was built.
        release_everything();
        throw;
    }
}

node::~node() {
    release_everything();
}

// In place for the few nodes of a statement, so that deleting one (as the walk does after each)
// takes nothing from the heap; a larger tree spills over.
struct node::work_list : boost::container::small_vector<node*, 16> {};

void node::release_everything() noexcept {
    // Each node gives its children to the work list before it goes, so no destruction nests.
    work_list work;
    collect_children(work);
    while (!work.empty()) {
        node* n = work.back();
        work.pop_back();
        if (n == nullptr) {
            continue; // a statement taken out of its list (take_child)
        }
        n->discard(work);
        node_pool::deallocate_inline(n, sizeof(node));
    }
    release_storage();
    release_text();
}

// Inline: every node made sets its text.
[[gnu::always_inline]] inline void node::set_text(std::string const* text, std::uint8_t flags) {
    text_ =
        (text_ & ~std::uintptr_t{text_address | 3}) | checked_address(text, ~text_address) | flags;
}

namespace {

// A text of a node's own (outside every scope's pool): out of the common path, which then
// needs no registers kept across an allocation.
[[gnu::noinline]] std::string const* owned_copy(std::string const& value) {
    return new std::string(value);
}

} // namespace

// Inline into the constructor: every node made runs it.
[[gnu::always_inline]] inline void node::init_text(std::string const& value,
                                                   std::size_t const* hash) {
    std::uint8_t const pooled = flags() & csPooled;
    if (value.empty()) {
        set_text(&empty_text(), pooled);
    } else if (pooled != 0) {
        node_pool* const pool = node_pool::of(this);
        set_text(hash != nullptr ? pool->intern_inline(value, *hash) : pool->intern_inline(value),
                 pooled);
    } else {
        std::unique_ptr<std::string const> owned(owned_copy(value));
        set_text(owned.get(), csOwnsText);
        owned.release();
    }
}

// Inline: the tree's deletion runs it at every node.
[[gnu::always_inline]] inline void node::release_text() noexcept {
    if ((flags() & csOwnsText) != 0) {
        delete text();
    }
    text_ = (text_ & ~std::uintptr_t{text_address | csOwnsText}) |
            reinterpret_cast<std::uintptr_t>(&empty_text());
}

void node::set_value(std::string const& value) {
    if (value == get_value()) {
        return;
    }
    std::string const* const old = text();
    std::uint8_t const old_flags = flags();
    init_text(value, nullptr);
    if ((old_flags & csOwnsText) != 0) {
        delete old;
    }
}

void node::set_type(et_node_type const& type) {
    text_ =
        (text_ & ((std::uintptr_t{1} << type_shift) - 1)) | (std::uintptr_t{type} << type_shift);
}

// ---- storage ------------------------------------------------------------------------------------

std::uintptr_t node::storage() const {
    return std::atomic_ref<std::uintptr_t>(storage_).load(std::memory_order_acquire);
}

node::et_kind node::kind() const {
    // A reader's exchange changes only the address, never the kind: a plain read is enough.
    return static_cast<et_kind>((storage_ & csKindBits) >> 1);
}

void node::set_storage(et_kind kind, std::uintptr_t value, bool is_block) {
    storage_ = value | (std::uintptr_t{kind} << 1) | (is_block ? csBlockTag : 0);
}

node::block* node::list_block() const {
    std::uintptr_t const s = storage();
    if (((s & csKindBits) >> 1) != evKindList || (s & csBlockTag) == 0) {
        return nullptr;
    }
    return reinterpret_cast<block*>(s & csAddressBits);
}

node::located_child* node::located() const {
    // A pair stays at its address while readers read (only a change of the node replaces it).
    std::uintptr_t const s = storage_;
    if (((s & csKindBits) >> 1) != evKindLocatedChild) {
        return nullptr;
    }
    return reinterpret_cast<located_child*>(s & csAddressBits);
}

bool node::has_list() const {
    et_kind const k = kind();
    return k == evKindList || k == evKindLocatedChild;
}

node::block* node::located_list() const {
    // As materialize: readers may meet here; the list is made on the free store and put beside
    // the pair by one exchange, whoever loses gives its own back.
    located_child* const pair = located();
    std::atomic_ref<block*> made(pair->made);
    block* b = made.load(std::memory_order_acquire);
    if (b != nullptr) {
        return b;
    }
    void* memory = node_pool::allocate_inline(nullptr, sizeof(block));
    b = new (memory) block(nullptr);
    try {
        if (pair->only != nullptr) {
            b->list.push_back(pair->only);
        }
    } catch (...) {
        b->~block();
        node_pool::deallocate_inline(memory, sizeof(block));
        throw;
    }
    block* expected = nullptr;
    if (made.compare_exchange_strong(expected, b, std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
        return b;
    }
    b->~block();
    node_pool::deallocate_inline(memory, sizeof(block));
    return expected;
}

node::block* node::unpair() {
    located_child* const pair = located();
    block* b = pair->made;
    if (b == nullptr) {
        b = make_block(pair->only, nullptr); // may throw: the pair is still whole
    }
    b->info = pair->info;
    node_pool::deallocate_inline(pair, sizeof(located_child));
    set_storage(evKindList, reinterpret_cast<std::uintptr_t>(b), true);
    return b;
}

node* node::first_child() const {
    std::uintptr_t const s = storage();
    return (s & csBlockTag) != 0 ? nullptr : reinterpret_cast<node*>(s & csAddressBits);
}

node::block* node::make_block(node* first, parser::info* info, std::size_t room) {
    node_pool* const pool = (flags() & csPooled) != 0 ? node_pool::of(this) : nullptr;
    void* memory = node_pool::allocate_inline(pool, sizeof(block));
    auto* b = new (memory) block(pool);
    try {
        if (first != nullptr) {
            b->list.reserve(std::max<std::size_t>(1 + room, 2));
            b->list.push_back(first);
        } else if (room != 0) {
            b->list.reserve(room);
        }
    } catch (...) {
        b->~block();
        node_pool::deallocate_inline(memory, sizeof(block));
        throw;
    }
    b->info = info;
    return b;
}

node::block* node::materialize() const {
    // Readers may meet here on several threads: the block is made on the free store and put in
    // place by one exchange (the kind bits stay); whoever loses gives its own back.
    std::uintptr_t s = storage();
    if ((s & csBlockTag) != 0) {
        return reinterpret_cast<block*>(s & csAddressBits);
    }
    void* memory = node_pool::allocate_inline(nullptr, sizeof(block));
    auto* b = new (memory) block(nullptr);
    try {
        if (node* only = reinterpret_cast<node*>(s & csAddressBits)) {
            b->list.push_back(only);
        }
    } catch (...) {
        b->~block();
        node_pool::deallocate_inline(memory, sizeof(block));
        throw;
    }
    std::uintptr_t const made = reinterpret_cast<std::uintptr_t>(b) | (s & csKindBits) | csBlockTag;
    if (std::atomic_ref<std::uintptr_t>(storage_).compare_exchange_strong(
            s, made, std::memory_order_acq_rel, std::memory_order_acquire)) {
        return b;
    }
    b->~block();
    node_pool::deallocate_inline(memory, sizeof(block));
    return reinterpret_cast<block*>(s & csAddressBits);
}

// Inline: the tree's deletion runs it at every node.
[[gnu::always_inline]] inline void node::collect_children(work_list& work) noexcept {
    if (!has_list() || get_type() == evReferenceContainer) {
        return; // a reference container owns none of its children
    }
    if (located_child* pair = located()) {
        if (pair->made != nullptr) {
            work.insert(work.end(), pair->made->list.begin(), pair->made->list.end());
            pair->made->list.clear();
        } else {
            work.push_back(pair->only);
            pair->only = nullptr;
        }
        return;
    }
    if (block* b = list_block()) {
        work.insert(work.end(), b->list.begin(), b->list.end());
        b->list.clear();
    } else if (node* only = first_child()) {
        work.push_back(only);
        set_storage(evKindList, 0, false);
    }
}

// Inline: the tree's deletion runs it at every node but the first. What the destructor would do,
// from one read of the storage word, without a second list and without clearing the words of a
// node whose memory goes back to its pool next.
[[gnu::always_inline]] inline void node::discard(work_list& work) noexcept {
    std::uintptr_t const s = storage_;
    bool const owns_children = get_type() != evReferenceContainer;
    switch (static_cast<et_kind>((s & csKindBits) >> 1)) {
    case evKindInfo:
        delete reinterpret_cast<parser::info*>(s & csAddressBits);
        break;
    case evKindList:
        if ((s & csBlockTag) != 0) {
            auto* b = reinterpret_cast<block*>(s & csAddressBits);
            if (owns_children) {
                work.insert(work.end(), b->list.begin(), b->list.end());
            }
            delete b->info;
            b->~block();
            node_pool::deallocate_inline(b, sizeof(block));
        } else if (auto* only = reinterpret_cast<node*>(s & csAddressBits);
                   only != nullptr && owns_children) {
            work.push_back(only);
        }
        break;
    case evKindLocatedChild: {
        auto* pair = reinterpret_cast<located_child*>(s & csAddressBits);
        if (owns_children) {
            if (pair->made != nullptr) {
                work.insert(work.end(), pair->made->list.begin(), pair->made->list.end());
            } else {
                work.push_back(pair->only);
            }
        }
        release_pair(pair);
        break;
    }
    case evKindNone:
        break;
    }
    if ((flags() & csOwnsText) != 0) {
        delete text();
    }
}

void node::release_pair(located_child* pair) noexcept {
    delete pair->info;
    if (block* made = pair->made) {
        made->~block();
        node_pool::deallocate_inline(made, sizeof(block));
    }
    node_pool::deallocate_inline(pair, sizeof(located_child));
}

// Inline: the tree's deletion runs it at every node.
[[gnu::always_inline]] inline void node::release_storage() noexcept {
    if (kind() == evKindInfo) {
        delete reinterpret_cast<parser::info*>(storage_ & csAddressBits);
    } else if (located_child* pair = located()) {
        release_pair(pair);
    } else if (block* b = list_block()) {
        delete b->info;
        b->~block();
        node_pool::deallocate_inline(b, sizeof(block));
    }
    storage_ = 0;
}

// ---- children -----------------------------------------------------------------------------------

bool node::has_children() const {
    if (block* b = list_block()) {
        return !b->list.empty();
    }
    if (kind() == evKindLocatedChild) {
        return child_count() != 0;
    }
    return kind() == evKindList && first_child() != nullptr;
}

std::size_t node::child_capacity() const {
    if (block const* b = list_block()) {
        return b->list.capacity();
    }
    if (located_child* pair = located()) {
        block const* made = std::atomic_ref<block*>(pair->made).load(std::memory_order_acquire);
        return made != nullptr ? made->list.capacity() : 1;
    }
    return kind() == evKindList && first_child() != nullptr ? 1 : 0;
}

node::children_type& node::get_children() {
    if (kind() == evKindLocatedChild) {
        return located_list()->list;
    }
    if (kind() != evKindList) {
        throw missing_children();
    }
    return materialize()->list;
}

node::children_type const& node::get_children() const {
    if (kind() == evKindLocatedChild) {
        return located_list()->list;
    }
    if (kind() != evKindList) {
        throw missing_children();
    }
    return materialize()->list;
}

node* node::operator[](std::size_t index) const {
    if (!has_children()) {
        throw missing_children();
    }
    std::size_t const count = child_count();
    if (index >= count) {
        throw std::out_of_range("granite::ast::node: child " + std::to_string(index) + " of " +
                                std::to_string(count));
    }
    return child(index);
}

[[gnu::flatten]] node* node::add_child(node* child) {
    if (child == nullptr) {
        throw std::invalid_argument("granite::ast::node::add_child: null child");
    }
    // The commonest case first: the only child of a node without a list or a location.
    if (auto const address = reinterpret_cast<std::uintptr_t>(child);
        storage_ == 0 && (address & ~csAddressBits) == 0) {
        set_storage(evKindList, address, false);
        return child;
    }
    std::unique_ptr<node> owned(child); // deleted if the list cannot grow
    std::uintptr_t const address = checked_address(child, ~csAddressBits);
    switch (kind()) {
    case evKindNone:
        set_storage(evKindList, address, false);
        break;
    case evKindInfo: {
        block* b = make_block(child, reinterpret_cast<parser::info*>(storage_ & csAddressBits));
        set_storage(evKindList, reinterpret_cast<std::uintptr_t>(b), true);
        break;
    }
    case evKindList:
        if (block* b = list_block()) {
            b->list.push_back(child);
        } else if (node* only = first_child()) {
            block* made = make_block(only, nullptr);
            try {
                made->list.push_back(child);
            } catch (...) {
                made->~block();
                node_pool::deallocate_inline(made, sizeof(block));
                throw;
            }
            set_storage(evKindList, reinterpret_cast<std::uintptr_t>(made), true);
        } else {
            set_storage(evKindList, address, false);
        }
        break;
    case evKindLocatedChild:
        unpair()->list.push_back(child);
        break;
    }
    return owned.release();
}

// The first child of a node without a location, and a child for a list with room (the element
// statements reserve theirs), go in place without add_child's general path.
[[gnu::always_inline]] inline node* node::add_made_child(node* child) {
    std::uintptr_t const s = storage_;
    if (s == 0) {
        auto const address = reinterpret_cast<std::uintptr_t>(child);
        if ((address & ~csAddressBits) == 0) {
            set_storage(evKindList, address, false);
            return child;
        }
    }
    if (((s & csKindBits) >> 1) == evKindList && (s & csBlockTag) != 0) {
        children_type& list = reinterpret_cast<block*>(s & csAddressBits)->list;
        if (list.size() < list.capacity()) {
            list.push_back(child);
            return child;
        }
    }
    return add_child(child);
}

[[gnu::flatten]] node* node::add_child(et_node_type const& type, std::string const& value) {
    return add_made_child(new node(type, value));
}

[[gnu::flatten]] node* node::add_child(et_node_type const& type, fixed_text const& value) {
    return add_made_child(new node(type, value));
}

node* node::add_child(node const& other) {
    return add_child(new node(other));
}

node* node::add_named_value(std::string const& name, et_node_type const& type,
                            std::string const& value) {
    auto named = std::make_unique<node>(evNamedValue, name);
    named->add_child(type, value);
    return add_child(named.release());
}

node* node::add_pin(std::string const& name) {
    auto pin = std::make_unique<node>(evPin, std::string());
    pin->add_child(evStringValue, name);
    return add_child(pin.release());
}

void node::copy_children(node const& source) {
    if (!source.has_children()) {
        return;
    }
    // By index and count: the source may be this node, whose list grows meanwhile.
    std::size_t const count = source.child_count();
    for (std::size_t i = 0; i < count; ++i) {
        add_child(*source.child(i));
    }
}

void node::take_children(node& source) {
    if (&source == this || !source.has_children()) {
        return;
    }
    std::size_t const count = source.child_count();
    if (kind() == evKindNone && count == 1) {
        set_storage(evKindList, reinterpret_cast<std::uintptr_t>(source.child(0)), false);
    } else {
        // Room first, so that no child is left owned twice when the list cannot grow.
        children_type& list = create_meta_children(count);
        for (std::size_t i = 0; i < count; ++i) {
            list.push_back(source.child(i));
        }
    }
    source.clear_children();
}

node* node::take_child(std::size_t index) {
    if (index >= child_count()) {
        throw std::out_of_range("node::take_child: no child at that index");
    }
    if (kind() == evKindLocatedChild) {
        (void)unpair(); // the null stays in a list of one, as in a block's
    }
    if (block* b = list_block()) {
        node* const taken = b->list[index];
        b->list[index] = nullptr;
        return taken;
    }
    node* const taken = first_child();
    set_storage(evKindList, 0, false);
    return taken;
}

void node::clear_children() {
    if (located_child* pair = located()) {
        // Without an allocation (the children may be owned elsewhere already): a pair without
        // its child is an empty list beside the location.
        if (pair->made != nullptr) {
            pair->made->list.clear();
        }
        pair->only = nullptr;
        return;
    }
    if (kind() != evKindList) {
        return;
    }
    if (block* b = list_block()) {
        b->list.clear();
    } else {
        set_storage(evKindList, 0, false);
    }
}

[[gnu::flatten]] node::children_type& node::create_meta_children(std::size_t n) {
    block* b = kind() == evKindLocatedChild ? unpair() : list_block();
    if (b == nullptr) {
        // The room comes with the new list: one allocation.
        switch (kind()) {
        case evKindNone:
            b = make_block(nullptr, nullptr, n);
            break;
        case evKindInfo:
            b = make_block(nullptr, reinterpret_cast<parser::info*>(storage_ & csAddressBits), n);
            break;
        case evKindList:
        case evKindLocatedChild: // a pair is a block by now
            b = make_block(first_child(), nullptr, n);
            break;
        }
        set_storage(evKindList, reinterpret_cast<std::uintptr_t>(b), true);
        return b->list;
    }
    b->list.reserve(b->list.size() + n);
    return b->list;
}

// ---- location -----------------------------------------------------------------------------------

[[gnu::flatten]] void node::set_parser_info(parser::info* info) {
    if (info == get_parser_info()) {
        return;
    }
    std::unique_ptr<parser::info> incoming(info);
    std::uintptr_t const address = checked_address(info, ~csAddressBits);
    switch (kind()) {
    case evKindNone:
        if (info != nullptr) {
            set_storage(evKindInfo, address, false);
            incoming.release();
        }
        break;
    case evKindInfo:
        delete reinterpret_cast<parser::info*>(storage_ & csAddressBits);
        if (info != nullptr) {
            set_storage(evKindInfo, address, false);
            incoming.release();
        } else {
            storage_ = 0;
        }
        break;
    case evKindList:
        if (block* b = list_block()) {
            delete b->info;
            b->info = incoming.release();
        } else if (node* only = first_child(); only != nullptr && info != nullptr) {
            node_pool* const pool = (flags() & csPooled) != 0 ? node_pool::of(this) : nullptr;
            void* memory = node_pool::allocate_inline(pool, sizeof(located_child));
            auto* pair = new (memory) located_child{only, incoming.release(), nullptr};
            set_storage(evKindLocatedChild, reinterpret_cast<std::uintptr_t>(pair), false);
        } else if (info != nullptr) {
            block* made = make_block(nullptr, info);
            incoming.release();
            set_storage(evKindList, reinterpret_cast<std::uintptr_t>(made), true);
        }
        break;
    case evKindLocatedChild:
        if (info != nullptr) {
            located_child* const pair = located();
            delete pair->info;
            pair->info = incoming.release();
        } else {
            block* const b = unpair();
            delete b->info;
            b->info = nullptr;
        }
        break;
    }
}

parser::info* node::get_parser_info() const {
    if (kind() == evKindInfo) {
        return reinterpret_cast<parser::info*>(storage_ & csAddressBits);
    }
    if (located_child const* pair = located()) {
        return pair->info;
    }
    if (block* b = list_block()) {
        return b->info;
    }
    return nullptr;
}

int node::get_storage_layout() const {
    switch (kind()) {
    case evKindNone:
        return 0;
    case evKindInfo:
        return 1;
    case evKindList:
        break;
    case evKindLocatedChild:
        return 3;
    }
    block const* b = list_block();
    return b != nullptr && b->info != nullptr ? 3 : 2;
}

// ---- memory -------------------------------------------------------------------------------------

void node::extract_mem_usage(osprey::mem_info& record) const {
    // Iterative; a text several nodes share is counted once.
    std::unordered_set<std::string const*> texts;
    std::vector<node const*> work{this};
    std::uint64_t bytes = 0;
    while (!work.empty()) {
        node const* n = work.back();
        work.pop_back();
        bytes += sizeof(node);
        std::string const* text = n->text();
        if (!text->empty() && texts.insert(text).second) {
            // The string object, and its characters when they do not fit inside it.
            bytes += sizeof(std::string) + (text->capacity() > 15 ? text->capacity() + 1 : 0);
        }
        if (n->get_parser_info() != nullptr) {
            bytes += sizeof(void*);
        }
        if (block const* b = n->list_block()) {
            bytes += sizeof(block) + b->list.capacity() * sizeof(node*);
        } else if (located_child const* pair = n->located()) {
            bytes += sizeof(located_child);
            if (block const* made = pair->made) {
                bytes += sizeof(block) + made->list.capacity() * sizeof(node*);
            }
        }
        if (n->get_type() == evReferenceContainer) {
            continue; // the referenced nodes are counted where they are owned
        }
        for (std::size_t i = 0; i < n->child_count(); ++i) {
            if (node const* child = n->child(i)) {
                work.push_back(child);
            }
        }
    }
    record.add_size(bytes);
}

} // namespace granite::ast
