// The trapezoidal pulse of the independent sources: v1, a delay td, a ramp tr to v2, a flat top
// pw, a ramp tf back to v1, repeated every per when per > 0.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/sources/breakpoints.h"
#include "voltaic/sources/function.h"

namespace granite {
class scope;
}

namespace voltaic::devices {

class VOLTAIC_SOLVER_API function_pulse : public function {
public:
    // The table creator: reads the record's parameters; returns the object even when reading
    // failed (evCreateFailed set).
    static function* create_function(granite::circuit::expansion::function const& record,
                                     granite::circuit::flattened& circuit);

    // Kind pulse, status evSkipSlopeCheck | evRuntimeValue, ramps and width not given.
    function_pulse();
    explicit function_pulse(granite::circuit::expansion::function const& record);

    // "v1" and "v2" are required (FUNCTION-14); "td", "tr", "tf", "pw", "per" when given.
    void init_function(granite::scope const& scope);

    // The stored period: 0 (not given) until a transient starts, then the largest double.
    [[nodiscard]] double get_period() override;
    [[nodiscard]] double get_delay() override;
    [[nodiscard]] double get_max() override;
    // Completes tr, tf (print step) and pw (stop time) and per, checks the pulse and adds its
    // corners in analysis time (waveform time - time shift); a failed check adds none and sets
    // the list's source_error.
    void get_breakpoints(analysis::breakpoints& list, device_input const& input,
                         granite::circuit::id const& owner) override;
    void print_parameters() const override;
    [[nodiscard]] double eval(double time) override;
    using function::eval;
    // PSpice and IsSpice take their default ramps and width; other dialects must give tr, tf
    // and pw (FUNCTION-15 for each missing or negative one).
    [[nodiscard]] bool check_error(std::string const& device_name,
                                   granite::language::et_id dialect) override;
    [[nodiscard]] double get_dvdt(double t, double h) override;
    [[nodiscard]] std::size_t get_self_size() const override;

    // Ramps not shorter than hmin (FUNCTION-13) and, outside the SPICE dialects, a period that
    // holds the whole pulse (FUNCTION-12).
    [[nodiscard]] bool check_pulse(double hmin) const;

    double v1 = 0.0;
    double v2 = 0.0;
    double td = 0.0;  // s
    double tr = -1.0; // s; -1 not given
    double tf = -1.0; // s; -1 not given
    double pw = -1.0; // s; -1 not given
    double per = 0.0; // s; 0 not periodic
    bool spice_defaults = false;
    analysis::breakpoint_scheduler_periodic scheduler;
};

} // namespace voltaic::devices
