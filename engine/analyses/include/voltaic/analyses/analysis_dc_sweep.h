// voltaic::analysis::analysis_dc_sweep: the nested sweep that solves one DC operating point
// per point. At each point it sets the swept device values, starts from the solution the
// shared cache holds for the outermost level that changes there, runs the DC flow, lets the
// devices accept the point, stores the solution back and writes it. The first solution of
// the whole sweep family goes to the init outputs, the last one to the final outputs.
//
// Parameter texts: 0 "rdinit", 1 "wrinit", 2 "wrfinal", 3 "initerror" (set by the creating
// analysis). After set_dc_op_result every point takes that solution as converged.
#pragma once

#include "voltaic/analyses/analysis_nested_sweep.h"
#include "voltaic/analyses/dcflow.h"
#include "voltaic/base/export.h"
#include "voltaic/circuit/results.h"

#include <memory>

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API analysis_dc_sweep : public analysis_nested_sweep {
public:
    enum et_text : std::uint64_t { evRdinit = 0, evWrinit = 1, evWrfinal = 2, evInitError = 3 };

    analysis_dc_sweep(task_link& owner, sweep_point const& outer, sweeps const& inner,
                      osprey::id const& reporting_task, output::output_id const& id,
                      solver::results_cache& results_cache);
    ~analysis_dc_sweep() override;

    [[nodiscard]] std::string get_initerror() const override {
        return parameters.get_str(evInitError);
    }
    [[nodiscard]] std::string get_wrinit() const override { return parameters.get_str(evWrinit); }
    void set_dc_op_result(solver::results const& r) override;
    // "DC-1": a nested sweep is never checked on its own.
    bool check() override;
    bool prepare_run() override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    void get_analysis_size(osprey::mem_info& report) const override;
    granite::circuit::parameter_table& get_parameter_table() override { return csParamTable; }

    bool solve_system() override;
    void accept_current_point() override;
    void write_final_outputs() override;
    bool start_run() override;
    [[nodiscard]] solver::results const& get_results() const override { return solution; }
    void apply_sweep_values() override;

    virtual void write_init_dc_outputs();
    [[nodiscard]] virtual bool is_ac_sweep() const { return false; }
    // The analysis name whose netlist node sets apply besides every analysis's and this
    // kind's ("op" for the small-signal sweeps, whose operating point it is); the node sets
    // are filled once, here.
    [[nodiscard]] virtual std::string nodeset_name() const { return ""; }

    // The bias point for the small-signal sweeps: the handed-over one, or a DC flow run.
    bool solve_dc(bool keep_op);
    void load_result();
    void save_result();

    static granite::circuit::parameter_table csParamTable;

    solver::results solution{1, 1};
    std::unique_ptr<dcflow> dc_flow;
    bool dc_op_given = false;
    // Set by a sweep whose points all start from the solution they leave behind (one operating
    // point for the whole sweep): the cache and the solution then hold the same bits, and
    // load_result and save_result copy nothing.
    bool cache_holds_solution = false;

private:
    // The node capacitance table under the title; over "capmax": error, exit code 37.
    void write_cap_table(std::string const& title);
    [[nodiscard]] std::uint64_t inner_levels() const;
};

} // namespace voltaic::analysis
