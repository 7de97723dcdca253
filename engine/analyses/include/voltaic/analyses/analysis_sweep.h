// voltaic::analysis::analysis_sweep: the base of every analysis that steps through points.
// Its run is one fixed loop over virtual steps:
//
//   start_run            false: the run fails, nothing else is called
//   accept_current_point, write_init_outputs
//   is_init_finished     true: the run fails (no loop)
//   is_start_final       true: the accepted first point is already the last (no loop)
//   set_first_point, start_loop (then the points run in a thread region when holds_threads)
//   per point: check_last_point, solve_system (true: accept_and_write_current_point, by
//              default accept_current_point then write_outputs),
//              display_sweep_point; the loop ends at status 1 or 3, when is_finished, or on
//              a stop signal (2, 15, 5901, 5902); otherwise advance_to_next_point
//   stop_loop, write_final_outputs, stop_run
//
// A point that does not converge is neither accepted nor written; whether it ends the run is
// the deriving class's choice (its status and is_finished). State 2 set during the loop does
// not end it; it fails the run.
#pragma once

#include "voltaic/analyses/analysis.h"
#include "voltaic/base/export.h"

#include <cstdint>
#include <utility>

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API analysis_sweep : public analysis {
public:
    analysis_sweep(statement_view const& statement, task_link& owner);
    analysis_sweep(task_link& owner, output::output_id const& id);
    ~analysis_sweep() override;

    std::pair<bool, bool> run() override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }

    [[nodiscard]] virtual bool is_last_point() = 0;
    [[nodiscard]] virtual bool is_finished() = 0;
    [[nodiscard]] virtual bool is_init_finished();
    [[nodiscard]] virtual bool is_start_final();
    virtual bool solve_system() = 0;
    virtual void accept_current_point();
    // accept_current_point() then write_outputs(); an analysis that times both may override
    // it to hand the timing from the one to the other at one instant.
    virtual void accept_and_write_current_point();
    virtual void write_init_outputs();
    virtual void write_final_outputs();
    virtual void write_outputs();
    virtual void display_sweep_point();
    virtual void advance_to_next_point();
    virtual void set_first_point();
    virtual void check_last_point();
    virtual bool start_run() = 0;
    virtual void start_loop();
    virtual void stop_loop();
    virtual void stop_run();
    // Whether the loop runs in a thread region (osprey/slot_region.h): the passes of its points
    // and of the accepts between them then find the other threads waiting.
    [[nodiscard]] virtual bool holds_threads();

    // Whether point n is reported on the console under `display_frequency` (0 none, n > 0
    // every n-th, -m the first m and then every 10th, 100th, 1000th as the points grow).
    bool display_current_point(std::uint32_t n);

    std::int32_t display_frequency = 1;
    std::int32_t display_step = 10;
};

} // namespace voltaic::analysis
