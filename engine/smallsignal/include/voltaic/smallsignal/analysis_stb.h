// voltaic::analysis::analysis_stb: the stability analysis ("stb"). It measures the loop gain of
// a feedback loop broken at a probe device (a voltage source in the loop) over a frequency
// sweep, and the gain and phase margins. A task-level sweep: each parameter or temperature
// point runs one analysis_stb_sweep in its own sweep-point task. The loop gain goes out as the
// complex analysis result "loopgain" ("volts") at every point, the margins as
// "output::stb_margin_results" at the end of each nested sweep.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/smallsignal/small_signal_task_sweep.h"

#include <cstdint>

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API analysis_stb : public small_signal_task_sweep<analysis_stb> {
public:
    enum et_text : std::uint64_t { evProbe = 0, evRdinit = 1, evInitError = 2, evWrinit = 3 };
    static constexpr small_signal::analysis_texts csTexts{
        "stb", "STB", "**    STB sweep simulation completed    **\n", true};

    // Tolerances the statement leaves out come from the global options.
    analysis_stb(statement_view const& statement, std::vector<sweep_request const*> requests,
                 task_link& owner);
    ~analysis_stb() override;

    // probe.
    static void declare_parameters(granite::circuit::parameter_table_easy_init& table);
    // The tolerances, then the probe.
    void output_header() override;
    // "loopgain" declared.
    void output_open() override;
    // With the probe's name.
    std::unique_ptr<analysis> create_nested_sweep(task_link& child,
                                                  sweep_point const& point) override;

    static granite::circuit::parameter_table csParamTable;
};

} // namespace voltaic::analysis
