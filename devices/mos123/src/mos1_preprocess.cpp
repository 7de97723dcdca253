// The checks of a level 1 model card with its process-derived defaults and per-card constant
// (the oxide capacitance), and the preparation of each transistor before a set-up: geometry
// and temperature checks, the device temperature, the series resistances, the temperature
// scaling of the transconductance, surface potential, built-in voltage and junctions, and the
// junction capacitance coefficients.
#include "voltaic/devpack_mos123/mos1.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/parameter.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/language/id.h>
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
constexpr double csInverseIntrinsicCm = 6.89655172413793e-11; // cm^3
constexpr double csTwoBoltzmannOverQ = 0.0001723417383611625; // 2·k/q
constexpr double csSurfaceCharge = 1.6021918000000002e-15;    // q·1e4 (nss in cm^-2)
constexpr double csPotentialTerm = 1.3454442398941469e20;     // the junction-potential factors'
// The sidewall grading coefficient of the IsSpice dialect's cards that do not give one.
constexpr double csIsspiceMjsw = 0.5;

using extra_pointer = std::shared_ptr<mos1_model_extra const>;

double round6(double v) {
    return granite::util::math::round(v, 6);
}

std::string text(char const* t) {
    return std::string(t);
}

// The silicon band gap at T kelvin (V).
double band_gap(double kelvin) {
    // At 300.15 K the second term is 63.24 / 1408.15 = 0.0449, so the gap is about 1.1151 V. It
    // narrows as the temperature rises.
    return 1.16 - 7.02e-4 * kelvin * kelvin / (kelvin + 1108.0);
}

// The card's table defaults by id, read once: a transistor without a card computes with them.
std::array<double, mos1::evModelCount> const& table_defaults() {
    // Filled on the first call and kept for the whole run. An entry that is not real-valued, or
    // whose id lies outside the array, is passed over, so its slot stays 0.
    static std::array<double, mos1::evModelCount> const defaults = [] {
        std::array<double, mos1::evModelCount> v{};
        for (auto const& [name, p] :
             gc::devices::get_model_parameter_table(mos1::csType).get_parameters()) {
            if (p.id < mos1::evModelCount && p.get_type() == gc::parameter::evReal) {
                v[p.id] = p.get_default<double>();
            }
        }
        return v;
    }();
    return defaults;
}

// Only reports. The caller has to clear its own result flag to make the card fail.
void model_error(gc::model const& card, char const* name, double value, char const* relation,
                 char const* limit) {
    voltaic::glError.do_named_packet("DEVICE-26", card.get_real_name(), text(name), value,
                                     text(relation), text(limit));
}

} // namespace

// ---- the model card ---------------------------------------------------------------------------

bool mos1_model_preprocessor::operator()(gc::model& card) const {
    override_model_tempmax(card, mos1::evModTempmax);
    // Comes before any derived value because it can also change the card (tnom, mjsw). When it
    // fails, the card's extra data stays as it was, and no default is derived.
    if (!error_checking(card)) {
        return false;
    }
    auto extra = std::make_shared<mos1_model_extra>();
    bool const n_type = card.get_polarity() == gc::model::evNType;
    double const s = n_type ? 1.0 : -1.0;
    double const h = n_type ? 0.5 : -0.5;
    auto get = [&](std::uint64_t id) { return card.get_double_parameter(id); };
    auto gives = [&](std::uint64_t id) { return card.is_user_parameter(id); };
    double const tox = get(mos1::evModTox);
    // Only an oxide thickness the user wrote leads to derived values; the table default does not.
    // For tox = 1e-7 m, cox is 3.453e-4 F/m^2, and with uo = 600 the kp default becomes 600 *
    // 3.453e-4 * 1e-4 = 2.07e-5, where 1e-4 turns cm^2 into m^2.
    if (gives(mos1::evModTox) && tox != 0.0) {
        double const cox = csOxidePermittivity / tox;
        extra->cox = cox;
        if (!gives(mos1::evModKp)) {
            card.set_parameter(mos1::evModKp, get(mos1::evModUo) * cox * 1e-4);
        }
        double const nsub = get(mos1::evModNsub);
        // nsub is in cm^-3 and is compared in m^-3, so the doping has to exceed 1.45e10. That
        // keeps the logarithm below positive.
        if (gives(mos1::evModNsub) && nsub * 1e6 > csIntrinsic) {
            double const tn = get(mos1::evModTnom) + csKelvinOffset;
            if (!gives(mos1::evModPhi)) {
                // Twice the thermal voltage times the logarithm of doping over the intrinsic
                // density, held to at least 0.1 V. At 300.15 K and nsub = 1e16 it is 0.05173 *
                // ln(689655) = 0.695 V.
                card.set_parameter(mos1::evModPhi,
                                   std::max(0.1, csTwoBoltzmannOverQ * tn *
                                                     std::log(nsub * csInverseIntrinsicCm)));
            }
            double const eg = band_gap(tn);
            double const tpg = get(mos1::evModTpg);
            // A tpg of 0 selects the fixed 3.2 V gate work function. Otherwise the gate sits half
            // a gap to either side of midgap, by the sign of tpg and the polarity: an n-type card
            // with tpg = 1 gets exactly 3.25.
            double const wkfng = tpg == 0.0 ? 3.2 : 3.25 + 0.5 * eg - tpg * h * eg;
            if (!gives(mos1::evModGamma)) {
                card.set_parameter(mos1::evModGamma, std::sqrt(nsub * csBodyFactor) / cox);
            }
            if (!gives(mos1::evModVto)) {
                // phi and gamma are read back from the card, so this uses the user's values or the
                // ones just derived; the order phi, gamma, vto therefore matters. With nsub =
                // 1e16, tox = 1e-7, tpg = 1, no nss and an n-type card at 300.15 K, gamma is 1.67
                // and vto comes to about 1.18 V.
                double const phi = get(mos1::evModPhi);
                double const gamma = get(mos1::evModGamma);
                card.set_parameter(mos1::evModVto, wkfng - h * phi - 3.25 - 0.5 * eg -
                                                       csSurfaceCharge * get(mos1::evModNss) / cox +
                                                       s * (phi + gamma * std::sqrt(phi)));
            }
        }
    }
    // Devices bound to the card hold the old constant until they are preprocessed again.
    card.get_extra_data() = extra_pointer(std::move(extra));
    return true;
}

bool mos1_model_preprocessor::error_checking(gc::model& card) const {
    static_cast<void>(take_option_tnom(card, mos1::csType, mos1::evModTnom));
    // Failures are gathered instead of returned at once, so one pass reports every bad value of
    // the card.
    bool ok = true;
    double const tnom = card.get_double_parameter(mos1::evModTnom);
    // At absolute zero itself the temperature ratios divide by 0.
    if (round6(tnom) <= csAbsoluteZero) {
        model_error(card, "TNOM", tnom, "less than", "absolute zero");
        ok = false;
    }
    double const nsub = card.get_double_parameter(mos1::evModNsub);
    // Tested only under the conditions in which the doping is used for derived defaults: nsub and
    // tox both given and tox not 0. An nsub given without tox is not checked here.
    if (card.is_user_parameter(mos1::evModNsub) && card.is_user_parameter(mos1::evModTox) &&
        card.get_double_parameter(mos1::evModTox) != 0.0 && round6(nsub) * 1e6 < csIntrinsic) {
        model_error(card, "NSUB", nsub, "<", "Ni");
        ok = false;
    }
    // The junction capacitances divide by 1 - fc.
    double const fc = card.get_double_parameter(mos1::evModFc);
    if (round6(fc) >= 1.0) {
        model_error(card, "FC", fc, ">=", "1");
        ok = false;
    }
    if (!card.is_user_parameter(mos1::evModMjsw) &&
        card.get_language() == granite::language::evIdIsspice) {
        card.set_parameter(mos1::evModMjsw, csIsspiceMjsw);
    }
    return ok;
}

// ---- the instance -----------------------------------------------------------------------------

double mos1::card_value(std::uint64_t id) const {
    // The id indexes the default table directly when there is no card, so it must be below
    // evModelCount.
    gc::model const* card = model_card();
    return card != nullptr ? card->get_double_parameter(id) : table_defaults()[id];
}

// Without a card nothing counts as given, so the choices in preprocess that depend on a given
// value take their fallback even though card_value returns a default.
bool mos1::card_gives(std::uint64_t id) const {
    gc::model const* card = model_card();
    return card != nullptr && card->is_user_parameter(id);
}

// Takes kelvin but returns degrees Celsius; callers add csKelvinOffset to the result. A temp given
// on the instance wins over everything else, including trise.
double mos1::device_temperature(double circuit_kelvin) const {
    if ((given & (1U << evTemp)) != 0) {
        return inst_values[evTemp];
    }
    // The full qualification is needed: inside the class the plain name finds this member and
    // hides the free function.
    return voltaic::plugin::device::device_temperature(
        model_card(), evModTAbs, evModTRelGlobal, circuit_kelvin, (given & (1U << evTrise)) != 0,
        inst_values[evTrise]);
}

bool mos1::pre_pre_error_checking(double circuit_kelvin) {
    double const w = inst_values[evW];
    double const l = inst_values[evL];
    // Lengths go in as micrometres and areas as square micrometres. A failure here ends the checks
    // at once, unlike the ones below, which collect their results in ok.
    if (!check_min_max_mos_dim(w * 1e6, l * 1e6, inst_values[evAsd] * 1e6, inst_values[evAss] * 1e6,
                               inst_values[evAd] * 1e12, inst_values[evAs] * 1e12)) {
        return false;
    }
    bool ok = true;
    // The temperature the device would run at, whatever decides it (temp, t_abs,
    // t_rel_global, trise): at or below absolute zero the thermal voltage is 0.
    double const temp = device_temperature(circuit_kelvin);
    if (temp <= csAbsoluteZero) {
        range_error("TEMP", temp, "<", "absolute zero");
        ok = false;
    }
    double const given_temp = inst_values[evTemp];
    double const tc = given_temp >= csAbsoluteZero ? given_temp : circuit_kelvin - csKelvinOffset;
    // The results of these three range checks do not enter ok, so a value outside the card's
    // limits does not stop the set-up.
    range_check(round6(tc), round6(card_value(evModTempmin)), round6(card_value(evModTempmax)),
                "temp");
    range_check(round6(w), round6(card_value(evModWmin)), round6(card_value(evModWmax)), "width");
    range_check(round6(l), round6(card_value(evModLmin)), round6(card_value(evModLmax)), "length");
    // A channel without width or length, or shorter than the lateral diffusion, has no current
    // law (the transconductance divides by the effective length).
    if (!(w > 0.0)) {
        range_error("W", w, "<=", "0");
        ok = false;
    }
    if (!(l > 0.0)) {
        range_error("L", l, "<=", "0");
        ok = false;
    }
    double const length = l - 2.0 * card_value(evModLd);
    // Tested only for a positive l, so a bad length is not reported twice. With l = 1 um and ld =
    // 0.6 um the effective length is -0.2 um and the device is refused.
    if (l > 0.0 && !(length > 0.0)) {
        range_error("LEFF", length, "<=", "0");
        ok = false;
    }
    // The unsigned cast folds both bounds into one test, since -1 becomes 4294967295. The value is
    // set to 1 with a warning and the set-up goes on.
    if (static_cast<std::uint32_t>(inst_int_values[evNoise]) > 1U) {
        voltaic::glWarning.do_named_packet("DEVICE-25", inst_int_values[evNoise],
                                           std::string(csType), name_for_messages());
        inst_int_values[evNoise] = 1;
    }
    return ok;
}

vd::all_true_return mos1::preprocess(double temperature, gc::flattened* /*circuit*/) {
    if (!pre_pre_error_checking(temperature)) {
        return vd::all_true_return(false);
    }
    gc::model* card = model_card();
    // Dropped first so that nothing from an earlier card survives. The pointer form of any_cast
    // yields null on a type mismatch instead of throwing, so the stored type must stay exactly
    // extra_pointer or the set-up ends in the internal error below.
    extra_.reset();
    if (card != nullptr) {
        if (auto const* held = boost::any_cast<extra_pointer>(&card->get_extra_data())) {
            extra_ = *held;
        }
        if (extra_ == nullptr) {
            voltaic::glError.do_named_packet("INTERNAL-9", name_for_messages(), model_name());
            return vd::all_true_return(false);
        }
    }
    // The computed temperature is stored without setting the given bit, so the next set-up derives
    // it again from the circuit temperature then in force.
    if ((given & (1U << evTemp)) == 0) {
        inst_values[evTemp] = device_temperature(temperature);
    }
    bool ok = true;
    double const s = (flags & evNPolarity) != 0 ? 1.0 : -1.0;
    double const h = 0.5 * s;
    auto get = [&](std::uint64_t id) { return card_value(id); };

    double const tn = get(evModTnom) + csKelvinOffset;
    double const t = inst_values[evTemp] + csKelvinOffset;
    // Kept on the record because evaluate_noise uses it for the thermal densities.
    tk = t;
    double const fact1 = tn * csInverseReference;
    double const fact2 = t * csInverseReference;
    double const vtnom = tn * csBoltzmannVolts;
    double const vt_t = t * csBoltzmannVolts;
    double const eg1 = band_gap(tn);
    double const eg_t = band_gap(t);
    // This is the potential correction at tnom, and pbfact is the same expression at the device
    // temperature. When the two temperatures are equal the corrections cancel, and the scaled phi,
    // junction potential and capacitances return to the card's values, apart from rounding; a
    // useful check after any change here.
    double const pbfact1 =
        -2.0 * vtnom *
        (1.5 * std::log(fact1) + csCharge * (csPotentialTerm - eg1 / (csTwoBoltzmann * tn)));
    double const pbfact =
        -2.0 * vt_t *
        (1.5 * std::log(fact2) + csCharge * (csPotentialTerm - eg_t / (csTwoBoltzmann * t)));

    double const m = get_multiplicity();
    bool const rmin_given = card_gives(evModRmin);
    double const rmin = get(evModRmin);
    // A nonzero sheet resistance times squares wins over the card's rd or rs: rsh = 10 with 2
    // squares gives 20 ohm and 0.05 S. The smallness test sees r / m, but the conductance is for
    // one unit. The bit is cleared as well as set, so a repeated set-up can bring a resistance
    // back.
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

    double const ratio = t / tn;
    // The temperature ratio to the power 1.5. A ratio of 1.21 gives 1.331, so a kp of 2e-5 drops
    // to 1.50e-5.
    double const ratio4 = ratio * std::sqrt(ratio);
    tkp = get(evModKp) / ratio4;
    tuo = get(evModUo) / ratio4;
    double const phi = get(evModPhi);
    tphi = fact2 * (phi - pbfact1) / fact1 + pbfact;
    // The card's unscaled phi stands in so that the rest of the set-up can be computed, while ok
    // still makes it fail.
    if (tphi < 0.0) {
        range_error("PHI", tphi, "<", "0");
        tphi = phi;
        ok = false;
    }
    tvbi = get(evModVto) + 0.5 * (eg1 - eg_t) - s * get(evModGamma) * std::sqrt(phi) +
           h * (tphi - phi);
    double const xjs = std::exp(eg1 / vtnom - eg_t / vt_t);
    double const js_t = get(evModJs) * xjs;

    double const mj = get(evModMj);
    double const mjsw = get(evModMjsw);
    double const pb = get(evModPb);
    // The card's pb is first taken back from tnom to the 300.15 K reference. Dividing by the c1
    // factors does the same for the capacitances, and the c2 factors then bring them to the device
    // temperature, so the division has to come first.
    double const pbo = (pb - pbfact1) / fact1;
    double const gmaold = (pb - pbo) / pbo;
    double const c1 = 4e-4 * (tn - 300.15) - gmaold;
    tcbd = get(evModCbd) / (1.0 + mj * c1);
    tcbs = get(evModCbs) / (1.0 + mj * c1);
    tcj = get(evModCj) / (1.0 + mj * c1);
    tcjsw = get(evModCjsw) / (1.0 + mjsw * c1);
    tbulkpot = fact2 * pbo + pbfact;
    double const gmanew = (tbulkpot - pbo) / pbo;
    double const c2 = 4e-4 * (t - 300.15) - gmanew;
    tcbs *= 1.0 + mj * c2;
    tcbd *= 1.0 + mj * c2;
    tcj *= 1.0 + mj * c2;
    tcjsw *= 1.0 + mjsw * c2;
    double const fc = get(evModFc);
    tdepcap = fc * tbulkpot;

    double const ad = inst_values[evAd];
    double const as = inst_values[evAs];
    auto critical = [&](double is) { return vt_t * std::log(vt_t / (csSqrt2 * is)); };
    // Both areas are needed. If either is 0, both junctions fall back to the card's is, scaled by
    // the same temperature factor.
    if (js_t != 0.0 && ad != 0.0 && as != 0.0) {
        is_d = ad * js_t;
        is_s = as * js_t;
    } else {
        is_d = get(evModIs) * xjs;
        is_s = is_d;
    }
    vcrit_d = critical(is_d);
    vcrit_s = critical(is_s);
    leff = inst_values[evL] - 2.0 * get(evModLd);

    double const arg = 1.0 - fc;
    // This is (1 - fc) to the power -mj, the depletion capacitance factor at the bias tdepcap. For
    // fc = 0.5 and mj = 0.5 it is 1.414.
    double const sarg = std::exp(-mj * std::log(arg));
    double const sargsw = std::exp(-mjsw * std::log(arg));
    // A given cbd or cbs wins over cj times area, and the sidewall part is always added when cjsw
    // is given. f2 and f3 form the straight line that meets the depletion curve at tdepcap: for
    // czb = 1 pF, no sidewall, fc = mj = 0.5 and tbulkpot = 0.8 V, f2 = 0.707 pF and f3 = 1.768
    // pF/V, so at 0.4 V the line gives 1.414 pF, which is czb * sarg.
    auto junction_caps = [&](std::uint64_t cb_id, double tcb, double area, double perimeter,
                             double& czb, double& czbsw, double& f2, double& f3, double& f4) {
        czb = card_gives(cb_id) ? tcb : (card_gives(evModCj) ? area * tcj : 0.0);
        czbsw = card_gives(evModCjsw) ? perimeter * tcjsw : 0.0;
        f2 = (czb * (1.0 - fc * (1.0 + mj)) * sarg + czbsw * (1.0 - fc * (1.0 + mjsw)) * sargsw) /
             arg;
        f3 = (czb * mj * sarg + czbsw * mjsw * sargsw) / (arg * tbulkpot);
        // f4 is the charge constant. It takes off f2 * v + f3 * v^2 / 2 at v = tdepcap, so the
        // charge does not jump where the two forms meet.
        f4 = czb * tbulkpot * mos_depletion_integral(arg, mj, sarg) +
             czbsw * tbulkpot * mos_depletion_integral(arg, mjsw, sargsw) -
             tdepcap * (f3 * tdepcap / 2.0 + f2);
    };
    junction_caps(evModCbd, tcbd, ad, inst_values[evAsd], czbd, czbdsw, f2d, f3d, f4d);
    junction_caps(evModCbs, tcbs, as, inst_values[evAss], czbs, czbssw, f2s, f3s, f4s);

    bool const imelt_given = card_gives(evModImelt);
    double const imelt = get(evModImelt);
    bd_junction.preprocess(is_d, vt_t, imelt, imelt_given);
    bs_junction.preprocess(is_s, vt_t, imelt, imelt_given);
    noise_card = mos_noise_card::from(get(evModKf), get(evModAf), get(evModNlev), get(evModGdsnoi),
                                      card_gives(evModTox), get(evModTox));
    gmin_weight = 1.0;

    gamma_ = get(evModGamma);
    lambda_ = get(evModLambda);
    cgso_ = get(evModCgso);
    cgdo_ = get(evModCgdo);
    cgbo_ = get(evModCgbo);
    mj_ = mj;
    mjsw_ = mjsw;
    // Comes from the card's extra data, not from the tox table default; a transistor without a
    // card has 0 here.
    cox_ = extra_ != nullptr ? extra_->cox : 0.0;
    return vd::all_true_return(ok);
}

} // namespace voltaic::plugin::device
