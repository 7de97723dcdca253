// voltaic::analysis::analysis_task_sweep: the base of the analyses whose statement may carry
// sweeps and whose points are solved by an analysis nested in a child task (DC, and the
// small-signal analyses). Parameter and temperature sweeps change the circuit, so each of
// their points runs in a sweep-point task of its own; device and frequency sweeps run inside
// every sweep-point task in one nested analysis the concrete class creates.
//
//   prepare_run   builds the descriptions once (SWEEP-13 per request that cannot be used,
//                 SWEEP-16 without any, SWEEP-17 for "ac"/"xf" without a frequency sweep)
//   run           header and output opened; per task-level point: the child task is made,
//                 "output::nested_sweep_begin" (child, parent), the child runs,
//                 "output::nested_sweep_end" (child), the child is destroyed; a child's
//                 non-zero exit code ends the loop; afterwards the global scope is restored
//                 when parameters or the temperature were swept, footer, output closed.
//
// A shared results cache, one entry per description, lets every point start from a solution
// found before (see analysis_dc_sweep).
#pragma once

#include "voltaic/analyses/analysis.h"
#include "voltaic/analyses/results_cache.h"
#include "voltaic/analyses/sweep_info.h"
#include "voltaic/base/export.h"
#include "voltaic/circuit/results.h"
#include "voltaic/output/header.h"

#include <memory>
#include <vector>

namespace voltaic::analysis {

// One sweep request of a statement as the driver keeps it: its own check against the task
// and its description.
class VOLTAIC_SOLVER_API sweep_request {
public:
    virtual ~sweep_request();
    [[nodiscard]] virtual bool check(task_link& task) const = 0;
    [[nodiscard]] virtual std::unique_ptr<sweep_info> create_sweep_info(task_link& task) const = 0;
};

class VOLTAIC_SOLVER_API analysis_task_sweep : public analysis {
public:
    // The requests are the statement's, in statement order; not owned.
    analysis_task_sweep(statement_view const& statement, std::vector<sweep_request const*> requests,
                        task_link& owner);
    ~analysis_task_sweep() override;

    void set_dc_op_result(solver::results const& r) override;
    // Every request's check, all of them even after a failure.
    bool check() override;
    bool prepare_run() override;
    std::pair<bool, bool> run() override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    void get_analysis_size(osprey::mem_info& report) const override;

    virtual void output_header();
    virtual void output_footer();
    virtual std::unique_ptr<analysis> create_nested_sweep(task_link& child,
                                                          sweep_point const& point);
    virtual void output_open();

    void process_sweeps();
    std::unique_ptr<task_link> create_task(sweep_point const& point, bool first, bool last);
    task_result run_task(task_link& child);
    bool start_run();
    void stop_run();
    void output_close();

    sweeps task_sweeps;
    sweeps nested_sweeps;
    std::vector<sweep_request const*> requests;
    output::header header;
    solver::results_cache cache;
    solver::results dc_op_result;
    bool dc_op_given = false;
    bool sweeps_processed = false;
    bool temperature_swept = false;
    bool frequency_swept = false;

private:
    std::vector<std::unique_ptr<sweep_info>> infos_;
};

} // namespace voltaic::analysis
