// The library's own dense vector and matrix classes: storage, views, products, text forms and
// the always-on checks.
#include "polefit/DMPmatrix.h"
#include "polefit/DMPvector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>

namespace {

using polefit::DMPmatrix;
using polefit::DMPvector;

// Exercises the dense vector and matrix on small data with results that can be checked by hand.
// Subvectors, submatrices, rows and columns are views: they use the storage of the object they
// came from, so a write through one appears in the other, and a matrix must not release its
// storage while a view on it lives. The text forms are captured and read back to show that they
// round-trip. A failed check ends the process with code 24, so those cases run as death tests.
std::string captured_stdout(auto&& body) {
    std::ostringstream out;
    auto* old = std::cout.rdbuf(out.rdbuf());
    body();
    std::cout.rdbuf(old);
    return out.str();
}

// The matrix must already have its size; cells without a value in the braces keep what they held.
void fill(DMPmatrix& m, std::initializer_list<std::initializer_list<double>> rows) {
    int i = 0;
    for (auto const& r : rows) {
        int j = 0;
        for (double v : r)
            m.set(i, j++, v);
        ++i;
    }
}

TEST(DenseVector, StorageStridesAndArithmetic) {
    DMPvector v(3, 2);
    v.setall(0.0);
    // With stride 2 the elements sit at positions 0, 2 and 4. The gaps get a marker of their own,
    // so a setall that ignored the stride would be noticed.
    v.obDataPtr[1] = v.obDataPtr[3] = v.obDataPtr[5] = -1.0;
    v.setall(7.0);
    EXPECT_EQ(v.obDataPtr[4], 7.0);  // element 2 is position 4
    EXPECT_EQ(v.obDataPtr[3], -1.0); // between elements: untouched
    v.set(1, 3.0);
    DMPvector view;
    v.subvector(view, 2, 2); // from position 2 (element 1), stride 2
    EXPECT_EQ(view.obStride, 2);
    EXPECT_EQ(view.get(0), 3.0);
    // Element 1 of the view is position 2 + 1 * 2 = 4, which is element 2 of v.
    view.set(1, 9.0);
    EXPECT_EQ(v.get(2), 9.0);

    DMPvector w;
    w.calloc(4);
    EXPECT_EQ(w.sum(), 0.0);
    w.set(0, 1.0);
    // The size is unchanged, yet the 1.0 stored before must be gone: realloc leaves zeroed
    // elements.
    w.realloc(4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w.get(i), 0.0);

    DMPvector a(3), b(3);
    double const av[] = {3, 1, 1}, bv[] = {2, 5, 5};
    a.copyfromArray(av);
    b.copyfromArray(bv);
    double value = 0.0;
    int index = -1;
    // The minimum 1 stands at indices 1 and 2, as does the maximum 5 in b; the first of the equal
    // elements is reported.
    a.min(&value, &index);
    EXPECT_EQ(value, 1.0);
    EXPECT_EQ(index, 1);
    b.max(&value, &index);
    EXPECT_EQ(value, 5.0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(a.part_product(b, 0, 3), 3 * 2 + 1 * 5 + 1 * 5.0);
    // The second bound is exclusive, so the range from 3 to 3 is empty and sums to 0.
    EXPECT_EQ(a.part_product(b, 3, 3), 0.0);
    EXPECT_EQ(a.part_product(0, 3), 11.0);
    // Adds 2 * b, which makes a (7, 11, 11). Subtracting b gives (5, 6, 6), and the elementwise
    // product then makes the first element 5 * 2 = 10.
    a.scale_add(&b, 2.0);
    EXPECT_EQ(a.get(2), 11.0);
    a.sub(b);
    a.mul(b);
    EXPECT_EQ(a.get(0), (3.0 + 4.0 - 2.0) * 2.0);

    double x[] = {1, 2, 3, 4};
    double const y[] = {10, 20};
    // x advances by 2 and y by 1, so x[0] becomes 1 + 10 and x[2] becomes 3 + 20.
    DMPvector::addequal(x, y, 2, 1, 2); // positions 0 and 2
    EXPECT_EQ(x[0], 11.0);
    EXPECT_EQ(x[2], 23.0);
    EXPECT_EQ(DMPvector::product(x, y, 2, 1, 0, 2), 11.0 * 10 + 23.0 * 20);
    EXPECT_EQ(DMPvector::product(x, y, 2, 1, 2, 1), 0.0);
    DMPvector::mulequal(x, 2.0, 1, 0); // a count of 0 changes nothing
    EXPECT_EQ(x[0], 11.0);
}

TEST(DenseVector, NormalizeComplexAndText) {
    DMPvector re(2), im(2);
    re.set(0, 3.0);
    re.set(1, 0.0);
    im.set(0, 4.0);
    im.set(1, 1.0);
    // The vector is (3 + 4j, j) with norm sqrt(9 + 16 + 1). Multiplying by (3 - 4j) / 5 makes the
    // first element the real number 5 and turns j into 0.8 + 0.6j; both are then divided by the
    // norm.
    re.normalize_complex(im);
    double const r26 = std::sqrt(26.0);
    EXPECT_NEAR(re.get(0), 5.0 / r26, 1e-15);
    EXPECT_NEAR(re.get(1), 0.8 / r26, 1e-15);
    EXPECT_NEAR(im.get(0), 0.0, 1e-15);
    EXPECT_NEAR(im.get(1), 0.6 / r26, 1e-15);

    DMPvector v(2);
    v.set(0, 1.0);
    v.set(1, 2.0);
    EXPECT_EQ(captured_stdout([&] { v.vector_printf(); }), " 1  2 ");
    v.set(1, 2.5);
    std::ostringstream out;
    v.vector_fprintf(out);
    EXPECT_EQ(out.str(), " 1 2.5");
    std::istringstream in(out.str());
    DMPvector back(2);
    back.vector_fscanf(in);
    EXPECT_EQ(back.get(1), 2.5);
}

TEST(DenseMatrix, AccessViewsAndText) {
    DMPmatrix m(2, 2);
    fill(m, {{1, 2}, {3, 4}});
    EXPECT_EQ(m.get(1, 1), 4.0);
    EXPECT_EQ(captured_stdout([&] { m.matrix_printf(); }), " 1  2  3  4 ");
    EXPECT_EQ(captured_stdout([&] { m.array_printf(); }), " 1  2 \n 3  4 \n");
    std::ostringstream flat, rows;
    m.matrix_fprintf(flat);
    m.array_fprintf(rows);
    EXPECT_EQ(flat.str(), " 1 2 3 4");
    EXPECT_EQ(rows.str(), " 1 2\n 3 4\n");
    // The same reader takes both layouts, since line ends count as ordinary white space.
    for (std::string const& text : {flat.str(), rows.str()}) {
        std::istringstream in(text);
        DMPmatrix back(2, 2);
        back.matrix_fscanf(in);
        EXPECT_EQ(back.get(1, 0), 3.0);
    }

    DMPmatrix big(4, 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            big.set(i, j, 10 * i + j);
    {
        // This scope ends the lives of block, r and c before big is reallocated below, which would
        // otherwise fail the check on live views.
        DMPmatrix block;
        big.submatrix(block, 1, 2, 2, 2);
        EXPECT_EQ(block.obLeadDim, 4);
        EXPECT_EQ(block.get(0, 0), 12.0);
        EXPECT_EQ(block.get(1, 1), 23.0);
        // The block starts at row 1, column 2, so its (1, 0) is (2, 2) of big.
        block.set(1, 0, -1.0);
        EXPECT_EQ(big.get(2, 2), -1.0);
        DMPmatrix copy(2, 2);
        copy.copyfrom(block);
        EXPECT_EQ(copy.get(0, 1), 13.0);
        DMPvector r, c;
        big.row(r, 3);
        big.col(c, 1);
        EXPECT_EQ(r.obStride, 1);
        // Rows are stored one after another, so neighbours in a column lie a full leading
        // dimension apart.
        EXPECT_EQ(c.obStride, big.obLeadDim);
        EXPECT_EQ(r.get(2), 32.0);
        EXPECT_EQ(c.get(3), 31.0);
    }
    big.realloc(3, 1); // no view lives any more
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(big.get(i, 0), 0.0);
    big.freemem();
    // Releasing a matrix that has already been released must do no harm.
    big.freemem();
    EXPECT_NE(big.obOwner, 1);
}

TEST(DenseMatrix, ProductsTransposeAndEigenvectorForms) {
    DMPmatrix a(2, 3), b(3, 2), c(2, 2), t(3, 2);
    fill(a, {{1, 2, 3}, {4, 5, 6}});
    fill(b, {{7, 8}, {9, 10}, {11, 12}});
    c.matrix_product(a, b);
    EXPECT_EQ(c.get(0, 0), 58.0);
    EXPECT_EQ(c.get(1, 1), 154.0);
    a.transpose(t);
    EXPECT_EQ(t.get(2, 1), 6.0);
    DMPvector x(3), y(2);
    double const xv[] = {1, 0, -1};
    x.copyfromArray(xv);
    a.matrix_vector_product(x, y);
    EXPECT_EQ(y.get(0), -2.0);
    EXPECT_EQ(y.get(1), -2.0);

    // One pair p + i q and its conjugate: the real form [Xr -Xi; Xi Xr].
    DMPmatrix v(2, 2), real(4, 4);
    fill(v, {{1, 2}, {3, 4}}); // p = (1, 3), q = (2, 4)
    real.setall(0.0);
    // The 1 marks the first column of a pair and covers the next one too, whose own flag is 0.
    // With X = [p + iq, p - iq], Xr is [p p] and Xi is [q -q], so the first expected row is 1, 1,
    // -2, 2.
    int const pair[] = {1, 0};
    real.copyfrom_eig(v, pair);
    double const expected[4][4] = {{1, 1, -2, 2}, {3, 3, -4, 4}, {2, -2, 1, 1}, {4, -4, 3, 3}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(real.get(i, j), expected[i][j]) << i << "," << j;
    int const none[] = {0, 0};
    DMPmatrix plain(4, 4);
    plain.setall(0.0);
    // With two real columns Xi is zero, so the result is v twice along the diagonal and zeros
    // elsewhere.
    plain.copyfrom_eig(v, none);
    EXPECT_EQ(plain.get(0, 1), 2.0);
    EXPECT_EQ(plain.get(3, 3), 4.0);
    EXPECT_EQ(plain.get(0, 3), 0.0);
    int const four_real[] = {0, 0, 0, 0}; // one flag per column
    plain.normalize_eig(four_real);
    EXPECT_EQ(plain.get(0, 1), 2.0); // real columns come back unchanged
    // The two columns of a pair are scaled together as one complex vector: the squares summed to 1
    // + 4 + 9 + 16 = 30 and now sum to 1.
    v.normalize_eig(pair);
    EXPECT_NEAR(v.get(0, 0) * v.get(0, 0) + v.get(1, 0) * v.get(1, 0) + v.get(0, 1) * v.get(0, 1) +
                    v.get(1, 1) * v.get(1, 1),
                1.0, 1e-15);
}

TEST(DenseDeathTest, ChecksStayOnAndEndWithCode24) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct row {
        std::function<void()> body;
        // Matched as a regular expression, which is why one row escapes its plus sign and
        // parentheses.
        char const* text;
    } const rows[] = {
        {[] {
             DMPmatrix m(2, 2);
             m.set(2, 0, 1.0);
         },
         "Vector Fitting Error:DMPmatrix: check failed: i >= 0 && j >= 0 && i < obSizeRow"},
        {[] {
             DMPvector v(3);
             (void)v.get(3);
         },
         "check failed: i >= 0 && i < obSize"},
        {[] {
             // The product is 2 x 2, but c has three columns.
             DMPmatrix a(2, 3), b(3, 2), c(2, 3);
             c.matrix_product(a, b);
         },
         "check failed: i < obSizeCol"},
        {[] {
             DMPmatrix m(2, 2);
             DMPmatrix view;
             m.submatrix(view, 1, 1, 1, 1);
             // view is still alive here, so the storage must not be released; realloc reaches the
             // check by way of freemem.
             m.realloc(3, 3);
         },
         "DMPmatrix::freemem: check failed: views_ == 0"},
        {[] {
             DMPmatrix m(2, 2), view;
             // Two rows starting at row 1 would end at row 1 + (2 - 1) = 2, just past the last
             // row.
             m.submatrix(view, 1, 1, 2, 1);
         },
         "row \\+ \\(sizeRow - 1\\) < obSizeRow"},
        {[] { DMPvector::vector_error("stop"); }, "Vector Fitting Error: stop"},
        {[] { DMPmatrix::matrix_error("halt"); }, "Vector Fitting Error:halt"},
    };
    for (row const& c : rows) {
        SCOPED_TRACE(c.text);
        EXPECT_EXIT(c.body(), ::testing::ExitedWithCode(24), c.text);
    }
}

} // namespace
