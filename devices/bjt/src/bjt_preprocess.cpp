// The checks of a bipolar model card with its per-card constants, and the preparation of each
// transistor before a set-up: the device temperature, the temperature and area scaling of the
// card's values, the series resistances, the critical voltage, the depletion constants, and the
// card values and options the evaluations read.
#include "voltaic/devpack_bjt/bjt.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/parameter.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/util/math.h>
#include <osprey/options.h>

#include <boost/any.hpp>

#include <array>
#include <cmath>
#include <memory>
#include <string>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;
using granite::util::math::expfun;

namespace {

constexpr double csDegree = 0.017453292519943295;        // rad per degree
constexpr double csInverseVtfScale = 0.6944444444444444; // 1/1.44

using extra_pointer = std::shared_ptr<bjt_model_extra const>;

// Limits are compared on values rounded to six decimals, so a card value that misses a limit by
// numerical noise still passes: an FC of 0.9500004 becomes 0.95 and is not above 0.95.
double round6(double v) {
    return granite::util::math::round(v, 6);
}

std::string text(char const* t) {
    return std::string(t);
}

// The card's table defaults by id, read once: a transistor without a card computes with them.
std::array<double, bjt::evModelCount> const& table_defaults() {
    // Built on the first call and shared by later ones. The array starts zeroed, so an id whose
    // table entry is not a real parameter reads as 0.0.
    static std::array<double, bjt::evModelCount> const defaults = [] {
        std::array<double, bjt::evModelCount> v{};
        for (auto const& [name, p] :
             gc::devices::get_model_parameter_table(bjt::csType).get_parameters()) {
            if (p.id < bjt::evModelCount && p.get_type() == gc::parameter::evReal) {
                v[p.id] = p.get_default<double>();
            }
        }
        return v;
    }();
    return defaults;
}

// Gathers the outcome of the checks on one card. A failed check reports and clears ok_ but does
// not stop the caller, so one run can list several faults before ok() is asked.
class card_checks {
public:
    explicit card_checks(gc::model& card) : card_(card), name_(card.get_real_name()) {}

    [[nodiscard]] double get(std::uint64_t id) const { return card_.get_double_parameter(id); }
    [[nodiscard]] bool ok() const { return ok_; }

    // "DEVICE-26" (card, name, value, relation, limit): an error, or a warning when `warn`.
    void range(char const* name, double value, char const* relation, char const* limit,
               bool warn = false) {
        auto& channel = warn ? voltaic::glWarning : voltaic::glError;
        channel.do_named_packet("DEVICE-26", name_, text(name), value, text(relation), text(limit));
        // A warning leaves ok_ as it was and an error clears it. Nothing sets it back to true, so
        // a later warning cannot hide an earlier error.
        ok_ = ok_ && warn;
    }
    void error(char const* id, char const* what) {
        voltaic::glError.do_named_packet(id, name_, text(what));
        ok_ = false;
    }
    void error(char const* id) {
        voltaic::glError.do_named_packet(id, name_);
        ok_ = false;
    }
    // A fraction in [0, 1], rounded.
    void fraction(std::uint64_t id, char const* name) {
        // The bounds are tested on the rounded value, but the message shows the value as the card
        // holds it.
        double const v = get(id);
        if (round6(v) > 1.0) {
            range(name, v, ">", "1.0");
        } else if (round6(v) < 0.0) {
            range(name, v, "<", "0.0");
        }
    }
    // A breakdown limit with the wrong sign for the polarity is warned about and negated.
    void breakdown(std::uint64_t id, char const* name, bool positive_for_npn) {
        bool const npn = card_.get_polarity() != gc::model::evPType;
        double const v = get(id);
        // With positive_for_npn set, an NPN card expects v >= 0 and a PNP card v <= 0; with it
        // clear, the expectations swap. An NPN VCEMAX of -40 is therefore wrong and becomes 40.
        // Zero passes for both polarities, and a card that is not evPType counts as NPN.
        bool const wrong = (npn == positive_for_npn) ? v < 0.0 : v > 0.0;
        if (wrong) {
            voltaic::glWarning.do_named_packet("BJT-3", text(name), v, text(npn ? "NPN" : "PNP"),
                                               name_);
            card_.set_parameter(id, -v);
        }
    }
    [[nodiscard]] std::string const& name() const { return name_; }

private:
    gc::model& card_;
    std::string name_;
    bool ok_ = true;
};

// Depletion charge constant of a junction: vj (1 - (1 - fc)^(1 - mj)) / (1 - mj), whose limit
// at mj = 1 is -vj ln(1 - fc).
double depletion_f1(double vj, double mj, double xfc) {
    // The caller passes xfc = ln(1 - fc), which turns the power into exp((1 - mj) xfc). For vj =
    // 0.75, mj = 0.5 and fc = 0.5, xfc is -0.6931, the exponential 0.7071, and the result 0.75 *
    // 0.2929 / 0.5 = 0.4393. The separate case for mj = 1 avoids 0 / 0.
    return mj == 1.0 ? -vj * xfc : vj * (1.0 - std::exp((1.0 - mj) * xfc)) / (1.0 - mj);
}

} // namespace

// Prepares a card before its transistors are preprocessed. The checks come first because the steps
// after them divide by IS and take the logarithm of 1 - FC; a rejected card returns before its
// derived values and constants are written.
bool bjt_model_preprocessor::operator()(gc::model& card) const {
    override_model_tempmax(card, bjt::evModTempmax);
    if (!error_checking(card)) {
        return false;
    }
    double const is = card.get_double_parameter(bjt::evModIs);
    // A given C2 wins over a given ISE and overwrites it: with IS = 1e-15, C2 = 1000 sets ISE to
    // 1e-12. The reverse division by IS runs when ISE is given without C2, the case for which
    // error_checking refuses an IS of 0.
    if (card.is_user_parameter(bjt::evModC2)) {
        card.set_parameter(bjt::evModIse, card.get_double_parameter(bjt::evModC2) * is);
    } else if (card.is_user_parameter(bjt::evModIse)) {
        card.set_parameter(bjt::evModC2, card.get_double_parameter(bjt::evModIse) / is);
    }
    // C4 and ISC follow the same precedence as C2 and ISE.
    if (card.is_user_parameter(bjt::evModC4)) {
        card.set_parameter(bjt::evModIsc, card.get_double_parameter(bjt::evModC4) * is);
    } else if (card.is_user_parameter(bjt::evModIsc)) {
        card.set_parameter(bjt::evModC4, card.get_double_parameter(bjt::evModIsc) / is);
    }
    // The constants are filled in here and then stored on the card as an extra_pointer, a shared
    // pointer to const. bjt::preprocess looks them up with a boost::any_cast to exactly that type,
    // so storing another pointer type would make the lookup fail.
    auto extra = std::make_shared<bjt_model_extra>();
    double const fc = card.get_double_parameter(bjt::evModFc);
    double const mje = card.get_double_parameter(bjt::evModMje);
    double const mjc = card.get_double_parameter(bjt::evModMjc);
    // error_checking has already refused an FC above 0.95, so the argument of the logarithm stays
    // positive.
    double const xfc = std::log(1.0 - fc);
    // These are (1 - fc)^(1 + mj) and 1 - fc (1 + mj), the factors with which the SPICE depletion
    // model continues the capacitance linearly above fc * vj. For fc = 0.5 and mje = 0.33 they are
    // 0.398 and 0.335.
    extra->cje_corner_pow = std::exp((1.0 + mje) * xfc);
    extra->cje_corner_lin = 1.0 - fc * (1.0 + mje);
    extra->cjc_corner_pow = std::exp((1.0 + mjc) * xfc);
    extra->cjc_corner_lin = 1.0 - fc * (1.0 + mjc);
    // A parameter of 0 stands for an infinite voltage or current, so its inverse is 0 and the term
    // that it multiplies vanishes.
    auto inverse = [](double v) { return v == 0.0 ? 0.0 : 1.0 / v; };
    extra->inv_va = inverse(card.get_double_parameter(bjt::evModVa));
    extra->inv_var = inverse(card.get_double_parameter(bjt::evModVar));
    extra->inv_ikr = inverse(card.get_double_parameter(bjt::evModIkr));
    // Devices bound to the card hold the old constants until they are preprocessed again.
    card.get_extra_data() = extra_pointer(std::move(extra));
    return true;
}

// Runs through the whole list without an early return, so the messages come out in the order of
// the checks below. It also changes the card: breakdown limits may be negated, and the nominal
// temperature option is applied.
bool bjt_model_preprocessor::error_checking(gc::model& card) const {
    card_checks c(card);
    granite::language::et_id const dialect = card.get_language();
    // Cards of these dialects keep a grading or noise exponent out of range, with a warning.
    bool const lenient =
        dialect == granite::language::evIdIsspice || dialect == granite::language::evIdSpectre;
    double const eg = c.get(bjt::evModEg);
    if (round6(eg) < 0.1) {
        c.range("EG", eg, "<", "0.1");
    }
    double const af = c.get(bjt::evModAf);
    if (round6(af) < 0.1) {
        c.range("AF", af, "<", "0.1", lenient);
    }
    double const fc = c.get(bjt::evModFc);
    if (round6(fc) > 0.95) {
        c.range("FC", fc, ">", "0.95");
    }
    double const mje = c.get(bjt::evModMje);
    if (round6(mje) > 0.9) {
        c.range("MJE", mje, ">", "0.9", lenient);
    }
    double const mjc = c.get(bjt::evModMjc);
    if (round6(mjc) > 0.9) {
        c.range("MJC", mjc, ">", "0.9");
    }
    double const mjs = c.get(bjt::evModMjs);
    if (round6(mjs) > 0.9) {
        c.range("MJS", mjs, ">", "0.9");
    }
    // An FC of 1 or more has been reported above but the function is still running, and the
    // logarithm would not be finite. The limit of 174 bounds the exponent of (1 - fc)^(1 - mj): at
    // fc = 0.95, where xfc is -2.996, it is reached from a grading exponent of about 59.1.
    if (fc < 1.0) {
        double const xfc = std::log(1.0 - fc);
        if ((1.0 - mje) * xfc >= 174.0) {
            c.error("BJT-1", "MJE");
        }
        if ((1.0 - mjc) * xfc >= 174.0) {
            c.error("BJT-1", "MJC");
        }
        if ((1.0 - mjs) * xfc >= 174.0) {
            c.error("BJT-1", "MJS");
        }
    }
    // The excess phase is the product of PTF and TF, so a PTF without a transit time would have no
    // effect.
    if (c.get(bjt::evModPtf) != 0.0 && c.get(bjt::evModTf) == 0.0) {
        c.error("BJT-2");
    }
    c.fraction(bjt::evModXcjc, "XCJC");
    c.fraction(bjt::evModXcjc2, "XCJC2");
    c.fraction(bjt::evModXcjs, "XCJS");
    double const rb = c.get(bjt::evModRb);
    if (round6(rb) < round6(c.get(bjt::evModRbm))) {
        c.range("RB", rb, "<", "RBM");
    }
    c.breakdown(bjt::evModVebmax, "VEBMAX", true);
    c.breakdown(bjt::evModVcbmax, "VCBMAX", true);
    c.breakdown(bjt::evModVcemax, "VCEMAX", true);
    c.breakdown(bjt::evModVscmax, "VSCMAX", false);
    // Must come before TNOM is read, so that the check below sees the value this call leaves in
    // the card.
    static_cast<void>(take_option_tnom(card, bjt::csType, bjt::evModTnom));
    double const tnom = c.get(bjt::evModTnom);
    if (round6(tnom) < -273.15) {
        c.range("TNOM", tnom, "less than", "absolute zero");
    }
    if (card.is_user_parameter(bjt::evModQuasimod) && card.first_notice("BJT-6")) {
        voltaic::glWarning.do_named_packet("BJT-6", c.name());
    }
    // What the equations divide by: an emission coefficient or a gain of 0, and a saturation
    // current of 0 that a leakage current given alone is taken relative to.
    struct divisor {
        bjt::et_model id;
        char const* name;
    };
    for (divisor const d :
         {divisor{bjt::evModNf, "NF"}, divisor{bjt::evModNr, "NR"}, divisor{bjt::evModNe, "NE"},
          divisor{bjt::evModNc, "NC"}, divisor{bjt::evModNs, "NS"}, divisor{bjt::evModBf, "BF"},
          divisor{bjt::evModBr, "BR"}}) {
        double const v = c.get(d.id);
        // Written as a negation so that a NaN is refused too, which v <= 0.0 would let through.
        // There is no rounding here: a tiny positive divisor is accepted.
        if (!(v > 0.0)) {
            c.range(d.name, v, "<=", "0.0");
        }
    }
    // The preprocessor divides ISE by IS when C2 is absent, and ISC by IS when C4 is absent. With
    // the ratio given it multiplies instead, and an IS of 0 does no harm to that step.
    bool const ise_alone =
        card.is_user_parameter(bjt::evModIse) && !card.is_user_parameter(bjt::evModC2);
    bool const isc_alone =
        card.is_user_parameter(bjt::evModIsc) && !card.is_user_parameter(bjt::evModC4);
    if ((ise_alone || isc_alone) && c.get(bjt::evModIs) == 0.0) {
        c.range("IS", c.get(bjt::evModIs), "<=", "0.0");
    }
    return c.ok();
}

// ---- the instance -----------------------------------------------------------------------------

double bjt::card_value(std::uint64_t id) const {
    gc::model const* card = model_card();
    // Without a card, the id indexes the defaults directly and has to be below evModelCount.
    return card != nullptr ? card->get_double_parameter(id) : table_defaults()[id];
}

// False without a card: a table default does not count as given.
bool bjt::card_gives(std::uint64_t id) const {
    gc::model const* card = model_card();
    return card != nullptr && card->is_user_parameter(id);
}

// Works in degrees Celsius. An instance temp decides alone, and trise is then ignored. Otherwise
// t_abs replaces the circuit temperature, or t_rel_global is added to it, and trise comes on top.
// At a circuit temperature of 27, t_rel_global = 10 and trise = 5 give 42; with t_abs = 50 as
// well, the result is 55.
double bjt::device_temperature(double circuit_kelvin) const {
    if ((given & (1U << evTemp)) != 0) {
        return inst_values[evTemp];
    }
    double temp = circuit_kelvin - csKelvinOffset;
    if (card_gives(evModTAbs)) {
        temp = card_value(evModTAbs);
    } else if (card_gives(evModTRelGlobal)) {
        temp += card_value(evModTRelGlobal);
    }
    if ((given & (1U << evTrise)) != 0) {
        temp += inst_values[evTrise];
    }
    return temp;
}

// Checks the inputs before any scaled value is computed. The base resistance and absolute zero
// tests can refuse the transistor; the calls to range_check do not affect the result returned
// here.
bool bjt::pre_pre_error_checking(double circuit_kelvin) {
    bool ok = true;
    double const rmin = osprey::options::instance().get_option_as<double>("rmin");
    double const rb = card_value(evModRb);
    double const area = inst_values[evArea];
    // An RB of 0 means no base resistance and is exempt, and the area test keeps the division
    // defined. With rb = 1, area = 10 and rmin = 0.5, the quotient 0.1 is refused.
    if (rb != 0.0 && area != 0.0 && rmin > rb / area) {
        range_error("RB/AREA", rb / area, "<", "RMIN", rmin);
        ok = false;
    }
    // The temperature the device would run at, whatever decides it (temp, t_abs,
    // t_rel_global, trise).
    double const temp = device_temperature(circuit_kelvin);
    if (temp <= csAbsoluteZero) {
        range_error("TEMP", temp, "<", "absolute zero");
        ok = false;
    }
    range_check(round6(temp), round6(card_value(evModTempmin)), round6(card_value(evModTempmax)),
                "temp");
    range_check(round6(area), round6(card_value(evModAreamin)), round6(card_value(evModAreamax)),
                "area");
    // The cast turns a negative number into a very large one, so a single comparison catches
    // values below 0 as well as above 1. Such a value is replaced by 1 and the set-up goes on.
    if (static_cast<std::uint32_t>(inst_int_values[evNoise]) > 1U) {
        voltaic::glWarning.do_named_packet("DEVICE-25", inst_int_values[evNoise],
                                           std::string(csType), name_for_messages());
        inst_int_values[evNoise] = 1;
    }
    return ok;
}

// Judges the members that preprocess has just scaled, so it has to run after them. Failures
// accumulate in ok, and one call can report several.
bool bjt::post_pre_error_checking(double /*circuit_kelvin*/) {
    bool ok = true;
    auto fail = [&](char const* name, double value, char const* relation) {
        range_error(name, value, relation, " 0.0 ");
        ok = false;
    };
    bool const scaled = card_value(evModTnom) != inst_values[evTemp] + inst_values[evTrise];
    if (scaled && eg_t <= 0.0) {
        fail(" eg ", eg_t, " <= ");
    }
    // A junction potential of 0 divides the depletion charge, at any temperature.
    if (vje_t <= 0.0) {
        fail(" vje ", vje_t, " <= ");
    }
    if (vjc_t <= 0.0) {
        fail(" vjc ", vjc_t, " <= ");
    }
    if (vjs_t <= 0.0) {
        fail(" vjs ", vjs_t, " <= ");
    }
    if (scaled) {
        if (cje_t < 0.0) {
            fail(" cje ", cje_t, " < ");
        }
        if (cjc_t < 0.0) {
            fail(" cjc ", cjc_t, " < ");
        }
        if (cjs_t < 0.0) {
            fail(" cjs ", cjs_t, " < ");
        }
    }
    // Linear scaling can carry a positive resistance below zero: rb = 10 with rbt = -0.1 is -5 at
    // 150 degrees above nominal.
    if (rb_t < 0.0) {
        fail(" rb ", rb_t, " < ");
    }
    if (is_t < 0.0) {
        fail(" is ", is_t, " < ");
    }
    return ok;
}

// Runs again for each new temperature or card value, so it must rewrite what an earlier run left.
// The order matters: input checks, the device temperature, the scaled values, the resistances and
// depletion constants derived from them, the cached card values, and last the checks of the
// results.
vd::all_true_return bjt::preprocess(double temperature, gc::flattened* /*circuit*/) {
    if (!pre_pre_error_checking(temperature)) {
        return vd::all_true_return(false);
    }
    // Stored without the given mark, so that the next preprocessing decides again.
    inst_values[evTemp] = device_temperature(temperature);
    double const area = inst_values[evArea];
    double const m = inst_values[evM];
    double const t = inst_values[evTemp] + csKelvinOffset;
    double const tn = card_value(evModTnom) + csKelvinOffset;
    // The thermal voltage kT/q, about 0.02586 V at 300.15 K.
    vt = csBoltzmannVolts * t;
    double const eg = card_value(evModEg);
    double const tceg1 = card_value(evModTceg1);
    double const tceg2 = card_value(evModTceg2);
    // EG is the band gap at 0 K, lowered here to the device temperature. With eg = 1.16, tceg1 =
    // 7.02e-4 and tceg2 = 1108, the gap at 300.15 K is 1.1151.
    eg_t = eg - tceg1 * t * t / (tceg2 + t);
    double const fc = card_value(evModFc);
    double const xfc = std::log(1.0 - fc);
    double rc = card_value(evModRc);
    double re = card_value(evModRe);
    double const tf = card_value(evModTf);
    double const ptf = card_value(evModPtf);
    double const vtf = card_value(evModVtf);
    double const ikf = card_value(evModIkf);
    double const vje = card_value(evModVje);
    double const vjc = card_value(evModVjc);
    double const vjs = card_value(evModVjs);
    double const mje = card_value(evModMje);
    double const mjc = card_value(evModMjc);
    double const mjs = card_value(evModMjs);
    // At the nominal temperature the card's values are taken as they stand, free of rounding from
    // the scaling formulas. Both branches must assign the same members; one left out would keep
    // its value from the previous temperature of a sweep.
    if (t == tn) {
        rb_t = card_value(evModRb);
        rbm_t = card_value(evModRbm);
        tf_t = tf;
        itf_t = card_value(evModItf);
        xtf_t = card_value(evModXtf);
        is_t = card_value(evModIs);
        bf_t = card_value(evModBf);
        br_t = card_value(evModBr);
        ise_t = card_value(evModIse);
        isc_t = card_value(evModIsc);
        iss_t = card_value(evModIss);
        vje_t = vje;
        vjc_t = vjc;
        vjs_t = vjs;
        cje_t = card_value(evModCje);
        cjc_t = card_value(evModCjc);
        cjs_t = card_value(evModCcs);
        // IKF and VTF of 0 switch their effects off, hence inverses of 0. The 1.44 is the constant
        // that goes with VTF in the SPICE transit time formula.
        inv_ikf_t = ikf != 0.0 ? 1.0 / ikf : 0.0;
        inv_vtf_t = vtf != 0.0 ? csInverseVtfScale / vtf : 0.0;
        // PTF is in degrees, so this is a time in seconds times radians; multiplied by 2 pi f it
        // gives the phase angle. ptf = 30 and tf = 1n make 5.236e-10, which is 3.29 rad at 1 GHz.
        excess_phase = ptf * tf * csDegree;
    } else {
        double const dt = t - tn;
        double const egnom = eg - tceg1 * tn * tn / (tceg2 + tn);
        rc += card_value(evModRct) * dt;
        re += card_value(evModRet) * dt;
        rb_t = card_value(evModRb) + card_value(evModRbt) * dt;
        rbm_t = card_value(evModRbm) + card_value(evModRbmt) * dt;
        tf_t = tf + card_value(evModTft) * dt;
        xtf_t = card_value(evModXtf) + card_value(evModXtft) * dt;
        // These three coefficients are measured downwards from the nominal temperature.
        double const ikf_t = ikf + card_value(evModIkt) * (tn - t);
        inv_ikf_t = ikf_t != 0.0 ? 1.0 / ikf_t : 0.0;
        double const vtf_t = vtf + card_value(evModVtft) * (tn - t);
        inv_vtf_t = vtf_t != 0.0 ? csInverseVtfScale / vtf_t : 0.0;
        // Because of the reversed difference, a positive coefficient lowers the value as the
        // device heats: itf = 0.01 with itft = 1e-5 becomes 0.009 at 100 degrees above nominal.
        itf_t = card_value(evModItf) + card_value(evModItft) * (tn - t);
        excess_phase = ptf * tf_t * csDegree;
        double const ratio = t / tn;
        double const ratlog = std::log(ratio);
        // The exponent of the saturation current's temperature law. Keeping xti * ln(ratio) inside
        // it folds the power ratio^xti into the same exponential. It tends to 0 as t approaches
        // tn, so the two branches join smoothly.
        double const arg = (egnom * ratio - eg_t) / vt + card_value(evModXti) * ratlog;
        // This is ratio^xtb. From 27 to 127 degrees the ratio is 1.3332, and xtb = 1.5 gives
        // 1.539, raising a gain of 100 to 153.9.
        double const beta_factor = expfun(card_value(evModXtb) * ratlog);
        is_t = card_value(evModIs) * expfun(arg);
        bf_t = card_value(evModBf) * beta_factor;
        br_t = card_value(evModBr) * beta_factor;
        // Leakage currents follow the saturation current's exponent divided by their own emission
        // coefficient, and are divided by the gain factor. error_checking refuses a card whose
        // coefficients are not positive.
        ise_t = card_value(evModIse) * expfun(arg / card_value(evModNe)) / beta_factor;
        isc_t = card_value(evModIsc) * expfun(arg / card_value(evModNc)) / beta_factor;
        iss_t = card_value(evModIss) * expfun(arg / card_value(evModNs)) / beta_factor;
        // Multiplied out, the shift is -3 vt ln(ratio) - egnom * ratio + eg_t. It does not depend
        // on the junction, so the three potentials share it.
        double const pbfact = -2.0 * vt *
                              (1.5 * ratlog + csCharge * (egnom / (csTwoBoltzmann * tn) -
                                                          eg_t / (csTwoBoltzmann * t)));
        vje_t = vje * ratio + pbfact;
        vjc_t = vjc * ratio + pbfact;
        vjs_t = vjs * ratio + pbfact;
        // Uses the scaled potentials, which must be computed first. For mje = 0.33, dt = 100, vje
        // = 0.75 and vje_t = 0.55 the factor is 1 + 0.33 * (0.04 + 0.2667) = 1.101.
        cje_t = card_value(evModCje) * (1.0 + mje * (4e-4 * dt + (vje - vje_t) / vje));
        cjc_t = card_value(evModCjc) * (1.0 + mjc * (4e-4 * dt + (vjc - vjc_t) / vjc));
        cjs_t = card_value(evModCcs) * (1.0 + mjs * (4e-4 * dt + (vjs - vjs_t) / vjs));
    }
    // This limit comes from the card, unlike the rmin option that the base resistance was tested
    // against.
    double const rmin = card_value(evModRmin);
    bool const rmin_given = card_gives(evModRmin);
    // Clears as well as sets, since a resistance that was too small at one temperature may be
    // large enough at the next.
    auto set_flag = [this](std::uint32_t bit, bool on) {
        state_flags = on ? (state_flags | bit) : (state_flags & ~bit);
    };
    // The size test looks at the m parallel devices together, while the conductance is kept for
    // one of them. With rc = 5, area = 1 and m = 2, 2.5 is tested and grc_one is 0.2.
    set_flag(evNoRc, is_small_resistor((rc / area) / m, rmin, rmin_given, "RC/AREA/M"));
    grc_one = rc / area != 0.0 ? 1.0 / (rc / area) : 0.0;
    set_flag(evNoRe, is_small_resistor((re / area) / m, rmin, rmin_given, "RE/AREA/M"));
    gre_one = re / area != 0.0 ? 1.0 / (re / area) : 0.0;
    // The slots: the base scales them by m once the preprocessing is done.
    grc = grc_one;
    gre = gre_one;
    tk = t;
    if (rb_t != 0.0) {
        gx = area / rb_t;
    }
    f1e_t = depletion_f1(vje_t, mje, xfc);
    f1c_t = depletion_f1(vjc_t, mjc, xfc);
    // The critical voltage of SPICE's junction limiting, above which Newton steps are damped. It
    // follows the scaled saturation current: is_t = 1e-15 at 300.15 K gives about 0.790 V.
    vcrit = vt * std::log(vt / (csSqrt2 * is_t));
    double const kf = card_value(evModKf);
    double const areakf = card_value(evModAreakf);
    af_ = card_value(evModAf);
    // Flicker noise scales with the area relative to AREAKF: af = 2, area = 2 and areakf = 1 halve
    // KF, while af = 1 leaves it unchanged. An AREAKF of 0 or less turns the scaling off.
    kf_eff = areakf > 0.0 ? kf * std::pow(area / areakf, 1.0 - af_) : kf;

    // What the evaluations read from the card and the options, read here once.
    ne_ = card_value(evModNe);
    nc_ = card_value(evModNc);
    nf_ = card_value(evModNf);
    nr_ = card_value(evModNr);
    irb_ = card_value(evModIrb);
    ns_ = card_value(evModNs);
    tr_ = card_value(evModTr);
    mje_ = mje;
    mjc_ = mjc;
    mjs_ = mjs;
    fc_ = fc;
    xcjc_ = card_value(evModXcjc);
    xcjc2_ = card_value(evModXcjc2);
    // The flag lets a given XCJC2 be told from the table default, which the number alone cannot
    // do.
    set_flag(evXcjc2Given, card_gives(evModXcjc2));
    xcjs_ = card_value(evModXcjs);
    vebmax_ = card_value(evModVebmax);
    vcbmax_ = card_value(evModVcbmax);
    vscmax_ = card_value(evModVscmax);
    init_vbe_ = osprey::options::instance().get_option_as<double>("init_vbe");
    // Cleared first so that a pointer from an earlier preprocessing cannot survive when the lookup
    // below finds nothing.
    extra_ = nullptr;
    if (gc::model* card = model_card()) {
        if (auto const* held = boost::any_cast<extra_pointer>(&card->get_extra_data())) {
            extra_ = held->get();
        }
    }
    // Null here means that no card is bound or that its extra data holds no constants from
    // bjt_model_preprocessor.
    if (extra_ == nullptr) {
        voltaic::glError.do_named_packet("INTERNAL-9", name_for_messages(), model_name());
        return vd::all_true_return(false);
    }
    bool const ok = post_pre_error_checking(temperature);
    one = 1.0;
    return vd::all_true_return(ok);
}

} // namespace voltaic::plugin::device
