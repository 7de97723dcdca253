// The checks of a diode model card, and the preparation of each diode before a set-up: the
// device temperature, the temperature and area scaling of the card's values, the breakdown
// voltage, the series resistance and the current limits the evaluation continues beyond.
#include "voltaic/devpack_diode/diode.h"

#include <voltaic/devpack_common/passive_support.h>

#include <voltaic/base/global_objects.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/util/math.h>
#include <osprey/options.h>

#include <boost/any.hpp>

#include <cmath>
#include <string>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;
using granite::util::math::expfun;

namespace {

double round6(double v) {
    return granite::util::math::round(v, 6);
}

void card_error(gc::model const& card, char const* name, double value, char const* relation,
                char const* limit) {
    voltaic::glError.do_named_packet("DEVICE-26", card.get_real_name(), std::string(name), value,
                                     std::string(relation), std::string(limit));
}

void card_warning(gc::model const& card, char const* name, double value, char const* relation,
                  char const* limit) {
    voltaic::glWarning.do_named_packet("DEVICE-26", card.get_real_name(), std::string(name), value,
                                       std::string(relation), std::string(limit));
}

void round_bounds(diode::model_view& v) {
    using view = diode::model_view;
    v.checked[view::evTempMin] = round6(v[diode::evModTempmin]);
    v.checked[view::evTempMax] = round6(v[diode::evModTempmax]);
    v.checked[view::evAreaMin] = round6(v[diode::evModAreamin]);
    v.checked[view::evAreaMax] = round6(v[diode::evModAreamax]);
}

// The defaults of the model table by identifier, read once.
diode::model_view const& table_defaults() {
    static diode::model_view const defaults = [] {
        diode::model_view v;
        for (auto const& [name, p] :
             gc::devices::get_model_parameter_table(diode::csType).get_parameters()) {
            if (p.id < diode::evModelCount && p.get_type() == gc::parameter::evReal) {
                v.value[p.id] = p.get_default<double>();
            }
        }
        round_bounds(v);
        return v;
    }();
    return defaults;
}

diode::model_view read_card(gc::model const& card) {
    diode::model_view v;
    for (std::uint64_t id = 0; id < diode::evModelCount; ++id) {
        v.value[id] = card.get_double_parameter(id);
        v.given[id] = card.is_user_parameter(id);
    }
    round_bounds(v);
    return v;
}

// The smallest resistance, asked for by every diode's preprocessing: kept per thread until an
// option changes.
double smallest_resistance() {
    thread_local osprey::cached_option<double> rmin{"rmin"};
    return rmin.get();
}

// The card's values as its diodes read them, made once by the card's preprocessor: every
// diode of a bank would otherwise read the same card again. They stand for the card while it
// is at the extraction they were made after; an extraction no preprocessor follows makes the
// diodes read the card itself again.
struct card_values {
    std::uint64_t generation = 0;
    diode::model_view view;
};

} // namespace

bool diode_model_preprocessor::operator()(gc::model& card) const {
    bool ok = true;
    double const pt = card.get_double_parameter(diode::evModPt);
    if (!card.is_user_parameter(diode::evModIbv) &&
        card.get_language() == granite::language::evIdPspice) {
        card.set_parameter(diode::evModIbv, 1e-10);
    }
    if (pt < 0.0) {
        card_warning(card, "PT", pt, "<", "0.0");
    }
    double const eg = card.get_double_parameter(diode::evModEg);
    if (round6(eg) < 0.1) {
        card_error(card, "EG", eg, "<", "0.1");
        ok = false;
    }
    double const m = card.get_double_parameter(diode::evModM);
    if (round6(m) > 0.9) {
        card_warning(card, "M", m, ">", "0.9");
    }
    double const af = card.get_double_parameter(diode::evModAf);
    if (round6(af) < 0.1) {
        card_error(card, "AF", af, "<", "0.1");
        ok = false;
    }
    double const fc = card.get_double_parameter(diode::evModFc);
    if (round6(fc) > 0.95) {
        card_error(card, "FC", fc, ">", "0.95");
        ok = false;
    }
    if ((1.0 - m) * std::log(1.0 - fc) >= 174.0) {
        voltaic::glError.do_named_packet("DIODE-1", card.get_real_name());
        ok = false;
    }
    // Coefficients the characteristic divides by or takes the logarithm of: a zero would give
    // infinite or undefined currents, so it is refused here rather than met as NaN later.
    struct divisor {
        diode::et_model id;
        char const* name;
    };
    for (divisor const d : {divisor{diode::evModN, "N"}, divisor{diode::evModNbv, "NBV"},
                            divisor{diode::evModNbvl, "NBVL"}, divisor{diode::evModNr, "NR"},
                            divisor{diode::evModIs, "IS"}, divisor{diode::evModPhi, "VJ"},
                            divisor{diode::evModImelt, "IMELT"}}) {
        double const v = card.get_double_parameter(d.id);
        if (!(v > 0.0)) {
            card_error(card, d.name, v, "<=", "0.0");
            ok = false;
        }
    }
    ok = preprocess_model_temperatures(card, "diode", diode::evModTempmax, diode::evModTnom) && ok;
    if (round6(card.get_double_parameter(diode::evModRs)) == 0.0) {
        voltaic::glWarning.do_named_packet("DIODE-2", card.get_real_name());
    }
    // An override card's values fall back to its base card, which may be extracted again
    // without it: its diodes read it themselves.
    if (!card.is_override_model()) {
        card.get_extra_data() = card_values{card.get_generation(), read_card(card)};
    }
    return ok;
}

diode::model_view diode::read_model() const {
    gc::model* card = model_card();
    if (card == nullptr) {
        return table_defaults();
    }
    if (auto const* kept = boost::any_cast<card_values>(&card->get_extra_data());
        kept != nullptr && kept->generation == card->get_generation()) {
        return kept->view;
    }
    return read_card(*card);
}

double diode::device_temperature(model_view const& card, double circuit_kelvin) const {
    if (given_values.test(evTemp)) {
        return inst_values[evTemp];
    }
    double temp = circuit_kelvin - csKelvinOffset;
    if (card.given[evModTAbs]) {
        temp = card[evModTAbs];
    } else if (card.given[evModTRelGlobal]) {
        temp += card[evModTRelGlobal];
    }
    if (given_values.test(evTrise)) {
        temp += inst_values[evTrise];
    }
    return temp;
}

bool diode::error_checking(double circuit_kelvin) {
    model_view const card = read_model();
    bool ok = true;
    // The temperature the diode would run at, whatever decides it.
    double const temp = device_temperature(card, circuit_kelvin);
    if (temp <= csAbsoluteZero) {
        voltaic::glError.do_named_packet("DEVICE-24", temp, std::string("diode"),
                                         name_for_messages());
        ok = false;
    }
    range_check(round6(temp), card.checked[model_view::evTempMin],
                card.checked[model_view::evTempMax], "temp");
    range_check(round6(inst_values[evArea]), card.checked[model_view::evAreaMin],
                card.checked[model_view::evAreaMax], "area");
    if (static_cast<std::uint32_t>(inst_int_values[evNoise]) > 1U) {
        voltaic::glWarning.do_named_packet("DEVICE-25", inst_int_values[evNoise],
                                           std::string("diode"), name_for_messages());
        inst_int_values[evNoise] = 1;
    }
    return ok;
}

bool diode::prepare_instance(model_view const& card, double circuit_kelvin, bool& result) {
    result = error_checking(circuit_kelvin);
    if (!result) {
        return false;
    }
    // Stored without the given mark, so that the next preprocessing decides again.
    inst_values[evTemp] = device_temperature(card, circuit_kelvin);
    static_cast<void>(node_indices.at(csCathode));
    if (node_id(csAnode) == node_id(csCathode)) {
        flags |= evOutOfEvaluation;
        return false;
    }
    if (!given_int_values.test(evNoise) && card.given[evModNoise]) {
        inst_int_values[evNoise] = static_cast<std::int32_t>(std::trunc(card[evModNoise]));
    }
    kf_ = card[evModKf];
    af_ = card[evModAf];
    n_ = card[evModN];
    bv_given_ = card.given[evModBv];
    vt = csBoltzmannVolts * (inst_values[evTemp] + csKelvinOffset);
    double const m = card[evModM];
    double const fc = card[evModFc];
    f2 = std::exp((1.0 + m) * std::log(1.0 - fc));
    f3 = 1.0 - (1.0 + m) * fc;
    return true;
}

void diode::finish_junction(model_view const& card, bool adjust_breakdown) {
    double const m = card[evModM];
    double const fc = card[evModFc];
    // At m = 1 the depletion charge's (1 - a^(1-m))/(1 - m) becomes -ln a.
    f1 = m == 1.0 ? -vj_t * std::log(1.0 - fc)
                  : vj_t * (1.0 - std::exp((1.0 - m) * std::log(1.0 - fc))) / (1.0 - m);
    nvt = card[evModN] * vt;
    nbvt = card[evModNbv] * vt;
    if (adjust_breakdown && bv_t != 0.0 && ibv > is_t * (1.0 - expfun(-bv_t / nvt))) {
        bv_t -= nbvt * std::log(ibv / is_t);
    }
    vcrit = nvt * std::log(nvt / (csSqrt2 * is_t));
    is_t *= inst_values[evArea];
    fcpb = fc * vj_t;
    tt = card[evModTt];
    mj = m;
}

void diode::prepare_series(model_view const& card, double rs_area) {
    double const r = rs_area / multiplicity();
    bool const ignored = is_small_resistor(r, card[evModRmin], card.given[evModRmin], "RS/AREA/M");
    if (ignored) {
        status |= evRsIgnored;
    } else {
        status &= ~static_cast<std::uint32_t>(evRsIgnored);
    }
    gs = rs_area != 0.0 ? 1.0 / rs_area : 0.0;
    gs_one_ = gs;
}

vd::all_true_return diode::preprocess(double temperature, gc::flattened* /*circuit*/) {
    model_view const card = read_model();
    bool result = true;
    if (!prepare_instance(card, temperature, result)) {
        return vd::all_true_return(result);
    }
    double const area = inst_values[evArea];
    double const m = card[evModM];
    double const n = card[evModN];
    double const t = inst_values[evTemp] + csKelvinOffset;
    ibv = card[evModIbv];
    bv_t = card[evModBv];
    double rs_area = card[evModRs] / area;
    double const tnom = card[evModTnom] + csKelvinOffset;
    if (t != tnom) {
        double const dt = t - tnom;
        double const ratio = t / tnom;
        double const eg = card[evModEg];
        bv_t = card[evModBv] * ((card[evModBvtc2] * dt + card[evModBvtc1]) * dt + 1.0);
        rs_area *= (card[evModRstc2] * dt + card[evModRstc1]) * dt + 1.0;
        is_t = card[evModIs] * expfun(eg / (n * vt) * (ratio - 1.0)) *
               expfun(card[evModPt] / n * std::log(ratio));
        vj_t = card[evModPhi] * ratio -
               2.0 * vt *
                   (1.5 * std::log(ratio) +
                    csCharge * (eg / (csTwoBoltzmann * tnom) - eg / (csTwoBoltzmann * t)));
        cj_t = card[evModCjo] * (1.0 + m * (0.0004 * dt + 1.0 - vj_t / card[evModPhi]));
    } else {
        is_t = card[evModIs];
        vj_t = card[evModPhi];
        cj_t = card[evModCjo];
    }
    prepare_series(card, rs_area);
    temp_k = t;
    finish_junction(card, true);
    double const rmin = smallest_resistance();
    over_f = false;
    gmax_f = card.given[evModImelt] ? card[evModImelt] / nvt : 1.0 / rmin;
    vmax_f = nvt * std::log(gmax_f * nvt / is_t);
    imax_f = is_t * (expfun(vmax_f / nvt) - 1.0);
    over_r = false;
    gmax_r = card.given[evModImelt] ? card[evModImelt] / nbvt : 1.0 / rmin;
    vmax_r = nbvt * std::log(gmax_r * nbvt / is_t);
    imax_r = is_t * (expfun(vmax_r / nbvt) - 1.0);
    // A fixed-biased diode keeps only its constant current: a parameter change must renew it.
    if ((status & evFixedBiased) != 0 && inactive()) {
        static_cast<void>(evaluate_fixed_biased(fixed_bias_v));
    }
    return vd::all_true_return(true);
}

} // namespace voltaic::plugin::device
