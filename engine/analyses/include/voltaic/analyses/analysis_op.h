// voltaic::analysis::analysis_op: the operating-point analysis ("op"). It solves the DC
// operating point with its own DC flow (unless another analysis handed it one through
// set_dc_op_result) and publishes it as one sweep point: the initial-value results for the
// write-init file, the node results and, when asked, the node resistance and capacitance
// tables. Its output stream is opened and closed on every path, also after a failed solve.
#pragma once

#include "voltaic/analyses/analysis.h"
#include "voltaic/analyses/dcflow.h"
#include "voltaic/base/export.h"
#include "voltaic/circuit/results.h"

#include "granite/circuit/flattened/parameter_table.h"

#include <memory>
#include <string>

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API analysis_op : public analysis {
public:
    enum et_number : std::uint64_t { evReltol = 0, evVabstol = 1, evIabstol = 2 };
    enum et_text : std::uint64_t { evRdinit = 0, evInitError = 1, evWrinit = 2 };

    static analysis* create_analysis(statement_view const& statement, task_link& owner);

    analysis_op(statement_view const& statement, task_link& owner);
    ~analysis_op() override;

    [[nodiscard]] std::string get_initerror() const override;
    [[nodiscard]] std::string get_wrinit() const override;
    void set_dc_op_result(solver::results const& r) override;
    [[nodiscard]] bool is_small_signal() const override { return true; }
    bool check() override { return true; }
    bool prepare_run() override;
    std::pair<bool, bool> run() override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    void get_analysis_size(osprey::mem_info& report) const override;
    void cleanup_parameters() override;
    granite::circuit::parameter_table& get_parameter_table() override { return csParamTable; }

    static void init_param_table();
    static granite::circuit::parameter_table csParamTable;

    solver::results op_results{1, 1};
    std::unique_ptr<dcflow> flow;
    bool dc_result_given = false;

private:
    void output_header();
    void output_open();
    void output_point(circuit_link& c);
    void output_close();
    void output_footer();
};

} // namespace voltaic::analysis
