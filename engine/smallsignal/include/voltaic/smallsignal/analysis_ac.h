// voltaic::analysis::analysis_ac: the AC analysis ("ac"). A task-level sweep: parameter and
// temperature sweeps become sweep-point tasks, each running one analysis_ac_sweep over the
// frequency (and device) sweeps. The tolerances the statement leaves out come from the global
// options; they serve the operating-point solves, not the linear small-signal solve. The
// operating point goes to "<cml::id or spice>.init.ac" unless "wrinit" names a file.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/smallsignal/small_signal_task_sweep.h"

#include <cstdint>

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API analysis_ac : public small_signal_task_sweep<analysis_ac> {
public:
    enum et_text : std::uint64_t { evRdinit = 0, evInitError = 1, evWrinit = 2 };
    static constexpr small_signal::analysis_texts csTexts{
        "ac", "AC", "**    AC sweep simulation completed    **\n", false};

    analysis_ac(statement_view const& statement, std::vector<sweep_request const*> requests,
                task_link& owner);
    ~analysis_ac() override;

    std::unique_ptr<analysis> create_nested_sweep(task_link& child,
                                                  sweep_point const& point) override;

    static granite::circuit::parameter_table csParamTable;
};

} // namespace voltaic::analysis
