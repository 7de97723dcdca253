// The value tables of IBIS buffer models as the flattened circuit copies them: a table of rows
// with four columns of reals and an index from an independent value to a row, and the series
// block that holds two such tables. What the columns, the extra value and the flag mean is
// up to whatever reads IBIS files into them; these records only own, copy and measure them.
#pragma once

#include "granite/circuit/flattened/export.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>

namespace granite::circuit {

class GRANITE_CIRCUIT_FLATTENED_API ibis_vector {
public:
    static constexpr std::size_t csColumns = 4;

    ibis_vector() = default;
    // A table of `rows` rows, every column value 0.
    explicit ibis_vector(std::uint64_t rows);
    // Copies the index, the row count, the extra value and the flag, and gives the copy four
    // new columns of its own (none for 0 rows).
    ibis_vector(ibis_vector const& other);
    ibis_vector& operator=(ibis_vector const& other);
    ibis_vector(ibis_vector&& other) noexcept;
    ibis_vector& operator=(ibis_vector&& other) noexcept;
    ~ibis_vector();

    [[nodiscard]] std::uint64_t get_rows() const { return rows_; }
    // Replaces the columns by `rows` rows of 0 (no columns for 0); the index stays.
    void set_rows(std::uint64_t rows);
    // Column 0..3: `rows` values, or null when the table has no rows. A column number beyond
    // 3 throws std::out_of_range.
    [[nodiscard]] double* column(std::size_t c) { return columns_.at(c).get(); }
    [[nodiscard]] double const* column(std::size_t c) const { return columns_.at(c).get(); }

    // Bytes outside the record: the index entries and the four columns.
    [[nodiscard]] std::uint64_t get_heap_usage() const;
    // The record's own size and its heap usage.
    [[nodiscard]] std::uint64_t get_mem_usage() const { return sizeof(*this) + get_heap_usage(); }

    // Independent value to row number.
    std::map<double, std::uint64_t> index;
    std::uint64_t extra = 0;
    bool is_new = true;

private:
    std::array<std::unique_ptr<double[]>, csColumns> columns_;
    std::uint64_t rows_ = 0;
};

// A series element block of an IBIS buffer model: 23 plain values, an extra value, a table,
// another extra value and a second table. Copies copy the values bit for bit and the tables
// as ibis_vector does.
struct GRANITE_CIRCUIT_FLATTENED_API ibis_series_info {
    std::array<double, 23> values{};
    double first_extra = 0;
    ibis_vector first;
    double second_extra = 0;
    ibis_vector second;

    // Bytes outside the record: those of its two tables.
    [[nodiscard]] std::uint64_t get_heap_usage() const {
        return first.get_heap_usage() + second.get_heap_usage();
    }
    [[nodiscard]] std::uint64_t get_mem_usage() const { return sizeof(*this) + get_heap_usage(); }
};

} // namespace granite::circuit
