// voltaic::analysis::analysis_dc: the DC analysis ("dc"). A task-level sweep whose nested
// analysis is the nested DC sweep: parameter and temperature sweeps become sweep-point
// tasks, the device sweeps are stepped inside each, one operating point per point. The
// tolerances the statement leaves out come from the options of the same names; the first
// and last solutions go to "<cml::id or spice>.init.dc" and ".final.dc" unless named.
#pragma once

#include "voltaic/analyses/analysis_task_sweep.h"
#include "voltaic/base/export.h"

#include "granite/circuit/flattened/parameter_table.h"

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API analysis_dc : public analysis_task_sweep {
public:
    enum et_number : std::uint64_t { evReltol = 0, evVabstol = 1, evIabstol = 2 };
    enum et_text : std::uint64_t { evRdinit = 0, evInitError = 1, evWrinit = 2, evWrfinal = 3 };

    static analysis* create_analysis(statement_view const& statement,
                                     std::vector<sweep_request const*> requests, task_link& owner);

    analysis_dc(statement_view const& statement, std::vector<sweep_request const*> requests,
                task_link& owner);
    ~analysis_dc() override;

    [[nodiscard]] std::string get_initerror() const override {
        return parameters.get_str(evInitError);
    }
    [[nodiscard]] std::string get_wrinit() const override { return parameters.get_str(evWrinit); }
    void cleanup_parameters() override;
    granite::circuit::parameter_table& get_parameter_table() override { return csParamTable; }
    void output_header() override;
    void output_footer() override;
    std::unique_ptr<analysis> create_nested_sweep(task_link& child,
                                                  sweep_point const& point) override;

    // The options' tolerances for those the statement does not give.
    void set_tolerance();

    static void init_param_table();
    static granite::circuit::parameter_table csParamTable;
};

} // namespace voltaic::analysis
