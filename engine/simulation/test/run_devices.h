// Element kinds for whole jobs on native netlists (the run tests and the task benchmark),
// registered like a device plug-in's kinds: they stamp like the real elements of the native
// dialect's "r", "v" and "i" lines.
#pragma once

#include "solver_test_devices.h"

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>

#include <string>

namespace run_testing {

// A linear resistor: the conductance 1/r between its pins p and n (its bulk pin b takes no
// current).
class resistor : public solver_test::two_pin {
public:
    resistor() : two_pin("resistor") {}
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened*) override {
        conductance_ = 1.0 / value;
        if (auto* s = store.get_quartet(node(0), node(1), node(0), node(1), &conductance_,
                                        voltaic::stamp_id::linear_static))
            linear_stamps.push_back(s);
        return voltaic::devices::all_true_return(true);
    }

private:
    double conductance_ = 0.0;
};

// A voltage source that a DC analysis sweeps: the swept value is its voltage.
class swept_source : public solver_test::voltage_source {
public:
    [[nodiscard]] bool is_sweepable() const override { return true; }
    void set_dc_sweep_param(double v) override { value = v; }
    [[nodiscard]] std::string get_sweep_units() const override { return "volts"; }
};

// "resistor" (r), "vsource" (dc, a branch equation, swept by a DC analysis) and "isource" (dc, a
// right-hand side pair only) once per process.
inline void register_run_devices() {
    static bool const done = [] {
        solver_test::register_two_pin<resistor>("resistor", "r");
        // The dialect gives every resistor a bulk pin too (ground when not written).
        granite::circuit::device_info::manifest::lookup("resistor")
            .pins.add_pin(granite::circuit::device_info::pin("b"));
        solver_test::register_two_pin<swept_source>("vsource", "dc");
        solver_test::register_two_pin<solver_test::current_source>("isource", "dc");
        granite::circuit::devices::add_device_to_group("vsource", "source");
        granite::circuit::devices::add_device_to_group("isource", "source");
        return true;
    }();
    static_cast<void>(done);
}

} // namespace run_testing
