/*
 * Fills a flow's nodeset and initial condition sets from the circuit that the task holds. Netlist
 * entries and device entries come from separate circuit calls, and the stamps are built last from
 * what the sets then contain. A task without a solver circuit breaks the assertion in circuit_of.
 */
#include "voltaic/analyses/analysis.h"

#include "voltaic/analyses/circuit_link.h"
#include "voltaic/analyses/dcflow.h"

#include <cassert>

namespace voltaic::analysis {

namespace {

circuit_link& circuit_of(task_link& task) {
    circuit_link* c = task.get_solver_circuit();
    assert(c != nullptr && "the task holds no solver circuit");
    return *c;
}

} // namespace

bool analysis::setup_netlist_nodesets(dcflow& flow, std::string extra_name) {
    // The status and the reaction to unknown nodes are set before the build, because the build
    // receives this same object.
    flow.nodesets.status = 0;
    flow.nodesets.unknown_node_reaction = initerror_mode(get_initerror());
    return circuit_of(task).build_netlist_nodeset_list(flow.nodesets, kind_name, extra_name);
}

void analysis::setup_netlist_icvalues(dcflow& flow) {
    flow.initial_conditions.status = 0;
    flow.initial_conditions.unknown_node_reaction = initerror_mode(get_initerror());
    circuit_of(task).build_netlist_ic_list(flow.initial_conditions, true);
}

void analysis::setup_device_nodesets(dcflow& flow) {
    circuit_of(task).build_device_nodeset_list(flow.nodesets);
}

void analysis::setup_device_icvalues(dcflow& flow) {
    circuit_of(task).build_device_ic_list(flow.initial_conditions);
}

void analysis::setup_initial_value_stamps(dcflow& flow) {
    circuit_of(task).build_initial_value_stamps(flow.nodesets);
    circuit_of(task).build_initial_value_stamps(flow.initial_conditions);
}

// Builds stamps for the nodesets too, through setup_initial_value_stamps, so the nodesets must be
// filled before this call, as analysis_op::prepare_run does.
void analysis::setup_ic_for_small_signal_op(dcflow& flow) {
    flow.initial_conditions.enabled_sources.reset(0);
    flow.initial_conditions.enabled_sources.reset(2);
    setup_netlist_icvalues(flow);
    circuit_of(task).build_device_ic_list(flow.initial_conditions);
    setup_initial_value_stamps(flow);
}

} // namespace voltaic::analysis
