// voltaic::analysis::analysis_ac_sweep: the nested frequency sweep of the AC analysis, and the
// base of the nested noise and transfer-function sweeps. It solves the operating point (once,
// or at every point when the sweep-point task changes parameters or the temperature or a
// device is swept), orders the complex matrix, and at every frequency runs the AC solve
// (solve_ac_system, the adjoint solves in the derived sweeps); a point whose solution is not
// finite sends "AC-6" and is not written, the next frequencies are still solved.
//
// Parameter texts: 0 "rdinit", 1 "wrinit", 2 "initerror" (set by the creating analysis).
#pragma once

#include "voltaic/analysis/acflow.h"
#include "voltaic/analysis/analysis_dc_sweep.h"
#include "voltaic/solver/results.h"

#include <memory>

namespace voltaic::solver {
class circuit;
}

namespace voltaic::analysis {

class analysis_ac_sweep : public analysis_dc_sweep {
public:
    enum et_text : std::uint64_t { evRdinit = 0, evWrinit = 1, evInitError = 2 };

    analysis_ac_sweep(task_link& owner, sweep_point const& outer, sweeps const& inner, osprey::id const& reporting_task,
                      output::output_id const& id, solver::results_cache& results_cache);
    ~analysis_ac_sweep() override;

    [[nodiscard]] std::string get_initerror() const override { return parameters.get_str(evInitError); }
    [[nodiscard]] std::string get_wrinit() const override { return parameters.get_str(evWrinit); }
    bool check() override { return true; }
    bool prepare_run() override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    void get_analysis_size(osprey::mem_info& report) const override;
    granite::circuit::parameter_table& get_parameter_table() override { return csParamTable; }

    bool solve_system() override;
    void write_final_outputs() override {}
    bool start_run() override;
    void stop_run() override;
    [[nodiscard]] solver::results const& get_results() const override { return ac_results; }
    void apply_sweep_values() override;
    void write_init_dc_outputs() override;
    [[nodiscard]] bool is_ac_sweep() const override { return true; }
    [[nodiscard]] std::string nodeset_name() const override { return "op"; }

    // The solve at the current frequency.
    virtual void solve_ac_system();
    // "AC-3" (false) without a source with an AC excitation, "AC-4" with their sorted names
    // when there are several.
    virtual bool check_ac_source();

    static granite::circuit::parameter_table csParamTable;

    solver::results ac_results{1, 2}; // n entries, real and imaginary part each
    std::unique_ptr<acflow> ac_flow;  // null when the task's circuit is no solver circuit
    matrix::matrix* real_matrix = nullptr;
    double frequency = 0.0;           // Hz
    bool op_varies = false;

protected:
    // The solver circuit of the task (null for other circuits).
    [[nodiscard]] solver::circuit* solver_circuit() const;
    // Whether the operating point is solved at every point, and the first point's frequency.
    void initialize_from_sweeps();
};

} // namespace voltaic::analysis
