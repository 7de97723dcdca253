/*
 * Runs small dense matrix operations through LAPACK in column-major storage. The routines that
 * call it share one path: pin the thread count, check the shapes, refuse NaN or infinite input,
 * call with caller-made workspace, and turn a nonzero status into lapack_failure. Root finding and
 * the positivity test both go through eigenvaluesOf. LAPACK destroys its input, so routines that
 * promise to keep an operand work on a copy.
 */
#include "linear_algebra.h"

#include <algorithm>
#include <string>
#include <vector>

// These must come before the LAPACKE header, so that its complex types are std::complex and the
// matrices' storage can be passed without casts.
#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <lapacke.h>

extern "C" void openblas_set_num_threads(int threads);

namespace trlx {

namespace {

void check(char const* routine, lapack_int info) {
    // Negative codes mean a bad argument and positive ones a numerical failure, such as a zero
    // pivot or no convergence; both throw.
    if (info != 0) {
        throw lapack_failure(routine, info);
    }
}

// LAPACK's iterations are not defined on NaN or infinite input (some loop, some report through
// the error handler and print): such input is refused before the call, as a failure of it.
template <class T> void checkFinite(char const* routine, DenseMatrix<T> const& m) {
    for (int k = 0; k < m.size(); ++k) {
        if (!std::isfinite(std::abs(m[k]))) {
            // The code -1 is set here and does not come from LAPACK.
            throw lapack_failure(routine, -1);
        }
    }
}

std::size_t squareOf(int n) {
    // Widened before multiplying, so the product is not formed in int.
    return static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
}

template <class T> void invertInPlace(DenseMatrix<T>& destination, DenseMatrix<T> const& source) {
    pinBlasThreads();
    int const n = source.rows();
    assert(source.cols() == n && destination.rows() == n && destination.cols() == n &&
           "inverse of a matrix that is not square");
    if (n == 0) {
        return; // LAPACK refuses a leading dimension of 0
    }
    checkFinite(std::is_same_v<T, double> ? "DGETRF" : "ZGETRF", source);
    // The copy is factored and then inverted where it stands. If either step throws, the
    // destination holds partial results and not its former contents.
    destination = source;
    std::vector<lapack_int> pivots(static_cast<std::size_t>(n));
    std::vector<T> work(std::max<std::size_t>(squareOf(n), 1));
    auto const lwork = static_cast<lapack_int>(work.size());
    if constexpr (std::is_same_v<T, double>) {
        check("DGETRF",
              LAPACKE_dgetrf_work(LAPACK_COL_MAJOR, n, n, destination.data(), n, pivots.data()));
        check("DGETRI", LAPACKE_dgetri_work(LAPACK_COL_MAJOR, n, destination.data(), n,
                                            pivots.data(), work.data(), lwork));
    } else {
        check("ZGETRF",
              LAPACKE_zgetrf_work(LAPACK_COL_MAJOR, n, n, destination.data(), n, pivots.data()));
        check("ZGETRI", LAPACKE_zgetri_work(LAPACK_COL_MAJOR, n, destination.data(), n,
                                            pivots.data(), work.data(), lwork));
    }
}

template <class T>
void modalProductOf(DenseMatrix<T>& p, DenseMatrix<T> const& q, DenseMatrix<T> const& r,
                    DenseMatrix<T> const& s) {
    int const n = p.rows();
    assert(!p.sharesStorageWith(q) && "modal product into its left factor");
    assert(r.size() >= n && s.rows() >= n && s.cols() >= n && "modal product shapes differ");
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // P first receives diag(r) S, row j of S scaled by r[j]. Each element is read from the
            // position it is written to, which is why S may share P's storage. Q is read only
            // after P has been overwritten, so it may not.
            p(j, i) = multiplyScalar(r[j], s(j, i));
        }
    }
    // The product goes to a temporary because P is one of its factors.
    DenseMatrix<T> t = q * p;
    p = t;
}

} // namespace

lapack_failure::lapack_failure(char const* routine, int info)
    : std::runtime_error("trlx::lapack_failure: " + std::string(routine) + " failed (info " +
                         std::to_string(info) + ")") {}

void pinBlasThreads() {
    // A static local is initialised once even when several threads arrive together, so later calls
    // cost only a check.
    static bool const pinned = [] {
        openblas_set_num_threads(1);
        return true;
    }();
    (void)pinned;
}

void solveLinear(RealMatrix& a, RealMatrix& b) {
    pinBlasThreads();
    int const n = a.rows();
    assert(a.cols() == n && b.rows() == n && "solve with operands of different sizes");
    if (n == 0) {
        return;
    }
    checkFinite("DGESV", a);
    checkFinite("DGESV", b);
    std::vector<lapack_int> pivots(static_cast<std::size_t>(n));
    // All columns of B are solved with one factorisation. An exactly singular A throws, while a
    // nearly singular one goes through.
    check("DGESV", LAPACKE_dgesv_work(LAPACK_COL_MAJOR, n, b.cols(), a.data(), n, pivots.data(),
                                      b.data(), n));
}

void solveLeastSquares(RealMatrix& a, RealMatrix& b) {
    pinBlasThreads();
    int const m = a.rows();
    int const n = a.cols();
    int const k = b.cols();
    assert(b.rows() >= std::max(m, n) && "least-squares right side too short");
    checkFinite("DGELS", a);
    checkFinite("DGELS", b);
    // The square of n + max(m, k) covers DGELS's minimum workspace. For 5 samples, 1 unknown and 3
    // right sides the side is 6, giving 36 doubles where 4 are enough.
    std::size_t const side = static_cast<std::size_t>(n) + static_cast<std::size_t>(std::max(m, k));
    std::vector<double> work(std::max<std::size_t>(side * side, 1));
    // DGELS expects full rank: an exactly zero diagonal element in the triangular factor is
    // reported and throws. B's own row count is its leading dimension, so B may be taller than the
    // system.
    check("DGELS", LAPACKE_dgels_work(LAPACK_COL_MAJOR, 'N', m, n, k, a.data(), std::max(m, 1),
                                      b.data(), std::max(b.rows(), 1), work.data(),
                                      static_cast<lapack_int>(work.size())));
}

void invertMatrix(RealMatrix& destination, RealMatrix const& source) {
    invertInPlace(destination, source);
}

void invertMatrix(ComplexMatrix& destination, ComplexMatrix const& source) {
    invertInPlace(destination, source);
}

void eigenDecompose(RealMatrix const& a, RealMatrix& v, RealMatrix& lambda, RealMatrix& vinv) {
    pinBlasThreads();
    int const n = a.rows();
    assert(a.cols() == n && v.rows() == n && lambda.size() >= n && vinv.rows() == n &&
           "eigen-decomposition shapes differ");
    if (n == 0) {
        return;
    }
    checkFinite("DGEEV", a);
    RealMatrix copy(n, n);
    copy = a;
    // DGEEV returns imaginary parts separately; they are received here and dropped.
    std::vector<double> imaginary(static_cast<std::size_t>(n));
    std::vector<double> work(static_cast<std::size_t>(n) * static_cast<std::size_t>(n + 4));
    // With left vectors switched off, vinv only fills that argument slot and gets its values from
    // the inversion below. A matrix without a full set of eigenvectors makes V singular, exactly
    // or nearly, and in the exact case that inversion throws.
    check("DGEEV", LAPACKE_dgeev_work(LAPACK_COL_MAJOR, 'N', 'V', n, copy.data(), n, lambda.data(),
                                      imaginary.data(), vinv.data(), n, v.data(), n, work.data(),
                                      static_cast<lapack_int>(work.size())));
    invertMatrix(vinv, v);
}

void eigenDecompose(ComplexMatrix const& a, ComplexMatrix& v, ComplexMatrix& lambda,
                    ComplexMatrix& vinv) {
    pinBlasThreads();
    int const n = a.rows();
    assert(a.cols() == n && v.rows() == n && lambda.size() >= n && vinv.rows() == n &&
           "eigen-decomposition shapes differ");
    if (n == 0) {
        return;
    }
    checkFinite("ZGEEV", a);
    ComplexMatrix copy(n, n);
    copy = a;
    std::vector<Complex> work(static_cast<std::size_t>(n) * static_cast<std::size_t>(n + 4));
    // ZGEEV needs 2n real work values besides the complex workspace.
    std::vector<double> realWork(2 * static_cast<std::size_t>(n));
    check("ZGEEV", LAPACKE_zgeev_work(LAPACK_COL_MAJOR, 'N', 'V', n, copy.data(), n, lambda.data(),
                                      vinv.data(), n, v.data(), n, work.data(),
                                      static_cast<lapack_int>(work.size()), realWork.data()));
    invertMatrix(vinv, v);
}

void eigenvaluesOf(ComplexMatrix& lambda, RealMatrix& a) {
    pinBlasThreads();
    int const n = a.rows();
    assert(a.cols() == n && lambda.size() <= n && "eigenvalue shapes differ");
    if (n == 0) {
        return;
    }
    checkFinite("DGEEVX", a);
    auto const count = static_cast<std::size_t>(n);
    std::vector<double> re(count), im(count), scale(count), rconde(count), rcondv(count);
    std::vector<double> work(count * (count + 6));
    double unused = 0.0;
    lapack_int ilo = 0;
    lapack_int ihi = 0;
    double norm = 0.0;
    // Balancing is on, while both vector sets and the condition estimates are off. The vector
    // arguments are therefore dummies of leading dimension 1, and the integer workspace may be
    // null.
    check("DGEEVX", LAPACKE_dgeevx_work(
                        LAPACK_COL_MAJOR, 'B', 'N', 'N', 'N', n, a.data(), n, re.data(), im.data(),
                        &unused, 1, &unused, 1, &ilo, &ihi, scale.data(), &norm, rconde.data(),
                        rcondv.data(), work.data(), static_cast<lapack_int>(work.size()), nullptr));
    // LAPACK lists a conjugate pair in adjacent places, positive imaginary part first. This order
    // is kept, and fitCommonPoles depends on it when it pairs roots.
    ComplexMatrix values(n, 1);
    for (int i = 0; i < n; ++i) {
        values[i] = Complex(re[static_cast<std::size_t>(i)], im[static_cast<std::size_t>(i)]);
    }
    lambda = values;
}

void polynomialRoots(ComplexMatrix& roots, RealMatrix const& c) {
    int const n = roots.rows();
    assert(c.size() >= n + 1 && "polynomial with fewer coefficients than roots");
    RealMatrix companion(n, n);
    for (int i = 1; i < n; ++i) {
        companion(i, i - 1) = 1.0;
    }
    for (int j = 0; j < n; ++j) {
        // The top row holds the negated coefficients divided by the leading one, highest power
        // first. For 2 + 3x + x^2 it is -3, -2 above a row 1, 0, whose eigenvalues are the roots
        // -1 and -2. A zero leading coefficient gives infinite or NaN entries, which eigenvaluesOf
        // refuses by throwing.
        companion(0, j) = c[n - 1 - j] / -c[n];
    }
    eigenvaluesOf(roots, companion);
}

bool allEigenvaluesPositive(RealMatrix const& a) {
    int const n = a.rows();
    RealMatrix copy(n, n);
    copy = a;
    ComplexMatrix lambda(n, 1);
    eigenvaluesOf(lambda, copy);
    for (int i = 0; i < n; ++i) {
        // A real part of exactly zero fails as well, so a singular matrix normally does not pass.
        // An entry that is NaN or infinite throws earlier and does not return false; an empty
        // matrix returns true.
        if (lambda[i].real() <= 0.0) {
            return false;
        }
    }
    return true;
}

void modalProduct(RealMatrix& p, RealMatrix const& q, RealMatrix const& r, RealMatrix const& s) {
    modalProductOf(p, q, r, s);
}

void modalProduct(ComplexMatrix& p, ComplexMatrix const& q, ComplexMatrix const& r,
                  ComplexMatrix const& s) {
    modalProductOf(p, q, r, s);
}

} // namespace trlx
