// voltaic::devices::id_set: an ordered set of circuit ids (identity order, the id's operator<)
// for the devices' answers to the step queries. Nearly every answer names one device or two,
// and the transient analysis folds such answers at every time point: those ids stay in place,
// in a sorted array, without a heap node each. A set that grows beyond csInline ids moves them
// into a tree and stays there (until clear), so a fold over thousands of tying devices costs a
// tree insertion per id, not a move of every id behind the insertion point.
//
//   id_set ids;            // empty
//   ids.insert(d.get_id());
//   for (granite::circuit::id const& i : ids) ...   // ascending identity order
//
// Iteration, equality and the contents match a std::set<granite::circuit::id> holding the same
// ids, whichever storage holds them.
#pragma once

#include <granite/circuit/id.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <set>
#include <utility>

namespace voltaic::devices {

class id_set {
    using tree = std::set<granite::circuit::id>;

public:
    using value_type = granite::circuit::id;
    using key_type = granite::circuit::id;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = granite::circuit::id const&;
    using const_reference = granite::circuit::id const&;

    // Ids kept in place before the set moves into a tree.
    static constexpr std::size_t csInline = 2;

    // A forward iterator over either storage.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = granite::circuit::id;
        using difference_type = std::ptrdiff_t;
        using pointer = granite::circuit::id const*;
        using reference = granite::circuit::id const&;

        const_iterator() = default;

        reference operator*() const { return in_tree_ ? *node_ : *at_; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++()
        {
            if (in_tree_) {
                ++node_;
            } else {
                ++at_;
            }
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator const before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const_iterator const& a, const_iterator const& b)
        {
            return a.in_tree_ ? a.node_ == b.node_ : a.at_ == b.at_;
        }
        friend bool operator!=(const_iterator const& a, const_iterator const& b) { return !(a == b); }

    private:
        friend class id_set;
        explicit const_iterator(granite::circuit::id const* at) : at_(at) {}
        explicit const_iterator(tree::const_iterator node) : node_(node), in_tree_(true) {}

        granite::circuit::id const* at_ = nullptr;
        tree::const_iterator node_{};
        bool in_tree_ = false;
    };
    using iterator = const_iterator;

    id_set() noexcept {} // the array is left unwritten: only its first count_ ids are read
    id_set(std::initializer_list<granite::circuit::id> ids) { insert(ids.begin(), ids.end()); }
    template <class It> id_set(It first, It last) { insert(first, last); }
    id_set(id_set const& other);
    // Moves are what a fold does with every answer: kept beside the declaration.
    id_set(id_set&& other) noexcept : count_(other.count_), tree_(std::move(other.tree_))
    {
        for (std::uint32_t k = 0; k < count_; ++k) ids_[k] = other.ids_[k];
        other.count_ = 0;
    }
    id_set& operator=(id_set const& other);
    id_set& operator=(id_set&& other) noexcept
    {
        if (this != &other) {
            tree_ = std::move(other.tree_);
            count_ = other.count_;
            for (std::uint32_t k = 0; k < count_; ++k) ids_[k] = other.ids_[k];
            other.count_ = 0;
        }
        return *this;
    }
    ~id_set() = default;

    [[nodiscard]] bool empty() const { return tree_ ? tree_->empty() : count_ == 0; }
    [[nodiscard]] size_type size() const { return tree_ ? tree_->size() : count_; }
    [[nodiscard]] const_iterator begin() const
    {
        return tree_ ? const_iterator(tree_->cbegin()) : const_iterator(ids_);
    }
    [[nodiscard]] const_iterator end() const
    {
        return tree_ ? const_iterator(tree_->cend()) : const_iterator(ids_ + count_);
    }
    [[nodiscard]] size_type count(granite::circuit::id const& i) const { return contains(i) ? 1 : 0; }
    [[nodiscard]] bool contains(granite::circuit::id const& i) const;

    // Adds the id; false when it was there already.
    bool insert(granite::circuit::id const& i)
    {
        // The answer of one device to an empty set: the common case, kept beside the call.
        if (!tree_ && count_ == 0) {
            ids_[0] = i;
            count_ = 1;
            return true;
        }
        return insert_more(i);
    }
    template <class It> void insert(It first, It last)
    {
        for (; first != last; ++first) insert(*first);
    }
    // Adds every id of the other set, which is left empty: a set of the one storage or the
    // other is taken over whole when this one is empty.
    void merge(id_set&& other);
    // No ids, in place again.
    void clear() noexcept
    {
        tree_.reset();
        count_ = 0;
    }
    void swap(id_set& other) noexcept;

    friend bool operator==(id_set const& a, id_set const& b);
    friend bool operator!=(id_set const& a, id_set const& b) { return !(a == b); }

private:
    bool insert_more(granite::circuit::id const& i);

    union {
        granite::circuit::id ids_[csInline]; // ascending, the first count_ in use; unused with a tree
    };
    std::uint32_t count_ = 0;
    std::unique_ptr<tree> tree_; // every id once the set outgrew the array
};

inline void swap(id_set& a, id_set& b) noexcept { a.swap(b); }

} // namespace voltaic::devices
