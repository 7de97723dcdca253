// The damped sine of the independent sources, optionally with a second damped tone added:
//   vo + va e^(-theta x) sin(2 pi freq x + phase), x = t - td (and the same for the "2" tone).
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/sources/breakpoints.h"
#include "voltaic/sources/function.h"

#include <cstdint>

namespace granite {
class scope;
}

namespace voltaic::devices {

class VOLTAIC_SOLVER_API function_sin : public function {
public:
    // Bits of `present`, in parameter order.
    enum et_present : std::uint32_t {
        evVo = 1U << 0,
        evVa = 1U << 1,
        evFreq = 1U << 2,
        evTd = 1U << 3,
        evTheta = 1U << 4,
        evPhase = 1U << 5,
        evVo2 = 1U << 6,
        evVa2 = 1U << 7,
        evFreq2 = 1U << 8,
        evTd2 = 1U << 9,
        evTheta2 = 1U << 10,
        evPhase2 = 1U << 11,
    };

    static function* create_function(granite::circuit::expansion::function const& record,
                                     granite::circuit::flattened& circuit);
    function_sin();
    explicit function_sin(granite::circuit::expansion::function const& record);

    // "vo", "va" required. "va2" without "vo2" is an error (FUNCTION-14 VO2); "vo2" without
    // "va2" only a warning (the second tone is then the offset vo2).
    void init_function(granite::scope const& scope);

    [[nodiscard]] double get_period() override; // 1/freq, -1 while freq is not positive
    [[nodiscard]] double get_delay() override;
    [[nodiscard]] double get_max() override;
    // A frequency that is given must be positive (FUNCTION-31): it sets the period.
    [[nodiscard]] bool check_error(std::string const& device_name,
                                   granite::language::et_id dialect) override;
    // Completes freq (1/stop time), then the delay, the quarter periods (with periodic_cross)
    // and periodic_brk uniform points per period; the quarter periods of a second tone.
    void get_breakpoints(analysis::breakpoints& list, device_input const& input,
                         granite::circuit::id const& owner) override;
    // periodic_bnd steps per period of the faster tone, shortened to the next extremum.
    [[nodiscard]] std::pair<bool, double> get_boundstep(device_input const& input) override;
    void print_parameters() const override;
    [[nodiscard]] double eval(double time) override;
    using function::eval;
    // The exact slope; the step is not used.
    [[nodiscard]] double get_dvdt(double t, double h) override;
    [[nodiscard]] std::size_t get_self_size() const override;
    // The slope and its derivative: simple_newton finds the waveform's extrema.
    [[nodiscard]] double fx(double x) override;
    [[nodiscard]] double dfdx(double x) override;

    analysis::breakpoint_scheduler_periodic scheduler;
    analysis::breakpoint_scheduler_periodic scheduler2;
    double vo = 0.0, va = 0.0, freq = 0.0, td = 0.0, theta = 0.0,
           phase = 0.0; // Hz, s, 1/s, degrees
    double vo2 = 0.0, va2 = 0.0, freq2 = 0.0, td2 = 0.0, theta2 = 0.0, phase2 = 0.0;
    std::uint32_t present = 0;

private:
    [[nodiscard]] bool has_second_tone() const { return vo2 != 0.0 || va2 != 0.0; }
};

} // namespace voltaic::devices
