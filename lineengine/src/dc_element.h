// The DC line element: the zero-frequency two-port as one real conductance stamp over the line's
// 2n + 2 terminals (near conductors 0 ... n-1, near reference n, far conductors n+1 ... 2n, far
// reference 2n+1), each conductor referred to the reference of its end, and the terminal
// currents (into the line) for given terminal voltages.
#pragma once

#include "trlx_data.h"

#include <vector>

namespace trlx {

struct DcTlElement {
    DcTlElement(int conductors, RealMatrix const& self, RealMatrix const& transfer);

    int conductors;
    int size; // 2n + 2
    std::vector<double> stampValues;
    std::vector<double*> stamp;   // size rows of size values; fixed after creation
    std::vector<double> currents; // empty until the first current query
};

// (Re)builds the DC element of line data that has a model; earlier stamp pointers go stale.
void createDcTlElement(TrlxData* data);
// The stamp's row pointers, owned by the element.
void getDcTrlxStamp(double*** stamp, TrlxData* data);
// currents = stamp x voltages (2n + 2 each); the array is the element's, overwritten by the
// next query.
void getDcTrlxCurrent(TrlxData* data, double const* voltages, double** currents);
void deleteDcTlElement(TrlxData* data);

// Fills a (2n + 2)-square stamp, row pointers given, from the n x n self and transfer blocks:
// the pattern shared by the DC and AC elements. The stamp starts at zero.
template <class T, class Block>
void fillTwoPortStamp(T* const* stamp, int n, Block const& self, Block const& transfer) {
    int const r = n;
    int const s = 2 * n + 1;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            T const a = self(i, j);
            T const b = transfer(i, j);
            int const p = i;
            int const q = j;
            int const pf = n + 1 + i;
            int const qf = n + 1 + j;
            stamp[p][q] = a;
            stamp[pf][qf] = a;
            stamp[pf][q] = b;
            stamp[p][qf] = b;
            stamp[p][r] -= a;
            stamp[pf][s] -= a;
            stamp[r][q] -= a;
            stamp[s][qf] -= a;
            stamp[p][s] -= b;
            stamp[pf][r] -= b;
            stamp[r][qf] -= b;
            stamp[s][q] -= b;
            stamp[r][r] += a;
            stamp[s][s] += a;
            stamp[r][s] += b;
            stamp[s][r] += b;
        }
    }
}

} // namespace trlx
