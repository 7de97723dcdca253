// voltaic::analysis::analysis_ac_sweep: the nested frequency sweep of the AC analysis, and the
// base of the nested noise and transfer-function sweeps. It solves the operating point (once,
// or at every point when the sweep-point task changes parameters or the temperature or a
// device is swept), orders the complex matrix, and at every frequency runs the AC solve
// (solve_ac_system, the adjoint solves in the derived sweeps); a point whose solution is not
// finite sends "AC-6" and is not written, the next frequencies are still solved.
//
// Parameter texts: 0 "rdinit", 1 "wrinit", 2 "initerror" (set by the creating analysis).
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/smallsignal/analysis_freq_sweep.h"

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API analysis_ac_sweep : public analysis_freq_sweep {
public:
    analysis_ac_sweep(task_link& owner, sweep_point const& outer, sweeps const& inner,
                      osprey::id const& reporting_task, output::output_id const& id,
                      solver::results_cache& results_cache);
    ~analysis_ac_sweep() override;

    // The frequency sweep's preparation, then the complex solution registered with the task.
    bool prepare_run() override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    void get_analysis_size(osprey::mem_info& report) const override;
    granite::circuit::parameter_table& get_parameter_table() override { return csParamTable; }

    bool solve_system() override;
    bool start_run() override;
    [[nodiscard]] bool is_ac_sweep() const override { return true; }

    // The solve at the current frequency.
    virtual void solve_ac_system();
    // "AC-3" (false) without a source with an AC excitation, "AC-4" with their sorted names
    // when there are several.
    virtual bool check_ac_source();

    static granite::circuit::parameter_table csParamTable;
};

} // namespace voltaic::analysis
