// The checks of a level 2 model card with its process-derived defaults and per-card constants
// (the oxide capacitance and the depletion-width coefficient), and the preparation of each
// transistor before a set-up: geometry and temperature checks, the device temperature, the
// series resistances, the temperature scaling of the transconductance, surface potential,
// built-in voltage and junctions, and the junction capacitance coefficients.
#include "voltaic/devpack_mos123/mos2.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/parameter.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/util/math.h>

#include <boost/any.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;

namespace {

constexpr double csInverseReference = 0.003331667499583542;   // 1/300.15 K
constexpr double csOxidePermittivity = 3.45314379969e-11;     // F/m
constexpr double csBodyFactor = 3.3195592080504966e-23;       // 2·q·eps_si in cm units
constexpr double csIntrinsic = 1.45e16;                       // m^-3
// The reciprocal of csIntrinsic after conversion to cm^-3, 1/1.45e10, so the two must be changed
// together.
constexpr double csInverseIntrinsicCm = 6.89655172413793e-11; // cm^3
constexpr double csTwoBoltzmannOverQ = 1.723417383611625e-4;  // 2·k/q
constexpr double csSurfaceCharge = 1.6021918e-15;             // q·1e4 (nss in cm^-2)
constexpr double csPotentialTerm = 1.3454442398941469e20;     // the junction-potential factors'
constexpr double csDepletionWidth = 1293.1574608071267;       // 2·eps_si/q in cm units
constexpr double csJunctionCap = 1.6597796040252483e-23;      // q·eps_si in cm units

using extra_pointer = std::shared_ptr<mos2_model_extra const>;

double round6(double v) {
    return granite::util::math::round(v, 6);
}

std::string text(char const* t) {
    return std::string(t);
}

// The silicon band gap in eV, which shrinks as the temperature rises: at 300.15 K it is 1.16 -
// 0.0449 = 1.1151.
double band_gap(double kelvin) {
    return 1.16 - 7.02e-4 * kelvin * kelvin / (kelvin + 1108.0);
}

// Collects the parameter table's defaults by id on the first call and keeps them for the life of
// the program. Entries that are not real parameters stay 0. card_value reads this for a transistor
// without a card.
std::array<double, mos2::evModelCount> const& table_defaults() {
    static std::array<double, mos2::evModelCount> const defaults = [] {
        std::array<double, mos2::evModelCount> v{};
        for (auto const& [name, p] :
             gc::devices::get_model_parameter_table(mos2::csType).get_parameters()) {
            // The bound on the id keeps the write inside the array.
            if (p.id < mos2::evModelCount && p.get_type() == gc::parameter::evReal) {
                v[p.id] = p.get_default<double>();
            }
        }
        return v;
    }();
    return defaults;
}

void model_error(gc::model const& card, char const* name, double value, char const* relation,
                 char const* limit) {
    voltaic::glError.do_named_packet("DEVICE-26", card.get_real_name(), text(name), value,
                                     text(relation), text(limit));
}

} // namespace

// ---- the model card ---------------------------------------------------------------------------

bool mos2_model_preprocessor::operator()(gc::model& card) const {
    override_model_tempmax(card, mos2::evModTempmax);
    // The derivations below divide by tox and pb, so a refused card leaves here before any of them
    // runs and before new extra data is attached.
    if (!error_checking(card)) {
        return false;
    }
    auto extra = std::make_shared<mos2_model_extra>();
    bool const n_type = card.get_polarity() == gc::model::evNType;
    double const s = n_type ? 1.0 : -1.0;
    double const h = 0.5 * s;
    auto get = [&](std::uint64_t id) { return card.get_double_parameter(id); };
    auto gives = [&](std::uint64_t id) { return card.is_user_parameter(id); };
    // The checks refused a thickness of 0: the capacitance is finite.
    double const cox = csOxidePermittivity / get(mos2::evModTox);
    extra->cox = cox;
    // The 1e-4 turns the mobility from cm² into m². With uo = 600 and tox = 1e-7, cox is 3.453e-4
    // F/m² and kp becomes 2.07e-5 A/V². A given kp stays as it is.
    if (!gives(mos2::evModKp)) {
        card.set_parameter(mos2::evModKp, get(mos2::evModUo) * cox * 1e-4);
    }
    double const nsub = get(mos2::evModNsub);
    // A doping exactly at the intrinsic density passes error_checking but derives nothing here.
    // The order inside matters: gamma and phi must be settled before vto, which is built from
    // both.
    if (gives(mos2::evModNsub) && nsub * 1e6 > csIntrinsic) {
        double const tn = get(mos2::evModTnom) + csKelvinOffset;
        // The logarithm nears 0 as the doping nears the intrinsic density. The floor of 0.1 keeps
        // phi positive, because the evaluation divides by the scaled phi and takes its root. For
        // nsub = 1e15 at 300.15 K, phi is 0.0517 · 11.14 = 0.576 V.
        if (!gives(mos2::evModPhi)) {
            card.set_parameter(
                mos2::evModPhi,
                std::max(0.1, csTwoBoltzmannOverQ * tn * std::log(nsub * csInverseIntrinsicCm)));
        }
        double const phi = get(mos2::evModPhi);
        double const tpg = get(mos2::evModTpg);
        double const eg = band_gap(tn);
        // For an n-type card tpg = 1 cancels the band-gap terms and leaves 3.25, while tpg = -1
        // gives 3.25 + eg. A tpg of 0 takes the fixed 3.2, with no dependence on the band gap.
        double const wk = tpg != 0.0 ? 3.25 + 0.5 * eg - h * tpg * eg : 3.2;
        if (!gives(mos2::evModGamma)) {
            card.set_parameter(mos2::evModGamma, std::sqrt(nsub * csBodyFactor) / cox);
        }
        if (!gives(mos2::evModVto)) {
            double const gamma = get(mos2::evModGamma);
            // Continuing the case of nsub = 1e15, tox = 1e-7 and tpg = 1 with nss = 0 on an n-type
            // card: vfb = -0.288 - 0.558 = -0.846, gamma = 0.528, and vto = -0.846 + 0.576 + 0.528
            // · 0.759 = 0.131 V.
            double const vfb =
                wk - h * phi - 3.25 - 0.5 * eg - get(mos2::evModNss) * csSurfaceCharge / cox;
            card.set_parameter(mos2::evModVto, vfb + s * (phi + gamma * std::sqrt(phi)));
        }
        // In metres per root volt, 1.14e-6 for nsub = 1e15. The evaluation multiplies it by the
        // root of a voltage to get a depletion width.
        extra->xd = std::sqrt(csDepletionWidth / nsub);
    }
    // Derived for the card's readers; the junctions take only a given cj.
    if (!gives(mos2::evModCj)) {
        card.set_parameter(mos2::evModCj,
                           std::sqrt(csJunctionCap * nsub / (2.0 * get(mos2::evModPb))));
    }
    // The stored type must be exactly extra_pointer, pointer to const included: preprocess casts
    // to that type, and with any other it would find nothing and refuse the transistor.
    card.get_extra_data() = extra_pointer(std::move(extra));
    return true;
}

// Goes through every check before returning, so one run reports all the faults of a card.
bool mos2_model_preprocessor::error_checking(gc::model& card) const {
    // Comes before the first read of tnom, so that the check below sees the value this call leaves
    // on the card.
    static_cast<void>(take_option_tnom(card, mos2::csType, mos2::evModTnom));
    bool ok = true;
    auto get = [&](std::uint64_t id) { return card.get_double_parameter(id); };
    double const tnom = get(mos2::evModTnom);
    // At absolute zero itself the temperature ratios divide by 0.
    if (round6(tnom) <= csAbsoluteZero) {
        model_error(card, "TNOM", tnom, "less than", "absolute zero");
        ok = false;
    }
    double const nsub = get(mos2::evModNsub);
    // Tests a given doping and lets the default pass. The 1e6 converts cm^-3 to m^-3: a given 1e10
    // becomes 1e16, below 1.45e16, and is refused.
    if (card.is_user_parameter(mos2::evModNsub) && 1e6 * round6(nsub) < csIntrinsic) {
        model_error(card, "NSUB", nsub, "<", "Ni");
        ok = false;
    }
    // The oxide capacitance divides by the thickness, the junction capacitances by the
    // junction potential and by 1 - fc.
    double const tox = get(mos2::evModTox);
    if (round6(tox) <= 0.0) {
        model_error(card, "TOX", tox, "<=", "0.0");
        ok = false;
    }
    double const pb = get(mos2::evModPb);
    if (round6(pb) <= 0.0) {
        model_error(card, "PB", pb, "<=", "0.0");
        ok = false;
    }
    double const fc = get(mos2::evModFc);
    if (round6(fc) >= 1.0) {
        model_error(card, "FC", fc, ">=", "1");
        ok = false;
    }
    return ok;
}

// ---- the instance -----------------------------------------------------------------------------

double mos2::card_value(std::uint64_t id) const {
    gc::model const* card = model_card();
    return card != nullptr ? card->get_double_parameter(id) : table_defaults()[id];
}

// Takes the circuit temperature in kelvin but answers in degrees Celsius, the unit of evTemp. A
// temperature given on the instance wins over the card's settings and the instance's rise.
double mos2::device_temperature(double circuit_kelvin) const {
    if ((given & (1U << evTemp)) != 0) {
        return inst_values[evTemp];
    }
    // The qualified name is needed because this member hides the namespace function of the same
    // name.
    return voltaic::plugin::device::device_temperature(
        model_card(), evModTAbs, evModTRelGlobal, circuit_kelvin, (given & (1U << evTrise)) != 0,
        inst_values[evTrise]);
}

bool mos2::pre_pre_error_checking(double circuit_kelvin) {
    double const w = inst_values[evW];
    double const l = inst_values[evL];
    // Lengths are passed in micrometres and areas in square micrometres, hence 1e6 and 1e12.
    if (!check_min_max_mos_dim(w * 1e6, l * 1e6, inst_values[evAsd] * 1e6, inst_values[evAss] * 1e6,
                               inst_values[evAd] * 1e12, inst_values[evAs] * 1e12)) {
        return false;
    }
    bool ok = true;
    // The temperature the device would run at, whatever decides it: at or below absolute
    // zero the thermal voltage is 0.
    double const temp = device_temperature(circuit_kelvin);
    if (temp <= csAbsoluteZero) {
        range_error("TEMP", temp, "<", "absolute zero");
        ok = false;
    }
    double const given_temp = inst_values[evTemp];
    double const tc = given_temp >= csAbsoluteZero ? given_temp : circuit_kelvin - csKelvinOffset;
    // The outcome of these three range checks does not enter ok, so it does not make this function
    // return false.
    range_check(round6(tc), round6(card_value(evModTempmin)), round6(card_value(evModTempmax)),
                "temp");
    range_check(round6(w), round6(card_value(evModWmin)), round6(card_value(evModWmax)), "width");
    range_check(round6(l), round6(card_value(evModLmin)), round6(card_value(evModLmax)), "length");
    // The current law divides by the width (the narrow-channel term) and the effective length.
    if (!(w > 0.0)) {
        range_error("W", w, "<=", "0");
        ok = false;
    }
    // The negated comparison also refuses a NaN, which l <= 0.0 would let through.
    if (!(l > 0.0)) {
        range_error("L", l, "<=", "0");
        ok = false;
    }
    double const length = l - 2.0 * card_value(evModLd);
    // Testing l first avoids a second report for a length already refused. With l = 1e-6 and ld =
    // 5e-7 the effective length is 0 and the transistor is refused.
    if (l > 0.0 && !(length > 0.0)) {
        range_error("LEFF", length, "<=", "0");
        ok = false;
    }
    // The cast turns a negative value into a very large one, so one comparison catches everything
    // but 0 and 1. Such a value is replaced by 1 with a warning and does not fail the set-up.
    if (static_cast<std::uint32_t>(inst_int_values[evNoise]) > 1U) {
        voltaic::glWarning.do_named_packet("DEVICE-25", inst_int_values[evNoise],
                                           std::string(csType), name_for_messages());
        inst_int_values[evNoise] = 1;
    }
    return ok;
}

vd::all_true_return mos2::preprocess(double temperature, gc::flattened* /*circuit*/) {
    // The logarithms and divisions below need a temperature above absolute zero and positive
    // dimensions, so these checks run first.
    if (!pre_pre_error_checking(temperature)) {
        return vd::all_true_return(false);
    }
    gc::model* card = model_card();
    // Drops the constants of an earlier set-up, so they cannot outlive a change of card.
    extra2_.reset();
    if (card != nullptr) {
        if (auto const* held = boost::any_cast<extra_pointer>(&card->get_extra_data())) {
            extra2_ = *held;
        }
        if (extra2_ == nullptr) {
            voltaic::glError.do_named_packet("INTERNAL-9", name_for_messages(), model_name());
            return vd::all_true_return(false);
        }
    }
    // The given bit stays clear, so a later set-up at another circuit temperature works the value
    // out again instead of taking this one as the user's.
    if ((given & (1U << evTemp)) == 0) {
        inst_values[evTemp] = device_temperature(temperature);
    }
    bool ok = true;
    double const s = (flags & evNPolarity) != 0 ? 1.0 : -1.0;
    double const h = 0.5 * s;
    auto get = [&](std::uint64_t id) { return card_value(id); };
    auto gives = [&](std::uint64_t id) { return card != nullptr && card->is_user_parameter(id); };

    double const tn = get(evModTnom) + csKelvinOffset;
    double const t = inst_values[evTemp] + csKelvinOffset;
    tk = t;
    double const fact1 = tn * csInverseReference;
    double const fact2 = t * csInverseReference;
    double const vtnom = tn * csBoltzmannVolts;
    double const vt_t = t * csBoltzmannVolts;
    double const eg1 = band_gap(tn);
    double const eg_t = band_gap(t);
    double const pbfact1 =
        -2.0 * vtnom *
        (1.5 * std::log(fact1) + csCharge * (-eg1 / (csTwoBoltzmann * tn) + csPotentialTerm));
    double const pbfact =
        -2.0 * vt_t *
        (1.5 * std::log(fact2) + csCharge * (-eg_t / (csTwoBoltzmann * t) + csPotentialTerm));

    double const m = get_multiplicity();
    bool const rmin_given = gives(evModRmin);
    double const rmin = get(evModRmin);
    // A nonzero sheet resistance times squares overrides the card's resistance: 20 ohms per square
    // over 2 squares gives 40 ohms and 0.025 S. The smallness test sees r / m, the resistance of m
    // devices in parallel, while the conductance is that of one device. The bit is also cleared,
    // so a repeated set-up does not keep an old state, and a resistance of 0 gives conductance 0
    // rather than a division by 0.
    auto series = [&](double squares, std::uint64_t r_id, char const* label, et_state bit,
                      double& conductance) {
        double const by_squares = get(evModRsh) * squares;
        double const r = by_squares != 0.0 ? by_squares : get(r_id);
        if (is_small_resistor(r / m, rmin, rmin_given, label)) {
            state_flags |= bit;
        } else {
            state_flags &= ~static_cast<std::uint32_t>(bit);
        }
        conductance = r != 0.0 ? 1.0 / r : 0.0;
    };
    series(inst_values[evRdd], evModRd, "RDeff/M", evNoRd, gdpr);
    series(inst_values[evRss], evModRs, "RSeff/M", evNoRs, gspr);

    // Transconductance and mobility fall with the 1.5th power of temperature: from 300.15 K to
    // 400.15 K ratio4 is 1.54.
    double const ratio = t / tn;
    double const ratio4 = ratio * std::sqrt(ratio);
    tkp = get(evModKp) / ratio4;
    tuo = get(evModUo) / ratio4;
    double const phi = get(evModPhi);
    // Takes phi from tnom back to 300.15 K and from there to the device temperature. When the two
    // temperatures are equal the steps cancel and tphi is phi.
    tphi = (phi - pbfact1) / fact1 * fact2 + pbfact;
    // Restoring phi keeps the square root of tphi below from becoming NaN. The rest of the set-up
    // still runs, and the failure is returned at the end.
    if (tphi < 0.0) {
        range_error("PHI", tphi, "<", "0");
        tphi = phi;
        ok = false;
    }
    double const gamma = get(evModGamma);
    // The threshold without its body term, moved to the device temperature; tvto adds the term
    // back with the scaled potential. At tnom itself tvto equals vto.
    tvbi = get(evModVto) + 0.5 * (eg1 - eg_t) - s * gamma * std::sqrt(phi) + h * (tphi - phi);
    tvto = tvbi + s * gamma * std::sqrt(tphi);
    // The evaluation works with voltages already multiplied by the polarity, so the sign is folded
    // in once here.
    tvbi_typed = s * tvbi;
    // Scales the saturation currents and is 1 at tnom. Going from 300.15 K to 310.15 K multiplies
    // them by about 4.4.
    double const factor = std::exp(eg1 / vtnom - eg_t / vt_t);
    double const js_t = get(evModJs) * factor;

    double const mj = get(evModMj);
    double const mjsw = get(evModMjsw);
    double const pb = get(evModPb);
    // The capacitances move in two steps like phi: division by 1 + mj · d0 takes them to 300.15 K,
    // and multiplication by 1 + mj · d1 takes them to the device temperature. At tnom d1 equals d0
    // and the card's values return. The second step needs tbulkpot, so it has to follow it.
    double const pbo = (pb - pbfact1) / fact1;
    double const gmaold = (pb - pbo) / pbo;
    double const d0 = 4e-4 * (tn - 300.15) - gmaold;
    double const capfact = 1.0 / (1.0 + mj * d0);
    tcbd = get(evModCbd) * capfact;
    tcbs = get(evModCbs) * capfact;
    tcj = get(evModCj) * capfact;
    tcjsw = get(evModCjsw) / (1.0 + mjsw * d0);
    tbulkpot = fact2 * pbo + pbfact;
    double const gmanew = (tbulkpot - pbo) / pbo;
    double const d1 = 4e-4 * (t - 300.15) - gmanew;
    tcbd *= 1.0 + mj * d1;
    tcbs *= 1.0 + mj * d1;
    tcj *= 1.0 + mj * d1;
    tcjsw *= 1.0 + mjsw * d1;
    double const fc = get(evModFc);
    // The forward bias at which evaluate_all leaves the power law for the straight line of f2 and
    // f3; fc = 0.5 and a potential of 0.8 V put it at 0.4 V.
    tdepcap = fc * tbulkpot;

    double const ad = inst_values[evAd];
    double const as = inst_values[evAs];
    // The voltage where the junction's exponential bends most sharply, handed to the limiting in
    // evaluate_dc. With is = 1e-14 and vt_t = 0.02586 it is 0.730 V.
    auto critical = [&](double is) { return vt_t * std::log(vt_t / (csSqrt2 * is)); };
    // One missing area is enough to put both junctions on the card's total current, even if the
    // other area is given.
    if (js_t == 0.0 || ad == 0.0 || as == 0.0) {
        is_d = get(evModIs) * factor;
        is_s = is_d;
    } else {
        is_d = ad * js_t;
        is_s = as * js_t;
    }
    vcrit_d = critical(is_d);
    vcrit_s = critical(is_s);
    leff = inst_values[evL] - 2.0 * get(evModLd);

    double const arg = 1.0 - fc;
    double const sarg = std::exp(-mj * std::log(arg));
    double const sargsw = std::exp(-mjsw * std::log(arg));
    auto junction_caps = [&](std::uint64_t cb_id, double tcb, double area, double perimeter,
                             double& czb, double& czbsw, double& f2, double& f3, double& f4) {
        // A given total capacitance wins over a given cj times the area, and with neither the
        // bottom part is 0. The sidewall part is added independently of that choice.
        czb = gives(cb_id) ? tcb : (gives(evModCj) ? area * tcj : 0.0);
        czbsw = gives(evModCjsw) ? perimeter * tcjsw : 0.0;
        // f2 + f3 · v is the tangent to the capacitance curve at tdepcap, so value and slope are
        // continuous there. With fc = mj = 0.5, czb = 1 and no sidewall, f2 = 0.707 and f3 ·
        // tdepcap = 0.707 add up to 1.414, which is sarg.
        f2 = (czb * sarg * (1.0 - (1.0 + mj) * fc) + czbsw * sargsw * (1.0 - (1.0 + mjsw) * fc)) /
             arg;
        f3 = (czb * mj * sarg + czbsw * mjsw * sargsw) / (arg * tbulkpot);
        // The integration constant that makes the charge continuous at tdepcap: the depletion
        // charge at that point less what the quadratic in f2 and f3 gives there.
        f4 = czb * tbulkpot * mos_depletion_integral(arg, mj, sarg) +
             czbsw * tbulkpot * mos_depletion_integral(arg, mjsw, sargsw) -
             (f2 + f3 * tdepcap / 2.0) * tdepcap;
    };
    junction_caps(evModCbd, tcbd, ad, inst_values[evAsd], czbd, czbdsw, f2d, f3d, f4d);
    junction_caps(evModCbs, tcbs, as, inst_values[evAss], czbs, czbssw, f2s, f3s, f4s);

    bool const imelt_given = gives(evModImelt);
    double const imelt = get(evModImelt);
    bd_junction.preprocess(is_d, vt_t, imelt, imelt_given);
    bs_junction.preprocess(is_s, vt_t, imelt, imelt_given);
    noise_card = mos_noise_card::from(get(evModKf), get(evModAf), get(evModNlev), get(evModGdsnoi),
                                      gives(evModTox), get(evModTox));
    gmin_weight = 1.0;

    // The card's values the evaluation reads, once per set-up rather than by id per call.
    gamma_ = gamma;
    // When lambda is not positive and nsub is nonzero, evaluate_dc derives the channel-length
    // modulation from the bias.
    lambda_ = get(evModLambda);
    cgso_ = get(evModCgso);
    cgdo_ = get(evModCgdo);
    cgbo_ = get(evModCgbo);
    mj_ = mj;
    mjsw_ = mjsw;
    nsub_ = get(evModNsub);
    // A nonzero value switches on the subthreshold branch of evaluate_dc; with 0 the current stops
    // at the threshold.
    nfs_ = get(evModNfs);
    xj_ = get(evModXj);
    uo_ = get(evModUo);
    ucrit_ = get(evModUcrit);
    uexp_ = get(evModUexp);
    // A positive value makes evaluate_dc look for the saturation voltage through the quartic.
    vmax_ = get(evModVmax);
    neff_ = get(evModNeff);
    delta_ = get(evModDelta);
    // A transistor without a card computes with the table's oxide (its law divides by it).
    cox_ = extra2_ != nullptr ? extra2_->cox : csOxidePermittivity / get(evModTox);
    // With a width of 0 the short-channel roots in evaluate_dc are 1 and the body factor stays
    // gamma.
    xd_ = extra2_ != nullptr ? extra2_->xd : 0.0;
    return vd::all_true_return(ok);
}

} // namespace voltaic::plugin::device
