// voltaic::analysis::analysis_noise: the noise analysis ("noise"). At every frequency of its
// sweep it reports the noise density at the output node pair ("onoise", V/√Hz), the same
// noise referred to the input source ("inoise"), the gain from that source to the output
// ("gain") and the output noise integrated over the band swept so far ("total_noise", V rms).
// The output nodes and the source are resolved once per run ("ANAL-10" for a node that does
// not exist, then "ANAL-11"); each outer sweep point runs one analysis_noise_sweep.
//
// Its tolerances keep the table defaults when the statement leaves them out (no fallback to
// the global options).
#pragma once

#include "voltaic/analyses/analysis_task_sweep.h"

#include "granite/circuit/flattened/parameter_table.h"

#include <cstdint>

namespace voltaic::analysis {

class analysis_noise : public analysis_task_sweep {
public:
    enum et_number : std::uint64_t { evVabstol = 0, evIabstol = 1, evReltol = 2 };
    enum et_text : std::uint64_t { evOutp = 0, evOutn = 1, evInsrc = 2, evRdinit = 3, evInitError = 4, evWrinit = 5 };

    static analysis* create_analysis(statement_view const& statement, std::vector<sweep_request const*> requests,
                                     task_link& owner);

    analysis_noise(statement_view const& statement, std::vector<sweep_request const*> requests, task_link& owner);
    ~analysis_noise() override;

    [[nodiscard]] std::string get_initerror() const override { return parameters.get_str(evInitError); }
    [[nodiscard]] std::string get_wrinit() const override { return parameters.get_str(evWrinit); }
    [[nodiscard]] bool is_small_signal() const override { return true; }
    bool prepare_run() override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    void cleanup_parameters() override;
    granite::circuit::parameter_table& get_parameter_table() override { return csParamTable; }
    void output_header() override;
    void output_footer() override;
    std::unique_ptr<analysis> create_nested_sweep(task_link& child, sweep_point const& point) override;
    void output_open() override;

    static void init_param_table();
    static granite::circuit::parameter_table csParamTable;

    std::uint64_t output_positive = 0;
    std::uint64_t output_negative = 0;
    std::uint64_t input_positive = 0;
    std::uint64_t input_negative = 0;
};

} // namespace voltaic::analysis
