/*
 * Couples two inductors through one matrix term, minus k times the square root of the product of
 * their inductances. preprocess expands the two inductor names once and has error_checking look
 * the inductors up and work out coupling_; create_internal_nodes asks for the inductors' branch
 * nodes in slots 0 and 1; get_stamp places the term in the two cross positions of those branches.
 * The expanded names are shared by the lookup, the node binding and the topology check, so
 * preprocess has to run before these.
 */
#include "voltaic/devpack_common/mutual.h"

#include "voltaic/devpack_common/inductor.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/devices/ac_evaluation.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>
#include <granite/circuit/flattened/topology/check.h>
#include <granite/circuit/flattened/topology/graph.h>

#include <cmath>
#include <stdexcept>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;

std::uint64_t mutual::get_self_size() const {
    return sizeof(mutual);
}
std::int32_t mutual::get_num_nodes() {
    return 2;
}

void mutual::allocate_nodes() {
    // The two inductors' branch nodes; no pin.
    pin_nodes.insert(pin_nodes.end(), 2, nullptr);
    node_indices.insert(node_indices.end(), 2, 0);
}

gc::parameter_table const* mutual::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}

double mutual::get_value(std::uint64_t id) {
    return real_.get(id);
}
bool mutual::is_given(std::uint64_t id) {
    return real_.is_given(id);
}
void mutual::set_value(std::uint64_t id, double value, bool given) {
    real_.set(id, value, given);
}

std::string mutual::get_value_str(std::uint64_t id) {
    return text_.at(id);
}
bool mutual::is_given_str(std::uint64_t id) {
    return text_given_.test(id);
}

// Passing given as false stores the text but does not clear a given mark set by an earlier call.
void mutual::set_value(std::uint64_t id, std::string const& value, bool given) {
    // The range is tested before text_ is written, so an id out of range changes nothing.
    if (id >= evTextCount) {
        throw std::out_of_range("bitset::set");
    }
    text_[id] = value;
    if (given) {
        text_given_.set(id);
    }
}

std::int64_t mutual::get_dev_mem_usage() const {
    return static_cast<std::int64_t>(text_[evL1].capacity() + text_[evL2].capacity());
}

// The base class's own verdict on whether something changed is dropped and true is reported in its
// place; only the validity is passed on.
std::pair<bool, bool> mutual::reset_instance_parameters(gc::flattened& circuit) {
    auto const [changed, valid] = vd::device::reset_instance_parameters(circuit);
    static_cast<void>(changed);
    return {true, valid};
}

void mutual::extra_setup(gc::expansion::device const& /*expanded*/, granite::status& /*status*/,
                         gc::flattened& /*circuit*/) {}

vd::all_true_return mutual::preprocess(double /*temperature*/, gc::flattened* circuit) {
    // The names are expanded once: later passes keep the inductors found the first time.
    if (first_full_.empty()) {
        first_full_ = get_expanded_name(text_[evL1]);
        second_full_ = get_expanded_name(text_[evL2]);
    }
    // Runs on each pass although the names are kept, so new inductances or a new k reach
    // coupling_.
    return vd::all_true_return(error_checking(circuit));
}

// Gives a null pointer when the name is unknown, when the device is not in the topology graph, or
// when it is not an inductor. The caller does not own the result.
inductor* mutual::find_inductor(gc::flattened& circuit, std::string const& name) {
    if (!circuit.has_device(name)) {
        return nullptr;
    }
    gc::id const& found = circuit.get_names().lookup_id(gc::id::evDevice, name);
    if (found.empty() || !circuit.get_topology_graph().has_device(found)) {
        return nullptr;
    }
    // Coupling a resistor or a source would put the entries on a row that is no branch
    // equation of an inductor: such a name counts as missing.
    return dynamic_cast<inductor*>(circuit.get_topology_graph().find_device(found).get_device());
}

// Goes on after a failure, so a bad k and two bad names are all reported in one pass. A null
// circuit fails without a message.
bool mutual::error_checking(gc::flattened* circuit) {
    if (circuit == nullptr) {
        return false;
    }
    bool ok = true;
    double const k = real_[evK];
    if (std::fabs(k) > 1.0) {
        voltaic::glError.do_named_packet("MUTUAL-1", std::fabs(k), get_name());
        ok = false;
    }
    if (inductor const* l1 = find_inductor(*circuit, first_full_)) {
        // The inductance is copied here: a later change in the inductor reaches coupling_ at the
        // next call.
        first_l_ = l1->effective_inductance();
    } else {
        voltaic::glError.do_named_packet("MUTUAL-2", first_full_, get_name());
        ok = false;
    }
    if (inductor const* l2 = find_inductor(*circuit, second_full_)) {
        second_l_ = l2->effective_inductance();
    } else {
        voltaic::glError.do_named_packet("MUTUAL-3", second_full_, get_name());
        ok = false;
    }
    // Tested only while ok holds, because after a failed lookup one of the two members was not
    // refreshed in this pass.
    if (ok && first_l_ * second_l_ < 0.0) {
        // One negative inductance (allowed with allow_neg_rlc) leaves no real M.
        range_error("l1*l2", first_l_ * second_l_, "<", "0.0");
        ok = false;
    }
    if (ok) {
        // With k = 0.5, 4e-6 and 1e-6 henries the root is 2e-6 and coupling_ becomes -1e-6. Two
        // negative inductances have a positive product and get this far as well.
        coupling_ = -k * std::sqrt(second_l_ * first_l_);
    }
    return ok;
}

void mutual::create_internal_nodes(gc::flattened* circuit) {
    // The inductors' branch nodes, whichever device creates them first.
    find_node("p", first_full_, 0, circuit, false);
    find_node("p", second_full_, 1, circuit, false);
}

void mutual::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check) {
    // Uses the names filled in by preprocess; before that both entries would be filed under an
    // empty name.
    check.referrers[first_full_].emplace(get_name());
    check.referrers[second_full_].emplace(get_name());
}

vd::all_true_return mutual::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/) {
    std::uint64_t const b1 = node(0);
    std::uint64_t const b2 = node(1);
    // Both positions take the address of the same coupling_, which keeps the pair of entries
    // equal. An entry for which the store returns null is not listed.
    for (auto const& [row, col] : {std::pair{b1, b2}, std::pair{b2, b1}}) {
        if (voltaic::solver::stamp* s =
                store.get_singleton(row, col, &coupling_, voltaic::stamp_id::linear_dynamic)) {
            linear_stamps.push_back(s);
        }
    }
    return vd::all_true_return(true);
}

void mutual::init_device() {
    gc::devices::register_device<mutual>(csType);
    voltaic::devices::ac_evaluation::note<mutual>(csType);
    gc::devices::add_device_to_group(csType, "linear");
    gc::devices::add_device_to_group(csType, "dynamic");
    gc::devices::add_instance_parameters(csType)("l1", evL1)
        .def(std::string())
        .description("First inductor")("l2", evL2)
        .def(std::string())
        .description("Second inductor")("k", evK)
        .def(0.0)
        .range(-1.0, 1.0)
        .description("Coupling coefficient")
        .alias("coupling", "k")
        .finish();
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "MUTUAL INDUCTOR";
    // No power entry: a request for it is skipped without a message.
    m.real_outputs.power_state = 1;
    m.complex_outputs.power_state = 1;
}

} // namespace voltaic::plugin::device
