/*
 * Models a linear inductor with an extra unknown for its branch current. preprocess works out the
 * inductance from temperature, model card and scale, and stores it negated. get_stamp then passes
 * the addresses of that value, the unit branch coefficient and the multiplicity to the stamp
 * store. create_internal_nodes must have bound slot 2 before the stamps or initial conditions use
 * it. An inductor with both pins on one node is left out of the matrix.
 */
#include "voltaic/devpack_common/inductor.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/initial_values.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/topology/check.h>
#include <osprey/options.h>

#include <stdexcept>

namespace voltaic::plugin::device {

// Three nodes: the two pins and the branch current in slot 2. get_num_nodes reports 2 because it
// leaves out the branch.
inductor::inductor() : voltaic::devices::device(3, 0, 0, 0, 0) {
    flags |= evBasicLinear;
}

std::uint64_t inductor::get_self_size() const {
    return sizeof(inductor);
}

std::int64_t inductor::get_dev_mem_usage() const {
    return voltaic::devices::device::get_dev_mem_usage() +
           static_cast<std::int64_t>(real_.moved_bytes());
}
double inductor::get_multiplicity() {
    return real_[evM];
}
void inductor::set_multiplicity(double m) {
    real_.put(evM, m);
}
std::int32_t inductor::get_num_nodes() {
    return 2;
}
bool inductor::is_current_available() {
    return true;
}

void inductor::allocate_nodes() {
    // Both arrays grow together so that one slot number is valid in each.
    pin_nodes.insert(pin_nodes.end(), 3, nullptr);
    node_indices.insert(node_indices.end(), 3, 0);
}

granite::circuit::parameter_table const* inductor::get_parameter_table() {
    return &granite::circuit::devices::get_instance_parameter_table(csType);
}

granite::circuit::parameter_table const* inductor::get_model_table() {
    return &granite::circuit::devices::get_model_parameter_table(csType);
}

double inductor::get_value(std::uint64_t id) {
    return real_.get(id);
}
// The inductor has no integer parameter.
std::int32_t inductor::get_value_int(std::uint64_t /*id*/) {
    return 0;
}
bool inductor::is_given(std::uint64_t id) {
    return real_.is_given(id);
}
bool inductor::is_given_int(std::uint64_t /*id*/) {
    // With no integer parameters every id is out of range, so this throws as std::bitset::test
    // would.
    throw std::out_of_range("bitset::test");
}
void inductor::set_value(std::uint64_t id, double value, bool given) {
    real_.set(id, value, given);
}

void inductor::set_value(std::uint64_t id, std::int32_t value, bool given) {
    // A given integer value is refused, while a default is stored as a double and stays marked as
    // not given.
    if (given) {
        throw std::out_of_range("bitset::set");
    }
    real_.set(id, static_cast<double>(value), false);
}

void inductor::set_initial_condition(double value) {
    real_.set(evIc, value, true);
}
void inductor::reset_initial_condition() {}

voltaic::devices::all_true_return inductor::preprocess(double temperature,
                                                       granite::circuit::flattened* /*circuit*/) {
    branch_coef_ = 1.0;
    neg_inductance_ = 0.0;
    // A shorted inductor returns before any parameter is checked, so even a bad temp raises no
    // error on it.
    if (node(0) == node(1)) {
        flags |= evOutOfEvaluation;
        return voltaic::devices::all_true_return(true);
    }
    bool ok = true;
    granite::circuit::model const* card = model_card();
    // Only a temperature set on the instance is checked here; a derived one is not.
    if (real_.is_given(evTemp) && real_[evTemp] <= csAbsoluteZero) {
        range_error("temp", real_[evTemp], "less than", "absolute zero");
        ok = false;
    }
    if (!real_.is_given(evTemp)) {
        real_.put(evTemp, device_temperature(card, evModTAbs, evModTRelGlobal, temperature,
                                             real_.is_given(evTrise), real_[evTrise]));
    }
    double const temp = real_[evTemp];
    double const t = temp + csKelvinOffset;
    double tnom = 0.0;
    double tc1 = real_[evTc1];
    double tc2 = real_[evTc2];
    if (card != nullptr) {
        // Bit 0 records whether a model card is present, and the other branch clears it.
        model_flags_ |= 1U;
        tnom = card->get_double_parameter(evModTnom) + csKelvinOffset;
        if (outside_model_bounds(*card, temp, evModTempmin, evModTempmax)) {
            voltaic::glWarning.do_named_packet("DEVICE-6", std::string("temperature"), temp,
                                               get_name(), model_name());
        }
        // The instance's coefficient wins over the card's. The same holds for tc2, and each is
        // decided separately.
        if (!real_.is_given(evTc1)) {
            tc1 = card->get_double_parameter(evModTc1);
        }
        if (!real_.is_given(evTc2)) {
            tc2 = card->get_double_parameter(evModTc2);
        }
    } else {
        model_flags_ &= ~1U;
        tnom = option_tnom() + csKelvinOffset;
    }
    temperature_ = t;
    // The model scale multiplies the temperature-adjusted value: 1 mH with a factor of 1.1 and a
    // scale of 2 gives 2.2 mH.
    double l = temperature_factor(t, tnom, tc1, tc2, real_[evPparam]) * real_[evL];
    if (card != nullptr) {
        l *= card->get_double_parameter(evModScale);
    }
    if (l < 0.0) {
        // The allow_neg_rlc option turns the error into a warning, and the negative value is then
        // used as it is.
        if (osprey::options::instance().get_option_as<bool>("allow_neg_rlc")) {
            range_warn("inductance", l, "<", "0.0");
        } else {
            range_error("inductance", l, "<", "0.0");
            ok = false;
        }
    } else if (l > 1.0) {
        // More than 1 H only draws a warning; ok stays true.
        voltaic::glWarning.do_named_packet("INDUCTOR-1", l, get_name());
    }
    // The sign is that of the branch equation v(p) - v(n) - L*di/dt = 0, so 2 mH is stored as
    // -0.002. The value is written even when ok is false.
    neg_inductance_ = -l;
    return voltaic::devices::all_true_return(ok);
}

void inductor::create_internal_nodes(granite::circuit::flattened* circuit) {
    find_node("p", get_name(), 2, circuit, false);
    set_node_type(2, granite::circuit::node::evBranch);
}

void inductor::check_topology(granite::circuit::topology::graph const& /*graph*/,
                              granite::circuit::topology::check& check) {
    granite::circuit::id const p = node_id(0);
    granite::circuit::id const n = node_id(1);
    // Compares node ids, and a shorted part must return here: otherwise it would be linked to
    // itself and counted as a loop candidate.
    if (p == n) {
        check.shorted_branches.emplace(get_id(), p);
        return;
    }
    check.short_loop_branches.emplace(get_id(), std::make_pair(p, n));
    check.net_links[p].insert(n);
    check.net_links[n].insert(p);
    // An inductor conducts at DC, so it is entered in dc_links as well as net_links.
    check.dc_links[p].insert(n);
    check.dc_links[n].insert(p);
}

voltaic::devices::all_true_return inductor::get_stamp(voltaic::solver::stamps& store,
                                                      granite::circuit::flattened* /*circuit*/) {
    if (shorted()) {
        return voltaic::devices::all_true_return(true);
    }
    std::uint64_t const p = node(0);
    std::uint64_t const n = node(1);
    std::uint64_t const b = node_indices.at(2);
    // Null stamps are dropped here, which keeps linear_stamps free of null pointers.
    auto keep = [this](voltaic::solver::stamp* s) {
        if (s != nullptr) {
            linear_stamps.push_back(s);
        }
    };
    // The multiplicity scales only the current entering the pin equations, so the branch unknown
    // is the current of one instance.
    keep(store.get_col_doublet(p, n, b, &real_.kept(evM), voltaic::stamp_id::linear_static));
    keep(store.get_row_doublet(b, p, n, &branch_coef_, voltaic::stamp_id::linear_static));
    // Only this entry is dynamic, since it multiplies the derivative of the current; the other two
    // are static.
    keep(store.get_singleton(b, b, &neg_inductance_, voltaic::stamp_id::linear_dynamic));
    fix_stamps();
    return voltaic::devices::all_true_return(true);
}

double inductor::apply_multiplicity_linear() {
    // Nothing is scaled here because the column stamp already uses the multiplicity.
    return get_multiplicity();
}

void inductor::get_initial_conditions(voltaic::solver::initial_values& values) {
    if (!real_.is_given(evIc) || shorted()) {
        return;
    }
    std::uint64_t const b = node_indices.at(2);
    granite::language::et_id const dialect = get_language();
    // The netlist dialect is recorded with the value; a dialect other than the two named counts as
    // native.
    auto const source =
        dialect == granite::language::evIdPspice    ? voltaic::solver::initial_values::pspice
        : dialect == granite::language::evIdIsspice ? voltaic::solver::initial_values::isspice
                                                    : voltaic::solver::initial_values::native;
    voltaic::solver::initial_values::ic_value& entry = values.currents[b];
    entry.value = real_[evIc];
    entry.current = real_[evIc];
    entry.text = get_name();
    entry.source = source;
    // The pins are in the reverse order of get_stamp, so where both are added the voltage terms of
    // the branch row cancel. The diagonal 1 below then leaves the current alone in that row.
    static_cast<void>(values.entries.get_row_doublet(b, node(1), node(0), &branch_coef_,
                                                     voltaic::stamp_id::norton));
    static_cast<void>(values.entries.get_singleton(b, b, &branch_coef_, voltaic::stamp_id::norton));
}

bool inductor_model_preprocessor::operator()(granite::circuit::model& card) const {
    return preprocess_model_temperatures(card, inductor::csType, inductor::evModTempmax,
                                         inductor::evModTnom);
}

} // namespace voltaic::plugin::device
