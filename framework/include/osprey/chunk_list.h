// A list stored in fixed-size chunks. Every slot of a chunk holds a default-constructed element
// from the moment the chunk is made; appending takes the next free slot and never moves an
// element, so element addresses stay valid while the list lives. Removing compacts within one
// chunk (by copy assignment) and frees a chunk that becomes empty. chunk_list_range splits only
// at chunk boundaries, so in a parallel loop every chunk is visited by one thread, in order.
//
//   osprey::chunk_list<device> devices(64);
//   device* d = devices.append();              // fill *d in place
//   ::tbb::parallel_for(osprey::chunk_list_range<device>(devices, 1), [](auto const& r) {
//       for (auto& d : r) d.evaluate();
//   });
//
// There is no lock: append, erase, copy and destruction must not overlap a loop over the list.
#pragma once

#include "osprey/export.h"

#include <tbb/blocked_range.h> // ::tbb::split

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace osprey {

template <class T> class chunk_list;
template <class T> class chunk_list_iterator_base;
template <class T> class chunk_list_range;

// One block of slots of a chunk_list.
template <class T> class OSPREY_API chunk {
public:
    chunk(chunk const&) = delete;
    chunk& operator=(chunk const&) = delete;

    // Removes the element at `position` (a slot in use): the later elements move one slot
    // forward by copy assignment and the freed last slot is reset to a default-constructed
    // element (erasing the last slot in use moves nothing). The owning list's count follows.
    // When the chunk becomes empty it is unlinked and deleted, and the result says where it
    // was: 1 between two chunks, 2 first with a next one, 3 last with a previous one, 4 the
    // only chunk; 0 while the chunk still holds elements.
    int erase(T* position);
    // Destroys the elements, last first, and releases their storage (nothing when released).
    void free_mem();

    [[nodiscard]] std::uint64_t size() const { return count_; }
    [[nodiscard]] std::uint64_t capacity() const { return capacity_; }
    [[nodiscard]] std::uint64_t get_index() const { return index_; }
    [[nodiscard]] T* data() const { return elements_; }
    [[nodiscard]] chunk* get_previous() const { return previous_; }
    [[nodiscard]] chunk* get_next() const { return next_; }
    [[nodiscard]] chunk_list<T>* get_owner() const { return owner_; }

private:
    friend class chunk_list<T>;
    friend class chunk_list_iterator_base<T>;
    friend class chunk_list_range<T>;

    explicit chunk(std::uint64_t capacity) : capacity_(capacity), elements_(new T[capacity]) {}
    ~chunk() { free_mem(); }

    chunk_list<T>* owner_ = nullptr;
    std::uint64_t capacity_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t index_ = 0;
    chunk* previous_ = nullptr;
    chunk* next_ = nullptr;
    T* elements_ = nullptr;
};

// A position in a chunk_list: the chunk, the current slot and the chunk's end of slots in use
// (taken when the iterator is placed on the chunk).
template <class T> class OSPREY_API chunk_list_iterator_base {
public:
    chunk_list_iterator_base() = default;
    // At slot 0 of the chunk (at_start) or at its end of slots in use; all null for no chunk.
    chunk_list_iterator_base(chunk<T>* c, bool at_start) { place(c, at_start); }
    chunk_list_iterator_base(chunk_list_iterator_base const&) = default;
    chunk_list_iterator_base& operator=(chunk_list_iterator_base const&) = default;
    virtual ~chunk_list_iterator_base() = default;

    // Moves an iterator that reached its chunk's end to slot 0 of the next chunk.
    void forward() {
        if (current_ == chunk_end_ && chunk_ != nullptr && chunk_->next_ != nullptr)
            place(chunk_->next_, true);
    }

    // The position in chunk units: the chunk's index, plus 1 at the chunk's end.
    [[nodiscard]] std::uint64_t position() const {
        if (chunk_ == nullptr)
            return 0;
        return chunk_->index_ + (current_ == chunk_end_ ? 1 : 0);
    }

    [[nodiscard]] chunk<T>* get_chunk() const { return chunk_; }
    [[nodiscard]] T* get_current() const { return current_; }

    friend bool operator==(chunk_list_iterator_base const& a, chunk_list_iterator_base const& b) {
        return a.current_ == b.current_;
    }

protected:
    void place(chunk<T>* c, bool at_start) {
        chunk_ = c;
        if (c == nullptr) {
            current_ = before_first_ = chunk_end_ = nullptr;
            return;
        }
        before_first_ = c->elements_ - 1;
        chunk_end_ = c->elements_ + c->count_;
        current_ = at_start ? c->elements_ : chunk_end_;
    }
    void advance() {
        ++current_;
        if (current_ == chunk_end_)
            forward();
    }

private:
    friend class chunk_list<T>;
    chunk<T>* chunk_ = nullptr;
    T* current_ = nullptr;
    T* before_first_ = nullptr;
    T* chunk_end_ = nullptr;
};

template <class T> class OSPREY_API chunk_list_iterator : public chunk_list_iterator_base<T> {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    using chunk_list_iterator_base<T>::chunk_list_iterator_base;
    chunk_list_iterator() = default;
    chunk_list_iterator(chunk_list_iterator const&) = default;
    chunk_list_iterator& operator=(chunk_list_iterator const&) = default;
    ~chunk_list_iterator() override = default;

    T& operator*() const { return *this->get_current(); }
    T* operator->() const { return this->get_current(); }
    chunk_list_iterator& operator++() {
        this->advance();
        return *this;
    }
    chunk_list_iterator operator++(int) {
        auto old = *this;
        this->advance();
        return old;
    }
};

template <class T> class OSPREY_API chunk_list_const_iterator : public chunk_list_iterator_base<T> {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T const*;
    using reference = T const&;

    using chunk_list_iterator_base<T>::chunk_list_iterator_base;
    chunk_list_const_iterator() = default;
    chunk_list_const_iterator(chunk_list_const_iterator const&) = default;
    chunk_list_const_iterator& operator=(chunk_list_const_iterator const&) = default;
    chunk_list_const_iterator(chunk_list_iterator<T> const& other)
        : chunk_list_iterator_base<T>(other) {}
    ~chunk_list_const_iterator() override = default;

    T const& operator*() const { return *this->get_current(); }
    T const* operator->() const { return this->get_current(); }
    chunk_list_const_iterator& operator++() {
        this->advance();
        return *this;
    }
    chunk_list_const_iterator operator++(int) {
        auto old = *this;
        this->advance();
        return old;
    }
};

template <class T> class OSPREY_API chunk_list {
public:
    using iterator = chunk_list_iterator<T>;
    using const_iterator = chunk_list_const_iterator<T>;
    using value_type = T;

    // An empty list; every chunk it makes gets chunk_size slots (at least 1).
    explicit chunk_list(std::uint64_t chunk_size = 64)
        : chunk_size_(chunk_size == 0 ? 1 : chunk_size) {}
    // A deep copy with the same chunk layout.
    chunk_list(chunk_list const& other) : chunk_size_(other.chunk_size_) {
        try {
            copy_chunks(other);
        } catch (...) {
            free_chunks();
            throw;
        }
    }
    chunk_list& operator=(chunk_list const& other) {
        copy_list(other);
        return *this;
    }
    // Destroys every slot of every chunk (highest first), last chunk first.
    virtual ~chunk_list() { free_chunks(); }

    // Appends a default-constructed element and returns its slot; the caller fills it in place.
    T* append() {
        if (last_ == nullptr || last_->count_ == last_->capacity_)
            add_new_chunk();
        ++size_;
        return &last_->elements_[last_->count_++];
    }
    T* fetch_back() { return append(); }
    void push_back(T const& value) { *append() = value; }

    // The element at i, walking the chunks; std::out_of_range("chunk_list::range_check") when i
    // is not below the count.
    [[nodiscard]] T& at(std::uint64_t i) { return *locate(i); }
    [[nodiscard]] T const& at(std::uint64_t i) const { return *locate(i); }

    [[nodiscard]] std::uint64_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] std::uint64_t get_chunk_size() const { return chunk_size_; }
    [[nodiscard]] std::uint64_t chunk_count() const { return directory_.size(); }
    // The chunk at position i in the list; std::out_of_range beyond the last.
    [[nodiscard]] chunk<T>* get_chunk(std::uint64_t i) const { return directory_.at(i); }
    [[nodiscard]] chunk<T>* first_chunk() const { return first_; }
    [[nodiscard]] chunk<T>* last_chunk() const { return last_; }

    // Appends an empty chunk whose slots are all default-constructed. When constructing a
    // slot throws, the slots made so far are destroyed and the list is unchanged.
    chunk<T>* add_new_chunk();

    // Replaces the contents with a copy of the other list (chunk size and layout included).
    void copy_list(chunk_list const& other) {
        if (this == &other)
            return;
        free_chunks();
        chunk_size_ = other.chunk_size_;
        try {
            copy_chunks(other);
        } catch (...) {
            free_chunks(); // empty rather than half copied
            throw;
        }
    }
    // Destroys every element and chunk; the list is as new.
    void clear() { free_chunks(); }

    // Begin is slot 0 of the first chunk (at the end of the last chunk for an empty list), end
    // the end of the last chunk; both all null for a list without chunks.
    [[nodiscard]] iterator begin() { return iterator(size_ != 0 ? first_ : last_, size_ != 0); }
    [[nodiscard]] iterator end() { return iterator(last_, false); }
    [[nodiscard]] const_iterator begin() const {
        return const_iterator(size_ != 0 ? first_ : last_, size_ != 0);
    }
    [[nodiscard]] const_iterator end() const { return const_iterator(last_, false); }
    [[nodiscard]] const_iterator cbegin() const { return begin(); }
    [[nodiscard]] const_iterator cend() const { return end(); }

    // Removes the element at the iterator and returns the position of the element that
    // followed it (end() after the last). Removing the list's last element leaves one fresh
    // empty chunk.
    iterator erase(iterator pos);

private:
    friend class chunk<T>;

    T* locate(std::uint64_t i) const {
        if (i >= size_)
            throw std::out_of_range("chunk_list::range_check");
        for (chunk<T>* c = first_; c != nullptr; c = c->next_) {
            if (i < c->count_)
                return c->elements_ + i;
            i -= c->count_;
        }
        throw std::out_of_range("chunk_list::range_check");
    }

    void link(chunk<T>* c) {
        c->owner_ = this;
        c->previous_ = last_;
        c->index_ = last_ != nullptr ? last_->index_ + 1 : 0;
        if (last_ != nullptr)
            last_->next_ = c;
        else
            first_ = c;
        last_ = c;
    }

    void copy_chunks(chunk_list const& other) {
        directory_.reserve(other.directory_.size());
        for (chunk<T>* src = other.first_; src != nullptr; src = src->next_) {
            chunk<T>* c = add_new_chunk_of(src->capacity_);
            for (std::uint64_t k = 0; k < src->count_; ++k)
                c->elements_[k] = src->elements_[k];
            c->count_ = src->count_;
        }
        size_ = other.size_;
    }

    chunk<T>* add_new_chunk_of(std::uint64_t capacity) {
        directory_.reserve(directory_.size() +
                           1); // before the chunk exists, so a failure leaks nothing
        chunk<T>* c = new chunk<T>(capacity);
        directory_.push_back(c);
        link(c);
        return c;
    }

    void free_chunks() {
        for (chunk<T>* c = last_; c != nullptr;) {
            chunk<T>* prev = c->previous_;
            delete c;
            c = prev;
        }
        directory_.clear();
        directory_.shrink_to_fit();
        first_ = last_ = nullptr;
        size_ = 0;
    }

    // Called by chunk::erase when chunk c has become empty: unlinks it, renumbers the chunks
    // behind it and drops its directory entry; returns the result code of erase.
    int unlink_empty(chunk<T>* c) {
        int code = 0;
        if (c->next_ != nullptr) {
            c->next_->previous_ = c->previous_;
            std::uint64_t index = c->index_;
            for (chunk<T>* n = c->next_; n != nullptr; n = n->next_)
                n->index_ = index++;
            if (c->previous_ != nullptr) {
                c->previous_->next_ = c->next_;
                code = 1;
            } else {
                first_ = c->next_;
                code = 2;
            }
        } else if (c->previous_ != nullptr) {
            c->previous_->next_ = nullptr;
            last_ = c->previous_;
            code = 3;
        } else {
            first_ = last_ = nullptr;
            code = 4;
        }
        directory_.erase(directory_.begin() + static_cast<std::ptrdiff_t>(c->index_));
        return code;
    }

    std::vector<chunk<T>*> directory_;
    std::uint64_t chunk_size_ = 64;
    std::uint64_t size_ = 0;
    chunk<T>* first_ = nullptr;
    chunk<T>* last_ = nullptr;
};

// A range over a chunk_list for ::tbb::parallel_for and parallel_reduce. Its grain counts
// chunks; splitting gives the upper half of the chunks to the new range, at a chunk boundary.
template <class T> class OSPREY_API chunk_list_range {
public:
    using iterator = chunk_list_iterator<T>;

    chunk_list_range(chunk_list<T>& list, std::uint64_t grain = 1)
        : begin_(list.begin()), end_(list.end()), grain_(grain == 0 ? 1 : grain) {}
    chunk_list_range(iterator begin, iterator end, std::uint64_t grain = 1)
        : begin_(begin), end_(end), grain_(grain == 0 ? 1 : grain) {}
    // Takes the upper part of `other`, which keeps the lower part. Throws std::out_of_range
    // when the middle chunk lies outside the list (impossible for a divisible range).
    chunk_list_range(chunk_list_range& other, ::tbb::split)
        : end_(other.end_), grain_(other.grain_) {
        std::uint64_t mid = (other.begin_.position() + other.end_.position()) / 2;
        chunk<T>* c = other.begin_.get_chunk()->get_owner()->get_chunk(mid);
        begin_ = iterator(c, true);
        other.end_ = begin_;
    }

    [[nodiscard]] bool empty() const { return begin_ == end_; }
    [[nodiscard]] bool is_divisible() const { return end_.position() - begin_.position() > grain_; }
    [[nodiscard]] iterator begin() const { return begin_; }
    [[nodiscard]] iterator end() const { return end_; }
    [[nodiscard]] std::uint64_t grainsize() const { return grain_; }

private:
    iterator begin_;
    iterator end_;
    std::uint64_t grain_ = 1;
};

// ---- implementation ------------------------------------------------------------------------

template <class T> int chunk<T>::erase(T* position) {
    std::uint64_t n = count_;
    auto k = static_cast<std::uint64_t>(position - elements_);
    if (k + 1 < n) {
        for (std::uint64_t i = k; i + 1 < n; ++i)
            elements_[i] = static_cast<T const&>(elements_[i + 1]);
        T fresh;
        elements_[n - 1] = static_cast<T const&>(fresh);
    }
    count_ = n - 1;
    if (owner_ != nullptr)
        --owner_->size_;
    if (count_ != 0)
        return 0;
    int code = owner_ != nullptr ? owner_->unlink_empty(this) : 4;
    delete this;
    return code;
}

template <class T> void chunk<T>::free_mem() {
    delete[] elements_; // destroys the slots from the last to the first
    elements_ = nullptr;
}

template <class T> chunk<T>* chunk_list<T>::add_new_chunk() {
    return add_new_chunk_of(chunk_size_);
}

template <class T> typename chunk_list<T>::iterator chunk_list<T>::erase(iterator pos) {
    chunk<T>* c = pos.chunk_;
    chunk<T>* next = c->next_;
    chunk<T>* previous = c->previous_;
    T* current = pos.current_;
    int code = c->erase(current);
    switch (code) {
    case 0:
        pos.chunk_end_ = c->elements_ + c->count_;
        if (pos.current_ == pos.chunk_end_)
            pos.forward();
        return pos;
    case 1:
    case 2:
        return iterator(next, true);
    case 3:
        return iterator(previous, false);
    default: // the only chunk is gone: keep one empty chunk, as a list that held elements does
        add_new_chunk();
        return iterator(last_, false);
    }
}

} // namespace osprey
