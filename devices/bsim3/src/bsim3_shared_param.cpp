// The computation of a BSIM3 size-dependent set: effective sizes, binning, temperature
// scaling, overlap capacitances and the threshold constants, from the card at one width, length
// and temperature.
#include "voltaic/devpack_bsim3/bsim3_shared_param.h"
#include "voltaic/devpack_bsim3/bsim3_model_ids.h"

#include <granite/circuit/flattened/model.h>
#include <granite/util/math.h>

#include <cmath>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
using granite::util::math::expfun;

namespace {

using field = double bsim3_shared_param::*;

// A binned parameter: its field and the card ids of its value and its length, width and
// product terms.
struct binned {
    // A pointer to member, so one constant table can fill whichever object preprocess runs on.
    field target;
    std::uint64_t base, l, w, p;
};

// Adjacent string literals join, so name must be a literal: BSIM3_BIN(npeak, "nch") writes npeak
// from the card's nch, lnch, wnch and pnch.
#define BSIM3_BIN(f, name)                                                                         \
    binned {                                                                                       \
        &bsim3_shared_param::f, bsim3_mid(name), bsim3_mid("l" name), bsim3_mid("w" name),         \
            bsim3_mid("p" name)                                                                    \
    }

constexpr binned csBinned[] = {
    BSIM3_BIN(cdsc, "cdsc"),       BSIM3_BIN(cdscb, "cdscb"),     BSIM3_BIN(cdscd, "cdscd"),
    BSIM3_BIN(cit, "cit"),         BSIM3_BIN(nfactor, "nfactor"), BSIM3_BIN(xj, "xj"),
    BSIM3_BIN(vsat, "vsat"),       BSIM3_BIN(at, "at"),           BSIM3_BIN(a0, "a0"),
    BSIM3_BIN(ags, "ags"),         BSIM3_BIN(a1, "a1"),           BSIM3_BIN(a2, "a2"),
    BSIM3_BIN(keta, "keta"),       BSIM3_BIN(nsub, "nsub"),       BSIM3_BIN(npeak, "nch"),
    BSIM3_BIN(ngate, "ngate"),     BSIM3_BIN(gamma1, "gamma1"),   BSIM3_BIN(gamma2, "gamma2"),
    BSIM3_BIN(vbx, "vbx"),         BSIM3_BIN(vbm, "vbm"),         BSIM3_BIN(xt, "xt"),
    BSIM3_BIN(k1, "k1"),           BSIM3_BIN(kt1, "kt1"),         BSIM3_BIN(kt1l, "kt1l"),
    BSIM3_BIN(kt2, "kt2"),         BSIM3_BIN(k2, "k2"),           BSIM3_BIN(k3, "k3"),
    BSIM3_BIN(k3b, "k3b"),         BSIM3_BIN(w0, "w0"),           BSIM3_BIN(nlx, "nlx"),
    BSIM3_BIN(dvt0, "dvt0"),       BSIM3_BIN(dvt1, "dvt1"),       BSIM3_BIN(dvt2, "dvt2"),
    BSIM3_BIN(dvt0w, "dvt0w"),     BSIM3_BIN(dvt1w, "dvt1w"),     BSIM3_BIN(dvt2w, "dvt2w"),
    BSIM3_BIN(drout, "drout"),     BSIM3_BIN(dsub, "dsub"),       BSIM3_BIN(vth0, "vth0"),
    BSIM3_BIN(ua, "ua"),           BSIM3_BIN(ua1, "ua1"),         BSIM3_BIN(ub, "ub"),
    BSIM3_BIN(ub1, "ub1"),         BSIM3_BIN(uc, "uc"),           BSIM3_BIN(uc1, "uc1"),
    BSIM3_BIN(u0, "u0"),           BSIM3_BIN(ute, "ute"),         BSIM3_BIN(voff, "voff"),
    BSIM3_BIN(vfb, "vfb"),         BSIM3_BIN(delta, "delta"),     BSIM3_BIN(rdsw, "rdsw"),
    BSIM3_BIN(prwg, "prwg"),       BSIM3_BIN(prwb, "prwb"),       BSIM3_BIN(prt, "prt"),
    BSIM3_BIN(eta0, "eta0"),       BSIM3_BIN(etab, "etab"),       BSIM3_BIN(pclm, "pclm"),
    BSIM3_BIN(pdiblc1, "pdiblc1"), BSIM3_BIN(pdiblc2, "pdiblc2"), BSIM3_BIN(pdiblcb, "pdiblcb"),
    BSIM3_BIN(pscbe1, "pscbe1"),   BSIM3_BIN(pscbe2, "pscbe2"),   BSIM3_BIN(pvag, "pvag"),
    BSIM3_BIN(wr, "wr"),           BSIM3_BIN(dwg, "dwg"),         BSIM3_BIN(dwb, "dwb"),
    BSIM3_BIN(b0, "b0"),           BSIM3_BIN(b1, "b1"),           BSIM3_BIN(alpha0, "alpha0"),
    BSIM3_BIN(alpha1, "alpha1"),   BSIM3_BIN(beta0, "beta0"),     BSIM3_BIN(elm, "elm"),
    BSIM3_BIN(cgsl, "cgsl"),       BSIM3_BIN(cgdl, "cgdl"),       BSIM3_BIN(ckappa, "ckappa"),
    BSIM3_BIN(cf, "cf"),           BSIM3_BIN(clc, "clc"),         BSIM3_BIN(cle, "cle"),
    BSIM3_BIN(vfbcv, "vfbcv"),     BSIM3_BIN(noff, "noff"),       BSIM3_BIN(voffcv, "voffcv"),
    BSIM3_BIN(acde, "acde"),       BSIM3_BIN(moin, "moin"),
};
#undef BSIM3_BIN
// Adding or dropping a row means changing this count too. It does not check that a field and its
// card name match.
static_assert(std::size(csBinned) == 83);

constexpr double csEpsRatio = 3.000000289592089; // silicon over oxide permittivity
constexpr double csKt = 8.617087e-5;             // k/q

} // namespace

bsim3_shared_param::bsim3_shared_param() = default;

bsim3_shared_param::~bsim3_shared_param() = default;

std::uint64_t bsim3_shared_param::get_self_size() const {
    return sizeof(bsim3_shared_param);
}

// Takes w and l in microns and an absolute temperature. The set is complete only when this returns
// true: on false the sizes are already overwritten while the binned and temperature fields are
// not. Later steps adjust binned fields in place (ua, u0, acde, k1 and others), and a repeated
// call does not compound this because the binning loop first reloads them from the card.
bool bsim3_shared_param::preprocess(gc::model const& card, std::string const& /*device_name*/,
                                    double w, double l, double kelvin) {
    auto M = [&](std::uint64_t id) { return card.get_double_parameter(id); };
    auto gives = [&](std::uint64_t id) { return card.is_user_parameter(id); };
    // Turns p-type thresholds into the n-type sense: a p-type vth0 of -0.7 becomes 0.7 in the
    // formulas below.
    double const s = card.get_polarity() == gc::model::evPType ? -1.0 : 1.0;
    Width = w;
    Length = l;
    Temp = kelvin;

    double const Tnom = M(bsim3_mid("tnom")) + 273.15;
    double const Eg0 = 1.16 - 7.02e-4 * Tnom * Tnom / (Tnom + 1108.0);
    double const Vtm0 = csKt * Tnom;
    // The literals are 1.45e10 / 300.15 and 1 / 300.15, so the factor before the exponential is
    // 1.45e10 * (Tnom / 300.15)^1.5.
    double const ni = 48309178.74396136 * Tnom * std::sqrt(0.003331667499583542 * Tnom) *
                      expfun(21.5565981 - Eg0 / (2.0 * Vtm0));

    // Effective sizes.
    double const Ld = l * 1e-6;
    double const Wd = w * 1e-6;
    double const T0 = std::pow(Ld, M(bsim3_mid("lln")));
    double const T1 = std::pow(Wd, M(bsim3_mid("lwn")));
    // A power that underflows to zero would make the divisions for dl infinite or NaN, so dl then
    // keeps lint alone.
    bool const sized = T0 != 0.0 && T1 != 0.0;
    dl = M(bsim3_mid("lint"));
    if (sized) {
        dl += M(bsim3_mid("ll")) / T0 + M(bsim3_mid("lw")) / T1 + M(bsim3_mid("lwl")) / (T0 * T1);
    }
    dlc = M(bsim3_mid("dlc")) + M(bsim3_mid("llc")) / T0 + M(bsim3_mid("lwc")) / T1 +
          M(bsim3_mid("lwlc")) / (T0 * T1);
    double const T2 = std::pow(Ld, M(bsim3_mid("wln")));
    double const T3 = std::pow(Wd, M(bsim3_mid("wwn")));
    dw = M(bsim3_mid("wint"));
    if (sized) {
        dw += M(bsim3_mid("wl")) / T2 + M(bsim3_mid("ww")) / T3 + M(bsim3_mid("wwl")) / (T2 * T3);
    }
    dwc = M(bsim3_mid("dwc")) + M(bsim3_mid("wlc")) / T2 + M(bsim3_mid("wwc")) / T3 +
          M(bsim3_mid("wwlc")) / (T2 * T3);
    // The offset is taken off both edges: a drawn 0.25 micron length with dl of 0.02 micron leaves
    // leff at 0.21 micron. The CV sizes use their own offsets and feed the capacitance terms and
    // tconst.
    weff = Wd - 2.0 * dw;
    leffCV = Ld - 2.0 * dlc;
    leff = Ld - 2.0 * dl;
    weffCV = Wd - 2.0 * dwc;
    // Written as a negated comparison so that NaN is rejected along with zero and negative sizes.
    // Later steps divide by these sizes and raise them to real powers.
    if (!(leff > 0.0) || !(weff > 0.0) || !(leffCV > 0.0) || !(weffCV > 0.0)) {
        return false;
    }

    // Binning.
    double InvL = 0.0;
    double InvW = 0.0;
    double InvLW = 0.0;
    // Chooses whether the bin terms on the card are per micron or per metre. With leff at 0.5
    // micron, InvL is 2 here and 2e6 in the other branch.
    if (M(bsim3_mid("binunit")) == 1.0) {
        InvL = 1e-6 / leff;
        InvW = 1e-6 / weff;
        InvLW = 1e-12 / (leff * weff);
    } else {
        InvL = 1.0 / leff;
        InvW = 1.0 / weff;
        InvLW = 1.0 / (leff * weff);
    }
    // With InvL at 2, vth0 of 0.7 and lvth0 of 0.02 give 0.74 before the width and product terms.
    // This must run before any later step that reads or adjusts a binned field.
    for (binned const& b : csBinned) {
        this->*b.target = M(b.base) + M(b.l) * InvL + M(b.w) * InvW + M(b.p) * InvLW;
    }

    abulkCVfactor = 1.0 + std::pow(clc / leffCV, cle);

    // Temperature.
    double const T = kelvin;
    double const dT = T - Tnom;
    double const TRatio = T / Tnom;
    vtm = csKt * T;
    double const Eg = 1.16 - 7.02e-4 * T * T / (T + 1108.0);
    double const nit =
        1.45e10 * (Tnom / T) * std::sqrt(Tnom / T) * expfun(21.5565981 - Eg / (2.0 * vtm));
    // At T equal to Tnom the exponent is zero and dT is zero, so the card values are taken
    // directly.
    if (T != Tnom) {
        double const F = expfun((Eg0 / Vtm0 - Eg / vtm + M(bsim3_mid("xti")) * std::log(T / Tnom)) /
                                M(bsim3_mid("nj")));
        jctTempSatCurDensity = M(bsim3_mid("js")) * F;
        jctSidewallTempSatCurDensity = M(bsim3_mid("jsw")) * F;
        // Scales linearly with dT, but once t falls below -1 the factor would turn negative, so a
        // positive capacitance stops at zero. For example, t of 0.1 gives 1.1 times the value and
        // t of -1.2 gives 0.
        auto cap = [&](std::uint64_t tc, std::uint64_t c) {
            double const t = M(tc) * dT;
            double const value = M(c);
            if (t >= -1.0) {
                return value * (1.0 + t);
            }
            return value > 0.0 ? 0.0 : value;
        };
        unitAreaJctCap = cap(bsim3_mid("tcj"), bsim3_mid("cj"));
        unitLengthSidewallJctCap = cap(bsim3_mid("tcjsw"), bsim3_mid("cjsw"));
        unitLengthGateSidewallJctCap = cap(bsim3_mid("tcjswg"), bsim3_mid("cjswg"));
    } else {
        jctTempSatCurDensity = M(bsim3_mid("js"));
        jctSidewallTempSatCurDensity = M(bsim3_mid("jsw"));
        unitAreaJctCap = M(bsim3_mid("cj"));
        unitLengthSidewallJctCap = M(bsim3_mid("cjsw"));
        unitLengthGateSidewallJctCap = M(bsim3_mid("cjswg"));
    }
    PhiB = M(bsim3_mid("pb")) - M(bsim3_mid("tpb")) * dT;
    PhiBSW = M(bsim3_mid("pbsw")) - M(bsim3_mid("tpbsw")) * dT;
    PhiBSWG = M(bsim3_mid("pbswg")) - M(bsim3_mid("tpbswg")) * dT;
    if (jctTempSatCurDensity < 0.0) {
        jctTempSatCurDensity = 0.0;
    }
    if (jctSidewallTempSatCurDensity < 0.0) {
        jctSidewallTempSatCurDensity = 0.0;
    }
    ua += ua1 * (TRatio - 1.0);
    ub += ub1 * (TRatio - 1.0);
    uc += uc1 * (TRatio - 1.0);
    // A mobility above 1 is taken as cm^2/Vs and converted to m^2/Vs: 450 becomes 0.045, while
    // 0.045 is kept. It must precede u0temp, which tconst also uses.
    if (u0 > 1.0) {
        u0 = u0 * 1e-4;
    }
    u0temp = u0 * std::pow(TRatio, ute);
    vsattemp = vsat - at * (TRatio - 1.0);
    // The width enters in microns: with wr at 1, a 2 micron weff halves the resistance.
    rds0 = (rdsw + prt * (TRatio - 1.0)) * std::pow(1e6 * weff, -wr);

    // Overlap capacitances.
    double const cox = M(bsim3_mid("cox"));
    double const tox = M(bsim3_mid("tox"));
    cgdo = (M(bsim3_mid("cgdo")) + cf) * weffCV;
    cgso = (M(bsim3_mid("cgso")) + cf) * weffCV;
    cgbo = M(bsim3_mid("cgbo")) * leffCV;
    tconst = elm * u0temp / (leffCV * leffCV * leffCV * weffCV * cox);

    // Doping is derived from gamma1 only when the card gives no nch. This has to come before phi,
    // since the potentials and depletion widths below all start from npeak.
    if (!gives(bsim3_mid("nch")) && gives(bsim3_mid("gamma1"))) {
        double const t = gamma1 * cox;
        npeak = 3.021e22 * t * t;
    }

    // Surface potential and depletion.
    phi = 2.0 * Vtm0 * std::log(npeak / ni);
    // Needs npeak above ni: otherwise the logarithm in phi is negative, and the NaN from this root
    // spreads through the rest of the set.
    sqrtPhi = std::sqrt(phi);
    phis3 = sqrtPhi * phi;
    phit = 2.0 * vtm * std::log(npeak / nit);
    Xdep0 = std::sqrt(1293.1549941018231 / npeak) * sqrtPhi;
    sqrtXdep0 = std::sqrt(Xdep0);
    litl = std::sqrt(3.0 * xj * tox);
    vbi = Vtm0 * std::log(1e20 * npeak / (ni * ni));
    cdep0 = std::sqrt(8.298863542999999e-24 * npeak / phi);
    ldeb = std::sqrt(1.03594e-10 * Vtm0 / (1.60219e-13 * npeak)) * 0.3333333333333333;
    // The factor is (npeak / 2e16)^-0.25, so it is 1 at 2e16 and 0.5 at 3.2e17.
    acde = acde * std::pow(5e-17 * npeak, -0.25);

    // Body effect.
    bool const k1_given = gives(bsim3_mid("k1"));
    bool const k2_given = gives(bsim3_mid("k2"));
    // Giving either coefficient selects this branch, and the other then takes a fixed default that
    // replaces its whole binned value. With neither given, both are derived from the body factors
    // and bias limits.
    if (k1_given || k2_given) {
        if (!k1_given) {
            k1 = 0.53;
        }
        if (!k2_given) {
            k2 = -0.0186;
        }
    } else {
        if (!gives(bsim3_mid("vbx"))) {
            vbx = phi - 7.7348e-4 * npeak * xt * xt;
        }
        // The body biases must not be positive here, so that phi - vbx and phi - vbm stay at least
        // phi under the roots.
        if (vbx > 0.0) {
            vbx = -vbx;
        }
        if (vbm > 0.0) {
            vbm = -vbm;
        }
        if (!gives(bsim3_mid("gamma1"))) {
            gamma1 = 5.753e-12 * std::sqrt(npeak) / cox;
        }
        if (!gives(bsim3_mid("gamma2"))) {
            gamma2 = 5.753e-12 * std::sqrt(nsub) / cox;
        }
        double const a = std::sqrt(phi - vbx) - sqrtPhi;
        double const b = std::sqrt(phi * (phi - vbm)) - phi;
        // k2 comes first because k1 is computed from it. Equal gamma1 and gamma2 give k2 of zero
        // and k1 equal to gamma2.
        k2 = (gamma1 - gamma2) * a / (2.0 * b + vbm);
        k1 = gamma2 - 2.0 * k2 * std::sqrt(phi - vbm);
    }
    // With negative k2, k1 * sqrt(phi - vbs) - k2 * vbs has a turning point at vbs = phi - (k1 /
    // (2 * k2))^2, and vbsc stops at 0.9 of that, held between -30 and -3. For phi 0.8, k1 0.5 and
    // k2 -0.1, t is -2.5 and vbsc is -4.905. Without a negative k2 there is no such point and -30
    // is used.
    if (k2 < 0.0) {
        double const t = 0.5 * k1 / k2;
        vbsc = 0.9 * (phi - t * t);
        if (vbsc > -3.0) {
            vbsc = -3.0;
        } else if (vbsc < -30.0) {
            vbsc = -30.0;
        }
    } else {
        vbsc = -30.0;
    }
    if (vbsc > vbm) {
        vbsc = vbm;
    }

    // Flat band and threshold.
    if (!gives(bsim3_mid("vfb"))) {
        // Whichever of vfb and vth0 is missing is derived from the other, and if both are missing
        // vfb starts at -1 and vth0 follows from it. This needs the final k1 and must set vfb
        // before vth0. For a p-type vth0 of -0.7, phi of 0.8 and k1 * sqrtPhi of 0.45, vfb is
        // -0.55.
        if (gives(bsim3_mid("vth0"))) {
            vfb = s * vth0 - phi - k1 * sqrtPhi;
        } else {
            vfb = -1.0;
        }
    }
    if (!gives(bsim3_mid("vth0"))) {
        vth0 = s * (vfb + phi + k1 * sqrtPhi);
    }
    double const toxm = M(bsim3_mid("toxm"));
    // Rescales the body coefficients from thickness toxm to tox: 5 nm against 4 nm multiplies them
    // by 1.25. The threshold relation above uses the unscaled k1.
    k1ox = k1 * tox / toxm;
    k2ox = k2 * tox / toxm;

    double const lt = std::sqrt(csEpsRatio * tox * Xdep0);
    // The short-channel terms die off exponentially as leff grows against lt: e of 0.1 gives
    // theta0vb0 of 0.12.
    double const e = expfun(-0.5 * dsub * leff / lt);
    theta0vb0 = e + 2.0 * e * e;
    double const er = expfun(-0.5 * drout * leff / lt);
    thetaRout = pdiblc1 * (er + 2.0 * er * er) + pdiblc2;

    double const tmp = M(bsim3_mid("factor1")) * std::sqrt(Xdep0);
    double const V0 = vbi - phi;
    double const ew = expfun(-0.5 * dvt1w * weff * leff / tmp);
    double const Tw = dvt0w * V0 * ew * (1.0 + 2.0 * ew);
    double const el = expfun(-0.5 * dvt1 * leff / tmp);
    double const Tl = dvt0 * V0 * el * (1.0 + 2.0 * el);
    // Works back from the zero-bias threshold to a flat-band voltage, adding the temperature, nlx
    // and narrow-width shifts and subtracting the short-channel terms Tl and Tw. It needs vth0, k1
    // and k1ox in their final form.
    vfbzb = s * vth0 - (k1 * sqrtPhi + phi) + (kt1 + kt1l / leff) * (TRatio - 1.0) +
            k1ox * sqrtPhi * (std::sqrt(1.0 + nlx / leff) - 1.0) + k3 * tox * phi / (weff + w0) -
            Tl - Tw;

    // The voltage limits are copied as the card has them, with no binning or temperature scaling.
    vbsmax = M(bsim3_mid("vbsmax"));
    vbdmax = M(bsim3_mid("vbdmax"));
    vgsmax = M(bsim3_mid("vgsmax"));
    vgbmax = M(bsim3_mid("vgbmax"));
    vdsmax = M(bsim3_mid("vdsmax"));
    return true;
}

} // namespace voltaic::plugin::device
