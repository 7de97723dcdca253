// The time history behind ddt (backward difference), sdt (trapezoidal integral) and dt (the
// present time step). The owner of the expression drives it, per time point:
//   set_time(t) -> evaluate any number of times -> advance_history() when t is accepted;
//   reset_history() starts again from zero.
#pragma once

#include "granite/params/export.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace granite {
class expression_value;
}

namespace granite::expression_impl {

class GRANITE_PARAMS_API history_function {
public:
    enum et_function : std::uint32_t {
        evDdt = 0, // time derivative, one argument
        evSdt = 1, // time integral, one argument
        evDt = 2,  // time step, no argument
        evNone = 3,
    };

    history_function() = default;
    explicit history_function(et_function k) : kind(k) {}

    // 1 for ddt and sdt, 0 otherwise.
    [[nodiscard]] std::size_t get_num_args() const;

    // Without argument: dt writes the time step into *results[0]; other kinds do nothing.
    void eval(expression_value* const* results) const;
    // With the evaluated argument: ddt and sdt write their result into *results[0]. A complex
    // or text argument throws invalid_arg_type; a derivative-valued argument changes nothing.
    void eval(expression_value* const* results, expression_value const& arg) const;

    // ddt and sdt of a real x: records x (sdt also its integral) and returns the result.
    double eval_real(double x) const {
        input_cur = x;
        if (kind == evDdt) {
            // A zero (or not-a-number) step gives a zero derivative instead of a division.
            return step != 0.0 && step == step ? (x - input_prev) / step : 0.0;
        }
        output_cur = (0.5 * step) * (x + input_prev) + output_prev;
        return output_cur;
    }

    // time_cur := t; step := t - time_prev.
    void set_time(double t) {
        time_cur = t;
        step = t - time_prev;
    }
    // Every number back to 0.
    void reset_history();
    // Present values become the previous ones (step unchanged).
    void advance_history() {
        input_prev = input_cur;
        output_prev = output_cur;
        time_prev = time_cur;
    }

    et_function kind = evNone;
    // Evaluation records its input (and the integral) here; it is constant otherwise.
    mutable double input_prev = 0.0;
    mutable double input_cur = 0.0;
    mutable double output_prev = 0.0;
    mutable double output_cur = 0.0;
    double time_prev = 0.0;
    double time_cur = 0.0;
    double step = 0.0;
};

// "ddt()", "sdt()", "dt()" or "none"; nothing for other values.
GRANITE_PARAMS_API std::ostream& operator<<(std::ostream& os, history_function const& h);

} // namespace granite::expression_impl
