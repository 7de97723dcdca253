/*
 * Stores a branch path as one heap array in which element 0 holds the number of entries and the
 * entries follow from element 1. A null path_ is a state of its own, distinct from an array with
 * count 0: comparison, appending and printing keep the two apart. Each object owns its array, so
 * copies go through copy_array or assign, while moves take the pointer and leave the source null.
 */
#include "granite/params/expression_branch.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace granite {

namespace {

// The count in source[0] sets the size, so {2, 5, 7} takes 3 elements; the caller owns the result,
// and null stays null.
std::uint16_t* copy_array(std::uint16_t const* source) {
    if (source == nullptr) {
        return nullptr;
    }
    auto* p = new std::uint16_t[source[0] + 1U];
    std::memcpy(p, source, (source[0] + 1U) * sizeof(std::uint16_t));
    return p;
}

} // namespace

expression_branch::expression_branch(std::initializer_list<std::uint16_t> entries) {
    auto const n = static_cast<std::uint16_t>(std::min<std::size_t>(entries.size(), max_entries));
    path_ = new std::uint16_t[n + 1U];
    path_[0] = n;
    std::copy_n(entries.begin(), n, path_ + 1);
}

expression_branch::expression_branch(expression_branch const& other)
    : path_(copy_array(other.path_)) {}

expression_branch::expression_branch(expression_branch&& other) noexcept : path_(other.path_) {
    other.path_ = nullptr;
}

expression_branch& expression_branch::operator=(expression_branch const& other) {
    if (this != &other) {
        assign(other.path_);
    }
    return *this;
}

expression_branch& expression_branch::operator=(expression_branch&& other) noexcept {
    if (this != &other) {
        delete[] path_;
        path_ = other.path_;
        other.path_ = nullptr;
    }
    return *this;
}

expression_branch::~expression_branch() {
    delete[] path_;
}

void expression_branch::assign(std::uint16_t const* source) {
    // Paths of one length (most are the one-entry counter) are copied into the array held:
    // expressions are copied far more often than their paths change length.
    if (source != nullptr && path_ != nullptr && path_[0] == source[0]) {
        std::memmove(path_, source, (source[0] + 1U) * sizeof(std::uint16_t));
        return;
    }
    // Copying before freeing leaves path_ intact if the allocation throws.
    std::uint16_t* p = copy_array(source);
    delete[] path_;
    path_ = p;
}

void expression_branch::clear() {
    delete[] path_;
    path_ = nullptr;
}

expression_branch expression_branch::empty_array() {
    expression_branch b;
    b.path_ = new std::uint16_t[1];
    b.path_[0] = 0;
    return b;
}

expression_branch& expression_branch::operator+=(expression_branch const& other) {
    if (other.path_ == nullptr || other.path_[0] == 0) {
        // Adding an empty array to null yields an empty array; adding null changes nothing.
        if (path_ == nullptr && other.path_ != nullptr) {
            assign(other.path_);
        }
        return *this;
    }
    if (path_ == nullptr) {
        assign(other.path_);
        return *this;
    }
    std::uint32_t const own = path_[0];
    // The limit cuts the tail of other: with room for 2 entries and 3 to add, the first 2 are
    // taken.
    std::uint32_t const total = std::min<std::uint32_t>(own + other.path_[0], max_entries);
    if (total == own) {
        return *this; // already full
    }
    auto* p = new std::uint16_t[total + 1U];
    p[0] = static_cast<std::uint16_t>(total);
    std::memcpy(p + 1, path_ + 1, own * sizeof(std::uint16_t));
    std::memcpy(p + 1 + own, other.path_ + 1, (total - own) * sizeof(std::uint16_t));
    // Freed only after both copies, because in b += b the two operands share this array.
    delete[] path_;
    path_ = p;
    return *this;
}

// Counts up the first entry, not the last, and returns the path as it was. Null or empty first
// becomes a single 0, so it ends as #(1); an entry of 65535 wraps to 0.
expression_branch expression_branch::operator++(int) {
    expression_branch before(*this);
    if (path_ == nullptr || path_[0] == 0) {
        delete[] path_;
        path_ = new std::uint16_t[2];
        path_[0] = 1;
        path_[1] = 0;
    }
    path_[1] = static_cast<std::uint16_t>(path_[1] + 1U);
    return before;
}

bool expression_branch::operator==(expression_branch const& other) const {
    if (path_ == nullptr || other.path_ == nullptr) {
        return path_ == other.path_;
    }
    // Both ranges start at the count, so paths of different length differ at once.
    return std::equal(path_, path_ + path_[0] + 1, other.path_, other.path_ + other.path_[0] + 1);
}

std::ostream& operator<<(std::ostream& os, expression_branch const& b) {
    os << "#(";
    if (b.is_null()) {
        os << "...";
    } else {
        for (std::uint16_t i = 0; i < b.size(); ++i) {
            if (i != 0) {
                os << '-';
            }
            os << b[i];
        }
    }
    return os << ')';
}

} // namespace granite
