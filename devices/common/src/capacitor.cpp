/*
 * Holds the set-up side of a linear two-node capacitor. Parameter values arrive by id, each with a
 * flag for whether the netlist gave it, and preprocess combines them with the optional model card
 * into one capacitance. That result goes into effective_, whose address get_stamp then hands to
 * the matrix store, so preprocess has to run before the stamp values are used. A device with both
 * pins on one node leaves preprocess early and adds no stamp. The model preprocessor at the end
 * checks a card by itself, before any instance values come into play.
 */
#include "voltaic/devpack_common/capacitor.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/initial_values.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/model.h>
#include <granite/util/math.h>
#include <osprey/options.h>

#include <algorithm>
#include <cmath>

namespace voltaic::plugin::device {

// One linear entry and no others matches the single quartet that get_stamp requests.
capacitor::capacitor() : voltaic::devices::device(1, 0, 0, 0, 0) {
    flags |= evBasicLinear;
}

capacitor::capacitor(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic,
                     std::uint64_t n_rhs, std::uint64_t n_charge_rhs)
    : voltaic::devices::device(n_linear, n_nl_static, n_nl_dynamic, n_rhs, n_charge_rhs) {
    flags |= evBasicLinear;
}

granite::circuit::reducer::et_dev_type capacitor::get_reducer_device_type() const {
    return granite::circuit::reducer::evCapacitor;
}

double capacitor::get_reducer_rc_val() const {
    return total_capacitance();
}
std::uint64_t capacitor::get_self_size() const {
    return sizeof(capacitor);
}

// evTemp is in Celsius. When the netlist gives no TEMP, preprocess fills it in, so call this only
// after preprocess.
double capacitor::device_temperature_kelvin() const {
    return real_[evTemp] + csKelvinOffset;
}

std::int64_t capacitor::get_dev_mem_usage() const {
    return voltaic::devices::device::get_dev_mem_usage() +
           static_cast<std::int64_t>(real_.moved_bytes());
}
std::string capacitor::get_sweep_units() const {
    return "farads";
}
double capacitor::get_multiplicity() {
    return real_[evM];
}
void capacitor::set_multiplicity(double m) {
    real_.put(evM, m);
}
std::int32_t capacitor::get_num_nodes() {
    return 2;
}

// Appends two empty places to each list, so a second call would leave four entries where
// get_num_nodes reports two.
void capacitor::allocate_nodes() {
    pin_nodes.insert(pin_nodes.end(), 2, nullptr);
    node_indices.insert(node_indices.end(), 2, 0);
}

granite::circuit::parameter_table const* capacitor::get_parameter_table() {
    // Asked once per device set-up; the registry's tables never move or go while the
    // process runs, so the lookup by name is done once.
    static granite::circuit::parameter_table const* const table =
        &granite::circuit::devices::get_instance_parameter_table(csType);
    return table;
}

granite::circuit::parameter_table const* capacitor::get_model_table() {
    return &granite::circuit::devices::get_model_parameter_table(csType);
}

// The cast is unchecked: d must really be a capacitor, which holds because init_device registers
// this function for typeid(capacitor) alone. The initialiser is positional, so its order must
// follow the fields of value_slots.
voltaic::devices::value_slots capacitor::value_slots_of(voltaic::devices::device& d) {
    auto& self = static_cast<capacitor&>(d);
    return {self.real_.kept_data(),
            evRealCount,
            self.int_.data(),
            evIntCount,
            real_values::csKeptPlaces.data(),
            csRealDefaults.data(),
            self.real_.holds_moved()};
}

double capacitor::get_value(std::uint64_t id) {
    return real_.get(id);
}
std::int32_t capacitor::get_value_int(std::uint64_t id) {
    return int_.get(id);
}
// A value can be read whether or not it was given; preprocess relies on this flag to decide when a
// model value replaces the instance's own.
bool capacitor::is_given(std::uint64_t id) {
    return real_.is_given(id);
}
bool capacitor::is_given_int(std::uint64_t id) {
    return int_.is_given(id);
}
// The type of value selects the overload and with it the array. An integer id passed with a double
// would address a real parameter instead.
void capacitor::set_value(std::uint64_t id, double value, bool given) {
    real_.set(id, value, given);
}
void capacitor::set_value(std::uint64_t id, std::int32_t value, bool given) {
    int_.set(id, value, given);
}

// The base's range warning, with the value and the card's bounds at 6 significant digits.
void capacitor::check_bounds(granite::circuit::model const& card, double value,
                             std::uint64_t min_id, std::uint64_t max_id, std::string const& name) {
    // Rounding both sides keeps floating-point noise from tripping a limit: 1.0000001 against a
    // maximum of 1.0 compares as 1.0 against 1.0.
    auto const r = [](double x) { return granite::util::math::round(x, 6); };
    range_check(r(value), r(card.get_double_parameter(min_id)),
                r(card.get_double_parameter(max_id)), name);
}

// Decides whether the capacitance comes from C or from geometry, and rejects a device that
// specifies both or neither. Needs a model card, since the pointer is dereferenced at once;
// preprocess calls it only when there is one.
bool capacitor::error_checking() {
    granite::circuit::model const& card = *model_card();
    bool ok = true;
    // Geometry needs a user-set CJ or CJSW on the card and a given L or PERIMETER on the instance.
    // Table defaults do not count.
    bool const geometry = (card.is_user_parameter(evModCj) || card.is_user_parameter(evModCjsw)) &&
                          (real_.is_given(evL) || real_.is_given(evPerimeter));
    if (!geometry) {
        if (real_.is_given(evC)) {
            return ok;
        }
        voltaic::glError.do_named_packet("CAPACITOR-9", get_name(),
                                         std::string("neither CJ nor CJSW are specified"));
        return false;
    }
    if (real_.is_given(evC)) {
        voltaic::glError.do_named_packet("CAPACITOR-2", get_name(), real_[evC], real_[evL]);
        return false;
    }
    double const narrow = card.get_double_parameter(evModNarrow);
    if (!real_.is_given(evArea) && !real_.is_given(evPerimeter)) {
        double const leff = real_[evL] - narrow;
        double const weff = real_[evW] - narrow;
        // Only ok is cleared here, so a bad width is still reported in the same run.
        if (leff <= 0.0) {
            range_error("effective length", leff, "<=", "0.0");
            ok = false;
        }
        if (weff <= 0.0) {
            range_error("effective width", weff, "<=", "0.0");
            return false;
        }
        return ok;
    }
    double area = real_[evArea];
    double perimeter = real_[evPerimeter];
    if (!real_.is_given(evArea)) {
        voltaic::glError.do_named_packet("CAPACITOR-3", get_name());
        ok = false;
        // With 1.0 filled in, the effective-size checks below can still run and report the other
        // value. The device is rejected anyway, since ok is already false.
        area = 1.0;
    }
    if (!real_.is_given(evPerimeter)) {
        voltaic::glError.do_named_packet("CAPACITOR-3", get_name());
        ok = false;
        perimeter = 1.0;
    }
    // Same result as shrinking each side by narrow, written in terms of area and perimeter. For a
    // 10 by 20 rectangle with narrow 1: 1 + 200 - 60 * 1 * 0.5 = 171 = 9 * 19, and the perimeter
    // is 60 - 4 = 56 = 2 * (9 + 19).
    double const aeff = narrow * narrow + area - perimeter * narrow * 0.5;
    double const peff = perimeter - 4.0 * narrow;
    if (aeff <= 0.0) {
        range_error("effective area", aeff, "<=", "0.0");
        ok = false;
    }
    if (peff <= 0.0) {
        range_error("effective perimeter", peff, "<=", "0.0");
        return false;
    }
    return ok;
}

// Resolves the temperature, validates the parameters, then computes base * factor * SCALE. A false
// result means an error was reported; some errors only clear ok, so that later ones are reported
// in the same run.
voltaic::devices::all_true_return capacitor::preprocess(double temperature,
                                                        granite::circuit::flattened* /*circuit*/) {
    granite::circuit::model const* card = model_card();
    double temp = real_[evTemp];
    if (!real_.is_given(evTemp)) {
        temp = device_temperature(card, evModTAbs, evModTRelGlobal, temperature,
                                  real_.is_given(evTrise), real_[evTrise]);
        // Stored back because device_temperature_kelvin, and the outputs built on it, read evTemp.
        // This happens before the same-node exit, so such a device has a temperature too.
        real_.put(evTemp, temp);
    }
    if (node(0) == node(1)) {
        flags |= evOutOfEvaluation;
        return voltaic::devices::all_true_return(true);
    }
    bool ok = true;
    // No device runs at or below absolute zero, with or without a model.
    if (real_.is_given(evTemp) && temp <= csAbsoluteZero) {
        range_error("TEMP", temp, "less than", "absolute zero");
        ok = false;
    }
    double tnom = 0.0;
    if (card == nullptr) {
        // The bit is cleared as well as set, so a repeated run follows the current card.
        state_ &= ~csHasModel;
        tnom = option_tnom();
    } else {
        state_ |= csHasModel;
        if (!error_checking()) {
            return voltaic::devices::all_true_return(false);
        }
        // Only a user-set TNOM counts. Otherwise the global option applies, not the default in the
        // model table.
        tnom = card->is_user_parameter(evModTnom) ? card->get_double_parameter(evModTnom)
                                                  : option_tnom();
    }
    double const kelvin = temp + csKelvinOffset;
    double const tnom_kelvin = tnom + csKelvinOffset;

    double w = real_[evW];
    double const l = real_[evL];
    double tc1 = real_[evTc1];
    double tc2 = real_[evTc2];
    if (card != nullptr) {
        check_bounds(*card, temp, evModTempmin, evModTempmax, "temp");
        if (!real_.is_given(evW)) {
            w = card->get_double_parameter(evModDefw);
        }
        // Width and length limits matter only when the capacitance is derived from them, so a
        // given C skips both checks.
        if (!real_.is_given(evC)) {
            check_bounds(*card, w, evModWmin, evModWmax, "width");
            check_bounds(*card, l, evModLmin, evModLmax, "length");
        }
        if (!real_.is_given(evTc1)) {
            tc1 = card->get_double_parameter(evModTc1);
        }
        if (!real_.is_given(evTc2)) {
            tc2 = card->get_double_parameter(evModTc2);
        }
    }
    double const factor = temperature_factor(kelvin, tnom_kelvin, tc1, tc2, real_[evPparam]);

    double base = real_[evC];
    if (card != nullptr && !real_.is_given(evC)) {
        double const cj = card->get_double_parameter(evModCj);
        double const cjsw = card->get_double_parameter(evModCjsw);
        if (!((cj == 0.0 && cjsw == 0.0) || l == 0.0)) {
            double const narrow = card->get_double_parameter(evModNarrow);
            double area = 0.0;
            double perimeter = 0.0;
            // error_checking has already refused an AREA without a PERIMETER and the reverse, so
            // testing AREA alone is enough here.
            if (!real_.is_given(evArea)) {
                area = (w - narrow) * (l - narrow);
                perimeter = 2.0 * ((w + l) - 2.0 * narrow);
            } else {
                area = real_[evArea] + narrow * narrow - real_[evPerimeter] * narrow * 0.5;
                perimeter = real_[evPerimeter] - 4.0 * narrow;
            }
            // With cj 1e-15, cjsw 1e-16 and the 171 by 56 example above, this is 1.71e-13 +
            // 5.6e-15 = 1.766e-13 farads.
            base = cj * area + cjsw * perimeter;
        }
    }
    double c = base * factor;
    // SCALE applies to an explicitly given C as well, as long as the device has a model card.
    if (card != nullptr) {
        c *= card->get_double_parameter(evModScale);
    }
    // NaN has to be tested first: it compares false with everything, so it would pass both range
    // tests below unnoticed.
    if (std::isnan(c)) {
        range_error("capacitance", c, "is", "not a number");
        ok = false;
    } else if (c > 1.0) {
        voltaic::glWarning.do_named_packet("CAPACITOR-5", get_name(), c);
    } else if (c < 0.0) {
        thread_local osprey::cached_option<bool> allow_neg_rlc("allow_neg_rlc");
        if (allow_neg_rlc.get()) {
            range_warn("capacitance", c, "<", "0.0");
        } else {
            range_error("capacitance", c, "<", "0.0");
            ok = false;
        }
    }
    // One instance: the base scales the stamp by the multiplicity once.
    capacitance_ = c;
    // Written even when ok is false, so callers must go by the returned status and not by the
    // stored number.
    effective_ = c;
    return voltaic::devices::all_true_return(ok);
}

voltaic::devices::all_true_return capacitor::get_stamp(voltaic::solver::stamps& store,
                                                       granite::circuit::flattened* /*circuit*/) {
    if (shorted()) {
        return voltaic::devices::all_true_return(true);
    }
    std::uint64_t const p = node(0);
    std::uint64_t const n = node(1);
    // The store receives the address of effective_, not its value. It may return null, and then
    // there is no stamp to record.
    if (voltaic::solver::stamp* s =
            store.get_quartet(p, n, p, n, &effective_, voltaic::stamp_id::linear_dynamic)) {
        linear_stamps.push_back(s);
    }
    fix_stamps();
    apply_multiplicity_linear();
    return voltaic::devices::all_true_return(true);
}

void capacitor::get_initial_conditions(voltaic::solver::initial_values& values) {
    if (!real_.is_given(evIc)) {
        return;
    }
    std::uint64_t const np = node(0);
    std::uint64_t const nn = node(1);
    double const ic = real_[evIc];
    // The table keys a pair with the larger node index first, so the sign must follow. An IC of 2
    // V from node 3 to node 5 has key (5, 3) and is compared as -2. Without the flip, equal
    // conditions written in opposite directions would look like a conflict.
    double const oriented = np >= nn ? ic : -ic;
    voltaic::solver::node_pair const key{std::max(np, nn), std::min(np, nn), np >= nn ? 1.0 : -1.0};
    auto const found = values.voltages.find(key);
    if (found != values.voltages.end() && values.warn_repeated && found->second.value != oriented) {
        std::string const& by = found->second.text;
        if (by == "initial_condition" || by == "nodeset") {
            voltaic::glWarning.do_named_packet("IC-4", found->second.value, node_name(0),
                                               node_name(1));
        } else {
            voltaic::glWarning.do_named_packet("IC-5", found->second.value, by);
        }
    }
    granite::language::et_id const dialect = get_language();
    auto const source =
        dialect == granite::language::evIdPspice    ? voltaic::solver::initial_values::pspice
        : dialect == granite::language::evIdIsspice ? voltaic::solver::initial_values::isspice
                                                    : voltaic::solver::initial_values::native;
    // Passes the nodes and voltage in the device's own pin order, not the sorted form used for the
    // lookup.
    values.set_ic_voltage(np, nn, ic, std::string(get_name()), source);
}

void capacitor::print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) {
    // A shorted capacitor adds no stamp by design, so a warning about its nodes would be noise.
    if (unused.empty() || shorted()) {
        return;
    }
    for (auto const& [index, name] : unused) {
        voltaic::glWarning.do_named_packet("DEVICE-36", name, get_name());
    }
}

// Requires at least one of CJ, CJSW, SCALE, VC1 or VC2 to be set by the user. A card with only TC1
// is rejected, and the default SCALE of 1 does not satisfy the test.
bool capacitor_model_preprocessor::operator()(granite::circuit::model& card) const {
    bool ok = preprocess_model_temperatures(card, capacitor::csType, capacitor::evModTempmax,
                                            capacitor::evModTnom);
    bool given = false;
    for (std::uint64_t id : {capacitor::evModCj, capacitor::evModCjsw, capacitor::evModScale,
                             capacitor::evModVc1, capacitor::evModVc2}) {
        given = given || card.is_user_parameter(id);
    }
    if (!given) {
        voltaic::glError.do_named_packet("CAPACITOR-1", card.get_real_name());
        ok = false;
    }
    return ok;
}

} // namespace voltaic::plugin::device
