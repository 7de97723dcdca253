#include "granite/circuit/flattened/ibis_vector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

namespace gc = granite::circuit;

// A table of `rows` rows whose column c holds 10 c + r at row r, with index and extras set.
gc::ibis_vector filled(std::uint64_t rows) {
    gc::ibis_vector v(rows);
    for (std::size_t c = 0; c < gc::ibis_vector::csColumns; ++c)
        for (std::uint64_t r = 0; r < rows; ++r)
            v.column(c)[r] = 10.0 * static_cast<double>(c) + static_cast<double>(r);
    for (std::uint64_t r = 0; r < rows; ++r)
        v.index[0.5 * static_cast<double>(r)] = r;
    v.extra = 42;
    v.is_new = false;
    return v;
}

std::vector<double> column_of(gc::ibis_vector const& v, std::size_t c) {
    double const* const p = v.column(c);
    return p ? std::vector<double>(p, p + v.get_rows()) : std::vector<double>{};
}

// The copy must equal the source and own its columns.
void expect_deep_copy(gc::ibis_vector const& copy, gc::ibis_vector const& source) {
    EXPECT_EQ(copy.get_rows(), source.get_rows());
    EXPECT_EQ(copy.index, source.index);
    EXPECT_EQ(copy.extra, source.extra);
    EXPECT_EQ(copy.is_new, source.is_new);
    for (std::size_t c = 0; c < gc::ibis_vector::csColumns; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(column_of(copy, c), column_of(source, c));
        if (source.get_rows() == 0)
            EXPECT_EQ(copy.column(c), nullptr) << "no rows, no columns";
        else
            EXPECT_NE(copy.column(c), source.column(c)) << "the copy owns new columns";
    }
}

TEST(ibis_vector, copies_are_deep_and_empty_tables_allocate_nothing) {
    gc::ibis_vector const fresh;
    EXPECT_TRUE(fresh.is_new);
    EXPECT_EQ(fresh.column(0), nullptr);
    EXPECT_THROW((void)fresh.column(4), std::out_of_range);

    for (std::uint64_t rows : {0u, 3u}) {
        SCOPED_TRACE(rows);
        gc::ibis_vector const source = filled(rows);
        gc::ibis_vector const copied(source);
        expect_deep_copy(copied, source);
        gc::ibis_vector assigned = filled(7);
        assigned = source;
        expect_deep_copy(assigned, source);
        assigned = assigned; // self-assignment keeps the table
        expect_deep_copy(assigned, source);
    }
    gc::ibis_vector source = filled(3);
    double const* const columns = source.column(2);
    gc::ibis_vector moved(std::move(source));
    EXPECT_EQ(moved.column(2), columns) << "a move hands the columns over";
    EXPECT_EQ(column_of(moved, 2), (std::vector<double>{20, 21, 22}));
}

TEST(ibis_vector, memory_counts_rows_and_index_entries) {
    gc::ibis_vector const empty;
    EXPECT_EQ(empty.get_mem_usage(), sizeof(gc::ibis_vector));
    gc::ibis_vector const three = filled(3);
    EXPECT_GE(three.get_heap_usage(), 4 * 3 * sizeof(double) + 3 * sizeof(double));
    gc::ibis_vector const six = filled(6);
    EXPECT_EQ(six.get_heap_usage(), 2 * three.get_heap_usage()) << "linear in the rows";
}

TEST(ibis_series_info, copies_values_bit_for_bit_and_tables_deeply) {
    gc::ibis_series_info source;
    for (std::size_t i = 0; i < source.values.size(); ++i)
        source.values[i] = static_cast<double>(i) + 0.25;
    source.values[5] = std::numeric_limits<double>::quiet_NaN();
    source.first_extra = -1;
    source.first = filled(3);
    source.second_extra = 7;
    source.second = filled(2);

    gc::ibis_series_info const copy(source);
    EXPECT_EQ(std::memcmp(copy.values.data(), source.values.data(), sizeof(source.values)), 0);
    EXPECT_EQ(copy.first_extra, -1);
    EXPECT_EQ(copy.second_extra, 7);
    expect_deep_copy(copy.first, source.first);
    expect_deep_copy(copy.second, source.second);
    EXPECT_EQ(copy.get_heap_usage(),
              source.first.get_heap_usage() + source.second.get_heap_usage());
}

} // namespace
