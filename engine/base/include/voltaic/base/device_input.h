// What the engine hands to every device operation: the analysis and its phase, where the point
// lies in a step, time, frequency and temperature, the conductance and tolerance settings, the
// iteration count and a word of mode flags. The solver circuit owns one record; the Newton
// iterations and the analyses write it between device visits, the devices only read it.
#pragma once

#include "voltaic/base/export.h"

#include <granite/circuit/flattened/id.h>

#include <atomic>
#include <cstdint>
#include <map>

namespace voltaic::analysis {
class breakpoints;
}

namespace voltaic::devices {

class VOLTAIC_SOLVER_API device_input {
public:
    // Analysis kinds (`analysis_kind`).
    enum et_analysis : std::int32_t {
        evAc = 0,
        evDc = 1,
        evLf = 2,
        evNoise = 3,
        evOp = 4,
        evPz = 5,
        evStb = 6,
        evTran = 7,
        evXf = 8,
        evNoAnalysis = 9,
    };
    // Evaluation phases (`phase`).
    enum et_phase : std::int32_t {
        evMatrix = 0,
        evInitOp = 1,
        evRunning = 2,
        evFinishing = 3,
        evNoPhase = 4,
    };
    // Where the point lies in a step or a family of points (`step_position`).
    enum et_step_position : std::int32_t {
        evFirstStep = 0,
        evMiddleStep = 1,
        evLastStep = 2,
        evFirstAndLastStep = 3,
    };
    // Bits of `mode_flags`.
    enum et_mode : std::uint32_t {
        evLimiting = 1U << 0,       // junction and gate limiting allowed in this evaluation
        evDiscreteUpdate = 1U << 1, // evaluations after a late discrete-state update
        evNewFetLimiting = 1U << 2, // the new FET limiting method (clear: the old one)
        evInitDevices = 1U << 3,
        evInitMatrix = 1U << 4,
        evSourceScale = 1U << 5, // source stepping: sources multiply by source_scale_ratio
        evSelfHeatingOff = 1U << 6,
        evTranBypass = 1U << 7,   // set by the transient analysis; device bypass tests
        evEventSearch = 1U << 8,  // the engine is locating an event
        evDcSourceStep = 1U << 9, // source stepping and the DC flow
        evEventCheck = 1U << 10,  // read by event checks of controlled sources
        evTranStart = 1U << 11,   // the transient analysis has started
        // The transient source ramp: sources multiply by source_ramp_ratio. Kept apart from
        // source stepping so that the two never scale a source through one shared ratio.
        evSourceRamp = 1U << 12,
        evTranNoise = 1U << 13, // the transient evaluates its noise sources
        // Copied from the transient Newton solver's solution state before the event check.
        evNewtonSolutionState = 1U << 14,
    };

    using id_flag_map =
        std::map<granite::circuit::id, bool, granite::circuit::id::less_than_value_type>;

    // The defaults below, then update_global_options (the options "gmin", "device_gmin" and
    // "rmin" must be registered: an unregistered one throws osprey::invalid_option).
    device_input();
    device_input(device_input const&) = default;
    device_input& operator=(device_input const&) = default;
    virtual ~device_input();

    // Reads gmin, device gmin and rmin from the option registry: device gmin is "device_gmin"
    // when that option exists and was set by anyone but the application default, else "gmin".
    void update_global_options();
    // The record on standard output, one item a line.
    void print_status() const;

    std::int32_t analysis_kind = evNoAnalysis;
    std::int32_t phase = evNoPhase;
    std::int32_t step_position = evFirstStep;
    double temperature = 0.0; // K; the circuit temperature passed to preprocessing
    double gmin = 0.0;        // S
    double device_gmin = 0.0; // S, put across junctions by device models
    double rmin = 0.0;        // ohm
    double tvs_abstol = 1e-6; // step control, absolute ("TVS abstol")
    double tvs_reltol = 1e-4; // step control, relative ("TVS reltol")
    double setting_1 = 1e-3;
    double cross_tol_1 = 1e-6; // crossing tests of controlled sources
    double cross_tol_2 = 1e-12;
    double min_step = 1e-15;    // s
    double time = -1.0;         // s
    double previous_step = 0.0; // s
    double eval_value = 0.0;
    std::uint32_t iteration = 0;     // Newton iteration count
    double source_scale_ratio = 0.0; // with evSourceScale
    double frequency = 0.0;          // Hz, small-signal point
    double setting_2 = 0.1;
    double state_value = 0.0;
    double stop_time = 0.0;   // s, transient stop time
    double print_step = 1e-9; // s, transient print step
    double switch_time_value = 1e-9;
    double source_time = 0.0; // s
    double bypass_tol_1 = 1e-7;
    double bypass_tol_2 = 1e-13;
    double further[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    bool switch_flag = false;
    id_flag_map id_flags; // per device of "stick_slip"
    std::uint32_t mode_flags = 0;
    std::uint64_t last_value = 0;
    double source_ramp_ratio = 0.0; // with evSourceRamp
    // The transient's waveform settings, set when it starts: sources evaluate their function at
    // time + time_shift; periodic sources place periodic_brk breakpoints and bound their step
    // to a period / periodic_bnd, with breakpoints at every crossing when periodic_cross.
    double time_shift = 0.0;         // s, "tshift"
    std::uint64_t periodic_brk = 0;  // "periodic_brk"
    std::uint64_t periodic_bnd = 16; // "periodic_bnd"
    bool periodic_cross = false;     // "periodic_cross" not 0
    // The present step's integration coefficients c0, c1, c2 (the derivative of a state is
    // c0 * present + c1 * previous + c2 * before previous); null outside a transient step.
    double const* integration_coeffs = nullptr;
    // The rest of the transient's settings: its time resolution and Newton tolerances, the
    // breakpoint list devices may add to, the solution the devices see, the last Newton
    // failure, and the mark with which a device ends the run after the initial point.
    double tres = 1e-12; // s
    double reltol = 1e-4;
    double vabstol = 1e-6;  // V
    double iabstol = 1e-12; // A
    analysis::breakpoints* breakpoint_list = nullptr;
    double* solution = nullptr;
    std::uint64_t newton_failure = 0;
    bool init_finished = false;
    // The last accepted transient point: its time and its solution, set before the devices
    // accept it. The solution stays as it was until the next point is accepted (the history
    // shift moves it to an older level, and a Newton solve writes level 0 only), so that a
    // device whose acceptance only commits what its next evaluation reads may pass the walk by
    // and commit there. Null where no point was accepted since the transient (re)started.
    double accepted_time = 0.0; // s
    double const* accepted_solution = nullptr;
    // Raised (from any thread of a walk) by a device that changed the value behind one of its
    // linear stamps in an evaluation, as a device whose conductance follows the step does when
    // the step changes: the circuit loads its linear store again after the walk, before the
    // matrix and the right-hand side are formed. Null outside a circuit.
    std::atomic<bool>* linear_values_changed = nullptr;
};

} // namespace voltaic::devices
