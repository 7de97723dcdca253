// A fixed-capacity array with a count of stored elements (appending goes after the last one).
#pragma once

#include "osprey/export.h"

#include <cstddef>
#include <memory>
#include <stdexcept>

namespace osprey {

template <class T> class OSPREY_API array {
public:
    explicit array(std::size_t capacity = 0)
        : capacity_(capacity), data_(std::make_unique<T[]>(capacity)) {}
    array(array const& other) : array(other.capacity_) { clone(other); }
    array& operator=(array const& other) {
        if (this != &other)
            clone(other);
        return *this;
    }
    array(array&&) noexcept = default;
    array& operator=(array&&) noexcept = default;
    ~array() = default;

    // Throws std::out_of_range("array::range_check") unless i is below the count.
    void range_check(std::size_t i) const {
        if (i >= size_)
            throw std::out_of_range("array::range_check");
    }
    [[nodiscard]] T& at(std::size_t i) {
        range_check(i);
        return data_[i];
    }
    [[nodiscard]] T const& at(std::size_t i) const {
        range_check(i);
        return data_[i];
    }
    // Unchecked access.
    [[nodiscard]] T& operator[](std::size_t i) { return data_[i]; }
    [[nodiscard]] T const& operator[](std::size_t i) const { return data_[i]; }

    // Stores the value after the last one; std::out_of_range("array::range_check") when full.
    void append(T const& value) {
        if (size_ >= capacity_)
            throw std::out_of_range("array::range_check");
        data_[size_++] = value;
    }

    // Counts the element after the last one as stored, as it is: elements are made T(), and a
    // reader filling a fresh array need not copy a T() over them (for strings, a write into
    // memory not touched since it was made, most of the cost of reading them back).
    void append_unchanged() {
        if (size_ >= capacity_)
            throw std::out_of_range("array::range_check");
        ++size_;
    }

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    [[nodiscard]] T* begin() { return data_.get(); }
    [[nodiscard]] T* end() { return data_.get() + size_; }
    [[nodiscard]] T const* begin() const { return data_.get(); }
    [[nodiscard]] T const* end() const { return data_.get() + size_; }

    // Makes this array an independent copy of the other (capacity, count and elements).
    void clone(array const& other) {
        auto fresh = std::make_unique<T[]>(other.capacity_);
        for (std::size_t i = 0; i < other.size_; ++i)
            fresh[i] = other.data_[i];
        data_ = std::move(fresh);
        capacity_ = other.capacity_;
        size_ = other.size_;
    }

private:
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::unique_ptr<T[]> data_;
};

} // namespace osprey
