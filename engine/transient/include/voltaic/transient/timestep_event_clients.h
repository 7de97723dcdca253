// The time-step clients that listen to the circuit and to the measurements: source slew and
// source step limits (dvdt), the devices' bound steps (boundstep), backing up onto a device's
// crossing (devices) or discontinuity (discontinuity), and the step limits and time windows
// that measures ask for (measures). Like the clients of timestep_clients.h they are members
// of the transient analysis and registered by its step-control scheme.
//
// After each solved point the run loop lets the circuit check its devices' events; the devices
// and discontinuity clients read that record (the circuit's device output) when the server
// asks them whether to reject the point.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/transient/timestep_client.h"

#include <cstdint>

namespace osprey {
class id;
}
namespace voltaic::analysis {
class circuit_link;
}
namespace voltaic::output {
class controller;
class measurements;
class output_id;
} // namespace voltaic::output
namespace voltaic::solver {
class results;
}

namespace voltaic::analysis::analysis_tran_impl {

// The first step is held so that no source slews by more than its tolerance over it, and a
// forward step is held to what the sources allow from the last accepted time.
class VOLTAIC_SOLVER_API timestep_client_dvdt : public timestep_client {
public:
    timestep_client_dvdt(circuit_link& c, solver::results& r) : circuit(c), results(r) {}
    ~timestep_client_dvdt() override;
    [[nodiscard]] std::uint32_t answers() const override {
        return evCheckFirstStep | evCheckForwardStep;
    }
    timestep check_first_step(timestep const& proposal) override;
    timestep check_forward_step(timestep_input const& input, timestep const& proposal) override;

    circuit_link& circuit;
    solver::results& results;
};

// The smallest bound step the devices of group "boundstep" give.
class VOLTAIC_SOLVER_API timestep_client_boundstep : public timestep_client {
public:
    explicit timestep_client_boundstep(circuit_link& c) : circuit(c) {}
    ~timestep_client_boundstep() override;
    [[nodiscard]] std::uint32_t answers() const override { return evFirstStep | evForwardStep; }
    timestep get_first_step() override;
    timestep get_forward_step(timestep_input const& input) override;

    circuit_link& circuit;
};

// A converged point whose step missed a device's crossing is rejected, and the step to the
// crossing proposed; when that step (or the same step again) fails, half of it is proposed
// once more and the search ends.
class VOLTAIC_SOLVER_API timestep_client_devices : public timestep_client {
public:
    explicit timestep_client_devices(circuit_link& c) : circuit(c) {}
    ~timestep_client_devices() override;
    // Its first and forward steps are the default "no proposal": not asked for them.
    [[nodiscard]] std::uint32_t answers() const override {
        return evBackupStep | evBackup | evAccept | evAdvance;
    }
    timestep get_first_step() override;
    timestep get_forward_step(timestep_input const& input) override;
    timestep get_backup_step(timestep const& failed_step, timestep const& last_step,
                             timepoint_result const& result) override;
    backup get_backup(backup_input const& input, timestep const& solved_step,
                      timestep const& last_step) override;
    void accept_timepoint(timepoint const& point, timestep const& step,
                          timepoint_result const& result) override;
    void advance_to(timepoint const& point) override;

    circuit_link& circuit;
    double time = 0.0; // s, the last accepted or advanced time
    timestep tried;    // the step that failed when the event step was first proposed
    bool pending = false;
    double event_step = 0.0; // s, from time to the crossing
};

// A point past a device's discontinuity is rejected and the step to it proposed; the point
// after the discontinuity starts with the minimum resolution tres.
class VOLTAIC_SOLVER_API timestep_client_discontinuity : public timestep_client {
public:
    timestep_client_discontinuity(circuit_link& c, solver::results& r) : circuit(c), results(r) {}
    ~timestep_client_discontinuity() override;
    // Its first step is the default "no proposal": not asked for it.
    [[nodiscard]] std::uint32_t answers() const override {
        return evForwardStep | evBackupStep | evBackup | evAccept | evAdvance;
    }
    timestep get_first_step() override;
    timestep get_forward_step(timestep_input const& input) override;
    timestep get_backup_step(timestep const& failed_step, timestep const& last_step,
                             timepoint_result const& result) override;
    backup get_backup(backup_input const& input, timestep const& solved_step,
                      timestep const& last_step) override;
    void accept_timepoint(timepoint const& point, timestep const& step,
                          timepoint_result const& result) override;
    void advance_to(timepoint const& point) override;

    circuit_link& circuit;
    solver::results& results;
    bool pending = false;
    double time = 0.0; // s
};

// The measures' wishes: the smallest maximum step any measure asks for now, and time windows
// with a maximum step (gathered once per output opening by extract_measure_requirements), each
// window boundary hit exactly; a boundary that an accepted point reached or passed gives way to
// the next. The measures are those of the analysis's output collection.
class VOLTAIC_SOLVER_API timestep_client_measures : public timestep_client {
public:
    timestep_client_measures(output::controller& c, osprey::id const& run_id,
                             output::output_id const& oid);
    ~timestep_client_measures() override;
    // Nothing once the requirements came from a store without measures: with no window and no
    // measure to ask for a dynamic limit, every answer is the default for the rest of the run.
    [[nodiscard]] std::uint32_t answers() const override {
        return idle_ ? 0 : evFirstStep | evForwardStep | evCheckForwardStep | evAccept;
    }
    timestep get_first_step() override;
    timestep get_forward_step(timestep_input const& input) override;
    timestep check_forward_step(timestep_input const& input, timestep const& proposal) override;
    void accept_timepoint(timepoint const& point, timestep const& step,
                          timepoint_result const& result) override;
    // Builds the windows from the measures' static requirements (times counted back from the
    // end are taken from tstop) and aims at the first window boundary. The server is to read
    // answers() again afterwards.
    void extract_measure_requirements();

    event_windows windows;
    // Aims at the largest double until the requirements are extracted, so that a client asked
    // before does not cap the step at 0.
    timepoint_approach approach;
    double tstop = 0.0; // s
    output::controller& controller;
    osprey::id const& run;
    output::output_id const& output;

private:
    // The analysis's measurements. Found once an output is opened: the collection then lives
    // in the controller until its task ends, and is asked for a requirement at every point.
    // Looked up afresh while no output was opened.
    [[nodiscard]] output::measurements const* measures() const;
    [[nodiscard]] output::measurements const* find_measures() const;
    [[nodiscard]] timestep propose_capped(double cap) const;

    output::measurements const* opened_measures_ = nullptr;
    bool opened_ = false;
    bool idle_ = false; // the extracted store holds no measure (none is added later)
};

} // namespace voltaic::analysis::analysis_tran_impl
