// The single-frequency FM waveform: vo + va sin(2 pi fc x + mdi sin(2 pi fs x)), x = t - td.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/sources/function.h"

#include <cstdint>

namespace granite {
class scope;
}

namespace voltaic::devices {

class VOLTAIC_SOLVER_API function_sffm : public function {
public:
    enum et_present : std::uint32_t {
        evVo = 1U << 0,
        evVa = 1U << 1,
        evFc = 1U << 2,
        evMdi = 1U << 3,
        evFs = 1U << 4,
        evTd = 1U << 5,
    };

    static function* create_function(granite::circuit::expansion::function const& record,
                                     granite::circuit::flattened& circuit);
    function_sffm();
    explicit function_sffm(granite::circuit::expansion::function const& record);

    // "vo" and "va" required ("io", "ia" stand for them).
    void init_function(granite::scope const& scope);

    [[nodiscard]] double get_delay() override;
    [[nodiscard]] double get_max() override;
    // The delay; completes fc and fs (1/stop time) and the step of 16 per fastest period.
    void get_breakpoints(analysis::breakpoints& list, device_input const& input,
                         granite::circuit::id const& owner) override;
    // The uniform step, shortened to the next peak of the carrier's phase.
    [[nodiscard]] std::pair<bool, double> get_boundstep(device_input const& input) override;
    [[nodiscard]] double eval(double time) override;
    using function::eval;
    [[nodiscard]] double get_dvdt(double t, double h) override; // exact; h unused
    [[nodiscard]] std::size_t get_self_size() const override;
    // The sine of the phase minus the target sign, and its derivative (the peak search).
    [[nodiscard]] double fx(double y) override;
    [[nodiscard]] double dfdx(double y) override;

    double vo = 0.0, va = 0.0, fc = 0.0, mdi = 0.0, fs = 0.0, td = 0.0; // Hz, s
    double max_step = 0.0;                                              // s
    double target_sign = 1.0; // +1 a maximum is sought, -1 a minimum
    std::uint32_t present = 0;
};

} // namespace voltaic::devices
