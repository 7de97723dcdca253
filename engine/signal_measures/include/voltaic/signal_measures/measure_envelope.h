// The upper envelope of an oscillating signal while the analysis runs: the recent points of
// the window in a sliding buffer, local maxima taken from it as envelope points, and the value
// of the last one held in the measure's own cell (which other measures read by its name) and
// published at every output point as a column of its own, from the first envelope point on.
//
//   .MEASURE env function=envelope args={sig=v(out) tmin=0.5u tmax=20u}
//
// "tmin" is the shortest period of the ripple, "tmax" how far from the last envelope point a
// maximum at the buffer's edge still counts; without them 0.05 % and 2 % of the transient's
// stop time. Nothing is sent at the end of the analysis.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure_func.h"
#include "voltaic/measures/measure_utils.h"

#include <granite/params/expression_value.h>

#include <cstdint>
#include <string>

namespace granite {
class scope;
}

namespace voltaic::output {

class VOLTAIC_SOLVER_API measure_envelope : public measure_func {
public:
    measure_envelope() : measure_envelope(std::string()) {}
    explicit measure_envelope(std::string measure_name);
    measure_envelope(measure_envelope const&) = default;
    measure_envelope& operator=(measure_envelope const&) = delete;
    ~measure_envelope() override;

    // "args_tmax", then "args_tmin": a number as it is, or an expression evaluated when the
    // storage is resolved. Never refuses.
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    void resolve_storage(measurements& store) override;
    // The measure's cell (0), a repeating window without limit, the expression spans (one that
    // is not a real number above 0 falls back to its default) and the stop time ("tstop": an
    // analysis without it sends MEASUREMENT-2 and throws invalid_measure_initialization).
    virtual void resolve_envelope_storage(measurements& store);

    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;
    // The run identifier and, when output, the column ("envelope" without units of its own).
    void get_headers(header& h, osprey::id const& run) override;
    // The envelope's value under the column once the first envelope point was found.
    void get_values(measure_values& values) override;
    [[nodiscard]] measure* copy() const override { return new measure_envelope(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    // The signal is one bare xi() pin current: the column then is a current ("amps", kind of a
    // pin current, ":" in the name read as ",").
    [[nodiscard]] bool reads_hier_pin_current() const;
    // The spans in force (seconds).
    [[nodiscard]] double get_tmin() const;
    [[nodiscard]] double get_tmax() const;
    // Adds the point to the buffer and looks for the next envelope point.
    void check_envelope(double x, double y);

    granite::expression_value* value_slot = nullptr; // the store's, never freed here
    measure_sample_buffer points;
    granite::expression_value tmax_value;
    granite::expression_value tmin_value;
    measure_sample last_peak;
    double tstop = 0.0;
    bool has_tmax = false;
    bool has_tmin = false;
    bool peak_found = false;
};

} // namespace voltaic::output
