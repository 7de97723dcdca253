// The checks of a JFET model card with its per-card constants (unit-area series conductances
// and the capacitance linearisation above fc·pb), and the preparation of each transistor: the
// device temperature with its checks, the temperature laws of pb, is, isr, beta, vto and the
// capacitances, the area scaling, the critical voltage and the minimum series resistance.
#include "voltaic/devpack_jfet/jfet.h"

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

using extra_pointer = std::shared_ptr<jfet_model_extra const>;

constexpr double csSaturationGap = 1.11;  // eV, the band gap of the saturation-current laws
constexpr double csCapacitanceTc = 4e-4;  // 1/K, the capacitance factor's linear coefficient
constexpr double csPspiceBetaBase = 1.01; // beta·1.01^(betatce·ΔT)
// The lower bound of af itself passes: only a rounded value below it is refused, and likewise only
// one above the fc bound.
constexpr double csAfLowest = 0.1;
constexpr double csFcHighest = 0.95;

// Limits are compared with rounded values, so noise in the last digits does not fail a card: an fc
// of 0.95 + 1e-12 counts as 0.95.
double round6(double v) {
    return granite::util::math::round(v, 6);
}

std::string text(char const* t) {
    return std::string(t);
}

// The silicon band gap at T kelvin (eV) of the junction-potential law.
double band_gap(double kelvin) {
    // At 300.15 K this gives about 1.1102 eV, and it falls as the device warms, whereas the
    // saturation-current laws keep their fixed 1.11 eV.
    return 1.155087742 - 7.02e-4 * kelvin * kelvin / (kelvin + 1108.0);
}

// The card's table defaults by id, read once: a transistor without a card computes with them.
std::array<double, jfet::evModelCount> const& table_defaults() {
    static std::array<double, jfet::evModelCount> const defaults = [] {
        std::array<double, jfet::evModelCount> v{};
        for (auto const& [name, p] :
             gc::devices::get_model_parameter_table(jfet::csType).get_parameters()) {
            // The bound on the id protects the array index. Parameters that are not real are
            // passed over, and their slots stay 0 from the initialisation.
            if (p.id < jfet::evModelCount && p.get_type() == gc::parameter::evReal) {
                v[p.id] = p.get_default<double>();
            }
        }
        return v;
    }();
    return defaults;
}

// The getter is a parameter so that a card and the table defaults go through the same arithmetic.
template <typename Get> std::shared_ptr<jfet_model_extra> make_extra(Get get) {
    auto extra = std::make_shared<jfet_model_extra>();
    double const rd = get(jfet::evModRd);
    double const rs = get(jfet::evModRs);
    double const fc = get(jfet::evModFc);
    double const m = get(jfet::evModM);
    // A resistance of 0 means no series resistance and is stored as conductance 0, which avoids a
    // division by zero; users of the record must not read that 0 as an open branch.
    extra->drain_conductance = rd != 0.0 ? 1.0 / rd : 0.0;
    extra->source_conductance = rs != 0.0 ? 1.0 / rs : 0.0;
    // At v = fc·pb, f3 + m·v/pb equals 1 - fc, so dividing by f2 gives (1 - fc)^-m, the depletion
    // value at the corner. With fc = m = 0.5, f2 is about 0.3536 and f3 is 0.25.
    extra->f2 = std::pow(1.0 - fc, 1.0 + m);
    extra->f3 = 1.0 - (1.0 + m) * fc;
    return extra;
}

} // namespace

// ---- the model card ---------------------------------------------------------------------------

bool jfet_model_preprocessor::operator()(gc::model& card) const {
    auto get = [&](std::uint64_t id) { return card.get_double_parameter(id); };
    std::string const name = card.get_real_name();
    // A failed check reports and clears this flag without returning, so one pass over the card
    // reports all its bad values.
    bool ok = true;
    override_model_tempmax(card, jfet::evModTempmax);
    if (card.is_user_parameter(jfet::evModTnom)) {
        double const tnom = get(jfet::evModTnom);
        if (tnom < csAbsoluteZero) {
            voltaic::glError.do_named_packet("DEVICE-26", name, text("TNOM"), tnom,
                                             text("less than"), text("absolute zero"));
            ok = false;
        }
    } else {
        static_cast<void>(take_option_tnom(card, "JFET", jfet::evModTnom));
    }
    // Devices bound to the card keep the old record until they are preprocessed again.
    card.get_extra_data() = extra_pointer(make_extra(get));
    double const af = round6(get(jfet::evModAf));
    if (af < csAfLowest) {
        voltaic::glError.do_named_packet("DEVICE-26", name, text("AF"), af, text("<"), csAfLowest);
        ok = false;
    }
    double const fc = round6(get(jfet::evModFc));
    if (fc > csFcHighest) {
        voltaic::glError.do_named_packet("DEVICE-26", name, text("FC"), fc, text(">"), csFcHighest);
        ok = false;
    }
    // The depletion charge divides by 1 - m, and every junction law by pb.
    double const m = get(jfet::evModM);
    if (m >= 1.0) {
        voltaic::glError.do_named_packet("DEVICE-26", name, text("M"), m, text(">="), text("1.0"));
        ok = false;
    }
    double const pb = get(jfet::evModPb);
    // The negated comparison also refuses a NaN, which pb <= 0.0 would let through.
    if (!(pb > 0.0)) {
        voltaic::glError.do_named_packet("DEVICE-26", name, text("PB"), pb, text("<="),
                                         text("0.0"));
        ok = false;
    }
    return ok;
}

// ---- the instance -----------------------------------------------------------------------------

double jfet::card_value(std::uint64_t id) const {
    // The id indexes the defaults unchecked when there is no card, so it must be below
    // evModelCount.
    gc::model const* card = model_card();
    return card != nullptr ? card->get_double_parameter(id) : table_defaults()[id];
}

bool jfet::card_gives(std::uint64_t id) const {
    gc::model const* card = model_card();
    return card != nullptr && card->is_user_parameter(id);
}

// Shared by both kinds and run before their temperature laws. It returns false only when the card
// holds no record; a bad temperature clears ok and still returns true, so callers must look at
// both. It never sets ok back to true.
bool jfet::prepare(double circuit_kelvin, bool& ok) {
    gc::model* card = model_card();
    // Dropping the old record first keeps a device from computing with stale constants when its
    // card now holds none.
    extra_.reset();
    if (card != nullptr) {
        // The pointer form of any_cast yields null on an empty or differently typed content
        // instead of throwing. The type must match exactly what the card's preprocessor stored,
        // the const in the pointee included.
        if (auto const* held = boost::any_cast<extra_pointer>(&card->get_extra_data())) {
            extra_ = *held;
        }
        if (extra_ == nullptr) {
            voltaic::glError.do_named_packet("INTERNAL-9", name_for_messages(), model_name());
            return false;
        }
    } else {
        extra_ = make_extra([](std::uint64_t id) { return table_defaults()[id]; });
    }
    // A temp given on the instance wins. A derived one is written to the same slot without marking
    // it given here, so the next preparation derives it afresh.
    if ((given_real & (1U << evTemp)) == 0) {
        inst_values[evTemp] = voltaic::plugin::device::device_temperature(
            card, evModTAbs, evModTRelGlobal, circuit_kelvin, (given_real & (1U << evTrise)) != 0,
            inst_values[evTrise]);
    }
    double const temp = inst_values[evTemp];
    range_check(round6(temp), round6(card_value(evModTempmin)), round6(card_value(evModTempmax)),
                "TEMP");
    range_check(inst_values[evArea], round6(card_value(evModAreamin)),
                round6(card_value(evModAreamax)), "AREA");
    // Whatever decided it (temp, t_abs, t_rel_global, trise): at or below absolute zero the
    // thermal voltage is 0 and the temperature laws divide by it.
    if (temp <= csAbsoluteZero) {
        range_error("TEMP", temp, "less than", "absolute zero");
        ok = false;
    }
    temp_k = temp + csKelvinOffset;
    lambda_ = card_value(evModLambda);
    alpha_ = card_value(evModAlpha);
    m_ = card_value(evModM);
    n_ = card_value(evModN);
    nr_ = card_value(evModNr);
    vk_ = card_value(evModVk);
    kf_ = card_value(evModKf);
    af_ = card_value(evModAf);
    // These stay the card's unit-area values; the plain kind multiplies them by the area in its
    // evaluation.
    cgs0_ = card_value(evModCgs);
    cgd0_ = card_value(evModCgd);
    // The plain kind overwrites both after this call with the values for grading 1/2, so its
    // assignment must stay behind prepare.
    f2_ = extra_->f2;
    f3_ = extra_->f3;
    return true;
}

// The last step of both preparations; it needs temp_k and extra_ from prepare. The JFET passes its
// area-scaled saturation current, the plain kind the unit-area one.
bool jfet::finish_preprocess(double is_for_vcrit) {
    double const area = inst_values[evArea];
    drain_g_one = extra_->drain_conductance * area;
    source_g_one = extra_->source_conductance * area;
    // The linear slots hold one device's conductances again: the multiplicity is applied to
    // them after every preparation.
    drain_conductance = drain_g_one;
    source_conductance = source_g_one;
    double const vt = csBoltzmannVolts * temp_k;
    // With is 1e-14 at 300.15 K, vt is about 0.02586 V and vcrit about 0.73 V; a larger current
    // lowers it.
    vcrit = vt * std::log(vt / (csSqrt2 * is_for_vcrit));
    double const rmin = osprey::options::instance().get_option_as<double>("rmin");
    bool ok = true;
    double const rd = card_value(evModRd);
    double const rs = card_value(evModRs);
    // The area divides the resistance: rd 10 at area 4 is checked as 2.5 ohm. A zero rd has no
    // resistor to check, and a zero area would divide by zero.
    if (rd != 0.0 && area != 0.0 && rmin > rd / area) {
        range_error("RD/AREA", rd / area, "less than", "RMIN", rmin);
        ok = false;
    }
    if (rs != 0.0 && area != 0.0 && rmin > rs / area) {
        range_error("RS/AREA", rs / area, "less than", "RMIN", rmin);
        ok = false;
    }
    return ok;
}

vd::all_true_return jfet::preprocess(double temperature, gc::flattened* /*circuit*/) {
    bool ok = true;
    if (!prepare(temperature, ok)) {
        return vd::all_true_return(false);
    }
    auto get = [&](std::uint64_t id) { return card_value(id); };
    double const t = temp_k;
    double const tn = get(evModTnom) + csKelvinOffset;
    double const vt = csBoltzmannVolts * t;
    double const pb = get(evModPb);
    pb_t = pb;
    is_t = get(evModIs);
    isr_t = get(evModIsr);
    beta_t = get(evModBeta);
    vto_t = get(evModVto);
    cgs_t = get(evModCgs);
    cgd_t = get(evModCgd);
    // At the nominal temperature the card values stand untouched by rounding. After a temperature
    // error the laws are skipped, since they divide by vt.
    if (ok && t != tn) {
        double const r = t / tn;
        double const dt = t - tn;
        double const xti = get(evModXti);
        double const n = get(evModN);
        double const nr = get(evModNr);
        // From 300.15 K to 350.15 K a pb of 1 V drops to about 0.954 V.
        pb_t = pb * r - 3.0 * vt * std::log(r) - (band_gap(tn) * t - band_gap(t) * tn) / tn;
        is_t *= expfun((r - 1.0) * csSaturationGap / (n * vt)) * std::pow(r, xti / n);
        isr_t *= expfun((r - 1.0) * csSaturationGap / (nr * vt)) * std::pow(r, xti / nr);
        // A betatce of -0.5 over 20 K gives 1.01^-10, about 0.905.
        beta_t *= std::pow(r, get(evModBex)) * std::pow(csPspiceBetaBase, get(evModBetatce) * dt);
        // The two coefficients act with opposite signs: vtotc -2e-3 and tcv 2e-3 each lower vto by
        // 0.1 V over 50 K.
        vto_t += (get(evModVtotc) - get(evModTcv)) * dt;
        if (!(is_t > 0.0)) {
            voltaic::glError.do_named_packet("JFET-1", name_for_messages(), text("IS"), is_t,
                                             model_name(), t);
        }
        if (!(pb_t > 0.0)) {
            voltaic::glError.do_named_packet("JFET-1", name_for_messages(), text("PB"), pb_t,
                                             model_name(), t);
        }
        // Uses the pb_t just computed, so it must follow that law. With m 0.5, 50 K of warming and
        // pb going from 1 to 0.954, k is about 1.033.
        double const k = 1.0 + m_ * (1.0 + csCapacitanceTc * dt - pb_t / pb);
        cgs_t *= k;
        cgd_t *= k;
    }
    fc_pb = get(evModFc) * pb_t;
    // The depletion charge per unit of zero-bias capacitance at the corner fc·pb_t: about 0.586
    // for pb_t 1 and m = fc = 0.5.
    f1 = pb_t / (1.0 - m_) * (1.0 - std::pow(1.0 - get(evModFc), 1.0 - m_));
    double const area = inst_values[evArea];
    // The area comes in after the temperature laws and before finish_preprocess, which takes the
    // critical voltage from the scaled is_t.
    beta_t *= area;
    is_t *= area;
    cgs_t *= area;
    cgd_t *= area;
    isr_t *= area;
    // The call stands left of the && so that the resistance checks and conductances are done even
    // when ok is already false.
    ok = finish_preprocess(is_t) && ok;
    return vd::all_true_return(ok);
}

} // namespace voltaic::plugin::device
