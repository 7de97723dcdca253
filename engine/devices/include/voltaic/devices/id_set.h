// voltaic::devices::id_set: an ordered set of circuit ids (identity order, the id's operator<)
// for the devices' answers to the step queries. Nearly every answer names one device or two,
// and the transient analysis folds such answers at every time point: those ids stay in place,
// in a sorted array, without a heap block. A set that grows beyond csInline ids moves them into
// one array of ids (16 bytes an id, where a tree took a 64-byte node: a fold over the 200 000
// tying devices of a large circuit held 13 MB). The array holds two ascending runs, the second
// made of the ids that came below the first run's end since the runs were last merged; a fold
// meets the devices in the order their names were made, one ascending run per device kind, so
// an insertion is an append at either run's end, and a run broken when it is long is merged
// into the first.
//
//   id_set ids;            // empty
//   ids.insert(d.get_id());
//   for (granite::circuit::id const& i : ids) ...   // ascending identity order
//
// Iteration, equality and the contents match a std::set<granite::circuit::id> holding the same
// ids, whichever storage holds them. An insertion invalidates the iterators.
#pragma once

#include "voltaic/base/export.h"

#include <granite/circuit/flattened/id.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace voltaic::devices {

class VOLTAIC_SOLVER_API id_set {
    // The ids of a set that outgrew its array: ids[0, first) ascending, then ids[first, end)
    // ascending, no id in both.
    struct runs {
        std::vector<granite::circuit::id> ids;
        std::size_t first = 0;

        bool contains(granite::circuit::id const& i) const;
        bool insert(granite::circuit::id const& i);
    };

public:
    using value_type = granite::circuit::id;
    using key_type = granite::circuit::id;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = granite::circuit::id const&;
    using const_reference = granite::circuit::id const&;

    // Ids kept in place before the set moves into its runs.
    static constexpr std::size_t csInline = 2;
    // The longest second run that an insertion into its middle extends; a longer one is merged
    // into the first run instead.
    static constexpr std::size_t csShortRun = 64;

    // A forward iterator over two ascending runs of ids, the smaller head first (the in-place
    // array is a first run with an empty second).
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = granite::circuit::id;
        using difference_type = std::ptrdiff_t;
        using pointer = granite::circuit::id const*;
        using reference = granite::circuit::id const&;

        const_iterator() = default;

        reference operator*() const { return from_first() ? *a_ : *b_; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++() {
            if (from_first()) {
                ++a_;
            } else {
                ++b_;
            }
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator const before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const_iterator const& a, const_iterator const& b) {
            return a.a_ == b.a_ && a.b_ == b.b_;
        }
        friend bool operator!=(const_iterator const& a, const_iterator const& b) {
            return !(a == b);
        }

    private:
        friend class id_set;
        const_iterator(granite::circuit::id const* a, granite::circuit::id const* a_end,
                       granite::circuit::id const* b, granite::circuit::id const* b_end)
            : a_(a), a_end_(a_end), b_(b), b_end_(b_end) {}
        // The runs hold no id twice: the heads never tie.
        [[nodiscard]] bool from_first() const {
            return b_ == b_end_ || (a_ != a_end_ && *a_ < *b_);
        }

        granite::circuit::id const* a_ = nullptr;
        granite::circuit::id const* a_end_ = nullptr;
        granite::circuit::id const* b_ = nullptr;
        granite::circuit::id const* b_end_ = nullptr;
    };
    using iterator = const_iterator;

    id_set() noexcept {} // the array is left unwritten: only its first count_ ids are read
    id_set(std::initializer_list<granite::circuit::id> ids) { insert(ids.begin(), ids.end()); }
    template <class It> id_set(It first, It last) { insert(first, last); }
    id_set(id_set const& other);
    // Moves are what a fold does with every answer: kept beside the declaration.
    id_set(id_set&& other) noexcept : count_(other.count_), runs_(std::move(other.runs_)) {
        for (std::uint32_t k = 0; k < count_; ++k)
            ids_[k] = other.ids_[k];
        other.count_ = 0;
    }
    id_set& operator=(id_set const& other);
    id_set& operator=(id_set&& other) noexcept {
        if (this != &other) {
            runs_ = std::move(other.runs_);
            count_ = other.count_;
            for (std::uint32_t k = 0; k < count_; ++k)
                ids_[k] = other.ids_[k];
            other.count_ = 0;
        }
        return *this;
    }
    ~id_set() = default;

    [[nodiscard]] bool empty() const { return runs_ ? runs_->ids.empty() : count_ == 0; }
    [[nodiscard]] size_type size() const { return runs_ ? runs_->ids.size() : count_; }
    [[nodiscard]] const_iterator begin() const {
        if (!runs_)
            return {ids_, ids_ + count_, ids_ + count_, ids_ + count_};
        granite::circuit::id const* const first = runs_->ids.data();
        granite::circuit::id const* const end = first + runs_->ids.size();
        return {first, first + runs_->first, first + runs_->first, end};
    }
    [[nodiscard]] const_iterator end() const {
        if (!runs_)
            return {ids_ + count_, ids_ + count_, ids_ + count_, ids_ + count_};
        granite::circuit::id const* const first = runs_->ids.data();
        granite::circuit::id const* const end = first + runs_->ids.size();
        return {first + runs_->first, first + runs_->first, end, end};
    }
    [[nodiscard]] size_type count(granite::circuit::id const& i) const {
        return contains(i) ? 1 : 0;
    }
    [[nodiscard]] bool contains(granite::circuit::id const& i) const;

    // Adds the id; false when it was there already.
    bool insert(granite::circuit::id const& i) {
        // The answer of one device to an empty set: the common case, kept beside the call.
        if (!runs_ && count_ == 0) {
            ids_[0] = i;
            count_ = 1;
            return true;
        }
        return insert_more(i);
    }
    template <class It> void insert(It first, It last) {
        for (; first != last; ++first)
            insert(*first);
    }
    // Adds every id of the other set, which is left empty: a set of the one storage or the
    // other is taken over whole when this one is empty.
    void merge(id_set&& other);
    // No ids, in place again.
    void clear() noexcept {
        runs_.reset();
        count_ = 0;
    }
    void swap(id_set& other) noexcept;

    friend VOLTAIC_SOLVER_API bool operator==(id_set const& a, id_set const& b);
    friend bool operator!=(id_set const& a, id_set const& b) { return !(a == b); }

private:
    bool insert_more(granite::circuit::id const& i);

    union {
        granite::circuit::id ids_[csInline]; // ascending, the first count_ in use; unused with runs
    };
    std::uint32_t count_ = 0;
    std::unique_ptr<runs> runs_; // every id once the set outgrew the array
};

inline void swap(id_set& a, id_set& b) noexcept {
    a.swap(b);
}

} // namespace voltaic::devices
