// What the signal-analysis kinds share: their registration with the measure factory, the
// positions of their window's edges, the value at an edge, and the sending of a figure and of
// a failure.
//
//   register_signal_measures();                  // once, before statements become measures
//   double const p = frame::start_position(m);    // at the begin step: where the window opens
//   double const y = frame::value_at(p, xp, yp, x, y);
//   return frame::failure("\n *** ERROR *** No waveform data found!\n");  // state 2, code 37
//
// Every kind reads its signal as a real number (0 when it holds none) and the sweep's
// innermost value as its x.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure.h"
#include "voltaic/measures/measure_func.h"

#include <granite/util/status.h>

#include <cstdint>
#include <string>
#include <vector>

namespace voltaic::output {

// Fills the factory's entries of "fourier", "pll", "data_jitter", "histogram", "envelope",
// "em", "tsnr", "fsnr", "intnoise", "fir", "iir", "ac_gain", "dynamic_range",
// "bandgap_temp_range" and "regulator_dropout_voltage" (all fifteen signal-analysis kinds);
// later calls change nothing.
VOLTAIC_SOLVER_API void register_signal_measures();

namespace frame {

// A previous-point, limit or threshold field that is not yet set.
inline constexpr double csUnset = -1e308;
// The exit code of a measure that could not compute its figures.
inline constexpr std::int32_t csMeasureExitCode = 37;

// The innermost sweep value of the point (time in a transient); 0 for a point without any.
[[nodiscard]] VOLTAIC_SOLVER_API double sweep_x(sweep_point const& point);
[[nodiscard]] VOLTAIC_SOLVER_API bool has_start_trigger(measure_func const& m);
[[nodiscard]] VOLTAIC_SOLVER_API bool has_end_trigger(measure_func const& m);
// The time the start trigger fired: its cell's real value, 0 without the trigger or when the
// cell holds no real number.
[[nodiscard]] VOLTAIC_SOLVER_API double start_position(measure_func const& m);
// The same for the end trigger, but -1 when the measure has none.
[[nodiscard]] VOLTAIC_SOLVER_API double end_position(measure_func const& m);
// Where a window that opens at the point x begins: the start trigger's time, or x itself when
// the measure has no start trigger (the first point of the sweep, which need not be 0).
[[nodiscard]] VOLTAIC_SOLVER_API double window_start(measure_func const& m, double x);
// The signal at p between the previous point (x1, y1) and the current one (x2, y2): y1 when p
// is the previous point, else the straight line (y2 at x2 or when x1 = x2).
[[nodiscard]] inline double value_at(double p, double x1, double y1, double x2, double y2) {
    return p == x1 ? y1 : measure_func::interpolate_double_value(p, x1, y1, x2, y2);
}

// Where the sample at the window's start goes when the window opens at the sweep's first
// point (no previous point to interpolate from): at the window's start with the point's value,
// or at the point itself.
enum class et_first_sample { at_window_start, at_point };

// The samples a kind collects over its window, kept in the kind's own lists: the signal at the
// window's start, every point inside it as it comes, and the signal at the window's end when
// that lies past the last point. prev_x and prev_y are the previous point, prev_x csUnset
// before the first one.
struct VOLTAIC_SOLVER_API window_samples {
    measure_func const& m;
    std::vector<double>& x_data;
    std::vector<double>& y_data;
    double& prev_x;
    double& prev_y;

    // Before the window opens only the point is kept, to interpolate the start from.
    void standby(double x, double y) const;
    void begin(double x, double y, et_first_sample first) const;
    void inside(double x, double y) const;
    void end(double x, double y) const;
};

// Marks a failed computation: state 2 with code 37, a fatal state staying fatal.
VOLTAIC_SOLVER_API void fail(granite::status& s);
// Prints the text on "vlt/stdout_string" (so that it keeps its place among the result lines)
// and returns the failed status.
[[nodiscard]] VOLTAIC_SOLVER_API granite::status failure(std::string const& text);
// Appends one real value to a list record and sends it.
VOLTAIC_SOLVER_API void send_value(measure_func& m, measure_result& r, double value,
                                   bool monte_carlo);

} // namespace frame

} // namespace voltaic::output
