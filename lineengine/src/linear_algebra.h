// Dense linear algebra on the kit's matrices, each operation one or two LAPACK calls with fixed
// job options and workspace sizes: solves, least squares, inverses, eigen-decompositions and
// polynomial roots. Every LAPACK status is checked: a singular factor or an eigenvalue iteration
// that does not converge throws lapack_failure, which the line-data creators turn into their
// message.
#pragma once

#include "matrix_kit.h"

#include <stdexcept>

namespace trlx {

// A LAPACK routine reported a singular matrix or no convergence.
class lapack_failure : public std::runtime_error {
public:
    lapack_failure(char const* routine, int info);
};

// OpenBLAS runs on one thread for the engine: its matrices are tiny and its calls run inside the
// simulator's parallel device loops. Done once, at the first LAPACK call of the engine.
void pinBlasThreads();

// Solves A X = B: B (n x k) is overwritten by X, A by its LU factors.
void solveLinear(RealMatrix& a, RealMatrix& b);
// Least squares A X ~ B (minimum norm for m < n): the first n rows of B receive X, A its QR
// factors. B has at least max(m, n) rows.
void solveLeastSquares(RealMatrix& a, RealMatrix& b);
// destination := inverse of source (both n x n); the source is unchanged.
void invertMatrix(RealMatrix& destination, RealMatrix const& source);
void invertMatrix(ComplexMatrix& destination, ComplexMatrix const& source);
// A = V diag(lambda) Vinv for a real A with real eigenvalues (complex ones: lambda holds their
// real parts); A is unchanged. The eigenvectors have unit length, in LAPACK's order.
void eigenDecompose(RealMatrix const& a, RealMatrix& v, RealMatrix& lambda, RealMatrix& vinv);
void eigenDecompose(ComplexMatrix const& a, ComplexMatrix& v, ComplexMatrix& lambda,
                    ComplexMatrix& vinv);
// lambda := the eigenvalues of A (balanced, no eigenvectors); A is overwritten.
void eigenvaluesOf(ComplexMatrix& lambda, RealMatrix& a);
// roots (n x 1) := the roots of c[0] + c[1] x + ... + c[n] x^n; c[n] must not be zero.
void polynomialRoots(ComplexMatrix& roots, RealMatrix const& c);
// True when no eigenvalue of A has a real part <= 0 (a NaN real part passes); A is unchanged.
[[nodiscard]] bool allEigenvaluesPositive(RealMatrix const& a);
// P := Q diag(r) S; S may share P's storage, Q must not.
void modalProduct(RealMatrix& p, RealMatrix const& q, RealMatrix const& r, RealMatrix const& s);
void modalProduct(ComplexMatrix& p, ComplexMatrix const& q, ComplexMatrix const& r,
                  ComplexMatrix const& s);

} // namespace trlx
