// The exponential waveform of the independent sources: from v1 towards v2 with time constant
// tau1 from td1, back towards v1 with tau2 from td2, repeated every tper.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/sources/function.h"

#include <cstdint>

namespace granite {
class scope;
}

namespace voltaic::devices {

class VOLTAIC_SOLVER_API function_exp : public function {
public:
    enum et_present : std::uint32_t {
        evV1 = 1U << 0,
        evV2 = 1U << 1,
        evTd1 = 1U << 2,
        evTd2 = 1U << 3,
        evTau1 = 1U << 4,
        evTau2 = 1U << 5,
        evTper = 1U << 6,
    };

    static function* create_function(granite::circuit::expansion::function const& record,
                                     granite::circuit::flattened& circuit);
    function_exp();
    explicit function_exp(granite::circuit::expansion::function const& record);

    // "v1" and "v2" required (a current source's "i1", "i2" stand for them).
    void init_function(granite::scope const& scope);

    [[nodiscard]] double get_period() override; // tper
    [[nodiscard]] double get_max() override;    // |v2|
    // A given repetition period must be positive (FUNCTION-31).
    [[nodiscard]] bool check_error(std::string const& device_name,
                                   granite::language::et_id dialect) override;
    // Completes tau1, tau2 (print step), td2 (td1 + print step) and tper (stop time), then adds
    // the rise and fall starts of every repetition before the stop time, once each.
    void get_breakpoints(analysis::breakpoints& list, device_input const& input,
                         granite::circuit::id const& owner) override;
    void print_parameters() const override;
    [[nodiscard]] double eval(double time) override;
    using function::eval;
    [[nodiscard]] double get_dvdt(double t, double h) override; // exact; h unused
    [[nodiscard]] std::size_t get_self_size() const override;

    double v1 = 0.0, v2 = 0.0, td1 = 0.0, td2 = 0.0, tau1 = 0.0, tau2 = 0.0, tper = 0.0; // s
    std::uint32_t present = 0;

private:
    [[nodiscard]] double folded(double t) const;
};

} // namespace voltaic::devices
