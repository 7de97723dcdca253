/*
 * Supplies the time handling for sweeps over time. The current time lives in the device input of
 * the circuit, so the devices and the sweep share one value.
 */
#include "voltaic/analyses/analysis_sweep_time.h"

#include "voltaic/analyses/circuit_link.h"
#include "voltaic/analyses/task_link.h"
#include "voltaic/base/device_input.h"

#include <iostream>

namespace voltaic::analysis {

analysis_sweep_time::analysis_sweep_time(statement_view const& statement, task_link& owner)
    : analysis_sweep(statement, owner) {}

analysis_sweep_time::~analysis_sweep_time() = default;

bool analysis_sweep_time::check() {
    bool ok = true;
    // Equal times pass both tests, so a step as long as the whole run is allowed.
    if (tstep > tstop) {
        std::cout << "ERROR: tstep > tstop\n";
        ok = false;
    }
    if (tstart > tstop) {
        std::cout << "ERROR: tstart > tstop\n";
        return false;
    }
    return ok;
}

void analysis_sweep_time::check_last_point() {
    auto* c = task.get_solver_circuit();
    // The comparison is exact: the stepping has to land on tstop itself, as a time that differs by
    // rounding is not marked as last.
    if (c != nullptr && get_time() == tstop)
        c->get_device_input().step_position = devices::device_input::evLastStep;
}

double analysis_sweep_time::get_time() {
    auto* c = task.get_solver_circuit();
    // Without a circuit the time reads as zero, and set_time has no effect.
    return c != nullptr ? c->get_device_input().time : 0.0;
}

void analysis_sweep_time::set_time(double t) {
    if (auto* c = task.get_solver_circuit())
        c->get_device_input().time = t;
}

} // namespace voltaic::analysis
