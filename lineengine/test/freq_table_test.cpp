// The frequency table: bracket search from the cursor, interpolation, held ends, packing.
#include "freq_table.h"

#include <gtest/gtest.h>

namespace {

TEST(FreqTable, SearchesFromTheCursorInBothDirections) {
    double const f[] = {1.0, 2.0, 3.0};
    double const p0[] = {10.0}, p1[] = {20.0}, p2[] = {40.0};
    double const* rows[] = {p0, p1, p2};
    trlx::FreqTable table(1, 3, f, rows);
    EXPECT_EQ(trlx::freqTableLookup(table, 2.0)[0], 20.0); // bracket (0, 1), t = 1
    EXPECT_EQ(table.cursor, 1);
    EXPECT_EQ(trlx::freqTableLookup(table, 1.5)[0], 15.0); // downward, bracket (0, 1), t = 0.5
    EXPECT_EQ(table.cursor, 0);
    EXPECT_EQ(trlx::freqTableLookup(table, 2.5)[0], 30.0);
    EXPECT_EQ(trlx::freqTableLookup(table, 0.5)[0], 10.0); // held below
    EXPECT_EQ(trlx::freqTableLookup(table, 9.0)[0], 40.0); // held above
    EXPECT_EQ(trlx::freqTableLookup(table, NAN)[0], 10.0); // no search from a NaN
    // The answer does not depend on the cursor.
    table.cursor = 2;
    EXPECT_EQ(trlx::freqTableLookup(table, 1.25)[0], 12.5);
}

TEST(FreqTable, UnpacksTheLowerTriangleSymmetricallyAndReusesItsResult) {
    double const f[] = {5.0};
    double const p0[] = {1.0, 2.0, 3.0};
    double const* rows[] = {p0};
    trlx::FreqTable table(2, 1, f, rows);
    trlx::RealMatrix const m = trlx::freqTableLookup(table, 100.0);
    EXPECT_EQ(m(0, 0), 1.0);
    EXPECT_EQ(m(1, 0), 2.0);
    EXPECT_EQ(m(0, 1), 2.0);
    EXPECT_EQ(m(1, 1), 3.0);
    EXPECT_TRUE(trlx::freqTableLookup(table, 0.0).sharesStorageWith(m));
}

} // namespace
