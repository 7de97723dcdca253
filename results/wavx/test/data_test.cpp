// Data blocks in memory: ownership of the caller's arrays, element access, statistics and the
// hierarchy splitter.
#include "wavxapi/data_single.h"
#include "wavxapi/data_table.h"
#include "wavxapi/data_vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using wavxapi::data;

TEST(wavx_data, statistics_of_a_vector) {
    // The variance divides by n - 1: for 1 2 3 4 the squared deviations sum to 5, giving 5/3. The
    // interquartile range is the difference of the halves' medians, here 3.5 - 1.5 = 2. With the
    // filter only 10 and 30 count, so the mean is 20 and the variance 200.
    struct row {
        std::vector<double> values;
        std::vector<unsigned char> filter;
        double min, max, mean, median, variance, iqr;
        char const* why;
    } const rows[] = {
        {{1, 2, 3, 4}, {}, 1, 4, 2.5, 2.5, 5.0 / 3.0, 2, "even count: halves 1 2 and 3 4"},
        {{1, 2, 3, 4, 5}, {}, 1, 5, 3, 3, 2.5, 3, "odd count: the middle belongs to neither half"},
        {{7}, {}, 7, 7, 7, 7, 0, 0, "one element: no spread"},
        {{10, 1000, 30}, {1, 0, 1}, 10, 30, 20, 20, 200, 20, "the filter leaves an element out"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // The rows are const and the vector wants a writable array, hence the copy. It is declared
        // before v and so outlives it, as a borrowed array must.
        std::vector<double> values = r.values;
        wavxapi::data_vector_double v(static_cast<std::uint32_t>(values.size()), values.data(),
                                      data::method_borrow);
        if (!r.filter.empty()) {
            // The filter has one byte per element, and a zero leaves that element out.
            v.filter = new unsigned char[r.filter.size()];
            std::copy(r.filter.begin(), r.filter.end(), v.filter);
        }
        v.calculate_stats();
        ASSERT_NE(v.statistics, nullptr);
        EXPECT_FALSE(v.statistics_stale);
        EXPECT_EQ(v.statistics->minimum, r.min);
        EXPECT_EQ(v.statistics->maximum, r.max);
        // Minimum and maximum are elements of the input and compare exactly. The computed figures
        // are allowed a few units of rounding.
        EXPECT_DOUBLE_EQ(v.statistics->mean, r.mean);
        EXPECT_DOUBLE_EQ(v.statistics->median, r.median);
        EXPECT_DOUBLE_EQ(v.statistics->variance, r.variance);
        EXPECT_DOUBLE_EQ(v.statistics->standard_deviation, std::sqrt(r.variance));
        EXPECT_DOUBLE_EQ(v.statistics->interquartile_range, r.iqr);
    }
}

TEST(wavx_data, a_filter_that_keeps_nothing_leaves_the_statistics_alone) {
    double values[] = {1, 2};
    wavxapi::data_vector_double v(2, values, data::method_borrow);
    v.filter = new unsigned char[2]{0, 0};
    v.calculate_stats();
    ASSERT_NE(v.statistics, nullptr);
    // The statistics object exists but holds no result, and the stale flag stays set, which is how
    // a caller can tell this 0 from a real maximum.
    EXPECT_EQ(v.statistics->maximum, 0.0);
    EXPECT_TRUE(v.statistics_stale);
}

TEST(wavx_data, borrowed_arrays_survive_the_vector_and_owned_ones_go_with_it) {
    std::vector<double> mine = {1, 2, 3};
    {
        wavxapi::data_vector_double borrowed(3, mine.data(), data::method_borrow);
        EXPECT_EQ(borrowed.get_value(2), 3.0);
        // Freeing a borrowed array only drops the pointer; the check on mine below shows that the
        // elements were left alone.
        borrowed.free_data();
        EXPECT_EQ(borrowed.values, nullptr);
    }
    EXPECT_EQ(mine, (std::vector<double>{1, 2, 3}));
    // An owned array has to come from new[], since the vector is what releases it.
    auto* given = new int[2]{5, 6};
    {
        wavxapi::data_vector_int owned(2, given, data::method_own);
    } // ASan reports a leak or a double free
    std::vector<double> copied_from = {4, 5};
    wavxapi::data_vector_double copy(2, copied_from.data(), data::method_copy);
    // Changing the source after construction shows that the copy no longer depends on it.
    copied_from[0] = -1;
    EXPECT_EQ(copy.get_value(0), 4.0);
}

TEST(wavx_data, element_access_past_the_end_gives_the_default) {
    std::vector<std::string> names = {"a", "b"};
    wavxapi::data_vector_string v(2, names.data(), data::method_copy);
    EXPECT_EQ(v.get_value(1), "b");
    EXPECT_EQ(v.get_value(2), "");
    v.set_value(5, "ignored"); // past count: nothing is stored
    EXPECT_EQ(v.count, 2u);
    // A null array still gives a vector with a count of 3 but no storage. Reads give the default
    // until the first write allocates the three elements.
    wavxapi::data_vector_double none(3, nullptr, data::method_copy);
    EXPECT_EQ(none.get_value(1), 0.0);
    none.set_value(1, 9.0);
    EXPECT_EQ(none.get_value(0), 0.0); // allocated as zeros
    EXPECT_EQ(none.get_value(1), 9.0);
    int walked = 0;
    // The walk compares and advances the iterators' index directly, so it covers exactly positions
    // 0 to count - 1.
    for (auto it = v.begin(); it.index != v.end().index; ++it.index) {
        ++walked;
    }
    EXPECT_EQ(walked, 2);
}

TEST(wavx_data, tables_store_row_major_and_refuse_cells_outside) {
    wavxapi::data_table_double t(2, 3, nullptr, data::method_copy);
    EXPECT_EQ(t.get_row(0), nullptr); // no storage yet
    // The first write allocates the whole 2 by 3 table, so row 0 becomes readable as zeros as
    // well. Cell (1, 2) is the last one inside.
    t.set_value(1, 2, 7.5);
    ASSERT_NE(t.get_row(1), nullptr);
    EXPECT_EQ(t.get_row(1)[2], 7.5);
    EXPECT_EQ(t.get_row(0)[0], 0.0);
    t.set_value(2, 0, 1.0); // outside: ignored
    EXPECT_EQ(t.get_row(2), nullptr);
    std::vector<int> cells = {1, 2, 3, 4};
    // The table takes an array of row pointers, not one flat array. Row 1 starts at the third
    // cell, so its second element is 4.
    int* rows[] = {cells.data(), cells.data() + 2};
    {
        wavxapi::data_table_int borrowed(2, 2, rows, data::method_borrow);
        EXPECT_EQ(borrowed.get_row(1)[1], 4);
    }
    EXPECT_EQ(cells[3], 4);
    wavxapi::data_table_int empty(0, 5, nullptr, data::method_copy);
    empty.set_value(0, 0, 1); // no rows: nothing stored
    EXPECT_EQ(empty.get_row(0), nullptr);
}

TEST(wavx_data, hierarchy_paths_split_at_every_separator) {
    struct row {
        char const* path;
        std::vector<std::string> parts;
        char const* why;
    } const rows[] = {
        {"/a//b", {"", "a", "", "b"}, "empty parts are kept"},
        {"abc", {"abc"}, "no separator"},
        {"", {""}, "an empty path is one empty part"},
        {"x/y|z", {"x", "y", "z"}, "any of the separators"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // Each character of the second argument is a separator on its own. "/a//b" has three of
        // them and so gives four parts. The caller owns the result.
        std::unique_ptr<wavxapi::data_vector_string> v(wavxapi::parse_hierarchy(r.path, "/|"));
        std::vector<std::string> got(v->values, v->values + v->count);
        EXPECT_EQ(got, r.parts);
        EXPECT_TRUE(v->dirty);
    }
}

TEST(wavx_data, units_and_scale_are_string_properties) {
    wavxapi::data_single_double d(1.0);
    EXPECT_EQ(d.get_units(), "");
    d.set_units("V");
    // set_scale stores its text in the property "Scale", which is read back by that name below.
    d.set_scale("LOG");
    EXPECT_EQ(d.get_units(), "V");
    EXPECT_EQ(d.get_prop_string("Scale"), "LOG");
    d.prop_set_val<double, wavxapi::prop::prop_double>("Scale", 2.0); // another type: no change
    EXPECT_EQ(d.get_prop_string("Scale"), "LOG");
    // Reading the string property as a double gives the default of 0.0 and does not try to convert
    // the text.
    EXPECT_EQ((d.prop_get_val<double, wavxapi::prop::prop_double>("Scale")), 0.0);
}

} // namespace
