// A stand-in for a nonlinear controlled source in the tests of the behavioural functions: it
// plays the source's calling protocol (setup_control_inputs once, fill the control values and
// eval_function per Newton iteration, accept_timepoint per accepted point, and the crossing
// tracker's search, which calls eval_cross, when the function reports a branch change).
#pragma once

#include "voltaic/base/device_input.h"
#include "voltaic/sources/device_cross.h"
#include "voltaic/sources/function.h"

#include "source_fixture.h"

#include <granite/util/status.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace sources_test {

class controlled_source {
public:
    explicit controlled_source(voltaic::devices::function& f) : fn(f) {}

    void setup() {
        fn.setup_control_inputs(status, values, derivs, voltage_names, current_names, cross);
    }
    [[nodiscard]] std::size_t count() const { return voltage_names.size() + current_names.size(); }

    // Control values in the source's layout: node voltages first, then branch currents.
    void set(std::vector<double> const& v) {
        for (std::size_t i = 0; i < v.size() && i < count(); ++i)
            values[i] = v[i];
    }
    double evaluate(std::vector<double> const& v, double time = 0.0) {
        set(v);
        input.time = time;
        return fn.eval_function(input, values, derivs);
    }
    double evaluate_rhs(std::vector<double> const& v, double time = 0.0) {
        set(v);
        input.time = time;
        return fn.eval_function_rhs(input, values);
    }
    [[nodiscard]] double deriv(std::size_t k) const {
        return derivs[k].is_real() ? derivs[k].get_double() : -999.0;
    }
    void accept(double time) {
        fn.accept_timepoint(time, values, static_cast<double>(count()), cross);
    }
    // Evaluates at the trial point and, when the function took another branch, lets the
    // tracker bracket the change; the control values are restored afterwards, as a source does.
    bool step(std::vector<double> const& v, double time) {
        evaluate(v, time);
        if (!fn.is_branch_changed())
            return false;
        std::vector<double> saved(values.get(), values.get() + count());
        cross.search_event(fn, time, values.get());
        set(saved);
        return true;
    }

    voltaic::devices::function& fn;
    granite::status status;
    voltaic::devices::function::value_array values;
    voltaic::devices::function::deriv_array derivs;
    std::vector<std::string> voltage_names;
    std::vector<std::string> current_names;
    voltaic::devices::device_cross cross;
    voltaic::devices::device_input input = tran(1e-6); // registers the options first
};

} // namespace sources_test
