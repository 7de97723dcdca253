/*
 * Drives a whole reduction of a circuit graph: it fills the topology, marks the locked nets and
 * devices, runs the reduction steps that the configuration enables, and writes the outcome into
 * the caller's report. The order matters, because the steps respect the locks and the report is
 * collected from the maps they leave behind. The print methods dump the topology or the report at
 * the time of the call.
 */
#include "granite/circuit/flattened/reducer/engine.h"

#include "granite/circuit/flattened/reducer/config.h"
#include "granite/circuit/flattened/reducer/report.h"

namespace granite::circuit::reducer {

namespace {

// The largest degree the flow's bounded eliminations take.
constexpr std::uint64_t csFlowMaxDegree = 10;

} // namespace

engine::engine(circuit::topology::graph const& graph, config const& settings, report& out)
    : topology_(graph), config_(settings), report_(out) {}

engine::~engine() = default;

void engine::run_reducer() {
    pre_processing();
    reduction_flow();
    topology_.populate_report(report_);
}

void engine::pre_processing() {
    topology_.populate_topology();
    // A switch without its list locks nothing.
    if (config_.get_locked_net_flag() && config_.get_locked_net_list_ptr() != nullptr) {
        topology_.set_fixed_nets(*config_.get_locked_net_list_ptr());
    }
    if (config_.get_locked_dev_flag() && config_.get_locked_dev_list_ptr() != nullptr) {
        topology_.set_fixed_devices(*config_.get_locked_dev_list_ptr());
    }
}

void engine::reduction_flow() {
    if (config_.get_parallel_merging_flag()) {
        topology_.operation_parallel_device_merging();
    }
    if (config_.get_gmin_operation_flag()) {
        // The setting is a conductance and the operation takes a resistance: 1e-15 becomes a
        // threshold of 1e15, and larger resistors are opened.
        topology_.operation_open_large_r(1.0 / config_.get_gmin_val());
    }
    if (config_.get_gmax_operation_flag()) {
        topology_.operation_short_small_r(1.0 / config_.get_gmax_val());
        // Shorting can put resistors in parallel.
        topology_.operation_parallel_device_merging();
    }
    if (config_.get_dangling_node_remove_flag()) {
        topology_.operation_remove_dangling_node();
    }
    bool const pure = config_.get_pure_rc_reduction_flag();
    if (pure && config_.get_r_only_reduction_flag()) {
        // Zero means no upper bound on the degree here, unlike the bounded walks below.
        topology_.operation_pure_r_reduction(0);
    }
    if (pure && config_.get_c_only_reduction_flag()) {
        topology_.operation_pure_c_reduction(0);
    }
    if (pure) {
        topology_.operation_pure_rc_reduction(csFlowMaxDegree);
    }
    if (config_.get_rc_reduction_flag()) {
        topology_.operation_ticer_rc_reduction(csFlowMaxDegree, config_.get_fmin(),
                                               config_.get_fmax(), config_.get_tol(),
                                               config_.get_tol());
    }
    // Runs whatever the switches say, because the eliminations above can leave nodes with one
    // device or none.
    topology_.operation_remove_dangling_node();
    topology_.remove_empty_topolgy_entry();
}

void engine::print_input_info() const {
    topology_.print_input_info();
}

void engine::print_output_info() const {
    topology_.print_output_info();
}

void engine::print_report() const {
    report_.print_all_op_list();
}

} // namespace granite::circuit::reducer
