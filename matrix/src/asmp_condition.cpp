// Condition estimate of the static-pattern LU in the manner of the LINPACK estimator
// (Cline, Moler, Stewart and Wilkinson 1979): solve A' y = e with the signs of e chosen for
// growth, then A z = y; |z| / |y| estimates |A^-1|.
#include "voltaic/matrix/asmp.h"

#include "asmp_rows.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace voltaic::matrix {

double asmp::get_condition_number(double norm) {
    // 0 means "no estimate": there are no current factors.
    if (core == nullptr || rows() < 1 || state != Factorized)
        return 0.0;
    const int n = rows();
    const int* col = core->ASMPcolNumber;
    const int* diag = core->ASMPdiagPtr;
    const int* target = core->ASMPtarget;
    const double* val = core->ASMPvalue;
    const auto size = static_cast<std::size_t>(n) + 1;
    std::vector<double> tp(size, 0.0), tm(size, 0.0), w(size), z(size);

    // U' w = e, each e_i = +-1 chosen so that the remaining right-hand side grows most.
    for (int i = 1; i <= n; ++i) {
        const int d = diag[i];
        const double t = tp[static_cast<std::size_t>(i)];
        const double p = val[d];
        const double wp = (1.0 - t) * p;
        const double wm = (-1.0 - t) * p;
        double sp = std::fabs(wp), sm = std::fabs(wm);
        for (int k = d + 1; k < target[i]; ++k) {
            const auto c = static_cast<std::size_t>(col[k]);
            sp += std::fabs(tp[c] + val[k] * wp);
            tm[c] = tp[c] + val[k] * wm;
            sm += std::fabs(tm[c]);
        }
        if (sp <= sm) {
            w[static_cast<std::size_t>(i)] = wm;
            for (int k = d + 1; k < target[i]; ++k)
                tp[static_cast<std::size_t>(col[k])] = tm[static_cast<std::size_t>(col[k])];
        } else {
            w[static_cast<std::size_t>(i)] = wp;
            for (int k = d + 1; k < target[i]; ++k)
                tp[static_cast<std::size_t>(col[k])] += val[k] * wp;
        }
    }
    // L' y = w (unit lower).
    double ynorm = 0.0;
    for (int i = n; i >= 1; --i) {
        const double wi = w[static_cast<std::size_t>(i)];
        const int s = core->ASMProwHead[i];
        if (s != 0)
            for (int k = s; k < diag[i]; ++k)
                w[static_cast<std::size_t>(col[k])] -= val[k] * wi;
        ynorm = std::max(ynorm, std::fabs(wi));
    }
    // A z = y: y is already in internal row order, which the factors solve in.
    z = w;
    for (int r = 1; r <= n; ++r)
        if (core->ASMProwHead[r] != 0)
            z[static_cast<std::size_t>(r)] -= asmp_detail::lower_sum(core, r, z.data());
    double znorm = 0.0;
    for (int r = n; r >= 1; --r) {
        const int d = diag[r];
        auto& zr = z[static_cast<std::size_t>(r)];
        zr = (zr - asmp_detail::range_sum(core, d + 1, target[r], z.data())) * val[d];
        znorm = std::max(znorm, std::fabs(zr));
    }
    return znorm * norm / ynorm;
}

} // namespace voltaic::matrix
