// The amplitude-modulated carrier: sa (oc + sin(2 pi fm x)) sin(2 pi fc x), x = t - td.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/sources/breakpoints.h"
#include "voltaic/sources/function.h"

#include <cstdint>

namespace granite {
class scope;
}

namespace voltaic::devices {

class VOLTAIC_SOLVER_API function_am : public function {
public:
    enum et_present : std::uint32_t {
        evSa = 1U << 0,
        evOc = 1U << 1,
        evFm = 1U << 2,
        evFc = 1U << 3,
        evTd = 1U << 4,
    };

    static function* create_function(granite::circuit::expansion::function const& record,
                                     granite::circuit::flattened& circuit);
    function_am();
    explicit function_am(granite::circuit::expansion::function const& record);

    // "sa" and "fc" required.
    void init_function(granite::scope const& scope);

    [[nodiscard]] double get_delay() override;
    [[nodiscard]] double get_max() override;
    // A carrier frequency must be positive, a given modulation frequency too (FUNCTION-31).
    [[nodiscard]] bool check_error(std::string const& device_name,
                                   granite::language::et_id dialect) override;
    // The delay and the quarter periods of the modulation (fm completed from the stop time)
    // and of the carrier, each through its own scheduler.
    void get_breakpoints(analysis::breakpoints& list, device_input const& input,
                         granite::circuit::id const& owner) override;
    // 16 steps per period of the faster frequency.
    [[nodiscard]] std::pair<bool, double> get_boundstep(device_input const& input) override;
    [[nodiscard]] double eval(double time) override;
    using function::eval;
    [[nodiscard]] double get_dvdt(double t, double h) override; // exact; h unused
    [[nodiscard]] std::size_t get_self_size() const override;

    double sa = 0.0, oc = 0.0, fm = 0.0, fc = 0.0, td = 0.0; // Hz, s
    analysis::breakpoint_scheduler_periodic modulation;
    analysis::breakpoint_scheduler_periodic carrier;
    std::uint32_t present = 0;
};

} // namespace voltaic::devices
