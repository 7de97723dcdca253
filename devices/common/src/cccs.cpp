#include "voltaic/devpack_common/cccs.h"

#include <voltaic/circuit/stamps.h>
#include <voltaic/devices/ac_evaluation.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/topology/graph.h>
#include <granite/circuit/flattened/topology/topo_cccs_load.h>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;

void cccs::init_device() {
    gc::devices::register_device<cccs>(csType);
    voltaic::devices::ac_evaluation::note<cccs>(csType);
    declare_kind("CURRENT-CONTROLLED CURRENT SOURCE", "Current gain");
}

voltaic::devices::all_true_return cccs::preprocess(double /*temperature*/, gc::flattened* circuit) {
    effective_gain = values[evCoeff];
    return voltaic::devices::all_true_return(
        controlling_current_available(*this, circuit, vctrl()));
}

voltaic::devices::all_true_return cccs::get_stamp(voltaic::solver::stamps& store,
                                                  gc::flattened* circuit) {
    if (!controlling_element_exists(*this, circuit, vctrl(), "CCCS")) {
        return voltaic::devices::all_true_return(false);
    }
    linear_stamps.push_back(store.get_col_doublet(
        node(0), node(1), node(csControlSlot), &effective_gain, voltaic::stamp_id::linear_static));
    fix_stamps();
    apply_multiplicity_linear();
    return voltaic::devices::all_true_return(true);
}

namespace {

// Whether a controlling source with first pin a and second pin b on the net of pin `own`
// makes a load of its own controlling source for gain g: `forward` is the sense of the
// first scan (pin p), the second scan (pin n) mirrors the signs.
bool load_candidate(bool a_on, bool b_on, double g, bool forward) {
    if (a_on && !b_on) {
        return forward ? g <= 0.0 : g >= 0.0;
    }
    if (!a_on && b_on) {
        return forward ? g >= 0.0 : g <= 0.0;
    }
    if (a_on && b_on) {
        return g == 0.0;
    }
    return true;
}

} // namespace

void cccs::check_topology(gc::topology::graph const& graph, gc::topology::check& check) {
    // Scans the net of pin `own` for the controlling source; a candidate is a finding when
    // the other pin is ground.
    // Only a pin whose other pin is ground can give a finding: the ground net holds every
    // grounded device of the circuit, so it is never scanned for nothing.
    auto scan = [&](std::uint64_t own, std::uint64_t other, bool forward) {
        if (!is_ground(node_id(other))) {
            return false;
        }
        gc::id const own_id = node_id(own);
        gc::topology::net net = graph.find_net(own_id);
        for (auto const& [pin, handle] : net.get_devices(true)) {
            auto const* element =
                dynamic_cast<voltaic::devices::device const*>(handle->get_device());
            if (element == nullptr || element->get_type_name() != "vsource" ||
                element->get_name() != vctrl()) {
                continue;
            }
            bool const a_on = element->node_id(0) == own_id;
            bool const b_on = element->node_id(1) == own_id;
            if (load_candidate(a_on, b_on, values[evCoeff], forward)) {
                check.results.add_result(gc::topology::check_results::cccs_load,
                                         gc::topology::topo_cccs_load(get_id(), element->get_id()));
                return true;
            }
        }
        return false;
    };
    if (scan(0, 1, true)) {
        return;
    }
    scan(1, 0, false);
    check.referrers[vctrl()].emplace(get_name());
}

} // namespace voltaic::plugin::device
