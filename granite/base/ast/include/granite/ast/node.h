// The parse-tree node: a type, a value text, an optional ordered child list and an optional
// owned location.
//
// A node owns its children and deletes them with itself, except a node of type
// evReferenceContainer: its children are references to nodes owned elsewhere (an include of a
// file read before points to that file's tree), which it neither deletes nor copies deeply.
// Ownership follows the type at the time of destruction, so a caller that retypes a node to
// evReferenceContainer takes over its current children.
//
// The storage is in one of four layouts: 0 nothing, 1 location only, 2 child list only, 3 child
// list and location. A list, once created, stays (possibly empty); a location stays until
// replaced.
//
// Memory: a node takes two words. One holds its text (a text the nodes of a pool repeat is
// stored once, see node_pool.h) with the type in the top 16 bits, which no user-space address
// uses; the other holds by layout nothing, the location, the only child of a list (the
// commonest list, held in place), a pair of the only child and the location (a statement of one
// part: an initial condition, a node set), or a block with the list and the location. A list is
// a std::vector from the moment get_children() or create_meta_children() hands it out or it
// grows past one child, and stays at its address from then on (a pair keeps the list a reader
// asked for beside it until the node changes). Nodes are made from the pool of the
// thread's open node_pool::scope (or the free store's pool). Destroying, copying, printing and
// measuring a tree use explicit stacks, so a tree may be as deep as its text is long. Several
// threads may read one tree at once (also get_children()); a tree is changed by one thread at a
// time, while no other reads it.
#pragma once

#include "granite/ast/exceptions.h"
#include "granite/ast/export.h"
#include "granite/ast/info.h"
#include "granite/ast/node_type.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace osprey {
class mem_info;
}

namespace granite::ast {

class node;
class node_pool;

namespace node_detail {

// Memory of child lists: a short list (most lists: a statement's pins and values) lies in the
// pool of its node's tree, where taking and giving back is a few instructions and the tree's
// deletion gives it back without the free store; a long list, and a list of a node outside
// every pool, comes from the free store.
struct GRANITE_AST_API list_memory {
    [[nodiscard]] static void* take(node_pool* pool, std::size_t bytes);
    static void give(node_pool* pool, void* p, std::size_t bytes) noexcept;
};

template <class T> class GRANITE_AST_API list_allocator {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    list_allocator() noexcept = default; // the free store
    explicit list_allocator(node_pool* pool) noexcept : pool_(pool) {}
    template <class U>
    list_allocator(list_allocator<U> const& other) noexcept : pool_(other.pool()) {}

    [[nodiscard]] T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(list_memory::take(pool_, n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { list_memory::give(pool_, p, n * sizeof(T)); }
    // A copy is the copier's, on the free store: readers on several threads may copy lists of
    // one tree, whose pool takes one thread at a time.
    [[nodiscard]] list_allocator select_on_container_copy_construction() const { return {}; }

    [[nodiscard]] node_pool* pool() const noexcept { return pool_; }
    friend bool operator==(list_allocator const& a, list_allocator const& b) noexcept {
        return a.pool_ == b.pool_;
    }

private:
    node_pool* pool_ = nullptr;
};

} // namespace node_detail

// A text that many nodes carry (a keyword the grammar adds, a built-in device's name): its key
// in the tree's text cache is worked out once, when it is made, instead of at every node.
class GRANITE_AST_API fixed_text {
public:
    explicit fixed_text(std::string text);
    [[nodiscard]] std::string const& text() const { return text_; }
    [[nodiscard]] std::size_t hash() const { return hash_; }

private:
    std::string text_;
    std::size_t hash_;
};

class GRANITE_AST_API node {
public:
    using children_type = std::vector<node*, node_detail::list_allocator<node*>>;

    // An evNetlistContainer with an empty value, used by the grammars to collect lists.
    node();
    node(et_node_type const& type, std::string const& value);
    // The same node as one made from value.text().
    node(et_node_type const& type, fixed_text const& value);
    // Deep copy: type, value, a copy of each child in order (made the same way) and a copy of
    // the location. A reference container's copy refers to the same nodes as the original.
    node(node const& other);
    node& operator=(node const&) = delete;
    ~node();

    [[nodiscard]] et_node_type get_type() const {
        return static_cast<et_node_type>(text_ >> type_shift);
    }
    void set_type(et_node_type const& type);
    [[nodiscard]] std::string const& get_value() const { return *text(); }
    void set_value(std::string const& value);

    // True when the node has a child list holding at least one child.
    [[nodiscard]] bool has_children() const;
    // The slots the child list has room for: a single child held in place is one slot, a node
    // without a list has none. Unlike get_children(), makes no list.
    [[nodiscard]] std::size_t child_capacity() const;
    // The ordered child list; throws missing_children when the node has no list.
    [[nodiscard]] children_type& get_children();
    [[nodiscard]] children_type const& get_children() const;
    // Child index; throws missing_children when the node has no children (an empty list too)
    // and std::out_of_range for an index at or past the end.
    [[nodiscard]] node* operator[](std::size_t index) const;

    // Appends child as the last child and takes ownership of it; returns it. A null child
    // throws std::invalid_argument.
    node* add_child(node* child);
    // Appends a new node of that type and value; returns it.
    node* add_child(et_node_type const& type, std::string const& value);
    node* add_child(et_node_type const& type, fixed_text const& value);
    // Appends a deep copy of other; returns the copy.
    node* add_child(node const& other);
    // Appends an evNamedValue whose value is name, holding one child of the type and value;
    // returns the named-value node.
    node* add_named_value(std::string const& name, et_node_type const& type,
                          std::string const& value);
    // Appends an evPin with an empty value holding one evStringValue child with the name;
    // returns the pin node.
    node* add_pin(std::string const& name);
    // Appends deep copies of the source's children in order. A source without children changes
    // nothing (this node's storage stays as it was).
    void copy_children(node const& source);
    // Moves the source's child pointers, in order, to the end of this list; the source keeps
    // an empty list and its location. A source without children changes nothing.
    void take_children(node& source);
    // Empties the list without deleting any node; no effect without a list.
    void clear_children();
    // Takes child i out of the list and hands it to the caller, leaving a null in its place
    // (an only child held in place leaves the list empty). Walks and the deletion pass nulls
    // by; nothing else expects them. Throws std::out_of_range for an index past the end.
    [[nodiscard]] node* take_child(std::size_t index);
    // The child list, created when missing (a location stays), with room for n more children.
    // Reference containers collect the nodes they refer to in it.
    children_type& create_meta_children(std::size_t n);

    // Takes ownership of that very location and deletes the one held before.
    void set_parser_info(parser::info* info);
    // The location, or null.
    [[nodiscard]] parser::info* get_parser_info() const;

    // 0 nothing, 1 location only, 2 child list only, 3 child list and location.
    [[nodiscard]] int get_storage_layout() const;

    // Adds the bytes of this subtree (nodes, texts and child lists; the referenced nodes of a
    // reference container are not counted) to the record.
    void extract_mem_usage(osprey::mem_info& record) const;

    // The enumerator name ("evIgnoreNode", ...); other values as decimal text.
    [[nodiscard]] static std::string type_to_string(et_node_type type);

    // Nodes come from the pools (node_pool.h); a delete gives the node back to its pool.
    [[nodiscard]] static void* operator new(std::size_t size);
    static void operator delete(node* n, std::destroying_delete_t);
    static void operator delete(void* p) noexcept; // a constructor that threw

    // The children, without making a std::vector of a single child: the number of children
    // (0 without a list) and child i (i below child_count()). Inline: every walk asks at every
    // node.
    [[nodiscard]] std::size_t child_count() const;
    [[nodiscard]] node* child(std::size_t i) const;

private:
    // A list that is more than one child held in place, or a list beside a location.
    struct block {
        explicit block(node_pool* pool) : list(node_detail::list_allocator<node*>(pool)) {}
        children_type list;
        parser::info* info = nullptr;
    };
    // The only child and the location of a node that has both: three words where a block with
    // a list of one would take seven. The list a reader asks for is made beside them and put in
    // `made` by one exchange; a change of the node turns the pair into a block first.
    struct located_child {
        node* only;
        parser::info* info;
        block* made;
    };
    enum et_kind : std::uint8_t {
        evKindNone = 0,
        evKindInfo = 1,
        evKindList = 2,
        evKindLocatedChild = 3
    };

    static constexpr std::uintptr_t csBlockTag = 1; // a list's storage word points at a block
    static constexpr std::uintptr_t csKindBits = 6; // the kind, shifted by one
    static constexpr std::uintptr_t csAddressBits = ~std::uintptr_t{7};

    static constexpr unsigned type_shift = 48;

    [[nodiscard]] std::string const* text() const {
        return reinterpret_cast<std::string const*>(text_ & text_address);
    }
    [[nodiscard]] et_kind kind() const;
    [[nodiscard]] std::uintptr_t storage() const;
    [[nodiscard]] block* list_block() const;
    // The pair of a node of kind evKindLocatedChild, else null.
    [[nodiscard]] located_child* located() const;
    // The list of a pair, made when a reader first asks for it.
    block* located_list() const;
    // The pair turned into the block that holds the same child and location (the list a reader
    // asked for, if any), for a change of the node; returns the block.
    block* unpair();
    // Whether the node has a list (held in place, in a block or in a pair).
    [[nodiscard]] bool has_list() const;
    [[nodiscard]] node* first_child() const;
    [[nodiscard]] std::uint8_t flags() const { return static_cast<std::uint8_t>(text_ & 3); }
    void set_text(std::string const* text, std::uint8_t flags);
    void set_storage(et_kind kind, std::uintptr_t value, bool is_block);
    // hash: the text's cache key when the caller has it, else null.
    void init_text(std::string const& value, std::size_t const* hash);
    // Appends a child just made: in place when its list has room, else by add_child.
    node* add_made_child(node* child);
    void release_text() noexcept;
    // A new block with the list's first child (or none), the location and room for that many
    // more children.
    block* make_block(node* first, parser::info* info, std::size_t room = 0);
    block* materialize() const;
    // The nodes a deletion has still to free (node.cpp).
    struct work_list;
    void collect_children(work_list& work) noexcept;
    void release_storage() noexcept;
    // Deletes the pair's location, the list made beside it and the pair (not the child).
    static void release_pair(located_child* pair) noexcept;
    void discard(work_list& work) noexcept;
    // Deletes the owned subtree (without recursion), the location and the text.
    void release_everything() noexcept;

    static constexpr std::uintptr_t text_address = 0x0000FFFFFFFFFFFCULL;

    // The text's address (8-aligned, below 2^48), the type above it, two flags below it.
    std::uintptr_t text_;
    // The kind in bits 1 and 2; for a list, bit 0 set when the rest points at a block. The rest
    // is the location (kind info), or the only child (null: an empty list) or the block.
    mutable std::uintptr_t storage_ = 0;
};

inline std::size_t node::child_count() const {
    // One read of the word: a reader on another thread may turn a single child into a block
    // (or give a pair its list).
    std::uintptr_t const s =
        std::atomic_ref<std::uintptr_t>(storage_).load(std::memory_order_acquire);
    switch ((s & csKindBits) >> 1) {
    case evKindList:
        if ((s & csBlockTag) != 0) {
            return reinterpret_cast<block const*>(s & csAddressBits)->list.size();
        }
        return (s & csAddressBits) != 0 ? 1 : 0;
    case evKindLocatedChild: {
        auto* const pair = reinterpret_cast<located_child*>(s & csAddressBits);
        if (block const* made =
                std::atomic_ref<block*>(pair->made).load(std::memory_order_acquire)) {
            return made->list.size();
        }
        return pair->only != nullptr ? 1 : 0;
    }
    default:
        return 0;
    }
}

inline node* node::child(std::size_t i) const {
    std::uintptr_t const s =
        std::atomic_ref<std::uintptr_t>(storage_).load(std::memory_order_acquire);
    switch ((s & csKindBits) >> 1) {
    case evKindList:
        if ((s & csBlockTag) != 0) {
            return reinterpret_cast<block const*>(s & csAddressBits)->list[i];
        }
        return reinterpret_cast<node*>(s & csAddressBits);
    case evKindLocatedChild: {
        auto* const pair = reinterpret_cast<located_child*>(s & csAddressBits);
        if (block const* made =
                std::atomic_ref<block*>(pair->made).load(std::memory_order_acquire)) {
            return made->list[i];
        }
        return pair->only;
    }
    default:
        return nullptr;
    }
}

// Writes the tree as text, one node a line indented by two blanks a level: the type name, the
// value in double quotes when not empty, and " @ " with the location's text when it has one.
// The nodes a reference container refers to are listed after "-> " without their subtrees.
GRANITE_AST_API std::ostream& operator<<(std::ostream& os, node const& tree);

} // namespace granite::ast
