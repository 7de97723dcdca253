/*
 * Stores a fixed number of columns of doubles, all of the same row count, beside an index and a
 * few flags. The rule kept throughout is that zero rows means null columns, which copying, moving
 * and the size estimate rely on.
 */
#include "granite/circuit/flattened/ibis_vector.h"

#include <algorithm>
#include <utility>

namespace granite::circuit {

ibis_vector::ibis_vector(std::uint64_t rows) {
    set_rows(rows);
}

ibis_vector::ibis_vector(ibis_vector const& other)
    : index(other.index), extra(other.extra), is_new(other.is_new), rows_(other.rows_) {
    if (rows_ == 0)
        return;
    for (std::size_t c = 0; c < csColumns; ++c) {
        columns_[c] = std::make_unique<double[]>(rows_);
        std::copy_n(other.columns_[c].get(), rows_, columns_[c].get());
    }
}

ibis_vector& ibis_vector::operator=(ibis_vector const& other) {
    if (this != &other) {
        // The copy is finished before this object is touched, so a failed allocation leaves the
        // old contents intact.
        ibis_vector copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The source's row count drops to 0 along with its columns, so it still copies and measures as an
// empty vector.
ibis_vector::ibis_vector(ibis_vector&& other) noexcept
    : index(std::move(other.index)), extra(other.extra), is_new(other.is_new),
      columns_(std::move(other.columns_)), rows_(std::exchange(other.rows_, 0)) {}

ibis_vector& ibis_vector::operator=(ibis_vector&& other) noexcept {
    index = std::move(other.index);
    extra = other.extra;
    is_new = other.is_new;
    columns_ = std::move(other.columns_);
    rows_ = std::exchange(other.rows_, 0);
    return *this;
}

ibis_vector::~ibis_vector() = default;

// Earlier values are discarded, not carried over, even when the row count is unchanged.
void ibis_vector::set_rows(std::uint64_t rows) {
    for (auto& c : columns_)
        c = rows == 0 ? nullptr : std::make_unique<double[]>(rows); // value-initialised: 0
    rows_ = rows;
}

std::uint64_t ibis_vector::get_heap_usage() const {
    // An index entry is a tree node: colour, three links and the pair.
    constexpr std::uint64_t csIndexNode =
        4 * sizeof(void*) + sizeof(std::pair<double const, std::uint64_t>);
    std::uint64_t const columns = rows_ == 0 ? 0 : csColumns * rows_ * sizeof(double);
    return index.size() * csIndexNode + columns;
}

} // namespace granite::circuit
