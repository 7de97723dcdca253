// voltaic::analysis::analysis_ac: the AC analysis ("ac"). A task-level sweep: parameter and
// temperature sweeps become sweep-point tasks, each running one analysis_ac_sweep over the
// frequency (and device) sweeps. The tolerances the statement leaves out come from the global
// options; they serve the operating-point solves, not the linear small-signal solve. The
// operating point goes to "<cml::id or spice>.init.ac" unless "wrinit" names a file.
#pragma once

#include "voltaic/analyses/analysis_task_sweep.h"

#include "granite/circuit/flattened/parameter_table.h"

namespace voltaic::analysis {

class analysis_ac : public analysis_task_sweep {
public:
    enum et_number : std::uint64_t { evVabstol = 0, evIabstol = 1, evReltol = 2 };
    enum et_text : std::uint64_t { evRdinit = 0, evInitError = 1, evWrinit = 2 };

    static analysis* create_analysis(statement_view const& statement, std::vector<sweep_request const*> requests,
                                     task_link& owner);

    analysis_ac(statement_view const& statement, std::vector<sweep_request const*> requests, task_link& owner);
    ~analysis_ac() override;

    [[nodiscard]] std::string get_initerror() const override { return parameters.get_str(evInitError); }
    [[nodiscard]] std::string get_wrinit() const override { return parameters.get_str(evWrinit); }
    [[nodiscard]] bool is_small_signal() const override { return true; }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    void cleanup_parameters() override;
    granite::circuit::parameter_table& get_parameter_table() override { return csParamTable; }
    void output_header() override;
    void output_footer() override;
    std::unique_ptr<analysis> create_nested_sweep(task_link& child, sweep_point const& point) override;

    static void init_param_table();
    static granite::circuit::parameter_table csParamTable;
};

} // namespace voltaic::analysis
