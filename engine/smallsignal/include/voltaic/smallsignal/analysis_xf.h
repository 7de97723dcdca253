// voltaic::analysis::analysis_xf: the transfer-function analysis ("xf"). At every frequency
// of its sweep one adjoint solve from the output node pair gives the complex transfer from
// every independent source to V(outp) − V(outn): an analysis result per source, named after
// it, in "V/V" for a voltage source and "V/A" for a current source, in name order.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/smallsignal/small_signal_task_sweep.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API analysis_xf : public small_signal_task_sweep<analysis_xf> {
public:
    enum et_text : std::uint64_t {
        evOutp = 0,
        evOutn = 1,
        evRdinit = 2,
        evInitError = 3,
        evWrinit = 4
    };
    static constexpr small_signal::analysis_texts csTexts{
        "xf", "XF", "**       XF simulation completed       **\n", false};

    // Source name -> the rows whose difference is its transfer (second 0: the first alone).
    using output_map = std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>;

    using small_signal_task_sweep::small_signal_task_sweep;
    ~analysis_xf() override;

    // outp and outn.
    static void declare_parameters(granite::circuit::parameter_table_easy_init& table);
    // The output nodes resolved and the source maps filled (the base prepared in any case).
    bool prepare_run() override;
    // One complex result per source, in name order.
    void output_open() override;
    // With the output nodes and the transfer-output map.
    std::unique_ptr<analysis> create_nested_sweep(task_link& child,
                                                  sweep_point const& point) override;
    // The frame's size and the two maps.
    void get_analysis_size(osprey::mem_info& report) const override;

    static granite::circuit::parameter_table csParamTable;

    std::uint64_t output_positive = 0;
    std::uint64_t output_negative = 0;
    output_map transfer_outputs;
    std::map<std::string, std::string> units;
};

} // namespace voltaic::analysis
