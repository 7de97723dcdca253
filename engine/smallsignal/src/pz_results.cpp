/*
 * Files poles and zeros under numbered ids together with their quality factor.
 */
#include "voltaic/smallsignal/pz_results.h"

#include <cmath>

namespace voltaic::output {

double pz_results::quality(std::complex<double> p) {
    if (p.real() == 0.0)
        return 0.0;
    // Positive for a root in the left half-plane: -3+4i gives 5/6.
    return -std::abs(p) / (2.0 * p.real());
}

void pz_results::clear_roots() {
    poles.clear();
    zeros.clear();
    cancelled_poles.clear();
    cancelled_zeros.clear();
    pole_id.sub = 0;
    zero_id.sub = 0;
    cancelled_pole_id.sub = 0;
    cancelled_zero_id.sub = 0;
}

void pz_results::add(roots const& list, std::vector<entry>& to, result_id& base) {
    for (auto const& p : list) {
        // Incremented before use, so numbering starts at 1 after clear_roots and continues across
        // calls.
        ++base.sub;
        to.emplace_back(result_id(base.serial, base.sub), root(p, quality(p)));
    }
}

} // namespace voltaic::output
