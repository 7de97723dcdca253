// The checks of a card of the second bipolar family, and the preparation of each transistor
// before a set-up: the device temperature, the temperature scaling of the card's values by the
// two temperature levels and the per-value coefficients, the series conductances, the
// depletion factors, the critical voltage, and the card values the evaluations read.
#include "voltaic/devpack_bjt1/bjt1.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/parameter.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/util/math.h>
#include <osprey/options.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;
using granite::util::math::expfun;

namespace {

constexpr double csDegree = 0.017453292519943295;        // rad per degree
constexpr double csInverseVtfScale = 0.6944444444444444; // 1/1.44
// The band gap of silicon when the card's own law (tlev 2) is not chosen: 1.16 - a T^2/(b + T).
constexpr double csGapNominal = 1.16;
constexpr double csGapAlpha = 7.02e-4;
constexpr double csGapBeta = 1108.0;

// The card limits are tested on this rounded value, so a number that misses a limit by
// floating-point noise still passes. MJE of 0.9000001 rounds to 0.9 and is accepted. The messages
// and the card keep the unrounded number.
double round6(double v) {
    return granite::util::math::round(v, 6);
}

std::string text(char const* t) {
    return std::string(t);
}

// A 0 gives 0 instead of infinity, so a resistance, knee current or Early voltage of 0 ends up as
// an inverse of 0. post_pre_error_checking lets such a zero conductance through without a message.
double inverted(double v) {
    return v != 0.0 ? 1.0 / v : 0.0;
}

// P (1 + t1 dT + t2 dT^2), and P to the power (1 + t1 dT + t2 dT^2).
double scaled(double p, double t1, double t2, double dt) {
    // With p = 100, t1 = 0.01, t2 = 0 and dt = 50 the factor is 1.5 and the result 150.
    return ((t2 * dt + t1) * dt + 1.0) * p;
}
double raised(double p, double t1, double t2, double dt) {
    // The polynomial is the exponent here, so a p below 1 falls when the polynomial rises: p =
    // 0.01 with an exponent of 1.1 gives about 0.0063, where scaled() would give 0.011.
    return std::pow(p, (t2 * dt + t1) * dt + 1.0);
}

// The temperature level a card's selector stands for: the selector rounded half up (a value
// beyond the integers, which no conversion may take, stands for a level beyond them too).
std::int32_t level_of(double selector) {
    // The cast below drops the fraction towards zero: 1.4 becomes 1.9 and then 1, 1.5 becomes 2.
    // On the negative side -0.7 becomes -0.2 and then 0, which is why the TLEVC check also looks
    // at the raw value.
    double const rounded = selector + 0.5;
    // Written as a negation so that a NaN, which fails each comparison, also leaves here and never
    // reaches the cast.
    if (!(rounded < 2147483647.0)) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (!(rounded > -2147483648.0)) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(rounded);
}

// The card's table defaults by id, read once: a transistor without a card computes with them.
std::array<double, bjt1::evModelCount> const& table_defaults() {
    // A function-local static is initialised once, on the first call, even with several threads.
    // The array starts zeroed, so an id without a real-valued table entry reads as 0.
    static std::array<double, bjt1::evModelCount> const defaults = [] {
        std::array<double, bjt1::evModelCount> v{};
        for (auto const& [name, p] :
             gc::devices::get_model_parameter_table(bjt1::csType).get_parameters()) {
            // The bound keeps the write inside the array, and the type test keeps
            // get_default<double> away from integer and string parameters.
            if (p.id < bjt1::evModelCount && p.get_type() == gc::parameter::evReal) {
                v[p.id] = p.get_default<double>();
            }
        }
        return v;
    }();
    return defaults;
}

// Gathers the verdict on one card. Each error report clears ok_ and nothing sets it again, so
// error_checking can run through to its end and report several faults in one pass. The card is
// held by reference and must outlive the object.
class card_checks {
public:
    explicit card_checks(gc::model& card) : card_(card), name_(card.get_real_name()) {}

    [[nodiscard]] double get(std::uint64_t id) const { return card_.get_double_parameter(id); }
    [[nodiscard]] bool ok() const { return ok_; }

    // "DEVICE-26" (card, name, value, relation, limit), an error.
    void range(char const* name, double value, char const* relation, char const* limit) {
        voltaic::glError.do_named_packet("DEVICE-26", name_, text(name), value, text(relation),
                                         text(limit));
        ok_ = false;
    }
    void error(char const* id, std::string const& what) {
        voltaic::glError.do_named_packet(id, name_, what);
        ok_ = false;
    }
    void error(char const* id) {
        voltaic::glError.do_named_packet(id, name_);
        ok_ = false;
    }
    // A breakdown limit with the wrong sign for the polarity is warned about and negated.
    void breakdown(std::uint64_t id, char const* name, bool positive_for_npn) {
        bool const npn = card_.get_polarity() != gc::model::evPType;
        double const v = get(id);
        // A polarity other than evPType counts as NPN. VEBMAX, positive for NPN, is wrong at -5 on
        // an NPN card and at +5 on a PNP card. A value of 0 is accepted for both.
        bool const wrong = (npn == positive_for_npn) ? v < 0.0 : v > 0.0;
        if (wrong) {
            voltaic::glWarning.do_named_packet("BJT-3", text(name), v, text(npn ? "NPN" : "PNP"),
                                               name_);
            // The card itself is changed and ok_ stays as it was. With the sign turned, a repeated
            // check of the same card finds nothing to correct.
            card_.set_parameter(id, -v);
        }
    }

private:
    gc::model& card_;
    std::string name_;
    bool ok_ = true;
};

} // namespace

bool bjt1_model_preprocessor::operator()(gc::model& card) const {
    return error_checking(card);
}

bool bjt1_model_preprocessor::error_checking(gc::model& card) const {
    override_model_tempmax(card, bjt1::evModTempmax);
    card_checks c(card);
    // The two currents are valid only as a pair: giving one without the other is an error.
    // preprocess likewise sets evIbeIbcGiven only when both are given.
    if (card.is_user_parameter(bjt1::evModIbe) != card.is_user_parameter(bjt1::evModIbc)) {
        c.error("BJT-5");
    }
    double const dcap = c.get(bjt1::evModDcap);
    if (round6(dcap) < 1.0) {
        c.range("DCAP", dcap, "<", "1");
    } else if (round6(dcap) > 2.0) {
        c.range("DCAP", dcap, ">", "2");
    }
    if (card.is_user_parameter(bjt1::evModEg)) {
        double const eg = c.get(bjt1::evModEg);
        if (round6(eg) < 0.1) {
            c.range("EG", eg, "<", "0.1");
        }
    } else if (c.get(bjt1::evModTlev) == 2.0) {
        card.set_parameter(bjt1::evModEg, csGapNominal);
    }
    double const af = c.get(bjt1::evModAf);
    if (round6(af) < 0.1) {
        c.range("AF", af, "<", "0.1");
    }
    double const fc = c.get(bjt1::evModFc);
    // The limit keeps 1 - FC above zero, and preprocess needs that for its logarithm of 1 - FC.
    if (round6(fc) > 0.95) {
        c.range("FC", fc, ">", "0.95");
    }
    struct grading {
        bjt1::et_model id;
        char const* name;
    };
    grading const gradings[] = {
        {bjt1::evModMje, "MJE"}, {bjt1::evModMjc, "MJC"}, {bjt1::evModMjs, "MJS"}};
    for (grading const& g : gradings) {
        double const m = c.get(g.id);
        if (round6(m) > 0.9) {
            c.range(g.name, m, ">", "0.9");
        }
    }
    // An FC of 1 or more has been reported above already, and its logarithm would be infinite or
    // undefined, so the exponent test is left out for it.
    if (fc < 1.0) {
        double const xfc = std::log(1.0 - fc);
        for (grading const& g : gradings) {
            // preprocess takes the exponential of this same product for MJE and MJC, so a large
            // one is refused here. With FC = 0.5 the logarithm is -0.693: a grading of 0.5 gives
            // -0.35 and passes, one of 300 gives about 207 and fails.
            if ((1.0 - c.get(g.id)) * xfc >= 174.0) {
                c.error("BJT-1", g.name);
            }
        }
    }
    // The excess phase is computed as PTF times TF, so a PTF would have no effect with a TF of 0.
    if (c.get(bjt1::evModPtf) != 0.0 && c.get(bjt1::evModTf) == 0.0) {
        c.error("BJT-2");
    }
    double const xcjc = c.get(bjt1::evModXcjc);
    if (round6(xcjc) > 1.0) {
        c.range("XCJC", xcjc, ">", "1.0");
    } else if (round6(xcjc) < 0.0) {
        c.range("XCJC", xcjc, "<", "0.0");
    }
    double const rb = c.get(bjt1::evModRb);
    if (round6(rb) < round6(c.get(bjt1::evModRbm))) {
        c.range("RB", rb, "<", "RBM");
    }
    c.breakdown(bjt1::evModVebmax, "VEBMAX", true);
    c.breakdown(bjt1::evModVcbmax, "VCBMAX", true);
    c.breakdown(bjt1::evModVcemax, "VCEMAX", true);
    // VSCMAX follows the opposite sign rule: a positive value is wrong for NPN and a negative one
    // for PNP.
    c.breakdown(bjt1::evModVscmax, "VSCMAX", false);
    // The message names the family as the first bipolar one does.
    static_cast<void>(take_option_tnom(card, "bjt", bjt1::evModTnom));
    double const tnom = c.get(bjt1::evModTnom);
    if (round6(tnom) < csAbsoluteZero) {
        c.range("TNOM", tnom, "less than", "absolute zero");
    }
    bool const strct_given = card.is_user_parameter(bjt1::evModStrct);
    // STRCT is the worded form of SUBS, and "lateral" is stored as 0 and "vertical" as 1. Giving
    // both is refused, so neither silently overrides the other. The words must match exactly.
    if (strct_given && card.is_user_parameter(bjt1::evModSubs)) {
        c.error("BJT-7");
    } else if (strct_given) {
        std::string const& structure = card.get_string_parameter(bjt1::evModStrct);
        if (structure == "lateral") {
            card.set_parameter(bjt1::evModSubs, 0.0);
        } else if (structure == "vertical") {
            card.set_parameter(bjt1::evModSubs, 1.0);
        } else {
            c.error("BJT-8", structure);
        }
    }
    // What the equations divide by: an emission coefficient or a gain of 0.
    struct divisor {
        bjt1::et_model id;
        char const* name;
    };
    for (divisor const d :
         {divisor{bjt1::evModNf, "NF"}, divisor{bjt1::evModNr, "NR"}, divisor{bjt1::evModNe, "NE"},
          divisor{bjt1::evModNc, "NC"}, divisor{bjt1::evModNs, "NS"}, divisor{bjt1::evModBf, "BF"},
          divisor{bjt1::evModBr, "BR"}}) {
        double const v = c.get(d.id);
        // The negated test rejects a NaN along with zero and negative values. The value is
        // compared unrounded, so a very small positive coefficient is still accepted.
        if (!(v > 0.0)) {
            c.range(d.name, v, "<=", "0.0");
        }
    }
    // Only the levels 0 to 3 define the junction potentials and capacitances.
    double const tlevc = c.get(bjt1::evModTlevc);
    if (level_of(tlevc) > 3) {
        c.range("TLEVC", tlevc, ">", "3");
    } else if (level_of(tlevc) < 0 || tlevc < -0.5) {
        // The raw value is compared too because level_of turns -0.7 into level 0. At the upper end
        // 3.4 counts as level 3 and 3.5 is refused as level 4.
        c.range("TLEVC", tlevc, "<", "0");
    }
    return c.ok();
}

// ---- the instance -----------------------------------------------------------------------------

double bjt1::card_value(std::uint64_t id) const {
    gc::model const* card = model_card();
    // The id indexes the default array directly when there is no card, so it must be below
    // evModelCount.
    return card != nullptr ? card->get_double_parameter(id) : table_defaults()[id];
}

// A transistor without a card gives nothing, so the optional branches that ask here, such as the
// absolute temperature or the TBF1 and TBF2 factors, are not taken for it.
bool bjt1::card_gives(std::uint64_t id) const {
    gc::model const* card = model_card();
    return card != nullptr && card->is_user_parameter(id);
}

// The result is in degrees Celsius. A temperature given on the instance wins outright, and trise
// is then ignored. Otherwise the card's absolute temperature replaces the circuit's, or failing
// that its relative one is added, and trise goes on top: a circuit at 27 with a relative 10 and a
// trise of 5 gives 42.
double bjt1::device_temperature(double circuit_kelvin) const {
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

bool bjt1::pre_pre_error_checking(double circuit_kelvin) {
    bool ok = true;
    double const rmin = osprey::options::instance().get_option_as<double>("rmin");
    double const area = inst_values[evArea];
    struct resistance {
        et_model id;
        char const* label;
    };
    for (resistance const r : {resistance{evModRb, "RB/AREA"}, resistance{evModRc, "RC/AREA"},
                               resistance{evModRe, "RE/AREA"}}) {
        double const v = card_value(r.id);
        // A resistance of 0 means no resistor and is not held against rmin, and an area of 0 is
        // kept out of the division. The limit applies to the value after the area: 10 ohms at an
        // area of 1000 is tested as 0.01.
        if (v != 0.0 && area != 0.0 && rmin > v / area) {
            range_error(r.label, v / area, "<", "RMIN", rmin);
            ok = false;
        }
    }
    // The temperature the device would run at, whatever decides it (temp, t_abs,
    // t_rel_global, trise).
    double const temp = device_temperature(circuit_kelvin);
    // Absolute zero itself is refused as well, because the scaling divides by the thermal voltage
    // and takes the logarithm of the temperature ratio.
    if (temp <= csAbsoluteZero) {
        range_error("TEMP", temp, "less than", "absolute zero");
        ok = false;
    }
    // The outcomes of these two range checks do not enter ok, so they alone do not make this
    // method return false.
    range_check(round6(temp), round6(card_value(evModTempmin)), round6(card_value(evModTempmax)),
                "temp");
    range_check(round6(area), round6(card_value(evModAreamin)), round6(card_value(evModAreamax)),
                "area");
    // The cast turns a negative number into a very large one, so a single comparison catches
    // everything but 0 and 1. Such a value is warned about and replaced by 1, and the set-up goes
    // on.
    if (static_cast<std::uint32_t>(inst_int_values[evNoise]) > 1U) {
        voltaic::glWarning.do_named_packet("DEVICE-25", inst_int_values[evNoise],
                                           std::string("bjt"), name_for_messages());
        inst_int_values[evNoise] = 1;
    }
    return ok;
}

// Judges the values that scale_to_temperature and preprocess have just computed, so it has to run
// after both the scaling and the area factor. It goes on after a failure, so several bad values
// can be reported together.
bool bjt1::post_pre_error_checking(double /*circuit_kelvin*/) {
    bool ok = true;
    auto fail = [&](char const* name, double value, char const* relation) {
        range_error(name, value, relation, " 0.0 ");
        ok = false;
    };
    double const t_celsius = inst_values[evTemp] + inst_values[evTrise];
    bool const scaled_run = card_value(evModTnom) != t_celsius;
    if (scaled_run && eg_t <= 0.0) {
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
    if (scaled_run) {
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
    double const gmin = osprey::options::instance().get_option_as<double>("gmin");
    // A negative conductance is an error, and a positive one below gmin only a warning. Exactly 0,
    // which inverted() returns for a resistance of 0, passes silently.
    auto conductance = [&](char const* label, double g) {
        if (g < 0.0) {
            voltaic::glError.do_named_packet("BJT-4", text(label), g, name_for_messages(),
                                             t_celsius);
            ok = false;
        } else if (g > 0.0 && gmin > g) {
            range_warn(label, g, "<", "GMIN");
        }
    };
    conductance("RC", grc);
    conductance("RE", gre);
    if (rb_t < 0.0) {
        fail(" rb ", rb_t, " < ");
    }
    if (is_t < 0.0) {
        fail(" is ", is_t, " < ");
    }
    return ok;
}

// Takes both temperatures in kelvin and fills the members ending in _t together with grc and gre,
// all without the area factor on the conductances. vt must already hold the thermal voltage at t,
// since the current exponent below divides by it.
void bjt1::scale_to_temperature(double t, double tn) {
    std::int32_t const lev = level_of(card_value(evModTlev));
    std::int32_t const levc = level_of(card_value(evModTlevc));
    double const eg = card_value(evModEg);
    double const gap1 = card_value(evModGap1);
    double const gap2 = card_value(evModGap2);
    // The band gap at the nominal temperature. With the built-in law and tn = 300.15 it is 1.16 -
    // 0.0449, about 1.115.
    double const eg_nom = lev == 2 ? eg - gap1 * tn * tn / (gap2 + tn)
                                   : csGapNominal - csGapAlpha * tn * tn / (csGapBeta + tn);
    double const is = card_value(evModIs);
    double const ibe = card_value(evModIbe);
    double const ibc = card_value(evModIbc);
    double const ise = card_value(evModIse);
    double const isc = card_value(evModIsc);
    double const iss = card_value(evModIss);
    double const nf = card_value(evModNf);
    double const nr = card_value(evModNr);
    double const ne = card_value(evModNe);
    double const nc = card_value(evModNc);
    double const ns = card_value(evModNs);
    double const vje = card_value(evModVje);
    double const vjc = card_value(evModVjc);
    double const vjs = card_value(evModVjs);
    double const cje = card_value(evModCje);
    double const cjc = card_value(evModCjc);
    double const cjs = card_value(evModCjs);
    double const mje = card_value(evModMje);
    double const mjc = card_value(evModMjc);
    double const mjs = card_value(evModMjs);
    // At equal temperatures the laws below reduce to the card's values, and this branch copies
    // them without rounding. It returns early, so a member added to the scaled path must be set
    // here too, or it would keep the value of an earlier run.
    if (t == tn) {
        grc = inverted(card_value(evModRc));
        gre = inverted(card_value(evModRe));
        rb_t = card_value(evModRb);
        rbm_t = card_value(evModRbm);
        irb_t = card_value(evModIrb);
        inv_ikf_t = inverted(card_value(evModIkf));
        inv_ikr_t = inverted(card_value(evModIkr));
        tf_t = card_value(evModTf);
        tr_t = card_value(evModTr);
        double const vtf = card_value(evModVtf);
        inv_vtf_t = vtf != 0.0 ? csInverseVtfScale / vtf : 0.0;
        inv_vaf_t = inverted(card_value(evModVaf));
        inv_var_t = inverted(card_value(evModVar));
        itf_t = card_value(evModItf);
        xtf_t = card_value(evModXtf);
        is_t = is;
        ibe_t = ibe;
        ibc_t = ibc;
        ise_t = ise;
        isc_t = isc;
        iss_t = iss;
        bf_t = card_value(evModBf);
        br_t = card_value(evModBr);
        nf_t = nf;
        nr_t = nr;
        ne_t = ne;
        nc_t = nc;
        ns_t = ns;
        mje_t = mje;
        mjc_t = mjc;
        mjs_t = mjs;
        vje_t = vje;
        vjc_t = vjc;
        vjs_t = vjs;
        cje_t = cje;
        cjc_t = cjc;
        cjs_t = cjs;
        eg_t = eg_nom;
        return;
    }
    double const dt = t - tn;
    double const lnr = std::log(t / tn);
    auto coefficient = [&](std::uint64_t id) { return card_value(id); };
    auto by = [&](std::uint64_t p, std::uint64_t t1, std::uint64_t t2) {
        return scaled(card_value(p), coefficient(t1), coefficient(t2), dt);
    };
    // The resistance is scaled first and inverted afterwards: 10 ohms with a coefficient of 0.01
    // over 50 degrees becomes 15 ohms, hence 0.0667 siemens.
    grc = inverted(by(evModRc, evModTrc, evModTrc2));
    gre = inverted(by(evModRe, evModTre, evModTre2));
    rb_t = by(evModRb, evModTrb, evModTrb2);
    // RBM follows the coefficients of RB unless the card gives TRM2.
    rbm_t = card_gives(evModTrm2) ? by(evModRbm, evModTrm, evModTrm2)
                                  : by(evModRbm, evModTrb, evModTrb2);
    tf_t = by(evModTf, evModTft, evModTtf2);
    tr_t = by(evModTr, evModTtr1, evModTtr2);
    itf_t = by(evModItf, evModTitf1, evModTitf2);
    inv_vaf_t = inverted(by(evModVaf, evModTvaf1, evModTvaf2));
    inv_var_t = inverted(by(evModVar, evModTvar1, evModTvar2));
    xtf_t = by(evModXtf, evModTxtf1, evModTxtf2);
    double const vtf_t = by(evModVtf, evModTvtf1, evModTvtf2);
    inv_vtf_t = vtf_t != 0.0 ? csInverseVtfScale / vtf_t : 0.0;
    nf_t = by(evModNf, evModTnf1, evModTnf2);
    nr_t = by(evModNr, evModTnr1, evModTnr2);
    ne_t = by(evModNe, evModTne1, evModTne2);
    nc_t = by(evModNc, evModTnc1, evModTnc2);
    ns_t = by(evModNs, evModTns1, evModTns2);
    mje_t = by(evModMje, evModTmje1, evModTmje2);
    mjc_t = by(evModMjc, evModTmjc1, evModTmjc2);
    mjs_t = by(evModMjs, evModTmjs1, evModTmjs2);
    auto knee = [&](std::uint64_t p, std::uint64_t t1, std::uint64_t t2) {
        // Level 3 puts the polynomial in the exponent for the knee currents and IRB, and the other
        // levels use it as a factor.
        return lev == 3 ? raised(card_value(p), coefficient(t1), coefficient(t2), dt)
                        : by(p, t1, t2);
    };
    inv_ikf_t = inverted(knee(evModIkf, evModIkt, evModTikf2));
    inv_ikr_t = inverted(knee(evModIkr, evModTikr1, evModTikr2));
    irb_t = knee(evModIrb, evModTirb1, evModTirb2);

    // This must stay the same law as eg_nom above: the level 2 exponent relies on the two gaps
    // being equal when the temperatures are.
    eg_t = lev == 2 ? eg - gap1 * t * t / (gap2 + t)
                    : csGapNominal - csGapAlpha * t * t / (csGapBeta + t);

    double const xtb = card_value(evModXtb);
    double const bf = card_value(evModBf);
    double const br = card_value(evModBr);
    // XTB means different things by level. At level 1 it is a slope per degree, otherwise the
    // power of the temperature ratio. From 300 to 330 K an XTB of 1.5 multiplies the gains by 46
    // in the first case and by about 1.15 in the second.
    if (lev == 1) {
        bf_t = bf * (1.0 + xtb * dt);
        br_t = br * (1.0 + xtb * dt);
    } else {
        bf_t = bf * expfun(xtb * lnr);
        br_t = br * expfun(xtb * lnr);
    }
    // These factors act on top of the XTB scaling already stored in bf_t and do not replace it.
    if (card_gives(evModTbf1) || card_gives(evModTbf2)) {
        bf_t = scaled(bf_t, coefficient(evModTbf1), coefficient(evModTbf2), dt);
    }
    if (card_gives(evModTbr1) || card_gives(evModTbr2)) {
        br_t = scaled(br_t, coefficient(evModTbr1), coefficient(evModTbr2), dt);
    }

    double const xti = card_value(evModXti);
    // The common exponent of the saturation currents. Level 2 uses the gap at each temperature,
    // the others a fixed EG. With EG = 1.11, XTI = 3 and a rise from 300 to 330 K it is 3.90 +
    // 0.29 = 4.19, so IS grows about 66 times.
    double const a = lev == 2 ? eg_nom / (csBoltzmannVolts * tn) - eg_t / vt + xti * lnr
                              : (eg * t / tn - eg) / vt + xti * lnr;
    // Both sides of the saturation currents are refreshed, whichever the card uses, so that no
    // value of an earlier run (or none at all) is ever read.
    switch (lev) {
    case 1: {
        double const beta_factor = 1.0 + xtb * dt;
        // The leakage currents are divided by the same linear factor that raised the gains at this
        // level. The divisors are the card's own emission coefficients, not the scaled ones.
        ise_t = ise * expfun(a / ne) / beta_factor;
        isc_t = isc * expfun(a / nc) / beta_factor;
        iss_t = iss * expfun(a / ns) / beta_factor;
        ibe_t = ibe * expfun(a / ne);
        ibc_t = ibc * expfun(a / nc);
        is_t = is * expfun(a);
        break;
    }
    case 3:
        // Currents are far below 1, so they grow only when the exponent drops below 1: 1e-16 with
        // a coefficient of -0.002 over 50 degrees has the exponent 0.9 and becomes about 4e-15.
        ise_t = raised(ise, coefficient(evModTise1), coefficient(evModTise2), dt);
        isc_t = raised(isc, coefficient(evModTisc1), coefficient(evModTisc2), dt);
        iss_t = raised(iss, coefficient(evModTiss1), coefficient(evModTiss2), dt);
        ibe_t = raised(ibe, coefficient(evModTis1), coefficient(evModTis2), dt);
        ibc_t = raised(ibc, coefficient(evModTis1), coefficient(evModTis2), dt);
        is_t = raised(is, coefficient(evModTis1), coefficient(evModTis2), dt);
        break;
    default:
        // Subtracting xtb * lnr in the exponent divides by the temperature ratio to the power XTB,
        // the counterpart of the division at level 1.
        ise_t = ise * expfun(a / ne - xtb * lnr);
        isc_t = isc * expfun(a / nc - xtb * lnr);
        iss_t = iss * expfun(a / ns - xtb * lnr);
        ibe_t = ibe * expfun(a / nf);
        ibc_t = ibc * expfun(a / nr);
        is_t = is * expfun(a);
        break;
    }

    // One row for each junction, with pointers to the members that receive its results, so that a
    // single loop serves emitter, collector and substrate.
    struct junction {
        double vj, cj, mj, tvj, ct;
        double* vj_t;
        double* cj_t;
    };
    junction const scaled_junctions[] = {
        {vje, cje, mje, card_value(evModTvje), card_value(evModCte), &vje_t, &cje_t},
        {vjc, cjc, mjc, card_value(evModTvjc), card_value(evModCtc), &vjc_t, &cjc_t},
        {vjs, cjs, mjs, card_value(evModTvjs), card_value(evModCts), &vjs_t, &cjs_t},
    };
    double const ratio = t / tn;
    double const d0 = eg_t * ratio - eg_t + 3.0 * vt * lnr;
    double const g = lev == 2 ? eg : csGapNominal;
    double const k = lev == 2 ? gap2 : csGapBeta;
    double const c3 = 3.0 * csBoltzmannVolts * tn + eg_nom + (g - eg_nom) * (2.0 - tn / (k + tn));
    // The potential has to be written before the capacitance, because levels 0 and 2 read vj_t
    // when they compute cj_t.
    for (junction const& j : scaled_junctions) {
        double& vj_t = *j.vj_t;
        double& cj_t = *j.cj_t;
        switch (levc) {
        case 1:
            // A positive coefficient lowers the potential: 0.75 V with 0.002 per degree over 50
            // degrees becomes 0.65 V. The capacitance rises with its coefficient, 1 pF with 0.001
            // becoming 1.05 pF.
            vj_t = j.vj - j.tvj * dt;
            cj_t = j.cj * (1.0 + j.ct * dt);
            break;
        case 2:
            vj_t = j.vj - j.tvj * dt;
            cj_t = j.cj * expfun(j.mj * std::log(vj_t / j.vj));
            break;
        case 3:
            vj_t = j.vj + (c3 - j.vj) * dt / tn;
            cj_t = j.cj * (1.0 - 0.5 * (c3 - j.vj) * (dt / tn) / j.vj);
            break;
        default: // 0; the card check refuses every other level
            vj_t = j.vj * ratio + d0;
            cj_t = j.cj * (1.0 + j.mj * (1.0 + 4e-4 * dt - vj_t / j.vj));
            break;
        }
    }
}

vd::all_true_return bjt1::preprocess(double temperature, gc::flattened* /*circuit*/) {
    // A failure here returns before the stored temperature or a scaled value is touched.
    if (!pre_pre_error_checking(temperature)) {
        return vd::all_true_return(false);
    }
    // Stored without the given mark, so that the next preprocessing decides again.
    inst_values[evTemp] = device_temperature(temperature);
    if (card_gives(evModIbe) && card_gives(evModIbc)) {
        status |= evIbeIbcGiven;
    } else {
        // The bit is cleared as well as set, so a card changed between two runs does not leave the
        // earlier choice behind.
        status &= ~static_cast<std::uint32_t>(evIbeIbcGiven);
    }
    // The same offset is added to both temperatures, so equal Celsius values stay exactly equal
    // and take the copying branch of scale_to_temperature.
    double const t = inst_values[evTemp] + csKelvinOffset;
    double const tn = card_value(evModTnom) + csKelvinOffset;
    tk = t;
    // Has to be set before the scaling, which reads vt.
    vt = csBoltzmannVolts * t;
    scale_to_temperature(t, tn);

    double const fc = card_value(evModFc);
    // Shared by the depletion factors below, where a power of 1 - fc is computed as the
    // exponential of the power times l.
    double const l = std::log(1.0 - fc);
    double const mje = card_value(evModMje);
    double const mjc = card_value(evModMjc);
    // PTF is in degrees and is converted to radians. It multiplies the scaled transit time, so
    // this must follow the scaling: 30 degrees and 1 ns give about 5.24e-10.
    excess_phase = card_value(evModPtf) * tf_t * csDegree;
    // vj (1 - (1 - fc)^(1 - mj)) / (1 - mj), whose limit at mj = 1 is -vj ln(1 - fc).
    auto f1 = [l](double vj, double mj) {
        // With vj = 0.75, mj = 0.5 and fc = 0.5 this is 0.75 * (1 - 0.7071) / 0.5, about 0.439.
        // The equality test avoids 0 divided by 0.
        return mj == 1.0 ? -vj * l : vj * (1.0 - std::exp((1.0 - mj) * l)) / (1.0 - mj);
    };
    f1e = f1(vje_t, mje);
    // This is (1 - fc) to the power 1 + mje_t: with fc and mje_t both 0.5 it is about 0.354, and
    // f3e on the next line is 0.25.
    f2e = std::exp((1.0 + mje_t) * l);
    f3e = 1.0 - fc * (1.0 + mje_t);
    f1c = f1(vjc_t, mjc);
    f2c = std::exp((1.0 + mjc_t) * l);
    f3c = 1.0 - fc * (1.0 + mjc_t);
    double const area = inst_values[evArea];
    // The saturation current the base-emitter junction runs on.
    double const is_used = (status & evIbeIbcGiven) != 0 ? area * ibe_t : is_t;
    vcrit = vt * std::log(vt / (csSqrt2 * is_used));
    kf = card_value(evModKf);
    nkf = card_value(evModNkf);
    xcjc = card_value(evModXcjc);
    fc_vjc = fc * vjc_t;
    fc_vje = fc * vje_t;
    dcap_mode = level_of(card_value(evModDcap));
    // The area enters the series conductances here and not in the scaling. Each run recomputes grc
    // and gre before this point, so the factor does not build up: 10 ohms at an area of 2 gives
    // 0.2 siemens.
    grc *= area;
    gre *= area;
    af_ = card_value(evModAf);
    vebmax_ = card_value(evModVebmax);
    vcbmax_ = card_value(evModVcbmax);
    vscmax_ = card_value(evModVscmax);
    // Runs after the area factor so that the conductances are compared with gmin as the device
    // will have them. The result is returned only once the remaining member is set.
    bool const ok = post_pre_error_checking(temperature);
    one = 1.0;
    return vd::all_true_return(ok);
}

} // namespace voltaic::plugin::device
