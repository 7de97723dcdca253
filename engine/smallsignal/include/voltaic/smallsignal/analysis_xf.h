// voltaic::analysis::analysis_xf: the transfer-function analysis ("xf"). At every frequency
// of its sweep one adjoint solve from the output node pair gives the complex transfer from
// every independent source to V(outp) − V(outn): an analysis result per source, named after
// it, in "V/V" for a voltage source and "V/A" for a current source, in name order.
#pragma once

#include "voltaic/analyses/analysis_task_sweep.h"

#include "granite/circuit/flattened/parameter_table.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace voltaic::analysis {

class analysis_xf : public analysis_task_sweep {
public:
    enum et_number : std::uint64_t { evVabstol = 0, evIabstol = 1, evReltol = 2 };
    enum et_text : std::uint64_t { evOutp = 0, evOutn = 1, evRdinit = 2, evInitError = 3, evWrinit = 4 };

    // Source name -> the rows whose difference is its transfer (second 0: the first alone).
    using output_map = std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>;

    static analysis* create_analysis(statement_view const& statement, std::vector<sweep_request const*> requests,
                                     task_link& owner);

    analysis_xf(statement_view const& statement, std::vector<sweep_request const*> requests, task_link& owner);
    ~analysis_xf() override;

    [[nodiscard]] std::string get_initerror() const override { return parameters.get_str(evInitError); }
    [[nodiscard]] std::string get_wrinit() const override { return parameters.get_str(evWrinit); }
    [[nodiscard]] bool is_small_signal() const override { return true; }
    bool prepare_run() override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    void get_analysis_size(osprey::mem_info& report) const override;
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
    output_map transfer_outputs;
    std::map<std::string, std::string> units;
};

} // namespace voltaic::analysis
