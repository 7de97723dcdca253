/*
 * Collects the times at which a signal crosses a threshold inside the measure's window and reports
 * how far those times spread around an ideal bit grid. Standby only remembers the latest sample,
 * the begin step starts from a value worked out for the window's edge, and later steps test the
 * segment from the remembered sample to the new one. The remembered sample must therefore be
 * replaced only after its segment has been tested. The final step lays the grid from the first
 * crossing, so it needs at least two.
 */
#include "voltaic/signal_measures/measure_data_jitter.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/signal_measures/signal_frame.h"

#include <granite/params/scope.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace voltaic::output {

measure_data_jitter::measure_data_jitter(std::string measure_name)
    : measure_func(std::move(measure_name), 1, "data_jitter"),
      jitter_result(get_name(), get_name().empty() ? "" : "measure_data_jitter") {}

measure_data_jitter::~measure_data_jitter() = default;

measure* measure_data_jitter::create_measure(std::string const& name, measure_scope const& where,
                                             granite::scope const& parameters) {
    // Leaves the target untouched and returns false when the entry is absent or is not a plain
    // number.
    auto own = [&](char const* key, double& value) {
        if (parameters.find_entry(key) == nullptr || !parameters.is_double(key))
            return false;
        value = parameters.get_double(key);
        return true;
    };
    auto* m = new measure_data_jitter(name);
    m->populate_measure_func(where, parameters);
    if (!own("args_threshold", m->threshold) || !own("args_databitwidth", m->bit_width)) {
        delete m;
        return nullptr;
    }
    // The grid divides by the bit width.
    if (!(m->bit_width > 0)) {
        // The negated test also brings a NaN width here, which a plain <= 0 would let through.
        std::ostringstream os;
        os << "ERROR: " << name << ": databitwidth=" << m->bit_width << " must be above 0.\n";
        voltaic::glStdoutStr.output(os.str());
        delete m;
        return nullptr;
    }
    return m;
}

void measure_data_jitter::record_transition(double xa, double ya, double xb, double yb) {
    double const l = threshold;
    // Accepts a rising or a falling segment that touches the threshold; a NaN at either end fails
    // all the comparisons and records nothing.
    if (!((ya <= l && l <= yb) || (ya >= l && l >= yb)))
        return;
    // An end lying on the threshold gives its own x, without rounding. Otherwise the crossing is
    // interpolated: with a threshold of 0.5, a segment from (1, 0) to (3, 2) gives 1 + 0.5 * 2 / 2
    // = 1.5.
    double t = 0.0;
    if (ya == l)
        t = xa;
    else if (yb == ya || yb == l)
        t = xb;
    else
        t = xa + (l - ya) * (xb - xa) / (yb - ya);
    transition_times.push_back(t);
}

granite::status measure_data_jitter::evaluate_standby_func(sweep_point const& point) {
    prev_x = frame::sweep_x(point);
    prev_y = get_signal_value();
    return {};
}

granite::status measure_data_jitter::evaluate_begin_func(sweep_point const& point) {
    double const x = frame::sweep_x(point);
    double const y = get_signal_value();
    double const p = frame::window_start(*this, x);
    // With no earlier sample the edge takes the value y, so this first segment is flat and counts
    // only if y equals the threshold.
    double const yp = prev_x == frame::csUnset ? y : frame::value_at(p, prev_x, prev_y, x, y);
    record_transition(p, yp, x, y);
    prev_x = x;
    prev_y = y;
    return {};
}

granite::status measure_data_jitter::evaluate_func(sweep_point const& point) {
    double const x = frame::sweep_x(point);
    double const y = get_signal_value();
    record_transition(prev_x, prev_y, x, y);
    prev_x = x;
    prev_y = y;
    return {};
}

granite::status measure_data_jitter::evaluate_end_func(sweep_point const& point) {
    double const x = frame::sweep_x(point);
    double const y = get_signal_value();
    double const p = frame::end_position(*this);
    // Nothing is left to test when the window's end is not past the last sample. Otherwise the
    // segment is cut at the end position, and y is used directly where interpolation is not needed
    // or would divide by zero.
    if (p != prev_x && p > prev_x) {
        double const ye =
            x == p || x == prev_x ? y : prev_y + (y - prev_y) * (p - prev_x) / (x - prev_x);
        record_transition(prev_x, prev_y, p, ye);
    }
    prev_x = x;
    prev_y = y;
    finished = true;
    return {};
}

granite::status measure_data_jitter::finalize(sweep_point const& /*point*/) {
    // Both failures are raised before the output flag is looked at, so they are returned even when
    // no output is wanted.
    std::size_t const n = transition_times.size();
    if (n == 0)
        return frame::failure("\n *** ERROR *** No transitions found in waveform!\n");
    if (n == 1)
        return frame::failure("\n *** ERROR *** Only 1 transition found in waveform!\n");
    if (!output_flag)
        return {};
    double const ui = bit_width;
    double const t0 = transition_times[0];
    double highest = std::numeric_limits<double>::lowest();
    double lowest = std::numeric_limits<double>::max();
    // The first crossing defines the grid and adds no offset of its own. With a bit width of 1 ns
    // and later crossings 1.1 ns and 1.9 ns after it, the nearest bits are 1 and 2, the offsets
    // 0.1 ns and -0.1 ns, and the result 0.2 ns.
    for (std::size_t k = 1; k < n; ++k) {
        double const d = transition_times[k] - t0;
        // The nearest bit, halves away from zero, counted in a double: no bit count of a run
        // overflows it.
        double const m = std::round(d * (1 / ui));
        double const r = d - m * ui;
        double const e = std::min(r, ui - r);
        highest = std::max(highest, e);
        lowest = std::min(lowest, e);
    }
    set_units("seconds");
    frame::send_value(*this, jitter_result, highest - lowest, true);
    return {};
}

std::uint64_t measure_data_jitter::get_child_mem_size() const {
    return measure_func::get_child_mem_size() + transition_times.capacity() * sizeof(double) +
           jitter_result.get_mem_usage();
}

} // namespace voltaic::output
