// The checks of diode3 model cards, and the preparation of each diode before a set-up: the
// device temperature, the effective area and perimeter, the temperature laws of the saturation
// current, breakdown voltage, junction potentials and capacitances, the series conductance, the
// depletion constants and the current limits beyond which the exponentials turn straight.
#include "voltaic/devpack_diode3/diode3.h"

#include <voltaic/devpack_common/passive_support.h>

#include <voltaic/base/global_objects.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/util/math.h>
#include <osprey/options.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vdev = voltaic::devices;
using granite::util::math::expfun;

namespace {

constexpr double csOxidePermittivity = 3.453133e-11; // F/m

// Bounds are compared on rounded values, so that a card value such as 0.9500000001 still passes a
// limit of 0.95.
double round6(double v) {
    return granite::util::math::round(v, 6);
}

// Only reports; the caller must clear its own ok flag to make the card fail.
void card_error(gc::model const& card, char const* label, double value, char const* relation,
                char const* bound) {
    voltaic::glError.do_named_packet("DEVICE-26", card.get_real_name(), std::string(label), value,
                                     std::string(relation), std::string(bound));
}

double value(gc::model const& card, diode3::et_model id) {
    return card.get_double_parameter(id);
}

// The checks both card preprocessings run: fc and fcs at most 0.95, then the overflow guards
// of the depletion charge's forward constants.
bool coefficient_checks(gc::model const& card) {
    // The flag is collected rather than returned at once, so that one run reports every violation
    // on the card.
    bool ok = true;
    double const fc = value(card, diode3::evModFc);
    double const fcs = value(card, diode3::evModFcs);
    if (round6(fc) > 0.95) {
        card_error(card, "FC", fc, ">", "0.95");
        ok = false;
    }
    if (round6(fcs) > 0.95) {
        card_error(card, "FCS", fcs, ">", "0.95");
        ok = false;
    }
    // The tested exponent is the one forward_constant raises e to. A coefficient above 0.95 has
    // its own message and is skipped first, since at 1 or more the logarithm is not finite. For
    // coefficients between 0 and 1 the logarithm is negative, so only a grading above 1 can trip
    // this: at 0.95, ln 0.05 is about -3.0 and the grading must reach about 59.
    auto overflow = [](double grading, double coefficient) {
        return !(round6(coefficient) > 0.95) &&
               round6((1.0 - grading) * std::log(1.0 - coefficient)) >= 174.0;
    };
    if (overflow(value(card, diode3::evModMj), fc)) {
        voltaic::glError.do_named_packet("DIODE-1", card.get_real_name());
        ok = false;
    }
    if (overflow(value(card, diode3::evModMjsw), fcs)) {
        voltaic::glError.do_named_packet("DIODE-1", card.get_real_name());
        ok = false;
    }
    return ok;
}

// The emission coefficients divide every exponent: none may be 0 or negative.
bool emission_checks(gc::model const& card) {
    bool ok = true;
    for (auto const& [id, label] :
         {std::pair{diode3::evModN, "N"}, std::pair{diode3::evModNs, "NS"},
          std::pair{diode3::evModNz, "NZ"}}) {
        double const n = value(card, id);
        // Written as a negated comparison so that a NaN fails too.
        if (!(round6(n) > 0.0)) {
            card_error(card, label, n, "<=", "0");
            ok = false;
        }
    }
    return ok;
}

// The defaults of the model table by identifier, read once.
diode3::model_view const& table_defaults() {
    // A function-local static: the table is walked on the first call and later calls return the
    // same object.
    static diode3::model_view const defaults = [] {
        diode3::model_view v;
        for (auto const& [name, p] :
             gc::devices::get_model_parameter_table(diode3::csType).get_parameters()) {
            // The identifier is the array index, so the bound protects the array, and only real
            // parameters are asked for a double default.
            if (p.id < diode3::evModelCount && p.get_type() == gc::parameter::evReal) {
                v.value[p.id] = p.get_default<double>();
            }
        }
        return v;
    }();
    return defaults;
}

// (1 - x^(1-M))·P/(1 - M) with x = 1 - fc given as ln x; -P ln x at M = 1, its limit.
double forward_constant(double potential, double grading, double log_x) {
    // The exact comparison keeps the division below from becoming 0/0. Otherwise, with potential
    // 0.8, grading 0.5 and fc 0.5, the result is 0.8·(1 - 0.7071)/0.5, about 0.469.
    if (grading == 1.0) {
        return -potential * log_x;
    }
    return potential * (1.0 - expfun((1.0 - grading) * log_x)) / (1.0 - grading);
}

} // namespace

// Both checks run into locals before they are combined; a direct && would drop the emission
// messages whenever a coefficient failed.
bool diode3_card_guard::operator()(gc::model& card) const {
    bool const coefficients = coefficient_checks(card);
    bool const emission = emission_checks(card);
    return coefficients && emission;
}

bool diode3_model_preprocessor::operator()(gc::model& card) const {
    bool ok = true;
    override_model_tempmax(card, diode3::evModTempmax);
    // The range matches the two depletion modes that preprocess rounds to: 1.4 becomes mode 1 and
    // 1.5 becomes mode 2.
    double const dcap = value(card, diode3::evModDcap);
    if (round6(dcap) < 1.0) {
        card_error(card, "DCAP", dcap, "<", "1");
        ok = false;
    } else if (round6(dcap) > 2.0) {
        card_error(card, "DCAP", dcap, ">", "2");
        ok = false;
    }
    // One row per bound. The number is what is compared and the text is what the message prints,
    // so the two must be changed together.
    struct limit {
        diode3::et_model id;
        char const* label;
        bool below; // the bound is a minimum
        double bound;
        char const* bound_text;
    };
    for (limit const& l : {limit{diode3::evModEg, "EG", true, 0.1, "0.1"},
                           limit{diode3::evModMj, "M", false, 0.9, "0.9"},
                           limit{diode3::evModMjsw, "MJSW", false, 0.9, "0.9"},
                           limit{diode3::evModAf, "AF", true, 0.1, "0.1"}}) {
        double const v = value(card, l.id);
        if (l.below ? round6(v) < l.bound : round6(v) > l.bound) {
            card_error(card, l.label, v, l.below ? "<" : ">", l.bound_text);
            ok = false;
        }
    }
    // The call stands left of && so that it still runs, and reports, after an earlier failure.
    ok = coefficient_checks(card) && ok;
    // Not among the variant's checks by name, but a zero emission coefficient would divide
    // its exponents by zero as it does the plain diode's.
    ok = emission_checks(card) && ok;
    // The returned value is dropped deliberately. The call comes before TNOM is read for the check
    // against absolute zero below.
    static_cast<void>(take_option_tnom(card, "diode", diode3::evModTnom));
    // A high-injection current the user left out follows IK. An explicit 0 is kept, and for IKR
    // that turns the breakdown knee off, because preprocess then stores an inverse of 0.
    if (!card.is_user_parameter(diode3::evModIkr)) {
        card.set_parameter(diode3::evModIkr, value(card, diode3::evModIk));
    }
    if (!card.is_user_parameter(diode3::evModIkp)) {
        card.set_parameter(diode3::evModIkp, value(card, diode3::evModIk));
    }
    double const tnom = value(card, diode3::evModTnom);
    if (round6(tnom) <= csAbsoluteZero) {
        voltaic::glError.do_named_packet("DEVICE-26", card.get_real_name(), std::string("TNOM"),
                                         tnom, std::string("less than"),
                                         std::string("absolute zero"));
        ok = false;
    }
    return ok;
}

// Works without a card by taking the table defaults. With a card, each value is stored along with
// whether the user gave it, which the temperature and geometry choices depend on.
diode3::model_view diode3::read_model() const {
    if (model_card() == nullptr) {
        return table_defaults();
    }
    model_view v;
    for (std::uint64_t k = 0; k < evModelCount; ++k) {
        v.value[k] = model_card()->get_double_parameter(k);
        v.given[k] = model_card()->is_user_parameter(k);
    }
    return v;
}

// The result is in degrees Celsius, while the argument is in kelvin. An instance temperature wins
// outright, and trise is then ignored. Otherwise the card's absolute temperature replaces the
// circuit's, or its relative one is added, and trise comes on top. At a circuit temperature of 27,
// a relative 10 and a trise of 5 give 42; an absolute 50 with the same trise gives 55.
double diode3::device_temperature(model_view const& card, double circuit_kelvin) const {
    if (given.test(evTemp)) {
        return inst_values[evTemp];
    }
    double temp = circuit_kelvin - csKelvinOffset;
    if (card.given[evModTAbs]) {
        temp = card[evModTAbs];
    } else if (card.given[evModTRelGlobal]) {
        temp += card[evModTRelGlobal];
    }
    if (given.test(evTrise)) {
        temp += inst_values[evTrise];
    }
    return temp;
}

// Returns false only for a temperature at or below absolute zero or a series resistance below
// rmin. The range checks and the noise flag do not change the result.
bool diode3::error_checking(double circuit_kelvin) {
    model_view const card = read_model();
    bool ok = true;
    // The temperature the device will run at, whichever value decides it.
    double const temp = device_temperature(card, circuit_kelvin);
    if (temp <= csAbsoluteZero) {
        voltaic::glError.do_named_packet("DEVICE-24", temp, std::string("diode"),
                                         name_for_messages());
        ok = false;
    }
    double const rs = card[evModRs];
    double const area = inst_values[evArea];
    // A zero resistance means no resistor to check, and a zero area would divide by zero. An RS of
    // 10 with area 2 gives 5 ohm, an error if rmin is larger.
    if (rs != 0.0 && area != 0.0) {
        double const ratio = rs / area;
        double const rmin = osprey::options::instance().get_option_as<double>("rmin");
        if (rmin > ratio) {
            range_error("RS/AREA", ratio, "<", "RMIN", rmin);
            ok = false;
        }
    }
    // A temperature below absolute zero has been reported already, so the range check uses the
    // circuit temperature instead.
    double const t = temp >= csAbsoluteZero ? temp : circuit_kelvin - csKelvinOffset;
    range_check(round6(t), round6(card[evModTempmin]), round6(card[evModTempmax]), "temp");
    range_check(round6(area), round6(card[evModAreamin]), round6(card[evModAreamax]), "area");
    // The unsigned cast lets one comparison catch negative values as well: -1 becomes 4294967295.
    // The flag is then set to 1, which leaves noise on.
    if (static_cast<std::uint32_t>(inst_int_values[evNoise]) > 1U) {
        voltaic::glWarning.do_named_packet("DEVICE-25", inst_int_values[evNoise],
                                           std::string("diode"), name_for_messages());
        inst_int_values[evNoise] = 1;
    }
    return ok;
}

// Reads the temperature-adjusted capacitances, potentials and grading along with the area and
// perimeter factors, so preprocess must have set all of these first.
void diode3::prepare_charges(model_view const& card) {
    f_area = cj_t * area_factor;
    f_side = cjp_t * perim_factor;
    double const fc = card[evModFc];
    double const fcs = card[evModFcs];
    // The logarithm needs fc below 1; the card checks stop it at 0.95.
    double const lfc = std::log(1.0 - fc);
    double const lfcs = std::log(1.0 - fcs);
    double const shrink = card[evModShrink];
    // The charge per unit of capacitance collected up to v = fc·potential, where the mode 1 charge
    // passes from the power law to its straight-line capacitance.
    f1 = forward_constant(pb_t, mj_t, lfc);
    f1sw = forward_constant(php_t, mjsw, lfcs);
    // Together with f3 this makes the mode 1 capacitance continuous at v = fc·potential. With fc
    // and grading both 0.5, f2 is 0.3536 and f3 is 0.25, so the straight part starts at (0.25 +
    // 0.25)/0.3536 = 1.414 times f_area, just as the power law gives 0.5^-0.5 = 1.414.
    f2 = expfun((1.0 + mj_t) * lfc);
    f2sw = expfun((1.0 + mjsw) * lfcs);
    f3 = 1.0 - fc * (1.0 + mj_t);
    f3sw = 1.0 - fcs * (1.0 + mjsw);

    // The instance value goes before the card's, and a dimension given in neither place counts as
    // 0, which switches that plate off.
    auto geometry = [&](et_real inst, et_model model) {
        return given.test(inst) ? inst_values[inst] : (card.given[model] ? card[model] : 0.0);
    };
    double const lp = geometry(evLp, evModLp);
    double const wp = geometry(evWp, evModWp);
    double const lm = geometry(evLm, evModLm);
    double const wm = geometry(evWm, evModWm);
    // A parallel-plate capacitance: each side is shrunk and then corrected by XP, and the area is
    // multiplied by permittivity over thickness. Both sides must be non-zero, otherwise the
    // correction alone would produce an area.
    c_poly = lp != 0.0 && wp != 0.0
                 ? (shrink * lp + card[evModXp]) * (shrink * wp + card[evModXp]) *
                       csOxidePermittivity / card[evModXoi]
                 : 0.0;
    c_metal = lm != 0.0 && wm != 0.0
                  ? (shrink * lm + card[evModXm]) * (shrink * wm + card[evModXm]) *
                        csOxidePermittivity / card[evModXom]
                  : 0.0;
}

// Takes the circuit temperature in kelvin and derives the constants the evaluation reads. The
// order matters: temperature and geometry come first, then the temperature laws, the breakdown
// adjustment, the charges, and last the limits built on is_eff and nvt. A failed check does not
// stop the work; it only makes the returned result false.
vdev::all_true_return diode3::preprocess(double temperature, gc::flattened* /*circuit*/) {
    bool const result = error_checking(temperature);
    m_eval = inst_values[evM];
    model_view const card = read_model();
    // Stored without the given mark, so that the next preprocessing decides again.
    inst_values[evTemp] = device_temperature(card, temperature);
    // A removed device takes no part: its checks have spoken, but it fails nothing.
    if (removed()) {
        return vdev::all_true_return(true);
    }
    kf_ = card[evModKf];
    af_ = card[evModAf];
    // From here on temperatures are in kelvin, as the thermal voltage and the ratio tk/tnom
    // require.
    double const tnom = card[evModTnom] + csKelvinOffset;
    tk = inst_values[evTemp] + csKelvinOffset;
    auto const tlev = truncated(card[evModTlev]);
    auto const tlevc = truncated(card[evModTlevc]);
    double const fc = card[evModFc];
    double const fcs = card[evModFcs];
    double const vt0 = csBoltzmannVolts * tnom;
    double const eg = card[evModEg];
    // The band gap at x kelvin, with the card's coefficients at TLEV 2 and fixed ones otherwise;
    // the fixed ones give about 1.115 at 300 K.
    auto band_gap = [&](double x) {
        return tlev == 2 ? eg - card[evModGap1] * x * x / (card[evModGap2] + x)
                         : 1.16 - 7.02e-4 * x * x / (x + 1108.0);
    };
    double const eg0 = band_gap(tnom);

    // Geometry: width and length both non-zero take the place of area and perimeter.
    double const shrink = card[evModShrink];
    double const w = given.test(evW) ? inst_values[evW] : (card.given[evModW] ? card[evModW] : 0.0);
    bool const has_l = given.test(evL) || card.given[evModL];
    double const l = given.test(evL) ? inst_values[evL] : card[evModL];
    // A length or width of 0 falls back to area and perimeter. With both at 10e-6, a shrink of 1
    // and no XW, the area is 1e-10 and the perimeter 4e-5.
    if (has_l && l != 0.0 && w != 0.0) {
        double const weff = shrink * w + card[evModXw];
        double const leff = shrink * l + card[evModXw];
        area_factor = weff * leff;
        perim_factor = 2.0 * (weff + leff);
    } else {
        // Shrink acts on lengths, so it enters squared for the area and once for the perimeter:
        // 0.9 gives 0.81 and 0.9.
        area_factor =
            shrink * shrink * (given.test(evArea) ? inst_values[evArea] : card[evModArea]);
        perim_factor = shrink * (given.test(evPj) ? inst_values[evPj] : card[evModPj]);
    }
    mjsw = card[evModMjsw];
    double const pb = card[evModPb];
    double const php = card.given[evModPhp] ? card[evModPhp] : pb;
    double const mj = card[evModMj];
    double const n = card[evModN];
    double const rs = card[evModRs];

    double is_t = 0.0;
    double isw_t = 0.0;
    double g = 0.0;
    // At exactly the nominal temperature the card values are used untouched, free of rounding from
    // the temperature laws. Both branches must set the same fields, because the code after them
    // reads these whichever branch ran.
    if (tk == tnom) {
        vt = vt0;
        nvt = n * vt;
        is_t = card[evModIs];
        isw_t = card[evModIsw];
        pb_t = pb;
        php_t = php;
        cj_t = card[evModCj];
        cjp_t = card[evModCjp];
        mj_t = mj;
        bv_eff = card[evModVb];
        tt_t = card[evModTt];
        // The resistance falls with area, so the conductance is multiplied by it. A zero RS gives
        // 0 here rather than an infinite conductance.
        g = rs != 0.0 ? area_factor / rs : 0.0;
    } else {
        double const dt = tk - tnom;
        double const ratio = tk / tnom;
        vt = csBoltzmannVolts * tk;
        nvt = n * vt;
        double const egt = band_gap(tk);
        double const xti = card[evModXti];
        // TLEV 2 uses the gap at each temperature, the other levels the constant EG. With EG 1.11,
        // XTI 3 and N 1, going from 300 K to 310 K gives an exponent of about 1.48, so the
        // saturation current grows about 4.4 times.
        double const exponent = tlev == 2 ? xti * std::log(ratio) + eg0 / vt0 - egt / vt
                                          : xti * std::log(ratio) + eg / vt0 - eg / vt;
        is_t = card[evModIs] * expfun(exponent / n);
        isw_t = card[evModIsw] * expfun(exponent / n);
        // TCV is in volts per degree at TLEV 0 and a fraction per degree otherwise. For VB 10, TCV
        // 0.001 and 50 degrees of rise, the results are 9.95 and 9.5.
        bv_eff = tlev == 0 ? card[evModVb] - card[evModTcv] * dt
                           : card[evModVb] * (1.0 - card[evModTcv] * dt);
        tt_t = card[evModTt] * (1.0 + card[evModTtt1] * dt + card[evModTtt2] * dt * dt);
        double const cj = card[evModCj];
        double const cjp = card[evModCjp];
        if (tlevc == 0) {
            // The shift both potentials share. They are computed before the capacitances, whose
            // laws use the ratio of the new potential to the nominal one.
            double const d = (3.0 * std::log(ratio) + eg0 / vt0 - egt / vt) * vt;
            pb_t = pb * ratio - d;
            php_t = php * ratio - d;
            cj_t = cj * (1.0 + mj * (1.0 + 4e-4 * dt - pb_t / pb));
            cjp_t = cjp * (1.0 + mjsw * (1.0 + 4e-4 * dt - php_t / php));
        } else if (tlevc == 3) {
            // These must match the constants in band_gap, since the slope below is derived from
            // that formula.
            double const e0 = tlev == 2 ? eg : 1.16;
            double const g2 = tlev == 2 ? card[evModGap2] : 1108.0;
            // With pb/tnom added, this is the slope at tnom of the potential law used for TLEVC 0,
            // so this level follows the tangent of that law instead of the full curve.
            double const f = ((tnom / (tnom + g2) - 2.0) * (e0 - eg0) - (3.0 * vt0 + eg0)) / tnom;
            pb_t = pb + (pb / tnom + f) * dt;
            php_t = php + (php / tnom + f) * dt;
            cj_t = cj * (1.0 + 0.5 * dt * (pb / tnom + f) / pb);
            cjp_t = cjp * (1.0 + 0.5 * dt * (php / tnom + f) / php);
        } else if (tlevc == 1) {
            // Potentials and capacitances move linearly, each by its own coefficient from the
            // card.
            pb_t = pb - card[evModTpb] * dt;
            php_t = php - card[evModTphp] * dt;
            cj_t = cj * (1.0 + card[evModCta] * dt);
            cjp_t = cjp * (1.0 + card[evModCtp] * dt);
        } else {
            pb_t = pb - card[evModTpb] * dt;
            php_t = php - card[evModTphp] * dt;
            cj_t = cj * std::pow(pb_t / pb, mj);
            cjp_t = cjp * std::pow(php_t / php, mjsw);
        }
        // Set after the capacitance laws, which use the nominal grading. The sidewall grading mjsw
        // has no temperature law here.
        mj_t = mj * (1.0 + card[evModTm1] * dt + card[evModTm2] * dt * dt);
        double const rs_t = rs * (1.0 + card[evModTrs] * dt);
        g = rs_t != 0.0 ? area_factor / rs_t : 0.0;
    }
    set_series_conductance(g);
    // The sidewall and breakdown exponentials share the junction's n·vt.
    nvt_sw = nvt;
    nvt_bv = nvt;
    vcrit_unit = nvt * std::log(nvt / (csSqrt2 * is_t));
    // The sidewall saturation current is folded into the total, so isw_sep is set to 0 and
    // junction() skips its separate sidewall component.
    is_eff = is_t * area_factor + isw_t * perim_factor;
    isw_sep = 0.0;
    if (bv_eff != 0.0) {
        // The reverse saturation current at the breakdown voltage. If IBV is larger, the onset
        // moves towards zero so that the breakdown exponential carries about IBV at the specified
        // voltage. With 10 V, nvt 0.02585, ir 1e-14 and ibv 1e-3 the shift is 0.02585·ln(1e11),
        // about 0.65 V, which leaves 9.35 V.
        double const ir = (1.0 - expfun(-bv_eff / nvt)) * is_eff;
        double const ibv = card[evModIbv] * area_factor;
        if (ir < ibv) {
            bv_eff -= nvt * std::log(ibv / ir);
        }
        // A negative voltage makes ir negative and the logarithm NaN, which std::max would pass
        // through, hence the separate test. The floor of nvt also keeps the value from reaching 0,
        // which junction() reads as no breakdown.
        bv_eff = std::isnan(bv_eff) ? nvt : std::max(bv_eff, nvt);
    }
    prepare_charges(card);
    // The knee currents are stored inverted and scaled by area; an inverse of 0 makes knee()
    // return without changing the component.
    ik_inv = card[evModIk] != 0.0 ? 1.0 / (card[evModIk] * area_factor) : 0.0;
    ikr_inv = card[evModIkr] != 0.0 ? 1.0 / (card[evModIkr] * area_factor) : 0.0;
    iksw_inv = 0.0;
    // The critical voltage handed to limit_pnj, for the whole device's saturation current. With
    // nvt 0.02585 and is_eff 1e-14 it is about 0.73 V.
    vcrit = nvt * std::log(nvt / (csSqrt2 * is_eff));
    // The voltages at which the mode 1 depletion charge leaves the power law, taken from the
    // adjusted potentials so that they agree with f1 to f3.
    fcpb = fc * pb_t;
    fcpbsw = fcs * php_t;
    cap_mode = truncated(card[evModDcap] + 0.5);
    bool const imelt_given = card.given[evModImelt];
    // Needs the final is_eff and nvt. sw_limit is not prepared, because isw_sep = 0 keeps the
    // evaluation from using it.
    fwd_limit.preprocess(is_eff, nvt, card[evModImelt], imelt_given);
    bv_limit.preprocess(is_eff, nvt, card[evModImelt], imelt_given);
    return vdev::all_true_return(result);
}

} // namespace voltaic::plugin::device
