// granite::scope_impl::stable_store<T>: a scope's store of values that keep their addresses
// while more are appended (callers hold references to stored expressions). The first value lies
// in the store itself (most stores that hold any hold one), the rest in chunks of 2, 4, 8, ...
// elements, each allocated once at its full size when the first value reaches it: a store of
// one value allocates nothing, and n values take about log2(n) allocations (the first chunk's
// handle lies in the store too). A move takes the chunks as they are but moves the first value
// to the new store.
#pragma once

#include "granite/params/export.h"

#include <boost/container/small_vector.hpp>

#include <bit>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace granite::scope_impl {

template <class T> class GRANITE_PARAMS_API stable_store {
public:
    stable_store() = default;
    stable_store(stable_store const& other) {
        for (std::size_t i = 0; i < other.size_; ++i) {
            push_back(other[i]);
        }
    }
    stable_store(stable_store&& other) noexcept
        : first_(std::move(other.first_)), chunks_(std::move(other.chunks_)),
          size_(std::exchange(other.size_, 0)) {
        other.first_.reset();
    }
    // Element by element, as a std::deque does: the values both hold are assigned in place.
    stable_store& operator=(stable_store const& other) {
        if (this != &other) {
            while (size_ > other.size_) {
                pop_back();
            }
            for (std::size_t i = 0; i < size_; ++i) {
                (*this)[i] = other[i];
            }
            for (std::size_t i = size_; i < other.size_; ++i) {
                push_back(other[i]);
            }
        }
        return *this;
    }
    stable_store& operator=(stable_store&& other) noexcept {
        first_ = std::move(other.first_);
        other.first_.reset();
        chunks_ = std::move(other.chunks_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }
    ~stable_store() = default;

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    // The values the allocated chunks hold room for (the first value's room is the store's own).
    [[nodiscard]] std::size_t allocated() const {
        return (std::size_t{1} << (chunks_.size() + 1)) - 2;
    }

    void push_back(T const& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    template <class... A> T& emplace_back(A&&... args) {
        if (size_ == 0) {
            T& made = first_.emplace(std::forward<A>(args)...);
            size_ = 1;
            return made;
        }
        std::size_t const chunk = chunk_of(size_);
        if (chunk == chunks_.size()) {
            std::vector<T> made;
            made.reserve(std::size_t{2} << chunk); // never grown beyond: nothing moves
            chunks_.push_back(std::move(made));
        }
        T& made = chunks_[chunk].emplace_back(std::forward<A>(args)...);
        ++size_;
        return made;
    }

    void pop_back() {
        if (size_ == 1) {
            first_.reset();
            size_ = 0;
            return;
        }
        chunks_.back().pop_back();
        if (chunks_.back().empty()) {
            chunks_.pop_back();
        }
        --size_;
    }

    void clear() {
        first_.reset();
        chunks_.clear();
        size_ = 0;
    }

    [[nodiscard]] T& operator[](std::size_t i) {
        return i == 0 ? *first_ : chunks_[chunk_of(i)][offset_of(i)];
    }
    [[nodiscard]] T const& operator[](std::size_t i) const {
        return i == 0 ? *first_ : chunks_[chunk_of(i)][offset_of(i)];
    }
    [[nodiscard]] T& at(std::size_t i) {
        check(i);
        return (*this)[i];
    }
    [[nodiscard]] T const& at(std::size_t i) const {
        check(i);
        return (*this)[i];
    }

private:
    // Chunk k holds the values 2^(k+1) - 1 to 2^(k+2) - 2 (value 0 is first_).
    [[nodiscard]] static std::size_t chunk_of(std::size_t i) { return std::bit_width(i + 1) - 2; }
    [[nodiscard]] static std::size_t offset_of(std::size_t i) {
        return i + 1 - (std::size_t{2} << chunk_of(i));
    }
    void check(std::size_t i) const {
        if (i >= size_) {
            throw std::out_of_range("granite::scope_impl::stable_store: value " +
                                    std::to_string(i) + " of " + std::to_string(size_));
        }
    }

    std::optional<T> first_;
    boost::container::small_vector<std::vector<T>, 1> chunks_;
    std::size_t size_ = 0;
};

} // namespace granite::scope_impl
