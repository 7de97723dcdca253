// The time-step clients that steer towards fixed times or hold fixed limits (the maximum step,
// the constant-step grid, the start of output, the end of the run, punch times, breakpoints),
// the client that sets the step from the integration error, and a placeholder. The transient
// analysis owns them, sets their public times at the start of each run and registers them by
// its step-control scheme; see timestep_server.h for how they are polled.
//
// Rules shared by the clients that approach a target:
//   reached  after an accepted point, remaining <= one double epsilon times the target;
//   sliver   a proposed step s that would stop short of the target distance r by less than a
//            third of itself (s < r and s/3 > r - s) draws an objection of r/2, so two equal
//            steps reach the target; a step that carries the client is never objected to.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/transient/timestep_client.h"

#include <cstdint>
#include <limits>
#include <set>

namespace voltaic::analysis {
class breakpoints;
}

namespace voltaic::analysis::analysis_tran_impl {

// The statement's maximum step.
class VOLTAIC_SOLVER_API timestep_client_tmax : public timestep_client {
public:
    ~timestep_client_tmax() override;
    [[nodiscard]] std::uint32_t answers() const override { return evFirstStep | evForwardStep; }
    timestep get_first_step() override;
    timestep get_forward_step(timestep_input const& input) override;

    double tmax = std::numeric_limits<double>::max(); // s
};

// Constant steps on the grid k * tstep: outputs and transient noise only on grid points (and
// outputs not before tstart); the run ends at the first accepted point at or after tstop.
// The grid times are products, not running sums: a sum of 500 steps of 10 us falls short of
// 5 ms and would add a point past tstop. Times within one double epsilon (relative) of tstart
// or tstop count as on them. tstep must be positive: advance_to leaves the target alone
// otherwise.
class VOLTAIC_SOLVER_API timestep_client_const_step : public timestep_client {
public:
    ~timestep_client_const_step() override;
    [[nodiscard]] std::uint32_t answers() const override {
        return evFirstStep | evForwardStep | evAccept | evAdvance | evOutput | evTrnoise |
               evLastStep | evAtEnd;
    }
    timestep get_first_step() override;
    timestep get_forward_step(timestep_input const& input) override;
    void accept_timepoint(timepoint const& point, timestep const& step,
                          timepoint_result const& result) override;
    void advance_to(timepoint const& point) override;
    bool allowed_to_output() override;
    bool allowed_to_trnoise() override;
    bool is_last_step(timestep const& step) override;
    bool at_end() override;

    timepoint_approach approach;
    double tstep = 0.0;  // s
    double tstart = 0.0; // s
    double tstop = 0.0;  // s
    bool output_ok = true;
    bool trnoise_ok = true;
    bool finished = false;
    std::uint64_t grid_index = 0; // approach.next is grid_index * tstep

private:
    [[nodiscard]] double grid_time(std::uint64_t k) const;
    [[nodiscard]] static bool at_or_after(double t, double mark);
};

// The start of output: no output before tstart, and a point placed on it.
class VOLTAIC_SOLVER_API timestep_client_tstart : public timestep_client {
public:
    ~timestep_client_tstart() override;
    // A start at 0 is passed for good (an advance to any later time keeps it passed), and a
    // passed client gives the default answers: asked nothing in such a run. The analysis sets
    // the fields before it registers the client, when this is read.
    [[nodiscard]] std::uint32_t answers() const override {
        if (passed && approach.next <= 0.0)
            return 0;
        return evFirstStep | evForwardStep | evCheckForwardStep | evAccept | evAdvance | evOutput;
    }
    timestep get_first_step() override;
    timestep get_forward_step(timestep_input const& input) override;
    timestep check_forward_step(timestep_input const& input, timestep const& proposal) override;
    void accept_timepoint(timepoint const& point, timestep const& step,
                          timepoint_result const& result) override;
    void advance_to(timepoint const& point) override;
    bool allowed_to_output() override;

    timepoint_approach approach;
    bool passed = true;
};

// The end of the run, hit exactly.
class VOLTAIC_SOLVER_API timestep_client_tstop : public timestep_client {
public:
    ~timestep_client_tstop() override;
    [[nodiscard]] std::uint32_t answers() const override {
        return evFirstStep | evForwardStep | evCheckForwardStep | evAccept | evAdvance |
               evLastStep | evAtEnd;
    }
    timestep get_first_step() override;
    timestep get_forward_step(timestep_input const& input) override;
    timestep check_forward_step(timestep_input const& input, timestep const& proposal) override;
    void accept_timepoint(timepoint const& point, timestep const& step,
                          timepoint_result const& result) override;
    void advance_to(timepoint const& point) override;
    bool is_last_step(timestep const& step) override;
    bool at_end() override;
    // Whether time t lies on the stop time (within the tolerance of an accepted point),
    // whatever step led there; asked also where this client is not registered.
    [[nodiscard]] bool on_stop_time(double t) const {
        return target_reached(timepoint_approach{t, approach.next, approach.next - t});
    }

    timepoint_approach approach;
    bool reached = false;
};

// Punch times, each hit exactly; `reached` tells the outputs that the accepted point lies on
// one. Several punch times cleared by one point are reported on standard output.
class VOLTAIC_SOLVER_API timestep_client_tpunch : public timestep_client {
public:
    ~timestep_client_tpunch() override;
    // The punch times only shrink during a run: without any at its registration (when this is
    // read) the client proposes and objects to nothing in the run, and is asked only to accept
    // points, which clears `reached`.
    [[nodiscard]] std::uint32_t answers() const override {
        if (times.empty())
            return evAccept;
        return evFirstStep | evForwardStep | evCheckForwardStep | evAccept | evAdvance;
    }
    timestep get_first_step() override;
    timestep get_forward_step(timestep_input const& input) override;
    timestep check_forward_step(timestep_input const& input, timestep const& proposal) override;
    void accept_timepoint(timepoint const& point, timestep const& step,
                          timepoint_result const& result) override;
    void advance_to(timepoint const& point) override;

    timepoint_approach approach;
    std::set<double> times; // s, the punch times still ahead
    bool reached = false;
};

// The breakpoints of the sources, each hit exactly; the proposals name the breakpoint's
// sources as devices. An accepted point that passes more than one breakpoint sends "TRAN-21"
// on "vlt/warning".
class VOLTAIC_SOLVER_API timestep_client_breakpoints : public timestep_client {
public:
    explicit timestep_client_breakpoints(voltaic::analysis::breakpoints& list)
        : breakpoints(list) {}
    ~timestep_client_breakpoints() override;
    [[nodiscard]] std::uint32_t answers() const override {
        return evFirstStep | evForwardStep | evCheckForwardStep | evAccept | evAdvance;
    }
    timestep get_first_step() override;
    timestep get_forward_step(timestep_input const& input) override;
    timestep check_forward_step(timestep_input const& input, timestep const& proposal) override;
    void accept_timepoint(timepoint const& point, timestep const& step,
                          timepoint_result const& result) override;
    void advance_to(timepoint const& point) override;

    voltaic::analysis::breakpoints& breakpoints;
    timepoint_approach approach;

private:
    [[nodiscard]] timestep propose_next(double step) const;
};

// Truncation-error control: the forward step grows with the cube root of the error ratio (at
// most doubling), a rejected point backs up by a fixed fraction or by the error ratio. Its
// restart record "_timestep_client_integration_" holds ltefree as one 8-byte word.
class VOLTAIC_SOLVER_API timestep_client_integration : public timestep_client {
public:
    static constexpr char const* csRecordName = "_timestep_client_integration_";

    ~timestep_client_integration() override;
    [[nodiscard]] std::uint32_t answers() const override {
        return evForwardStep | evBackupStep | evAccept;
    }
    timestep get_forward_step(timestep_input const& input) override;
    timestep get_optimal_max_step(timestep_input const& input) override;
    timestep get_backup_step(timestep const& failed_step, timestep const& last_step,
                             timepoint_result const& result) override;
    void accept_timepoint(timepoint const& point, timestep const& step,
                          timepoint_result const& result) override;
    // False when the record is there already (it stays).
    bool save(save_restore& store) override;
    // A missing record (the saving run did not register this client) leaves ltefree as it is;
    // a record that is not one 8-byte word (a truncated or foreign file) gives false, ltefree
    // unchanged.
    bool restore(save_restore& store) override;

    bool ltefree = true; // the last accepted point was free of truncation error
};

// Built with the analysis, registered by no scheme; it never proposes.
class VOLTAIC_SOLVER_API timestep_client_points : public timestep_client {
public:
    ~timestep_client_points() override;
    [[nodiscard]] std::uint32_t answers() const override { return evForwardStep; }
    timestep get_forward_step(timestep_input const& input) override;
};

} // namespace voltaic::analysis::analysis_tran_impl
