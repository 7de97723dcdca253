/*
 * Holds what the digital devices share: parameter storage with given flags, restart handling, and
 * the helpers that create branch nodes, stamp outputs and register topology. Derived classes
 * supply evaluate_dc, clear_run_state and the restart record, and keep next_event up to date; the
 * generic entry points here forward to those. Branch nodes have to exist before stamp_output runs,
 * since it quietly does nothing without one.
 */
#include "voltaic/devpack_digital/digital_device.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/save_restore.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/topology/check.h>
#include <granite/circuit/flattened/topology/graph.h>

#include <stdexcept>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;

namespace {

// The flag vectors serve as the bound for the value vectors too, which works because the
// constructor gives each pair the same length.
void require(std::vector<bool> const& bits, std::uint64_t id, char const* what) {
    if (id >= bits.size()) {
        throw std::out_of_range(what);
    }
}

} // namespace

digital_device::digital_device(std::uint64_t n_double, std::uint64_t n_int, std::uint64_t n_text)
    : doubles_(n_double, 0.0), ints_(n_int, 0), texts_(n_text), given_doubles_(n_double, false),
      given_ints_(n_int, false), given_texts_(n_text, false) {}

double digital_device::get_value(std::uint64_t id) {
    require(given_doubles_, id, "bitset::test");
    return doubles_[id];
}

std::int32_t digital_device::get_value_int(std::uint64_t id) {
    require(given_ints_, id, "bitset::test");
    return ints_[id];
}

std::string digital_device::get_value_str(std::uint64_t id) {
    require(given_texts_, id, "bitset::test");
    return texts_[id];
}

bool digital_device::is_given(std::uint64_t id) {
    require(given_doubles_, id, "bitset::test");
    return given_doubles_[id];
}

bool digital_device::is_given_int(std::uint64_t id) {
    require(given_ints_, id, "bitset::test");
    return given_ints_[id];
}

bool digital_device::is_given_str(std::uint64_t id) {
    require(given_texts_, id, "bitset::test");
    return given_texts_[id];
}

// An id out of range throws only when the value is marked as given; otherwise it is ignored. With
// six doubles, id 9 throws if given is true and does nothing if false. A flag once set is not
// cleared by a later call with given false.
void digital_device::set_value(std::uint64_t id, double value, bool given) {
    if (given) {
        require(given_doubles_, id, "bitset::set");
        given_doubles_[id] = true;
    }
    if (id < doubles_.size()) {
        doubles_[id] = value;
    }
}

void digital_device::set_value(std::uint64_t id, std::int32_t value, bool given) {
    if (given) {
        require(given_ints_, id, "bitset::set");
        given_ints_[id] = true;
    }
    if (id < ints_.size()) {
        ints_[id] = value;
    }
}

void digital_device::set_value(std::uint64_t id, std::string const& value, bool given) {
    if (given) {
        require(given_texts_, id, "bitset::set");
        given_texts_[id] = true;
    }
    if (id < texts_.size()) {
        texts_[id] = value;
    }
}

// The matrix entries stamped by these helpers are constant, so a full evaluation and a
// right-hand-side evaluation both come down to refreshing the output values.
void digital_device::evaluate_all(double* x, vd::device_input const& input) {
    evaluate_dc(x, input);
}

void digital_device::evaluate_rhs(double* x, vd::device_input const& input) {
    evaluate_dc(x, input);
}

void digital_device::update_status(vd::device_output& /*status*/) {}

void digital_device::reset_state() {}

// History is dropped only when a transient begins with its initial operating point; other analyses
// and later phases leave it alone.
void digital_device::init_analysis(vd::device_input const& input) {
    if (input.analysis_kind == vd::device_input::evTran &&
        input.phase == vd::device_input::evInitOp) {
        clear_run_state();
    }
}

void digital_device::print_node_without_stamp(
    std::map<std::uint64_t, std::string> const& /*unused*/) {}

// Relies on next_event being relative to the accepted time, with zero or a negative value meaning
// that nothing is pending.
vd::boundstep_return digital_device::get_boundstep(vd::device_input const& input) {
    return vd::digital::pending_boundstep(get_id(), next_event, input.tres);
}

// Index 0 is ground and reads as zero without touching x, so a grounded input counts as logic low.
double digital_device::voltage(double const* x, std::uint64_t position) const {
    std::uint64_t const index = node(position);
    return index == 0 ? 0.0 : x[index];
}

// The record is keyed by device id, the same key restore_restart_data looks up.
vd::save_restore_return digital_device::save_restart_data() {
    vd::save_restore_return out;
    out.ok = true;
    out.data[get_id()] = restart_record();
    return out;
}

bool digital_device::restore_restart_data(voltaic::save_restore& store) {
    // Found, not indexed: the devices restore in parallel, and indexing a missing record
    // would insert it into the shared map.
    auto const found = store.circuit_data.find(get_id());
    // A missing record and one that fails to parse are reported alike; the short circuit keeps
    // found from being dereferenced at the end of the map.
    if (found == store.circuit_data.end() || !read_restart_record(found->second)) {
        voltaic::glError.do_named_packet("RESTART-4", get_name());
        return false;
    }
    return true;
}

void digital_device::add_groups(char const* type, std::initializer_list<char const*> groups) {
    for (char const* group : groups) {
        gc::devices::add_device_to_group(type, group);
    }
}

// Stamps an ideal voltage source from the output to ground, with a load beside it. The branch row
// forces the output voltage to equal *value, and the branch current enters the output's row.
// value, one and load are passed on as pointers, so they must outlive the stamps.
void digital_device::stamp_output(voltaic::solver::stamps& store, std::uint64_t out_position,
                                  std::uint64_t branch_position, double* value, double* one,
                                  double* load) {
    std::uint64_t const out = node(out_position);
    // A grounded output needs no source, and make_branch_node creates no branch for it. The
    // position check comes first because node would otherwise be asked for a slot that may not
    // exist.
    if (out == 0 || branch_position >= node_indices.size()) {
        return;
    }
    std::uint64_t const br = node(branch_position);
    if (br == 0) {
        return;
    }
    using voltaic::stamp_id::linear_static;
    // Only the constant matrix stamps are collected, and a null result is left out of the list.
    auto keep = [this](voltaic::solver::stamp* s) {
        if (s != nullptr) {
            linear_stamps.push_back(s);
        }
    };
    keep(store.get_row_doublet(br, out, 0, one, linear_static));
    keep(store.get_col_doublet(out, 0, br, one, linear_static));
    // This entry carries the changing output value, so it is a source stamp and stays out of
    // linear_stamps.
    static_cast<void>(store.get_rhs_single(br, value, voltaic::stamp_id::source));
    keep(store.get_quartet(out, 0, out, 0, load, linear_static));
}

// Adds only a load from the input to ground; the input gets no branch and is not driven.
void digital_device::stamp_input_load(voltaic::solver::stamps& store, std::uint64_t in_position,
                                      double* load) {
    std::uint64_t const in = node(in_position);
    if (in == 0) {
        return;
    }
    voltaic::solver::stamp* s =
        store.get_quartet(in, 0, in, 0, load, voltaic::stamp_id::linear_static);
    if (s != nullptr) {
        linear_stamps.push_back(s);
    }
}

// Skips outputs that are unconnected or tied to ground, the cases in which stamp_output would have
// nothing to drive.
void digital_device::make_branch_node(gc::flattened* circuit, std::uint64_t out_position,
                                      std::uint64_t slot, std::string const& local) {
    if (out_position >= pin_nodes.size() || pin_nodes[out_position] == nullptr ||
        node(out_position) == 0) {
        return;
    }
    find_node(local, get_name(), slot, circuit, false);
}

// Positions without a node are ignored, so callers can mark optional pins and branches without
// checking. Both types may be applied to one node, the digital one first.
void digital_device::mark_node(std::uint64_t position, bool digital, bool nonlinear) {
    if (position >= pin_nodes.size() || pin_nodes[position] == nullptr) {
        return;
    }
    if (digital) {
        set_node_type(position, gc::node::evLastType);
    }
    if (nonlinear) {
        set_node_type(position, gc::node::evNonlinear);
    }
}

void digital_device::register_topology(gc::topology::graph const& graph, gc::topology::check& check,
                                       std::vector<std::uint64_t> const& pins,
                                       std::vector<std::uint64_t> const& digital_pins,
                                       std::vector<std::uint64_t> const& driven_pins) {
    check.digital_devices.insert(get_id());
    gc::id const ground = graph.global_ground();
    for (std::uint64_t const pin : pins) {
        // Unconnected pins have no net, and linking ground to itself would add a meaningless loop.
        gc::id const net = node_id(pin);
        if (net.empty() || net == ground) {
            continue;
        }
        // Every link is entered in both directions, so a lookup from either net finds the other.
        check.dc_links[net].insert(ground);
        check.dc_links[ground].insert(net);
        check.net_links[net].insert(ground);
        check.net_links[ground].insert(net);
    }
    for (std::uint64_t const pin : digital_pins) {
        // The range test must precede node. Grounded pins are left out, so ground is not listed as
        // a digital net.
        if (pin < node_indices.size() && node(pin) != 0) {
            check.digital_nets.insert(node_id(pin));
        }
    }
    for (std::uint64_t const pin : driven_pins) {
        if (pin < node_indices.size() && node(pin) != 0) {
            check.digital_driven_nets.insert(node_id(pin));
        }
    }
}

} // namespace voltaic::plugin::device
