// The LAPACK wrappers: roots, positivity, decompositions that reproduce their input, and the
// status checks that turn a singular or non-finite operand into lapack_failure.
#include "linear_algebra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using trlx::Complex;
using trlx::ComplexMatrix;
using trlx::RealMatrix;

// Values come in row by row: k / n is the row and k % n the column, so for n = 2 the third value
// (k = 2) lands at (1, 0). The list must hold exactly n * n values, since a longer one would index
// past the last row.
RealMatrix square(int n, std::initializer_list<double> rowMajor) {
    RealMatrix m(n, n);
    int k = 0;
    for (double v : rowMajor) {
        m(k / n, k % n) = v;
        ++k;
    }
    return m;
}

TEST(LinearAlgebra, PolynomialRoots) {
    // Coefficients run from the constant term up: 2 - 3x + x^2 = (x - 1)(x - 2).
    RealMatrix c(3, 1);
    c[0] = 2.0;
    c[1] = -3.0;
    c[2] = 1.0;
    ComplexMatrix roots(2, 1);
    trlx::polynomialRoots(roots, c);
    // The order of the roots is not part of the contract, so they are sorted before the
    // comparison.
    double lo = std::min(roots[0].real(), roots[1].real());
    double hi = std::max(roots[0].real(), roots[1].real());
    EXPECT_NEAR(lo, 1.0, 1e-14);
    EXPECT_NEAR(hi, 2.0, 1e-14);
    EXPECT_EQ(roots[0].imag(), 0.0);
    c[0] = 1.0;
    c[1] = 0.0;
    trlx::polynomialRoots(roots, c); // 1 + x^2
    EXPECT_NEAR(std::abs(roots[0].real()), 0.0, 1e-15);
    // The roots are +j and -j in either order, and the product of their imaginary parts is -1 both
    // ways.
    EXPECT_NEAR(roots[0].imag() * roots[1].imag(), -1.0, 1e-14);
}

TEST(LinearAlgebra, AllEigenvaluesPositive) {
    struct Case {
        RealMatrix m;
        bool positive;
        char const* why;
    };
    // The eigenvalues are 1 and 2, then 1 and 0, then a pair with real part 0, then 1 and 3. The
    // two middle rows sit on the boundary, where the answer must be false.
    Case const cases[] = {
        {square(2, {1, 0, 0, 2}), true, "positive diagonal"},
        {square(2, {1, 0, 0, 0}), false, "a zero eigenvalue fails"},
        {square(2, {0, -1, 1, 0}), false, "rotation by 90 degrees: eigenvalues +-j"},
        {square(2, {2, -1, -1, 2}), true, "symmetric positive definite"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.why);
        RealMatrix const before = square(2, {c.m(0, 0), c.m(0, 1), c.m(1, 0), c.m(1, 1)});
        EXPECT_EQ(trlx::allEigenvaluesPositive(c.m), c.positive);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(c.m[k], before[k]); // the argument is left alone
        }
    }
}

TEST(LinearAlgebra, EigenDecompositionReproducesItsInput) {
    RealMatrix const a = square(3, {4, 1, 0, 1, 3, 1, 0, 1, 2});
    RealMatrix v(3, 3), lambda(3, 1), vinv(3, 3);
    trlx::eigenDecompose(a, v, lambda, vinv);
    RealMatrix p(3, 3);
    // Multiplying V diag(lambda) V^-1 back together checks all three outputs at once, without
    // fixing the order of the eigenvalues or the scale of the vectors.
    trlx::modalProduct(p, v, lambda, vinv);
    for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(p[k], a[k], 1e-14);
    }
    EXPECT_EQ(a(0, 0), 4.0);

    ComplexMatrix c(2, 2);
    c(0, 0) = Complex(1, 1);
    c(0, 1) = Complex(2, 0);
    c(1, 0) = Complex(0, -1);
    c(1, 1) = Complex(3, 0.5);
    ComplexMatrix cv(2, 2), cl(2, 1), cvinv(2, 2), cp(2, 2);
    trlx::eigenDecompose(c, cv, cl, cvinv);
    trlx::modalProduct(cp, cv, cl, cvinv);
    for (int k = 0; k < 4; ++k) {
        // The modulus of the difference covers the real and the imaginary error in one test.
        EXPECT_NEAR(std::abs(cp[k] - c[k]), 0.0, 1e-14);
    }
}

TEST(LinearAlgebra, SolvesInversesAndLeastSquares) {
    RealMatrix a = square(2, {2, 1, 1, 3});
    RealMatrix b(2, 1);
    b[0] = 3.0;
    b[1] = 5.0;
    // b holds the right side on entry and the solution on return: 2x + y = 3 and x + 3y = 5 have
    // determinant 5, so x = 4 / 5 and y = 7 / 5.
    trlx::solveLinear(a, b);
    EXPECT_NEAR(b[0], 0.8, 1e-15);
    EXPECT_NEAR(b[1], 1.4, 1e-15);

    RealMatrix inverse(2, 2);
    // The determinant is 4 * 6 - 7 * 2 = 10, so the first row of the inverse is 6 / 10 and -7 /
    // 10.
    trlx::invertMatrix(inverse, square(2, {4, 7, 2, 6}));
    EXPECT_NEAR(inverse(0, 0), 0.6, 1e-15);
    EXPECT_NEAR(inverse(0, 1), -0.7, 1e-15);

    // Through the origin: c = sum(x y) / sum(x^2).
    RealMatrix x(3, 1), y(3, 1);
    x[0] = 0.0;
    x[1] = 1000.0;
    x[2] = 2000.0;
    y[0] = 0.0;
    y[1] = 2.0;
    y[2] = 4.0;
    // The coefficient replaces y[0]: (1000 * 2 + 2000 * 4) / (1000^2 + 2000^2) = 10000 / 5000000 =
    // 0.002.
    trlx::solveLeastSquares(x, y);
    EXPECT_NEAR(y[0], 0.002, 1e-17);
}

TEST(LinearAlgebra, SingularAndNonFiniteOperandsThrow) {
    RealMatrix inverse(2, 2);
    // The second row is twice the first, and elimination leaves a pivot of exactly zero, with no
    // rounding to hide it.
    EXPECT_THROW(trlx::invertMatrix(inverse, square(2, {1, 2, 2, 4})), trlx::lapack_failure);
    RealMatrix a = square(2, {1, 1, 1, 1});
    RealMatrix b(2, 1);
    EXPECT_THROW(trlx::solveLinear(a, b), trlx::lapack_failure);
    RealMatrix v(2, 2), lambda(2, 1), vinv(2, 2);
    EXPECT_THROW(trlx::eigenDecompose(square(2, {1, NAN, 0, 1}), v, lambda, vinv),
                 trlx::lapack_failure);
    EXPECT_THROW((void)trlx::allEigenvaluesPositive(square(2, {INFINITY, 0, 0, 1})),
                 trlx::lapack_failure);
}

TEST(LinearAlgebra, EmptyOperandsDoNothing) {
    RealMatrix empty(0, 0), none(0, 1);
    ComplexMatrix roots(0, 1);
    trlx::invertMatrix(empty, empty);
    trlx::eigenvaluesOf(roots, empty);
    trlx::eigenDecompose(empty, empty, none, empty);
    RealMatrix c(1, 1);
    c[0] = 3.0;
    trlx::polynomialRoots(roots, c); // a constant has no roots
    // With no eigenvalue to fail the test, the answer is true.
    EXPECT_TRUE(trlx::allEigenvaluesPositive(empty));
}

TEST(LinearAlgebra, ModalProductWithUnitWeightsIsThePlainProduct) {
    RealMatrix const q = square(2, {1, 2, 3, 4});
    RealMatrix const s = square(2, {5, 6, 7, 8});
    RealMatrix r(2, 1);
    r.fill(1.0);
    RealMatrix p(2, 2);
    trlx::modalProduct(p, q, r, s);
    // Both sides are 19, 22, 43 and 50. Small integers are exact in double, so equality needs no
    // tolerance.
    RealMatrix const plain = q * s;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(p[k], plain[k]);
    }
    // S may be P itself.
    RealMatrix same = square(2, {5, 6, 7, 8});
    trlx::modalProduct(same, q, r, same);
    // This element shows an overwrite: 3 * 6 + 4 * 8 = 50, but storing the new (0, 1) = 22 before
    // S(0, 1) is read would give 3 * 22 + 4 * 8 = 98.
    EXPECT_EQ(same(1, 1), plain(1, 1));
}

} // namespace
