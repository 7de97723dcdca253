// voltaic::analysis::analysis_stb: the stability analysis ("stb"). It measures the loop gain of
// a feedback loop broken at a probe device (a voltage source in the loop) over a frequency
// sweep, and the gain and phase margins. A task-level sweep: each parameter or temperature
// point runs one analysis_stb_sweep in its own sweep-point task. The loop gain goes out as the
// complex analysis result "loopgain" ("volts") at every point, the margins as
// "output::stb_margin_results" at the end of each nested sweep.
#pragma once

#include "voltaic/analyses/analysis_task_sweep.h"

#include "granite/circuit/flattened/parameter_table.h"

namespace voltaic::analysis {

class analysis_stb : public analysis_task_sweep {
public:
    enum et_number : std::uint64_t { evVabstol = 0, evIabstol = 1, evReltol = 2 };
    enum et_text : std::uint64_t { evProbe = 0, evRdinit = 1, evInitError = 2, evWrinit = 3 };

    static analysis* create_analysis(statement_view const& statement, std::vector<sweep_request const*> requests,
                                     task_link& owner);

    analysis_stb(statement_view const& statement, std::vector<sweep_request const*> requests, task_link& owner);
    ~analysis_stb() override;

    [[nodiscard]] std::string get_initerror() const override { return parameters.get_str(evInitError); }
    [[nodiscard]] std::string get_wrinit() const override { return parameters.get_str(evWrinit); }
    [[nodiscard]] bool is_small_signal() const override { return true; }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    void cleanup_parameters() override;
    granite::circuit::parameter_table& get_parameter_table() override { return csParamTable; }
    void output_header() override;
    void output_footer() override;
    std::unique_ptr<analysis> create_nested_sweep(task_link& child, sweep_point const& point) override;
    void output_open() override;

    static void init_param_table();
    static granite::circuit::parameter_table csParamTable;
};

} // namespace voltaic::analysis
