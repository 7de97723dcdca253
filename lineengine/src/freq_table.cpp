#include "freq_table.h"

namespace trlx {

FreqTable::FreqTable(int order_, int count_, double const* abscissa_, double const* const* values_)
    : order(order_), count(count_), abscissa(abscissa_), values(values_), result(order_, order_) {
    assert(count_ >= 1 && "frequency table without points");
}

namespace {

// Writes the packed values lo + t (hi - lo) (or lo alone when hi is null) to both triangles.
void fillSymmetric(FreqTable& table, double const* lo, double const* hi, double t) {
    int k = 0;
    for (int i = 0; i < table.order; ++i) {
        for (int j = 0; j <= i; ++j, ++k) {
            double const v = hi == nullptr ? lo[k] : lo[k] + t * (hi[k] - lo[k]);
            table.result(i, j) = v;
            table.result(j, i) = v;
        }
    }
}

} // namespace

RealMatrix freqTableLookup(FreqTable& table, double x) {
    double const* f = table.abscissa;
    int const last = table.count - 1;
    // A NaN x takes the first point too, so that no search starts from it.
    if (!(x > f[0])) {
        fillSymmetric(table, table.values[0], nullptr, 0.0);
        return table.result;
    }
    if (x >= f[last]) {
        fillSymmetric(table, table.values[last], nullptr, 0.0);
        return table.result;
    }
    int i = table.cursor;
    int lo = 0;
    int hi = 0;
    if (f[i] < x) {
        while (i < last) {
            ++i;
            if (i == last || x <= f[i]) {
                break;
            }
        }
        lo = i - 1;
        hi = i;
    } else {
        while (i > 0 && f[i] > x) {
            --i;
        }
        lo = i;
        hi = i + 1;
    }
    double const t = (x - f[lo]) / (f[hi] - f[lo]);
    fillSymmetric(table, table.values[lo], table.values[hi], t);
    table.cursor = i;
    return table.result;
}

} // namespace trlx
