/*
 * Drives a current between node slots 0 and 1 from the values of its controls, in one of two
 * forms. Without a branch the evaluated output is stamped straight into the output rows; with one,
 * slot 2 carries the current of one instance as an unknown of its own, and the multiplicity enters
 * where that unknown feeds the outputs. Creating nodes, stamping, delivering results and reading
 * the current all test has_branch(), so the form has to be settled before the nodes are created.
 */
#include "voltaic/devpack_common/nonlinear_vccs.h"
#include "voltaic/devpack_common/nonlinear_support.h"

#include <voltaic/base/device_input.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/topology/graph.h>
#include <osprey/options.h>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;

void nonlinear_vccs::init_device() {
    gc::devices::register_device<nonlinear_vccs>(csType);
    declare_kind({.description = "NONLINEAR VOLTAGE-CONTROLLED CURRENT SOURCE",
                  .groups = {"nonlinear", "static", "source", "accept_timepoint", "stick_slip",
                             "event_source"}});
}

void nonlinear_vccs::get_nodes(vd::nodes& /*marks*/) {}

// Switches to the branch form: slot 2 goes to the branch node, so the controls move up to start at
// slot 3. Binding and stamping both index through control_node_offset, so a call after the
// controls are bound would leave them at the wrong slots.
bool nonlinear_vccs::is_current_available() {
    branch_flags |= evBranchRequested;
    control_node_offset = 3;
    return true;
}

vd::all_true_return nonlinear_vccs::preprocess(double /*temperature*/, gc::flattened* circuit) {
    current = 0.0;
    instance_output_ = 0.0;
    // Starts again from one instance's value, because this entry picks up m during stamping.
    unit_entry = 1.0;
    cmin_entry_ = cmin;
    return vd::all_true_return(
        check_control_source(circuit, control_sources, global_controls(*this)));
}

void nonlinear_vccs::create_internal_nodes(gc::flattened* circuit) {
    if (has_branch()) {
        find_node("p", get_name(), 2, circuit, false);
        set_node_type(2, gc::node::evBranch);
    }
    static_cast<void>(bind_controls(*this, *this, circuit, control_node_offset, nullptr));
}

vd::all_true_return nonlinear_vccs::get_stamp(voltaic::solver::stamps& store,
                                              gc::flattened* /*circuit*/) {
    using namespace voltaic::stamp_id;
    std::uint64_t const p = node(0);
    std::uint64_t const n = node(1);
    if (has_branch()) {
        // The branch row is one instance's equation and is never scaled: its entries stay out
        // of the device's lists; m reaches the output rows through the linear column.
        std::uint64_t const b = node(2);
        static_cast<void>(store.get_rhs_pair(b, 0, &branch_rhs, nonlinear_static));
        static_cast<void>(store.get_singleton(b, b, &branch_coefficient, nonlinear_static));
        for (std::uint64_t i = 0; i < control_count; ++i) {
            std::uint64_t const ci = node(control_node_offset + i);
            static_cast<void>(store.get_singleton(b, ci, derivative_slot(i), nonlinear_static));
            if (has(laplace_control) && has_ac_derivatives()) {
                static_cast<void>(store.get_singleton(b, ci, ac_derivative_slot(i), freq_dynamic));
            }
        }
        // One branch unknown feeds both output rows through this column. With m = 3 and a branch
        // value of 2 mA the outputs carry 6 mA, the same total that evaluated_current computes.
        linear_stamps.push_back(store.get_col_doublet(p, n, b, &unit_entry, linear_static));
    } else {
        stamp_current_output(*this, *this, store, &current, control_node_offset);
    }
    if (has(table_control)) {
        // Takes cmin as it stands now, so a value chosen by check_topology after preprocess is the
        // one that gets stamped.
        cmin_entry_ = cmin;
        linear_stamps.push_back(store.get_quartet(p, n, p, n, &cmin_entry_, linear_dynamic));
    }
    fix_control_stamps();
    if (!has(poly_control) && has_branch()) {
        device::flags |= evAlwaysEvaluate;
    }
    apply_multiplicity_linear();
    return vd::all_true_return(true);
}

// In the branch form the right-hand side is the distance from the present unknown to the new
// output: an output of 5 mA with 4 mA in x[node(2)] stores 1 mA. The return value tells the caller
// whether current was updated.
bool nonlinear_vccs::deliver(double output, double const* x) {
    if (has_branch()) {
        branch_rhs = output - x[node(2)];
        return false;
    }
    current = output;
    return true;
}

// Moves the stored current by a per-instance change times m: with m = 4, a delta of 1 uA adds 4
// uA. In the branch form the current is read from the solution instead, so there is nothing to
// move.
void nonlinear_vccs::follow(double delta) {
    if (!has_branch()) {
        current += get_multiplicity() * delta;
    }
}

// The branch unknown belongs to one instance and needs the factor evM here, whereas current is
// returned as stored.
double nonlinear_vccs::evaluated_current(voltaic::solver::results const& r) const {
    return has_branch() ? values[evM] * real_node(r, node(2)) : current;
}

void nonlinear_vccs::check_topology(gc::topology::graph const& graph, gc::topology::check& check) {
    if ((device::flags & evOutOfEvaluation) != 0) {
        return;
    }
    add_control_topology(*this, *this, check, control_node_offset);
    double const value = osprey::options::instance().get_option_as<double>("vccs_cmin");
    // Written as a negated comparison so that a NaN option value also leaves cmin unchanged.
    if (!(value > 0.0) || !has(table_control) || !has_any(pspice_dialect | isspice_dialect)) {
        return;
    }
    // No capacitance of our own when a capacitor joins the output pins already.
    gc::id const n = node_id(1);
    gc::topology::net net = graph.find_net(node_id(0));
    // Walks the devices on the net of slot 0 and looks for a capacitor that also touches the net
    // of slot 1. A capacitor from slot 0 to some third net does not count.
    for (auto const& [pin, handle] : net.get_devices(true)) {
        if (handle->get_device() == nullptr ||
            handle->get_device()->get_type_name() != "capacitor") {
            continue;
        }
        for (auto const& [other_pin, other_net] : handle->get_nets(true)) {
            if (other_net->get_id() == n) {
                // Clears cmin and leaves at once, since falling through would reach the assignment
                // of the option value below.
                cmin = 0.0;
                return;
            }
        }
    }
    cmin = value;
}

void nonlinear_vccs::print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) {
    if (control_count != 0) {
        warn_unstamped_outputs(*this, unused, 2);
    }
}

} // namespace voltaic::plugin::device
