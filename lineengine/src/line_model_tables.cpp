// The line model from frequency tables: constant matrices seeded from the tables' end rows, the
// skin and dielectric coefficients fitted by least squares, causality and passivity checks.
#include "line_model.h"

#include "linear_algebra.h"

#include <cmath>
#include <cstdio>

namespace trlx {

namespace {

// The packed row holds the lower triangle row by row, so element (i, j) with j <= i sits at
// i(i+1)/2 + j. For two conductors row {a, b, c} gives m(0,0) = a, m(1,0) = m(0,1) = b and m(1,1)
// = c. Both halves are written, so the matrix is symmetric whatever it held before.
void seed(RealMatrix& m, double const* row) {
    int k = 0;
    for (int i = 0; i < m.rows(); ++i) {
        for (int j = 0; j <= i; ++j, ++k) {
            m(i, j) = row[k];
            m(j, i) = row[k];
        }
    }
}

// The relaxed form's repair: a negative diagonal element clears the whole matrix.
void clearIfNegativeDiagonal(RealMatrix& m) {
    for (int i = 0; i < m.rows(); ++i) {
        // Only the sign of the diagonal counts: a zero or NaN element passes, and off-diagonal
        // values are not looked at.
        if (m(i, i) < 0.0) {
            m.fill(0.0);
            return;
        }
    }
}

// Fits table(f) - base = coefficient x(f) per packed element, x(f) = sqrt(f) or f, through
// the origin. With every x zero (only 0 Hz data) nothing can be fitted and the coefficient is
// zero rather than DGELS's rank failure.
void fitCoefficient(RealMatrix& coefficient, RealMatrix const& base, int count,
                    double const* frequency, double const* const* rows, bool squareRoot) {
    int const n = base.rows();
    int const packed = n * (n + 1) / 2;
    RealMatrix x(count, 1);
    // One column per packed element: all elements share the same x, so a single least-squares call
    // fits them together.
    RealMatrix y(count, packed);
    bool anyNonZero = false;
    for (int m = 0; m < count; ++m) {
        x[m] = squareRoot ? std::sqrt(frequency[m]) : frequency[m];
        anyNonZero = anyNonZero || x[m] != 0.0;
        int k = 0;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j <= i; ++j, ++k) {
                // The base is taken off first because the model has no intercept: the fitted line
                // must pass through zero at x = 0.
                y(m, k) = rows[m][k] - base(i, j);
            }
        }
    }
    // Cleared before the early return, so data with only 0 Hz rows leaves a zero coefficient and
    // not stale values.
    coefficient.fill(0.0);
    if (!anyNonZero) {
        return;
    }
    // With one unknown the result in row 0 is sum(x y) / sum(x x). For frequencies 0, 1, 4 with
    // square roots, x is 0, 1, 2; table values 1, 3, 5 over a base of 1 give y = 0, 2, 4 and a
    // coefficient of (2 + 8) / 5 = 2.
    solveLeastSquares(x, y);
    int k = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j, ++k) {
            coefficient(i, j) = y(0, k);
            coefficient(j, i) = y(0, k);
        }
    }
}

void setMessage(char* message, std::size_t size, char const* text) {
    std::snprintf(message, size, "%s", text);
}

// Runs the checks and fits; false when one failed (its message written).
bool completeTableModel(LineModel& model, char* message, std::size_t size, int nR, double const* fR,
                        double const* const* tR, int nG, double const* fG,
                        double const* const* tG) {
    LineModel& m = model;
    // The strict form stops at the first matrix with an eigenvalue whose real part is zero or
    // negative, before anything is fitted. An all-zero matrix is therefore refused too. The
    // relaxed form does not test C, L or Ro and only repairs Go.
    if (!m.relaxed) {
        if (!allEigenvaluesPositive(m.C)) {
            setMessage(message, size, "Error: Non-causal capacitance table C(f).");
            return false;
        }
        if (!allEigenvaluesPositive(m.L)) {
            setMessage(message, size, "Error: Non-causal inductance table L(f).");
            return false;
        }
        if (!allEigenvaluesPositive(m.Ro)) {
            setMessage(message, size, "Error: Non-passive data in resistance table R(f).");
            return false;
        }
        if (!allEigenvaluesPositive(m.Go)) {
            setMessage(message, size, "Error: Non-passive data in conductance table G(f).");
            return false;
        }
    } else {
        clearIfNegativeDiagonal(m.Go);
    }
    // Ro is the base here and Go in the later fit, so both must have been seeded, and Go repaired,
    // before this point. If Go was cleared, Gd is fitted to the full table values.
    fitCoefficient(m.Rs, m.Ro, nR, fR, tR, true);
    if (!m.relaxed) {
        if (!allEigenvaluesPositive(m.Rs)) {
            setMessage(message, size, "Error: Non-passive resistance table R(f).");
            return false;
        }
    } else {
        clearIfNegativeDiagonal(m.Rs);
    }
    fitCoefficient(m.Gd, m.Go, nG, fG, tG, false);
    if (!m.relaxed) {
        if (!allEigenvaluesPositive(m.Gd)) {
            setMessage(message, size, "Error: Non-passive conductance table G(f).");
            return false;
        }
    } else {
        clearIfNegativeDiagonal(m.Gd);
    }
    adjustLosses(m);
    computeStaticSolution(m);
    return true;
}

} // namespace

std::unique_ptr<LineModel> buildTableLineModel(char* message, std::size_t messageSize, int nL,
                                               double const* fL, double const* const* tL, int nC,
                                               double const* fC, double const* const* tC, int nR,
                                               double const* fR, double const* const* tR, int nG,
                                               double const* fG, double const* const* tG,
                                               int conductors, double lineLength, bool relaxed) {
    int const n = conductors;
    RealMatrix L(n, n), C(n, n), Ro(n, n), Go(n, n), Rs(n, n), Gd(n, n);
    auto model = std::make_unique<LineModel>(n, lineLength, L, C, Ro, Go, Rs, Gd);
    model->relaxed = relaxed;
    model->fromTables = true;
    model->tableL = std::make_unique<FreqTable>(n, nL, fL, tL);
    model->tableC = std::make_unique<FreqTable>(n, nC, fC, tC);
    model->tableR = std::make_unique<FreqTable>(n, nR, fR, tR);
    model->tableG = std::make_unique<FreqTable>(n, nG, fG, tG);
    // The strict form takes L and C from the last row, the relaxed form from the first. R and G
    // use their first row in both forms, since it is the base that the fits subtract. Each table
    // needs at least one row.
    seed(model->L, relaxed ? tL[0] : tL[nL - 1]);
    seed(model->C, relaxed ? tC[0] : tC[nC - 1]);
    seed(model->Ro, tR[0]);
    seed(model->Go, tG[0]);
    // The result is dropped on purpose: the model is returned even when a check fails, and the
    // message is the only sign of it. Nothing is written to the message on success, so the caller
    // must not read an old text there as a failure.
    try {
        (void)completeTableModel(*model, message, messageSize, nR, fR, tR, nG, fG, tG);
    } catch (lapack_failure const&) {
        setMessage(message, messageSize, csLapackFailureMessage);
    }
    return model;
}

} // namespace trlx
