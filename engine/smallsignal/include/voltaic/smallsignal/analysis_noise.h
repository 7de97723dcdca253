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

#include "voltaic/base/export.h"
#include "voltaic/smallsignal/small_signal_task_sweep.h"

#include <cstdint>

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API analysis_noise : public small_signal_task_sweep<analysis_noise> {
public:
    enum et_text : std::uint64_t {
        evOutp = 0,
        evOutn = 1,
        evInsrc = 2,
        evRdinit = 3,
        evInitError = 4,
        evWrinit = 5
    };
    static constexpr small_signal::analysis_texts csTexts{
        "noise", "NOISE", "**   NOISE sweep simulation completed  **\n", false};

    using small_signal_task_sweep::small_signal_task_sweep;
    ~analysis_noise() override;

    // insrc, outp and outn.
    static void declare_parameters(granite::circuit::parameter_table_easy_init& table);
    // The output nodes and the input source resolved, the "noisy" devices prepared.
    bool prepare_run() override;
    // onoise, inoise, total_noise and gain declared; the header without the punch point.
    void output_open() override;
    // With the output and input nodes.
    std::unique_ptr<analysis> create_nested_sweep(task_link& child,
                                                  sweep_point const& point) override;

    static granite::circuit::parameter_table csParamTable;

    std::uint64_t output_positive = 0;
    std::uint64_t output_negative = 0;
    std::uint64_t input_positive = 0;
    std::uint64_t input_negative = 0;
};

} // namespace voltaic::analysis
