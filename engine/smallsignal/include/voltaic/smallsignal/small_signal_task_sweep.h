// voltaic::analysis::small_signal_task_sweep<Self>: what the four task-level small-signal
// analyses (ac, noise, xf, stb) share on top of analysis_task_sweep. Their parameter and
// temperature sweeps run as sweep-point tasks, each with one nested frequency sweep; the frame
// gives them the factory of the constructor table, the parameter table with the six common
// parameters, the store filled from the statement, the initial-value texts and their default
// file name, the printed header and footer, and the nested sweep made with the tolerances and
// initial-value texts handed over.
//
// Self supplies its texts, its own parameters and the text slots of its three initial-value
// parameters (the tolerances are the frame's numbers 0, 1 and 2):
//
//   class analysis_xf : public small_signal_task_sweep<analysis_xf> {
//   public:
//       enum et_text : std::uint64_t { evOutp = 0, evOutn = 1, evRdinit = 2, evInitError = 3,
//       evWrinit = 4 }; static constexpr small_signal::analysis_texts csTexts{"xf", "XF", "**  ...
//       **\n", false}; using small_signal_task_sweep::small_signal_task_sweep; static void
//       declare_parameters(granite::circuit::parameter_table_easy_init& table);  // outp, outn
//       static granite::circuit::parameter_table csParamTable;
//       std::unique_ptr<analysis> create_nested_sweep(task_link& child, sweep_point const& point)
//       override {   auto nested = make_nested_sweep<analysis_xf_sweep>(child, point); ... its own
//       fields ...  }
//   };
//
// and its own preparation and, where it declares analysis results, its output_open through
// small_signal::open_output.
#pragma once

#include "voltaic/analyses/analysis_task_sweep.h"
#include "voltaic/base/export.h"
#include "voltaic/smallsignal/small_signal.h"

#include "granite/circuit/flattened/parameter_table.h"
#include "granite/circuit/flattened/parameter_table_easy_init.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace voltaic::analysis {

template <class Self>
class VOLTAIC_SOLVER_API small_signal_task_sweep : public analysis_task_sweep {
public:
    // The number slots of the tolerances, the same in the four analyses.
    enum et_number : std::uint64_t {
        evVabstol = small_signal::evVabstol,
        evIabstol = small_signal::evIabstol,
        evReltol = small_signal::evReltol
    };

    // The constructor table's factory; the caller owns the analysis.
    static analysis* create_analysis(statement_view const& statement,
                                     std::vector<sweep_request const*> requests, task_link& owner) {
        return new Self(statement, std::move(requests), owner);
    }

    // Fills Self's table once per process: the six common parameters, then Self's own.
    static void init_param_table() {
        if (!Self::csParamTable.get_parameters().empty())
            return;
        granite::circuit::parameter_table_easy_init table(&Self::csParamTable, Self::csTexts.kind);
        small_signal::declare_common_parameters(table, Self::evRdinit, Self::evInitError,
                                                Self::evWrinit);
        Self::declare_parameters(table);
        table.finish();
    }

    // The statement's parameters stored here already, so that Self's constructor finds them:
    // the table and the wrinit completion init_memory calls are this frame's own.
    small_signal_task_sweep(statement_view const& statement, std::vector<sweep_request const*> reqs,
                            task_link& owner)
        : analysis_task_sweep(statement, std::move(reqs), owner) {
        take_parameters(Self::csParamTable, init_param_table);
    }

    [[nodiscard]] std::string get_initerror() const override {
        return parameters.get_str(Self::evInitError);
    }
    [[nodiscard]] std::string get_wrinit() const override {
        return parameters.get_str(Self::evWrinit);
    }
    [[nodiscard]] bool is_small_signal() const override { return true; }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(Self); }
    void cleanup_parameters() override { small_signal::complete_wrinit(*this, Self::evWrinit); }
    granite::circuit::parameter_table& get_parameter_table() override { return Self::csParamTable; }
    // The title and the tolerances.
    void output_header() override { small_signal::print_header(*this, Self::csTexts.title); }
    void output_footer() override {
        small_signal::print_footer(Self::csTexts.footer, Self::csTexts.wide_footer);
    }

protected:
    // No parameters beyond the common six (Self declares its own under the same name).
    static void declare_parameters(granite::circuit::parameter_table_easy_init& /*table*/) {}

    // The nested sweep of one task-level point, with this analysis' sweeps, output and results
    // cache, its tolerances and its three initial-value texts.
    template <class Nested>
    std::unique_ptr<Nested> make_nested_sweep(task_link& child, sweep_point const& point) {
        auto nested =
            std::make_unique<Nested>(child, point, nested_sweeps, get_task_id(), output, cache);
        small_signal::hand_over(*this, *nested, Self::evRdinit, Self::evWrinit, Self::evInitError);
        return nested;
    }
};

} // namespace voltaic::analysis
