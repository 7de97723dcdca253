/*
 * Validates the per-length line matrices before use: L, C, Ro, Go, Rs and Gd in that order. Each
 * matrix is tested for finite elements first, then for signs, and C and the loss matrices Go and
 * Gd also for diagonal dominance. The first failure writes its text to the data's message buffer
 * and ends the whole check with false; success leaves the message as it was.
 */
#include "rlgc_checks.h"

#include <cmath>
#include <cstdio>

namespace trlx {

namespace {

class Checker {
public:
    // Holds a reference, so data must outlive the checker. The conductor count bounds every loop,
    // and each matrix needs at least that many rows and columns.
    explicit Checker(TrlxData& data) : data_(data), n_(data.conductors) {}

    // Every element, row by row; NaN and infinities would pass the ordered tests below.
    bool finite(RealMatrix const& m, char const* kind, char const* name) {
        for (int i = 0; i < n_; ++i) {
            for (int j = 0; j < n_; ++j) {
                if (!std::isfinite(m(i, j))) {
                    return fail("Error:  Non-finite element in %s matrix, %s[%d, %d] = %g.", kind,
                                name, i, j, m(i, j));
                }
            }
        }
        return true;
    }

    // Lower triangle: off-diagonal elements must not be positive, diagonal ones not negative.
    bool conductanceSigns(RealMatrix const& m, char const* kind, char const* name) {
        // Signs in the upper triangle are not looked at; dominance later sums full rows, upper
        // elements included.
        for (int i = 0; i < n_; ++i) {
            for (int j = 0; j <= i; ++j) {
                if (j < i && m(i, j) > 0.0) {
                    return fail("Error:  Positive off-diagonal element in %s matrix, %s[%d, %d] = "
                                "%g.",
                                kind, name, i, j, m(i, j));
                }
                if (j == i && m(i, i) < 0.0) {
                    return fail("Error:  Negative diagonal element in %s matrix, %s[%d, %d] = %g.",
                                kind, name, i, i, m(i, i));
                }
            }
        }
        return true;
    }

    // With off-diagonal elements at or below zero, the row sum is the diagonal minus their
    // magnitudes, so a positive sum means dominance. A row 5, -2, -2 sums to 1 and passes.
    bool dominance(RealMatrix const& m, char const* kind, char const* name) {
        for (int i = 0; i < n_; ++i) {
            double sum = 0.0;
            for (int j = 0; j < n_; ++j) {
                sum += m(i, j);
            }
            // Equality fails too: 4, -2, -2 sums to 0.
            if (sum <= 0.0) {
                return fail("Error:  %s matrix is not diagonally dominant.  Diagonal element "
                            "%s[%d, %d] = %g is smaller than the sum of off-diagonal elements in "
                            "its row.",
                            kind, name, i, i, m(i, i));
            }
        }
        return true;
    }

    // Zero is accepted, so a lossless conductor passes. Off-diagonal signs are left unchecked.
    bool diagonalNotNegative(RealMatrix const& m, char const* kind, char const* name) {
        for (int i = 0; i < n_; ++i) {
            if (m(i, i) < 0.0) {
                return fail("Error:  Negative diagonal element in %s matrix, %s[%d, %d] = %g.",
                            kind, name, i, i, m(i, i));
            }
        }
        return true;
    }

    bool inductance() {
        RealMatrix const& l = data_.L;
        if (!finite(l, "inductance", "L")) {
            return false;
        }
        for (int i = 0; i < n_; ++i) {
            for (int j = 0; j <= i; ++j) {
                // Covers the diagonal as well, so the test after it has only exact zero left to
                // catch. Zero coupling off the diagonal is allowed.
                if (l(i, j) < 0.0) {
                    return fail("Error:  Negative element in inductance matrix, L[%d, %d] = %g.  ",
                                i, j, l(i, j));
                }
                if (j == i && l(i, i) == 0.0) {
                    return fail("Error:  Zero diagonal element in inductance matrix, L[%d, %d] = "
                                "%g.",
                                i, i, l(i, i));
                }
            }
        }
        return true;
    }

    bool capacitance() {
        RealMatrix const& c = data_.C;
        if (!finite(c, "capacitance", "C")) {
            return false;
        }
        for (int i = 0; i < n_; ++i) {
            for (int j = 0; j <= i; ++j) {
                if (j < i && c(i, j) > 0.0) {
                    return fail("Error:  Positive off-diagonal element in capacitance matrix, "
                                "C[%d, %d] = %g.",
                                i, j, c(i, j));
                }
                // Stricter than conductanceSigns, which lets a zero diagonal through.
                if (j == i && c(i, i) <= 0.0) {
                    return fail("Error:  Non-positive diagonal element in capacitance matrix, "
                                "C[%d, %d] = %g.",
                                i, i, c(i, i));
                }
            }
        }
        // Runs without the all-zero exemption that Go and Gd get, because a zero diagonal has
        // already been refused.
        return dominance(c, "Capacitance", "C");
    }

private:
    // Returns false so that a test can report and leave in one statement. The arguments go to a C
    // variadic call, so their types must match the format's %s, %d and %g.
    template <class... Arguments> bool fail(char const* format, Arguments... arguments) {
        // Text longer than the buffer is cut off and still ends in a null character.
        std::snprintf(data_.message, TrlxData::csMessageSize, format, arguments...);
        return false;
    }

    TrlxData& data_;
    int n_;
};

} // namespace

bool checkRlgcMatrices(TrlxData& data) {
    Checker check(data);
    // Short-circuiting matters: a later test that also failed would overwrite the first message.
    if (!check.inductance() || !check.capacitance()) {
        return false;
    }
    if (!check.finite(data.Ro, "resistance", "Ro") ||
        !check.diagonalNotNegative(data.Ro, "resistance", "Ro")) {
        return false;
    }
    if (!check.finite(data.Go, "conductance", "Go") ||
        !check.conductanceSigns(data.Go, "conductance", "Go")) {
        return false;
    }
    // An all-zero Go means no conductance loss, yet each row would sum to 0 and fail dominance, so
    // it skips that test. One nonzero element brings the test back for every row: a diagonal of 1
    // and 0 fails at the second row.
    if (!allElementsEqual(data.Go, 0.0) && !check.dominance(data.Go, "Conductance", "Go")) {
        return false;
    }
    if (!check.finite(data.Rs, "skin-resistance", "Rs") ||
        !check.diagonalNotNegative(data.Rs, "skin-resistance", "Rs")) {
        return false;
    }
    if (!check.finite(data.Gd, "dielectric-loss", "Gd") ||
        !check.conductanceSigns(data.Gd, "dielectric-loss", "Gd")) {
        return false;
    }
    // The same exemption, for a line without dielectric loss.
    if (!allElementsEqual(data.Gd, 0.0) && !check.dominance(data.Gd, "Dielectric-loss", "Gd")) {
        return false;
    }
    return true;
}

} // namespace trlx
