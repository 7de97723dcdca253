/*
 * Finds the temperature at which a voltage has fallen to a percentage of its peak, on one chosen
 * side of that peak. The window steps store temperature and voltage samples while follow counts
 * peaks from the slope between neighbouring points. finalize accepts only a curve with exactly one
 * counted peak and walks the stored samples outwards from it. Each step leaves prev_x and prev_y
 * at the current point, because the next one interpolates from them and compares against them.
 */
#include "voltaic/signal_measures/measure_bandgap_temp_range.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/signal_measures/signal_frame.h"

#include <granite/params/scope.h>

#include <cmath>
#include <sstream>

namespace voltaic::output {

measure_bandgap_temp_range::measure_bandgap_temp_range(std::string measure_name)
    : measure_func(std::move(measure_name), 0, "bandgap_temp_range") {
    if (!get_name().empty())
        result = measure_result(get_name() + ".temperature", "measure_bandgap_temp_range");
}

measure_bandgap_temp_range::~measure_bandgap_temp_range() = default;

measure* measure_bandgap_temp_range::create_measure(std::string const& name,
                                                    measure_scope const& where,
                                                    granite::scope const& parameters) {
    auto own = [&](char const* key, double& value) {
        if (parameters.find_entry(key) == nullptr || !parameters.is_double(key))
            return false;
        value = parameters.get_double(key);
        return true;
    };
    auto* m = new measure_bandgap_temp_range(name);
    m->populate_measure_func(where, parameters);
    auto refuse = [&](char const* why) -> measure* {
        voltaic::glStdoutStr.output("Error: " + name + why);
        delete m;
        return nullptr;
    };
    double value = 0.0;
    if (own("args_percentage", value)) {
        if (value <= 0)
            value = 100 - value;
        // The negated comparison refuses a NaN as well.
        if (!(value <= 100))
            return refuse(": percent should be less than 100\n");
        m->percentage = value;
    }
    // A side that rounds to 0, such as 0.4, counts as not given, and NaN needs its own test
    // because it never equals 0. Later only the sign matters, so 2 acts like 1.
    if (!own("args_tempside", value) || std::round(value) == 0 || std::isnan(value))
        return refuse(": tempside needs to be specified (1 for high side temperatue or -1 for "
                      "low side temperature)\n");
    m->temp_side = std::round(value);
    return m;
}

// Counts a peak when a fall directly follows a rise: after 1.20, the value 1.21 sets direction to
// 1, and 1.19 then raises peak_count and sets it to -1. The comparison is with prev_y, so callers
// must run this before they move prev_y on.
void measure_bandgap_temp_range::follow(double v) {
    if (v > prev_y) {
        direction = 1;
    } else if (v < prev_y) {
        if (direction == 1)
            ++peak_count;
        direction = -1;
    } else {
        direction = 0;
    }
}

granite::status measure_bandgap_temp_range::evaluate_standby_func(sweep_point const& point) {
    prev_x = frame::sweep_x(point);
    prev_y = get_signal_value();
    return {};
}

granite::status measure_bandgap_temp_range::evaluate_begin_func(sweep_point const& point) {
    double const x = frame::sweep_x(point);
    double const y = get_signal_value();
    double sx = x;
    double sy = y;
    // With a point before the window, the slope into the window is already known, so a fall at the
    // very next point can complete a peak.
    if (prev_x != frame::csUnset) {
        sx = frame::window_start(*this, x);
        sy = frame::value_at(sx, prev_x, prev_y, x, y);
        direction = y > prev_y ? 1 : y < prev_y ? -1 : 0;
    }
    temperatures.push_back(sx);
    voltages.push_back(sy);
    peak = sy;
    peak_temperature = sx;
    prev_x = x;
    prev_y = y;
    return {};
}

granite::status measure_bandgap_temp_range::evaluate_func(sweep_point const& point) {
    double const x = frame::sweep_x(point);
    double const y = get_signal_value();
    temperatures.push_back(x);
    voltages.push_back(y);
    // The strict comparison keeps the first of several equal maxima.
    if (y > peak) {
        peak = y;
        peak_temperature = x;
    }
    follow(y);
    prev_x = x;
    prev_y = y;
    return {};
}

granite::status measure_bandgap_temp_range::evaluate_end_func(sweep_point const& point) {
    double const x = frame::sweep_x(point);
    double const y = get_signal_value();
    double const p = frame::end_position(*this);
    double v = prev_y;
    if (p != prev_x) {
        v = frame::value_at(p, prev_x, prev_y, x, y);
        if (p > prev_x) {
            temperatures.push_back(p);
            voltages.push_back(v);
        }
    }
    // A position before the previous point adds no sample, so it cannot be the peak either:
    // the walk starts from a sample.
    if (v > peak && p >= prev_x) {
        peak = v;
        peak_temperature = p;
    }
    follow(v);
    prev_x = x;
    prev_y = y;
    finished = true;
    return {};
}

granite::status measure_bandgap_temp_range::finalize(sweep_point const& /*point*/) {
    std::size_t const n = temperatures.size();
    if (n == 0)
        return frame::failure("\n *** ERROR *** No temperature points found in waveform!\n");
    // Tested before output_flag, so a curve with no counted peak or with several fails even when
    // no output is wanted.
    if (peak_count != 1)
        return frame::failure("\n *** ERROR *** This doesn't look like a bandgap. Expecting only "
                              "1 peak voltage from a temperature sweeping!\n");
    if (!output_flag)
        return {};
    // At 99 percent, a peak of 1.25 V puts the threshold at 1.2375 V.
    double const threshold = percentage * peak * 0.01;
    std::size_t start = 0;
    while (start < n && voltages[start] != peak)
        ++start;
    if (start == n) // not reached: the peak is always a sample's
        start = 0;
    auto const& x = temperatures;
    auto const& y = voltages;
    double temperature = 0.0;
    bool found = false;
    bool const up = temp_side > 0;
    std::size_t a = start;
    // Moves away from the peak one pair at a time, to later samples for a positive side and to
    // earlier ones otherwise, and stops at the first pair that encloses the threshold. With 1.24 V
    // at 80 degrees, 1.235 V at 100 and a threshold of 1.2375 V, the result is 80 + (-0.0025) * 20
    // / (-0.005) = 90.
    while (up ? a + 1 < n : a > 0) {
        std::size_t const b = up ? a + 1 : a - 1;
        double const ya = y[a];
        double const yb = y[b];
        if ((ya <= threshold && threshold <= yb) || (yb <= threshold && threshold <= ya)) {
            if (threshold == ya)
                temperature = x[a];
            else if (ya == yb || threshold == yb)
                temperature = x[b];
            else
                temperature = x[a] + (threshold - ya) * (x[b] - x[a]) / (yb - ya);
            found = true;
            break;
        }
        a = b;
    }
    // A missing crossing is no failure: after the warning, the outermost sample on that side is
    // sent and the status stays good.
    if (!found) {
        std::ostringstream os;
        os << "\n *WARNING* Threshold (" << threshold << ") crossing not found "
           << (up ? "beyond peak! Using last point.\n" : "before peak! Using first point.\n");
        voltaic::glStdoutStr.output(os.str());
        temperature = up ? x[n - 1] : x[0];
    }
    set_units("degreeC");
    frame::send_value(*this, result, temperature, false);
    return {};
}

std::uint64_t measure_bandgap_temp_range::get_child_mem_size() const {
    return measure_func::get_child_mem_size() + result.get_mem_usage() +
           (temperatures.capacity() + voltages.capacity()) * sizeof(double);
}

} // namespace voltaic::output
