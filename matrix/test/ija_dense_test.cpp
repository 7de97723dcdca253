// The compressed-row matrix's operations on dense vectors and matrices.
#include "voltaic/matrix/dmp_matrix.h"
#include "voltaic/matrix/dmp_vector.h"
#include "voltaic/matrix/ija.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace voltaic::matrix::test {
namespace {

// [[1, 0, 2], [0, 3, 0], [4, 0, 5]] as a compressed-row matrix.
void sample(ija& m) {
    m.allocate_mem(3, 5);
    // Row starts are offsets counted from 0, with one extra at the end, while column numbers count
    // from 1. Row 0 owns entries 0 and 1, which are the values 1 and 2 in columns 1 and 3.
    const int starts[] = {0, 2, 3, 5};
    const int cols[] = {1, 3, 2, 1, 3};
    const double vals[] = {1, 2, 3, 4, 5};
    std::copy(starts, starts + 4, m.row_starts);
    std::copy(cols, cols + 5, m.col_index);
    std::copy(vals, vals + 5, m.values);
    // Matches the number of row starts, 3 + 1, and not the number of rows.
    m.size = 4;
}

// The same matrix written out densely for the plain loops. It has to change together with the
// arrays above.
const double csA[3][3] = {{1, 0, 2}, {0, 3, 0}, {4, 0, 5}};

TEST(IjaDense, ProductsWithDenseVectors) {
    ija m;
    sample(m);
    struct row {
        double x[3];
        double f;
        const char* why;
    } rows[] = {{{1, 2, 3}, 1.0, "plain"},
                {{-1, 0.5, 2}, -2.5, "scaled"},
                {{0, 0, 1}, 2.0, "zero entries skipped"}};
    for (const row& c : rows) {
        SCOPED_TRACE(c.why);
        dmp_vector x(3, 1), y(3, 1), yt(3, 1);
        x.copy_from_array(c.x);
        y.data[0] = 99; // zeroed first
        m.vector_product(y, x, c.f);
        // Multiplies by the transpose, so the check below sums down the columns of csA.
        m.row_vector_product(yt, x, c.f);
        for (int i = 0; i < 3; ++i) {
            double ax = 0, atx = 0;
            for (int k = 0; k < 3; ++k) {
                ax += csA[i][k] * c.x[k];
                atx += csA[k][i] * c.x[k];
            }
            EXPECT_DOUBLE_EQ(y.data[i], c.f * ax);
            EXPECT_DOUBLE_EQ(yt.data[i], c.f * atx);
        }
    }
    // A NaN entry of x adds nothing to the transposed product (its products count as 0).
    dmp_vector x(3, 1), yt(3, 1);
    const double with_nan[] = {1, std::numeric_limits<double>::quiet_NaN(), 1};
    x.copy_from_array(with_nan);
    m.row_vector_product(yt, x, 1.0);
    EXPECT_EQ(yt.data[0], 5.0);
    // Row 1 has its one entry, 3, in the second column, so the NaN could reach only this result.
    // The others are 1 + 4 = 5 and 2 + 5 = 7.
    EXPECT_EQ(yt.data[1], 0.0);
    EXPECT_EQ(yt.data[2], 7.0);
    // A strided x: every second entry of a longer vector.
    dmp_vector strided(3, 2), y(3, 1);
    for (int i = 0; i < 3; ++i)
        strided.data[2 * i] = i + 1.0;
    m.vector_product(y, strided, 1.0);
    EXPECT_EQ(y.data[2], 4 + 15.0);
}

TEST(IjaDense, CopyAndAddIntoADenseMatrix) {
    ija m;
    sample(m);
    dmp_matrix d(3, 3);
    d.set_all(7.0);
    // Overwrites the stored positions, so the 4 becomes 8 and the old 7 there is lost.
    m.copy_to_dmp(d, 2.0);
    EXPECT_EQ(d.get(2, 0), 8.0);
    EXPECT_EQ(d.get(0, 1), 7.0); // not an entry: left as it was
    // Adds instead of overwriting: 8 - 4 = 4, and on the diagonal 6 - 3 = 3.
    m.add_to_dmp(d, -1.0);
    EXPECT_EQ(d.get(2, 0), 4.0);
    EXPECT_EQ(d.get(1, 1), 3.0);
    EXPECT_EQ(d.get(0, 1), 7.0);
}

TEST(IjaDense, MultAddMatrixAddsTheScaledProductToEachColumn) {
    ija m;
    sample(m);
    dmp_matrix x(3, 2);
    for (int i = 0; i < 3; ++i) {
        x.set(i, 0, i + 1.0);
        x.set(i, 1, 1.0 - i);
    }
    dmp_matrix before(3, 2);
    before.copy_from(x);
    // Updates x in place, yet each product needs the old column. In column 0 the last entry is 3 +
    // 0.5 * (4 * 1 + 5 * 3) = 12.5, using the old 1 and not its new value 4.5.
    x.mult_add_matrix(m, 0.5);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) {
            double ax = 0;
            for (int k = 0; k < 3; ++k)
                ax += csA[i][k] * before.get(k, j);
            EXPECT_DOUBLE_EQ(x.get(i, j), before.get(i, j) + 0.5 * ax);
        }
}

} // namespace
} // namespace voltaic::matrix::test
