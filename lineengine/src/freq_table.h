// FreqTable: symmetric n x n matrices tabulated over frequency (packed lower triangles, row by
// row), looked up by piecewise-linear interpolation and held constant beyond both ends.
#pragma once

#include "matrix_kit.h"

namespace trlx {

struct FreqTable {
    // Borrows the abscissa (count ascending frequencies, Hz) and values (count packed rows of
    // n (n + 1) / 2 doubles); they must outlive the table.
    FreqTable(int order, int count, double const* abscissa, double const* const* values);

    int order;
    int count;
    double const* abscissa;
    double const* const* values;
    int cursor = 0; // where the last interpolating search ended; only speeds up sweeps
    RealMatrix result;
};

// The matrix at x, in the table's result matrix (the same storage on every call: the next
// lookup overwrites it).
RealMatrix freqTableLookup(FreqTable& table, double x);

} // namespace trlx
