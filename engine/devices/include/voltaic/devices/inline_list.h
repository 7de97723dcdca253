// Short lists that keep their first slots inside their owner. A large circuit holds hundreds
// of thousands of device objects, each with a few node pointers, node indices and a stamp or
// two: a vector costs three words and a heap block for each of them, a boost small_vector
// three words beside its slots. These keep one 32-bit word beside the slots, the size and
// whether the values lie on the heap; the slots share their room with the heap pointer once
// the list outgrows them, and a heap block keeps its capacity in front of the values. The
// word is the last member, so an owner may place a small member in the padding after it,
// and a list is only as aligned as its values.
//
//   inline_list<T, N>   trivially copyable values; the vector operations the devices use;
//   index_list          node indices kept in 32 bits: read as std::uint64_t, written only
//                       through the checked operations (a value beyond 32 bits throws
//                       std::length_error rather than being cut).
#pragma once

#include "voltaic/base/export.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace voltaic::devices {

template <typename T, std::size_t N> class VOLTAIC_SOLVER_API inline_list {
    static_assert(std::is_trivially_copyable_v<T>, "the slots are copied as bytes");
    static_assert(N > 0 && N * sizeof(T) >= sizeof(T*), "the slots hold the heap pointer");
    static_assert(alignof(T) <= alignof(std::uint64_t), "the values follow an eight-byte header");

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = T const&;
    using pointer = T*;
    using const_pointer = T const*;
    using iterator = T*;
    using const_iterator = T const*;
    static constexpr std::size_t csInline = N;

    inline_list() noexcept {}
    inline_list(std::size_t count, T const& value) { assign(count, value); }
    inline_list(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
    inline_list(inline_list const& other) { assign(other.begin(), other.end()); }
    inline_list(inline_list&& other) noexcept { take(other); }
    inline_list& operator=(inline_list const& other) {
        if (this != &other) {
            assign(other.begin(), other.end());
        }
        return *this;
    }
    inline_list& operator=(inline_list&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    inline_list& operator=(std::initializer_list<T> values) {
        assign(values.begin(), values.end());
        return *this;
    }
    ~inline_list() { release(); }

    [[nodiscard]] T* data() noexcept { return on_heap() ? heap() : slots_; }
    [[nodiscard]] T const* data() const noexcept { return on_heap() ? heap() : slots_; }
    [[nodiscard]] std::size_t size() const noexcept { return size_ & csSizeMask; }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    [[nodiscard]] std::size_t capacity() const noexcept {
        return on_heap() ? capacity_of(heap()) : N;
    }
    [[nodiscard]] bool on_heap() const noexcept { return (size_ & csHeapBit) != 0; }

    [[nodiscard]] iterator begin() noexcept { return data(); }
    [[nodiscard]] iterator end() noexcept { return data() + size(); }
    [[nodiscard]] const_iterator begin() const noexcept { return data(); }
    [[nodiscard]] const_iterator end() const noexcept { return data() + size(); }
    [[nodiscard]] const_iterator cbegin() const noexcept { return begin(); }
    [[nodiscard]] const_iterator cend() const noexcept { return end(); }

    [[nodiscard]] T& operator[](std::size_t k) noexcept { return data()[k]; }
    [[nodiscard]] T const& operator[](std::size_t k) const noexcept { return data()[k]; }
    [[nodiscard]] T& at(std::size_t k) {
        check_position(k);
        return data()[k];
    }
    [[nodiscard]] T const& at(std::size_t k) const {
        check_position(k);
        return data()[k];
    }
    [[nodiscard]] T& front() noexcept { return data()[0]; }
    [[nodiscard]] T& back() noexcept { return data()[size() - 1]; }

    void reserve(std::size_t count) {
        if (count > capacity()) {
            grow_to(count);
        }
    }
    void clear() noexcept { set_size(0); }
    void push_back(T const& value) {
        std::size_t const n = size();
        if (n == capacity()) {
            T const copy = value; // the value may live in the slots that move
            grow_to(wanted(n + 1U));
            data()[n] = copy;
        } else {
            data()[n] = value;
        }
        set_size(n + 1U);
    }
    void resize(std::size_t count, T const& value = T{}) {
        if (count > size()) {
            insert(end(), count - size(), value);
        } else {
            set_size(count);
        }
    }
    void assign(std::size_t count, T const& value) {
        T const copy = value;
        set_size(0);
        reserve(count);
        std::fill_n(data(), count, copy);
        set_size(count);
    }
    template <std::input_iterator It> void assign(It first, It last) {
        auto const count = static_cast<std::size_t>(std::distance(first, last));
        if (count > capacity()) {
            set_size(0);
            grow_to(count);
        }
        std::copy(first, last, data());
        set_size(count);
    }
    iterator insert(const_iterator where, std::size_t count, T const& value) {
        auto const at_k = static_cast<std::size_t>(where - begin());
        std::size_t const n = size();
        T const copy = value;
        if (n + count > capacity()) {
            grow_to(wanted(n + count));
        }
        T* const d = data();
        std::memmove(d + at_k + count, d + at_k, (n - at_k) * sizeof(T));
        std::fill_n(d + at_k, count, copy);
        set_size(n + count);
        return d + at_k;
    }
    iterator insert(const_iterator where, T const& value) { return insert(where, 1, value); }
    iterator erase(const_iterator first, const_iterator last) {
        auto const from = static_cast<std::size_t>(first - begin());
        auto const to = static_cast<std::size_t>(last - begin());
        std::size_t const n = size();
        T* const d = data();
        std::memmove(d + from, d + to, (n - to) * sizeof(T));
        set_size(n - (to - from));
        return d + from;
    }
    iterator erase(const_iterator where) { return erase(where, where + 1); }

    friend bool operator==(inline_list const& a, inline_list const& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    static constexpr std::uint32_t csHeapBit = std::uint32_t{1} << 31U;
    static constexpr std::uint32_t csSizeMask = csHeapBit - 1U;
    static constexpr std::size_t csMaxSize = csSizeMask;
    // A heap block: its capacity in the first eight bytes, then the values.
    static constexpr std::size_t csHeader = sizeof(std::uint64_t);

    [[nodiscard]] static std::size_t capacity_of(T const* values) noexcept {
        std::uint64_t c = 0;
        std::memcpy(&c, reinterpret_cast<unsigned char const*>(values) - csHeader, sizeof(c));
        return static_cast<std::size_t>(c);
    }
    void set_size(std::size_t count) noexcept {
        size_ = static_cast<std::uint32_t>(count) | (size_ & csHeapBit);
    }
    void check_position(std::size_t k) const {
        if (k >= size()) {
            throw std::out_of_range("inline_list::at");
        }
    }
    [[nodiscard]] std::size_t wanted(std::size_t count) const {
        return std::max<std::size_t>(count, std::min<std::size_t>(2 * capacity(), csMaxSize));
    }
    void grow_to(std::size_t count) {
        if (count > csMaxSize) {
            throw std::length_error("inline_list: more than 2^31 - 1 entries");
        }
        // Raw storage: the values are trivially copyable and live from the allocation on.
        auto* const raw = static_cast<unsigned char*>(::operator new(csHeader + count * sizeof(T)));
        std::uint64_t const c = count;
        std::memcpy(raw, &c, sizeof(c));
        T* const block = reinterpret_cast<T*>(raw + csHeader);
        std::size_t const n = size();
        std::copy_n(data(), n, block);
        release();
        set_heap(block);
        size_ = static_cast<std::uint32_t>(n) | csHeapBit;
    }
    void release() noexcept {
        if (on_heap()) {
            ::operator delete(reinterpret_cast<unsigned char*>(heap()) - csHeader);
            size_ &= csSizeMask;
        }
    }
    void take(inline_list& other) noexcept {
        if (other.on_heap()) {
            set_heap(other.heap());
        } else {
            std::copy_n(other.slots_, other.size(), slots_);
        }
        size_ = other.size_;
        other.size_ = 0;
    }

    // The heap block's address, in the first bytes of the slots: kept as bytes, so that a
    // list of four-byte values stays four-byte aligned (its owner packs it after a pointer
    // list's size word).
    [[nodiscard]] T* heap() const noexcept {
        T* p = nullptr;
        std::memcpy(&p, slots_, sizeof(p));
        return p;
    }
    void set_heap(T* p) noexcept { std::memcpy(slots_, &p, sizeof(p)); }

    T slots_[N]{};
    // The size in the low 31 bits; the top bit is set while the values lie on the heap.
    std::uint32_t size_ = 0;
};

class VOLTAIC_SOLVER_API index_list {
public:
    using value_type = std::uint32_t;
    using size_type = std::size_t;
    using iterator = std::uint32_t const*;
    using const_iterator = std::uint32_t const*;
    static constexpr std::size_t csInline = 4;

    index_list() noexcept = default;
    index_list(std::size_t count, std::uint64_t value) { assign(count, value); }
    index_list(std::initializer_list<std::uint64_t> values) { *this = values; }
    index_list& operator=(std::initializer_list<std::uint64_t> values) {
        for (std::uint64_t v : values) {
            static_cast<void>(narrow(v)); // all checked before any is written
        }
        list_.clear();
        list_.reserve(values.size());
        for (std::uint64_t v : values) {
            list_.push_back(static_cast<std::uint32_t>(v));
        }
        return *this;
    }

    [[nodiscard]] std::size_t size() const noexcept { return list_.size(); }
    [[nodiscard]] bool empty() const noexcept { return list_.empty(); }
    [[nodiscard]] std::size_t capacity() const noexcept { return list_.capacity(); }
    [[nodiscard]] bool on_heap() const noexcept { return list_.on_heap(); }
    [[nodiscard]] const_iterator begin() const noexcept { return list_.begin(); }
    [[nodiscard]] const_iterator end() const noexcept { return list_.end(); }
    [[nodiscard]] std::uint32_t const* data() const noexcept { return list_.data(); }
    [[nodiscard]] std::uint64_t operator[](std::size_t k) const noexcept { return list_[k]; }
    [[nodiscard]] std::uint64_t at(std::size_t k) const { return list_.at(k); }

    void set(std::size_t k, std::uint64_t value) { list_[k] = narrow(value); }
    void reserve(std::size_t count) { list_.reserve(count); }
    void clear() noexcept { list_.clear(); }
    void push_back(std::uint64_t value) { list_.push_back(narrow(value)); }
    void resize(std::size_t count, std::uint64_t value = 0) { list_.resize(count, narrow(value)); }
    void assign(std::size_t count, std::uint64_t value) { list_.assign(count, narrow(value)); }
    const_iterator insert(const_iterator where, std::size_t count, std::uint64_t value) {
        return list_.insert(where, count, narrow(value));
    }

    friend bool operator==(index_list const& a, index_list const& b) { return a.list_ == b.list_; }

private:
    static std::uint32_t narrow(std::uint64_t value) {
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("node index beyond 32 bits");
        }
        return static_cast<std::uint32_t>(value);
    }

    inline_list<std::uint32_t, csInline> list_;
};

} // namespace voltaic::devices
