// voltaic::analysis::analysis_xf_sweep: the nested frequency sweep of the transfer-function
// analysis: the AC sweep with the adjoint solve (+1 at outp, −1 at outn) in place of the
// direct one, and one complex result per source of the analysis' transfer-output map.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/smallsignal/analysis_ac_sweep.h"
#include "voltaic/smallsignal/analysis_xf.h"

#include <complex>
#include <cstdint>

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API analysis_xf_sweep : public analysis_ac_sweep {
public:
    using analysis_ac_sweep::analysis_ac_sweep;
    ~analysis_xf_sweep() override;

    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    granite::circuit::parameter_table& get_parameter_table() override { return csParamTable; }
    void get_analysis_results(output_port& out, output::analysis_results& r) override;
    void solve_ac_system() override;
    bool check_ac_source() override { return true; }

    // x[first] − x[second] of the adjoint solution; x[first] alone when second is 0.
    [[nodiscard]] std::complex<double> get_output_value(std::uint64_t first,
                                                        std::uint64_t second) const;

    static granite::circuit::parameter_table csParamTable;

    std::uint64_t output_positive = 0;
    std::uint64_t output_negative = 0;
    analysis_xf::output_map const* transfer_outputs = nullptr; // the analysis' map, not owned
};

} // namespace voltaic::analysis
