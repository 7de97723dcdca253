// The matrix kit: handle sharing against value assignment, the complex forms, element functions
// and the diagnostic print.
#include "matrix_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using trlx::Complex;
using trlx::ComplexMatrix;
using trlx::RealMatrix;

TEST(MatrixKit, CopySharesStorageAndCompoundOperatorsChangeEveryHolder) {
    RealMatrix m(2, 2);
    m.fill(1.0);
    RealMatrix c = m; // a second handle
    EXPECT_TRUE(c.sharesStorageWith(m));
    EXPECT_EQ(m.references(), 2);
    RealMatrix b(2, 2);
    b.fill(2.0);
    // The operator writes into the shared storage, so m sees 1 + 2 = 3 although only c is named.
    c += b;
    EXPECT_EQ(m(1, 0), 3.0);
    // A compound operator returns a handle to the matrix it changed. r therefore shares m's
    // storage too, and the elements go from 3 to 6.
    RealMatrix const r = (c *= 2.0);
    EXPECT_TRUE(r.sharesStorageWith(m));
    EXPECT_EQ(m(0, 1), 6.0);
}

TEST(MatrixKit, AssignmentCopiesValuesIntoTheDestinationsOwnStorage) {
    RealMatrix m(3, 1);
    // c is constructed from m and shares its storage, so what is assigned to c later can be read
    // through m.
    RealMatrix c = m;
    RealMatrix source(3, 1);
    source[0] = 1.0;
    source[1] = 2.0;
    source[2] = 3.0;
    c = source; // values into m's storage, no rebinding
    EXPECT_FALSE(c.sharesStorageWith(source));
    EXPECT_EQ(m[2], 3.0);
    source[2] = 9.0;
    EXPECT_EQ(m[2], 3.0);
    // The destination keeps its shape when the source's differs but is large enough.
    RealMatrix wide(1, 4);
    wide.fill(7.0);
    // Values are taken in storage order: the first three of the four fill the 3 x 1 destination
    // and the last is left out.
    c = wide;
    EXPECT_EQ(m.rows(), 3);
    EXPECT_EQ(m.cols(), 1);
    EXPECT_EQ(m[0], 7.0);
}

TEST(MatrixKit, ColumnMajorLayoutAndProductOrder) {
    RealMatrix a(2, 3);
    for (int k = 0; k < 6; ++k) {
        a[k] = k + 1.0; // columns (1, 2), (3, 4), (5, 6)
    }
    // Element (i, j) lies at i + j * rows, here 1 + 2 * 2 = 5, which holds 6.
    EXPECT_EQ(a(1, 2), 6.0);
    RealMatrix b(3, 1);
    b.fill(1.0);
    RealMatrix const p = a * b;
    ASSERT_EQ(p.rows(), 2);
    // The product with ones sums along the rows: 1 + 3 + 5 = 9 and 2 + 4 + 6 = 12.
    EXPECT_EQ(p[0], 9.0);
    EXPECT_EQ(p[1], 12.0);
    RealMatrix const d = 1.0 - a;
    // The scalar applies to each element, not only to the diagonal: 1 - 3 = -2, where an identity
    // matrix times 1 would give -3.
    EXPECT_EQ(d(0, 1), -2.0);
}

TEST(MatrixKit, ComplexSquareRootExponentialAndDivision) {
    struct Case {
        Complex in;
        Complex out;
        char const* why;
    };
    // The results follow the principal branch, with a non-negative real part. The first two cases
    // lie on and just below the cut along the negative real axis, where the sign of the imaginary
    // part flips.
    Case const cases[] = {
        {{-4.0, 0.0}, {0.0, 2.0}, "negative real axis: +2j, not -2j"},
        {{-4.0, -1.0}, {0.248098, -2.015329}, "below the cut: negative imaginary part"},
        {{0.0, 0.0}, {0.0, 0.0}, "zero stays zero (no 0/0)"},
        {{3.0, 4.0}, {2.0, 1.0}, "first quadrant"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.why);
        ComplexMatrix m(1, 1);
        m[0] = c.in;
        Complex const r = trlx::elementSqrt(m)[0];
        EXPECT_NEAR(r.real(), c.out.real(), 1e-6);
        EXPECT_NEAR(r.imag(), c.out.imag(), 1e-6);
        // Squaring the root tests it far more tightly than the table, whose values are given to
        // six decimals.
        EXPECT_NEAR(std::abs(r * r - c.in), 0.0, 1e-14);
    }
    ComplexMatrix e(1, 1);
    e[0] = Complex(1.0, M_PI / 2);
    EXPECT_NEAR(trlx::elementExp(e)[0].imag(), std::exp(1.0), 1e-15);
    ComplexMatrix q(1, 1);
    q[0] = Complex(1.0, 2.0);
    // (1 + 2j)(3 + 4j) / 25 = (-5 + 10j) / 25 = -0.2 + 0.4j.
    Complex const quotient = (q / Complex(3.0, -4.0))[0];
    EXPECT_NEAR(quotient.real(), -0.2, 1e-16);
    EXPECT_NEAR(quotient.imag(), 0.4, 1e-16);
    Complex const byZero = (q / Complex(0.0, 0.0))[0];
    // Division by zero must not yield a finite number; which part turns infinite or NaN is left
    // open.
    EXPECT_FALSE(std::isfinite(byZero.real()) && std::isfinite(byZero.imag()));
}

TEST(MatrixKit, AllElementsEqualAndEmptyMatrices) {
    RealMatrix empty(0, 0);
    // With no element to differ, the answer is true for whatever value is asked.
    EXPECT_TRUE(trlx::allElementsEqual(empty, 1.0));
    RealMatrix m(2, 1);
    EXPECT_TRUE(trlx::allElementsEqual(m, 0.0));
    m[1] = NAN;
    EXPECT_FALSE(trlx::allElementsEqual(m, 0.0));
    // NaN compares unequal even to itself, so a matrix holding one never matches, not even when
    // NaN is asked for.
    EXPECT_FALSE(trlx::allElementsEqual(m, NAN));
}

TEST(MatrixKit, ConversionsAndFills) {
    RealMatrix re(2, 1), im(2, 1);
    // Only one element of each is set; the others rely on a new matrix starting at zero.
    re[0] = 1.0;
    im[1] = -2.0;
    ComplexMatrix c = trlx::toComplex(re, im);
    EXPECT_EQ(c[1], Complex(0.0, -2.0));
    RealMatrix back(2, 1);
    trlx::imagPart(back, c);
    EXPECT_EQ(back[1], -2.0);
    trlx::negateInto(back, re);
    EXPECT_EQ(back[0], -1.0);
    float const row0[] = {1.5F, 2.5F};
    float const row1[] = {3.5F, 4.5F};
    float const* rows[] = {row0, row1};
    RealMatrix f(2, 2);
    trlx::fillFromRows(f, rows);
    // The input is one pointer per row while storage runs by columns. Copying the numbers straight
    // through would put 2.5 here.
    EXPECT_EQ(f(1, 0), 3.5);
    RealMatrix d(2, 2);
    d.setDiagonal(5.0);
    EXPECT_EQ(d(1, 1), 5.0);
    EXPECT_EQ(d(0, 1), 0.0);
}

TEST(MatrixKit, PrintWritesNestedBraces) {
    auto printed = [](auto const& m) {
        char* buffer = nullptr;
        std::size_t size = 0;
        // The stream allocates the buffer, and buffer and size are valid only once it is flushed
        // or closed. That is why fclose comes before the string is built, and why the caller frees
        // the buffer.
        std::FILE* stream = open_memstream(&buffer, &size);
        trlx::printMatrix(m, stream);
        std::fclose(stream);
        std::string text(buffer, size);
        std::free(buffer);
        return text;
    };
    RealMatrix one(1, 1);
    one[0] = 1.0;
    EXPECT_EQ(printed(one), "\n{ {1.000e+00} }\n");
    RealMatrix two(2, 2);
    two(0, 1) = 2.0;
    // Output runs row by row despite the column-major storage, so the 2 at (0, 1) appears in the
    // first inner brace.
    EXPECT_EQ(printed(two), "\n{ {0.000e+00, 2.000e+00},\n  {0.000e+00, 0.000e+00} }\n");
    ComplexMatrix c(1, 1);
    c[0] = Complex(1.0, -1.0);
    EXPECT_EQ(printed(c), "\n{ {1.000e+00 + I -1.000e+00} }\n");
}

} // namespace
