// The Mextram transistor's noise: 17 white sources (the thermal noise of the series and base
// resistances, the shot noise of the collector, base, extrinsic and substrate currents, the
// avalanche noise with its correlation term) and 5 flicker sources of the base currents. Each
// density is that of one device: the noise record multiplies it by the multiplicity.
#include "voltaic/devpack_mextram/mextram.h"

#include <voltaic/base/device_input.h>
#include <voltaic/devices/noise_data.h>

#include <cmath>
#include <vector>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;
using results = voltaic::solver::results;

namespace {

// A value counts as present when it is not 0 (a NaN counts).
bool present(double v) {
    return !(v == 0.0);
}

// An index past the end reads as 0, so a slot the list does not hold reports no noise.
double entry(std::vector<double> const& list, std::uint64_t index) {
    return index < list.size() ? list[index] : 0.0;
}

} // namespace

// Gives each source its branch. The node pairs here must agree with those evaluate_noise passes
// for the same slot. The correlation term nwIavlbc spans two branches and has no stamp of its own.
void mextram::stamp_tran_noise(voltaic::solver::stamps& store) {
    stamp_white_noise(store, nwRcc, csC, csC3);
    stamp_white_noise(store, nwRcblx, csC3, csC4);
    stamp_white_noise(store, nwRcbli, csC4, csC1);
    stamp_white_noise(store, nwRbc, csB, csB1);
    stamp_white_noise(store, nwRbv, csB1, csB2);
    stamp_white_noise(store, nwRe, csE, csE1);
    stamp_white_noise(store, nwIc, csC2, csE1);
    stamp_white_noise(store, nwIavlcc, csC2, csE1);
    stamp_white_noise(store, nwIavlbb, csB2, csE1);
    stamp_white_noise(store, nwIb, csB2, csE1);
    stamp_flicker_noise(store, nfIb, csB2, csE1);
    stamp_white_noise(store, nwIb3, csB1, csC4);
    stamp_flicker_noise(store, nfIb3, csB1, csC4);
    stamp_white_noise(store, nwSib1, csB1, csE1);
    stamp_flicker_noise(store, nfSib1, csB1, csE1);
    stamp_white_noise(store, nwIex, csB1, csC4);
    stamp_flicker_noise(store, nfIex, csB1, csC4);
    // The same EXMOD test guards these two slots in evaluate_noise; change both together.
    if (es_[esEXMOD].v > 0.0) {
        stamp_white_noise(store, nwXiex, csB, csC3);
        stamp_flicker_noise(store, nfXiex, csB, csC3);
    }
    stamp_white_noise(store, nwIsub, csB1, csS);
    stamp_white_noise(store, nwXisub, csB, csS);
}

// Does nothing when noise is switched off or the device has no noise record. Otherwise setup_noise
// runs before the currents and conductances in noise_in_ are read.
void mextram::evaluate_noise(results const& r, vd::device_input const& input) {
    if (inst_int_values_[evNoise] == 0 || noise() == nullptr) {
        return;
    }
    setup_noise(input);
    double const T = tk_;
    double const m = inst_values_[evM];
    noise_inputs const& n = noise_in_;
    double const kf = es_[esKF].v, af = es_[esAF].v, kfn = es_[esKFN].v, mlf = es_[esMLF].v,
                 xibi = es_[esXIBI].v, xext = es_[esXEXT].v, kavl = es_[esKAVL].v;
    thermal_noise(ip_.inv_rcc, T, nwRcc, csC, csC3, r);
    thermal_noise(ip_.inv_rcblx, T, nwRcblx, csC3, csC4, r);
    thermal_noise(ip_.inv_rcbli, T, nwRcbli, csC4, csC1, r);
    thermal_noise(ip_.inv_rbc, T, nwRbc, csB, csB1, r);
    int flag = 0;
    double const ex = MUT_exp(ob_[vB1B2] * ip_.inv_PHIT.v, flag);
    // The noise conductance follows the bias: with no voltage across B1-B2, ex is 1 and the factor
    // is (4 + 5) / 3 = 3, so the source sees 3 * gb2. Under strong reverse bias it falls towards
    // 5/3 * gb2.
    thermal_noise(n.gb2 * (4.0 * ex + 5.0) / 3.0, T, nwRbv, csB1, csB2, r);
    thermal_noise(ip_.inv_re, T, nwRe, csE, csE1, r);
    shot_noise(n.ic, nwIc, csC2, csE1, r);
    // The factor shared by the three avalanche densities; kavl = 0 turns all of them off.
    double const a = kavl * n.iavl * 3.2043836e-19;
    white_noise((2.0 * n.gem + 3.0) * a, nwIavlcc, csC2, csE1, r);
    white_noise((2.0 * n.gem + 1.0) * a, nwIavlbb, csB2, csE1, r);
    white_noise(2.0 * (n.gem + 1.0) * a, nwIavlbc, csC2, csE1, csB2, csE1, r);
    // Magnitudes are summed because independent shot noise adds even where the currents oppose: 2
    // uA and -1 uA count as 3 uA, not 1 uA.
    shot_noise(std::fabs(n.ib1) + std::fabs(n.ib2) + std::fabs(n.izteb), nwIb, csB2, csE1, r);
    // The exponent of ib2 moves with mlf: mlf = 1 gives af, mlf = 2 gives 2, and af = 2 gives 2
    // for every mlf.
    double const s1 = kfn * std::pow(std::fabs(n.ib2), 2.0 * (mlf - 1.0) + (2.0 - mlf) * af) +
                      (1.0 - xibi) * kf * std::pow(std::fabs(n.ib1) * (1.0 - xibi), af);
    // s1 is already a finished density coefficient, so this overload takes no kf or af, unlike the
    // calls below that start from a current.
    flicker_noise(s1, 1.0, nfIb, csB2, csE1, r);
    // A zero current skips both of its sources. A NaN passes the test and so reaches the densities
    // instead of being hidden.
    if (present(n.ib3)) {
        shot_noise(n.ib3, nwIb3, csB1, csC4, r);
        flicker_noise(n.ib3, kf, af, 1.0, nfIb3, csB1, csC4, r);
    }
    // The sidewall base current as stamped holds m devices in node terms.
    double const sib1 = m != 0.0 ? cells_[cell_I_SIB1] / m : 0.0;
    // With sib1 at 0, which includes m = 0, the division by xibi below is skipped too.
    if (present(sib1)) {
        shot_noise(sib1, nwSib1, csB1, csE1, r);
        flicker_noise(sib1 / xibi, kf, af, 1.0, nfSib1, csB1, csE1, r);
    }
    if (es_[esEXMOD].v > 0.0) {
        if (present(n.iex)) {
            shot_noise(n.iex, nwIex, csB1, csC4, r);
            // Dividing by the share undoes the split: with xext = 0.25, an iex of 3 uA gives 4 uA,
            // and so does an xiex of 1 uA divided by 0.25 below.
            flicker_noise(n.iex / (1.0 - xext), kf, af, 1.0, nfIex, csB1, csC4, r);
        }
        if (present(n.xiex)) {
            shot_noise(n.xiex, nwXiex, csB, csC3, r);
            flicker_noise(n.xiex / xext, kf, af, 1.0, nfXiex, csB, csC3, r);
        }
    } else if (present(n.iex)) {
        shot_noise(n.iex, nwIex, csB1, csC4, r);
        flicker_noise(n.iex, kf, af, 1.0, nfIex, csB1, csC4, r);
    }
    // The two substrate currents carry shot noise only and have no flicker slot.
    if (present(n.isub)) {
        shot_noise(n.isub, nwIsub, csB1, csS, r);
    }
    if (present(n.xisub)) {
        shot_noise(n.xisub, nwXisub, csB, csS, r);
    }
}

// White and flicker slots are numbered separately, so slot means nothing without the flag. A
// device without a noise record reads 0.
double mextram::noise_density(vd::device const& d, bool flicker, std::uint64_t slot) {
    vd::noise_data const* n = d.noise();
    return n == nullptr ? 0.0 : entry(flicker ? n->flicker : n->white, slot);
}

// Takes the same slot numbers as noise_density but reads the lists of output contributions.
double mextram::noise_contribution(vd::device const& d, bool flicker, std::uint64_t slot) {
    vd::noise_data const* n = d.noise();
    return n == nullptr ? 0.0 : entry(flicker ? n->flicker_out : n->white_out, slot);
}

double mextram::noise_total(vd::device const& d) {
    vd::noise_data const* n = d.noise();
    return n == nullptr ? 0.0 : n->total;
}

} // namespace voltaic::plugin::device
