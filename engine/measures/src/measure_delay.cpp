/*
 * Records a signal's samples while a measure's window is open and turns them into a delay
 * waveform, a settling time or a slew rate. The shared base does the sampling: the standby call
 * keeps the last point before the window, the begin call records the start edge, inner points are
 * recorded as they come, and the end call adds the end edge and finishes the measure. The
 * arithmetic waits for finalize, which reads the whole record, so the samples must be in sweep
 * order and stay in memory until then. Too little data is reported on the standard-output channel
 * together with an error status.
 */
#include "voltaic/measures/measure_delay.h"

#include "measure_window.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/output/events.h"

#include <granite/params/scope.h>

#include <cmath>
#include <sstream>
#include <utility>

namespace voltaic::output {

namespace {

constexpr std::int32_t csMeasureExitCode = 37;

granite::status data_error(char const* text) {
    // Through the standard-output channel, so that it keeps its place among the result lines.
    voltaic::glStdoutStr.output(text);
    return {granite::status::evError, csMeasureExitCode};
}

// A number of the statement itself (not of an enclosing scope) that is a plain real.
bool own_double(granite::scope const& parameters, char const* name, double& value) {
    if (parameters.find_entry(name) == nullptr || !parameters.is_double(name))
        return false;
    value = parameters.get_double(name);
    return true;
}

// ---- the sampling the three kinds share ---------------------------------------------------

void sample_standby(measure_func const& m, measure_samples& s, sweep_point const& point) {
    // Nothing is recorded before the window opens; the point is kept so that sample_begin can find
    // the signal at a start lying between two points.
    s.previous_time = window::sweep_x(point);
    s.previous_value = m.get_signal_value();
}

// The window opens at this point: its first sample is the signal at the window's start,
// interpolated from the point before, or this point's value when there is none (then at this
// point's sweep value for delay, at the start for the others).
void sample_begin(measure_func const& m, measure_samples& s, sweep_point const& point,
                  bool first_at_point) {
    double const t = window::sweep_x(point);
    double const v = m.get_signal_value();
    double const start = window::begin_time(m, t);
    if (s.previous_time == measure_samples::csNoPoint)
        s.record(first_at_point ? t : start, v);
    else
        s.record(start, window::edge_value(start, s.previous_time, s.previous_value, t, v));
    // The point itself becomes the previous one, not the start edge, so a window closing at the
    // next point interpolates its end from real signal values.
    s.previous_time = t;
    s.previous_value = v;
}

// Recording and moving the previous point belong together: sample_end uses the previous time both
// to decide whether an end edge is due and to interpolate it.
void sample_point(measure_samples& s, double t, double v) {
    s.record(t, v);
    s.previous_time = t;
    s.previous_value = v;
}

// The window closes: its last sample is the signal at the end trigger's time when that lies
// after the last sample; only the first window is sampled.
void sample_end(measure_func& m, measure_samples& s, sweep_point const& point) {
    double const t = window::sweep_x(point);
    double const v = m.get_signal_value();
    // With no end trigger the end is -1, which at sweep values from 0 upward is never after the
    // previous sample, so no edge is added.
    double const e = window::has_end_trigger(m) ? window::end_time(m) : -1.0;
    if (e > s.previous_time)
        s.record(e, window::edge_value(e, s.previous_time, s.previous_value, t, v));
    s.previous_time = t;
    s.previous_value = v;
    m.finished = true;
}

void send_single(measure_func& m, measure_result& r, double value) {
    r.value_form = measure_result::evReal;
    r.result_form = measure_result::evSingle;
    r.values.push_back(value);
    m.send_measure_result(r, true);
}

} // namespace

// ---- their base ---------------------------------------------------------------------------

granite::status measure_sampled::evaluate(sweep_point const& point) {
    // The callback ends in the same sample_point as evaluate_func, so a point leaves the same
    // samples whichever way it is taken; keep the two in step.
    return window::evaluate_point(*this, point, [](measure_sampled& k, double t, double v) {
        sample_point(k.samples, t, v);
    });
}

granite::status measure_sampled::evaluate_standby_func(sweep_point const& point) {
    sample_standby(*this, samples, point);
    return {};
}

granite::status measure_sampled::evaluate_begin_func(sweep_point const& point) {
    sample_begin(*this, samples, point, first_at_point_);
    return {};
}

granite::status measure_sampled::evaluate_func(sweep_point const& point) {
    sample_point(samples, window::sweep_x(point), get_signal_value());
    return {};
}

granite::status measure_sampled::evaluate_end_func(sweep_point const& point) {
    sample_end(*this, samples, point);
    return {};
}

std::uint64_t measure_sampled::get_child_mem_size() const {
    return measure_func::get_child_mem_size() + samples.get_mem_usage();
}

// ---- delay -------------------------------------------------------------------------------

measure_delay::measure_delay(std::string measure_name)
    : measure_sampled(std::move(measure_name), "delay", true),
      delay_result(get_name() + ".delay", "measure_delay") {}

measure_delay::~measure_delay() = default;

measure* measure_delay::create_measure(std::string const& name, measure_scope const& where,
                                       granite::scope const& parameters) {
    auto* m = new measure_delay(name);
    m->populate_measure_func(where, parameters);
    double value = 0.0;
    // The arguments are read as a chain: without a plain real args_type, neither args_phase nor
    // args_unwrap is looked at and the measure keeps its defaults.
    if (!own_double(parameters, "args_type", value))
        return m;
    // Truncated toward zero and checked as an unsigned number: every negative integer (and
    // anything beyond the integers) is out of range, -0.5 is 0.
    double const type = std::trunc(value);
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well;
    // 3.9 was truncated to 3 and passes.
    if (!(type >= 0 && type <= 3)) {
        voltaic::glError.do_named_packet("MEASUREMENT-14");
        delete m;
        return nullptr;
    }
    m->delay_type = static_cast<std::int32_t>(type);
    if (!own_double(parameters, "args_phase", value))
        return m;
    double const unit = std::trunc(value);
    if (!(unit >= 0 && unit <= 1)) {
        voltaic::glError.do_named_packet("MEASUREMENT-15");
        delete m;
        return nullptr;
    }
    m->phase_units = static_cast<std::int32_t>(unit);
    (void)own_double(parameters, "args_unwrap", m->unwrap_threshold);
    return m;
}

// One full turn in the phase's unit, radians for 1 and degrees otherwise. Dividing a phase slope
// over frequency by it gives a time.
double measure_delay::phase_unit() const {
    return phase_units == 1 ? 6.2831853071796 : 360.0;
}

// Walks the samples once, rewriting them in place. The offset found at one sample carries on to
// all later ones, and the reference is the corrected sample before, or 0 for the first. With step
// and threshold 180, the samples 170, -170 give a gap of -340, so one step is added and the second
// becomes 10.
void measure_delay::unwrap_phase(double step) {
    double const h = unwrap_threshold;
    double offset = 0.0;
    double reference = 0.0;
    for (double& y : samples.y_samples) {
        double const gap = y + offset - reference;
        double const size = std::abs(gap);
        // A gap that is infinite or NaN is left alone, since it would spoil the offset for every
        // later sample; a step of 0 would divide by zero.
        if (size >= h && std::isfinite(size) && step > 0) {
            // Whole steps toward the reference until the gap is below the threshold, counted at
            // once: the fewest steps that bring it under h. When the band (-h, h) is narrower
            // than a step it can be jumped over; the nearest multiple is taken then.
            double k = std::floor((size - h) / step) + 1;
            // Rounding in the division can put the count one off, so it is tried against the
            // threshold and moved by one either way. It stays at least 1 here because the gap is
            // known to reach the threshold.
            if (size - (k - 1) * step < h && k > 1)
                k -= 1;
            else if (size - k * step >= h)
                k += 1;
            // The jump landed beyond the other side of the band. A gap of 20 with threshold 10 and
            // step 180 would become -160, so the nearest multiple, round(20 / 180) = 0, is taken
            // and the sample stays as it is.
            if (size - k * step <= -h)
                k = std::round(size / step);
            offset += gap < 0 ? k * step : -k * step;
        }
        y += offset;
        reference = y;
    }
}

// Slope of the interval that ends at sample i, so i must be at least 1 and the two sweep values
// must differ.
double measure_delay::deriv(std::size_t i) const {
    auto const& x = samples.x_samples;
    auto const& y = samples.y_samples;
    return (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
}

// Fits a parabola through samples j, j + 1 and j + 2 and takes its slope at x[k]; s is the slope
// of the first interval and a the second divided difference. For x = 0, 1, 2 and y = 0, 1, 4 both
// are 1, and the slope at x = 1 is 2. The three sweep values must differ, and j + 2 must be a
// valid index.
double measure_delay::qquad(std::size_t j, std::size_t k) const {
    auto const& x = samples.x_samples;
    auto const& y = samples.y_samples;
    double const s = (y[j] - y[j + 1]) / (x[j] - x[j + 1]);
    double const a = ((y[j] - y[j + 2]) / (x[j + 2] - x[j]) + s) / (x[j + 1] - x[j + 2]);
    double const slope = 2 * a * x[k] + s - a * (x[j] + x[j + 1]);
    return -slope / phase_unit();
}

// Expects phases already unwrapped and at least three samples: n - 3 below would wrap around for
// fewer, which finalize rules out. The group delay has no interval before sample 0 and uses the
// first one, so its first two values are equal. In the default case inner samples sit in the
// middle of their parabola, while the two ends borrow the nearest full triple.
double measure_delay::delay(std::size_t i) const {
    auto const& x = samples.x_samples;
    auto const& y = samples.y_samples;
    std::size_t const n = y.size();
    switch (delay_type) {
    case evUnwrappedPhase:
        return y[i];
    case evGroupDelay:
        return -deriv(i == 0 ? 1 : i) / phase_unit();
    case evPhaseDelay:
        // At sweep value 0 the quotient does not exist; a huge number with the sign of -y stands
        // in for it, and y = 0 gives -1e30.
        if (x[i] == 0.0)
            return y[i] < 0 ? 1e30 : -1e30;
        return -y[i] / x[i] / phase_unit();
    default:
        if (i == 0)
            return qquad(0, 0);
        if (i == n - 1)
            return qquad(n - 3, n - 1);
        return qquad(i - 1, i);
    }
}

granite::status measure_delay::finalize(sweep_point const& point) {
    if (!output_flag)
        return {};
    std::size_t const n = samples.y_samples.size();
    sample_count = n;
    if (n == 0)
        return data_error("\n *** ERROR *** No waveform data found!\n");
    if (n < 3)
        return data_error("\n *** ERROR *** Too few frequency points found in waveform!\n");
    double step = 180.0;
    if (phase_units == 1) {
        step = 3.14159274;
        // The sign carries the unit and must be read before std::abs drops it: in radian mode -180
        // becomes about 3.14159274, while a positive threshold is taken as radians already.
        if (unwrap_threshold < 0)
            unwrap_threshold *= 0.017453293; // given in degrees
    }
    unwrap_threshold = std::abs(unwrap_threshold);
    // Has to come before any call of delay, whose differences would otherwise take the phase jumps
    // for slopes. It overwrites the recorded samples.
    unwrap_phase(step);
    set_units("seconds");
    delay_result.value_form = measure_result::evReal;
    delay_result.result_form = measure_result::evWaveform;
    // The waveform (a sweep point per sample) is built for those who listen to the results
    // only: without one it would be made and dropped again.
    std::size_t const points = events::nsMeasureResult.has_subscribers() ? n : 0;
    delay_result.waveform.reserve(points);
    for (std::size_t i = 0; i < points; ++i) {
        // Each entry is the final point with its last sweep value replaced by the sample's own, so
        // any sweep values before it stay as they are at the final point.
        sweep_point at = point;
        if (!at.values.empty())
            at.values.back().value = samples.x_samples[i];
        delay_result.waveform.emplace_back(std::move(at), delay(i));
    }
    send_measure_result(delay_result, false);
    // Subscribers copy what they keep: the waveform (a sweep point per sample) goes at once, so
    // that the measures of a long run do not hold theirs side by side.
    decltype(delay_result.waveform)().swap(delay_result.waveform);
    return {};
}

std::uint64_t measure_delay::get_child_mem_size() const {
    return measure_sampled::get_child_mem_size() + delay_result.get_mem_usage();
}

// ---- settle ------------------------------------------------------------------------------

measure_settle::measure_settle(std::string measure_name)
    : measure_sampled(std::move(measure_name), "settle", false),
      settling_time_result(get_name() + ".settling_time", "measure_settle"),
      settling_value_result(get_name() + ".settling_value", "measure_settle") {}

measure_settle::~measure_settle() = default;

measure* measure_settle::create_measure(std::string const& name, measure_scope const& where,
                                        granite::scope const& parameters) {
    auto* m = new measure_settle(name);
    m->populate_measure_func(where, parameters);
    (void)own_double(parameters, "args_accuracy", m->accuracy);
    (void)own_double(parameters, "args_min_end_value", m->min_end_value);
    (void)own_double(parameters, "args_max_end_value", m->max_end_value);
    // Limits given in reverse are swapped, because finalize tests the final value against each
    // side separately and would refuse every value otherwise.
    if (m->max_end_value < m->min_end_value)
        std::swap(m->min_end_value, m->max_end_value);
    return m;
}

granite::status measure_settle::finalize(sweep_point const& point) {
    if (!output_flag)
        return {};
    auto const& x = samples.x_samples;
    auto const& y = samples.y_samples;
    std::size_t const n = y.size();
    if (n == 0)
        return data_error("\n *** ERROR *** No waveform data found!\n");
    set_units("seconds");
    double const final_value = y[n - 1];
    double const end = window::sweep_x(point);
    if (final_value < min_end_value || final_value > max_end_value) {
        std::ostringstream os;
        os << "\n *** ERROR *** End value (" << final_value
           << ") not in specified end value range [" << min_end_value << ", " << max_end_value
           << "]\n";
        (void)data_error(os.str().c_str());
        // Twice the last sweep value marks a time that was not reached: a run ending at 5 reports
        // 10. The settling value is not sent in this case.
        send_single(*this, settling_time_result, 2 * end);
        return {granite::status::evError, csMeasureExitCode};
    }
    // The accuracy is a percentage of the final value, so d is negative when that value is. With
    // accuracy 5 and final value -2, d is -0.1, and the max and min still give the band from -2.1
    // to -1.9.
    double const d = accuracy * final_value * 0.01;
    double const upper = std::max(final_value - d, final_value + d);
    double const lower = std::min(final_value - d, final_value + d);
    // The last sample before the final one that lies outside the band.
    std::size_t k = n;
    // Searches backwards from the sample before the last. If none lies outside the band, or there
    // is only one sample, k stays n, which is no valid index and so means not found.
    for (std::size_t i = n - 1; i-- > 0;) {
        if (y[i] > upper || y[i] < lower) {
            k = i;
            break;
        }
    }
    double settling_time = 2 * end;
    // This case is printed but not returned as an error: the time goes out as 2 * end and the
    // final value is still sent.
    if (k == n) {
        std::ostringstream os;
        os << "\n *** ERROR *** First value (" << y[0] << ") is in accuracy range [" << lower
           << ", " << upper << "] : simulation started too late\n";
        voltaic::glStdoutStr.output(os.str());
    } else {
        // Sample k is outside the band and k + 1 inside, so the signal enters through the upper
        // edge when falling and the lower one when rising. Falling from 2 at x = 1 to 1 at x = 2
        // with the upper edge at 1.2, it enters at 1.8; the settling time is counted from the
        // first sample.
        double const level = y[k] > y[k + 1] ? upper : lower;
        double entry = 0.0;
        if (level == y[k])
            entry = x[k];
        else if (y[k + 1] == y[k] || level == y[k + 1])
            entry = x[k + 1];
        else
            entry = x[k] + (x[k + 1] - x[k]) * (level - y[k]) / (y[k + 1] - y[k]);
        settling_time = entry - x[0];
    }
    send_single(*this, settling_time_result, settling_time);
    // The units are cleared between the two sends, because the first result is a time and the
    // second a signal value.
    set_units("");
    send_single(*this, settling_value_result, final_value);
    return {};
}

std::uint64_t measure_settle::get_child_mem_size() const {
    return measure_sampled::get_child_mem_size() + settling_time_result.get_mem_usage() +
           settling_value_result.get_mem_usage();
}

// ---- slew --------------------------------------------------------------------------------

measure_slew::measure_slew(std::string measure_name)
    : measure_sampled(std::move(measure_name), "slew", false),
      slew_rate_result(get_name() + ".slew_rate", "measure_slew") {}

measure_slew::~measure_slew() = default;

measure* measure_slew::create_measure(std::string const& name, measure_scope const& where,
                                      granite::scope const& parameters) {
    auto* m = new measure_slew(name);
    m->populate_measure_func(where, parameters);
    double value = 0.0;
    (void)own_double(parameters, "args_start_percent", m->start_percent);
    // A number that is not finite has no defined rounding, so it is passed over and the default
    // type stays. No range is checked: finalize only tells 0 from any other type.
    if (own_double(parameters, "args_start_type", value) && std::isfinite(value))
        m->start_type = static_cast<std::int32_t>(std::lround(value));
    (void)own_double(parameters, "args_end_percent", m->end_percent);
    if (own_double(parameters, "args_end_type", value) && std::isfinite(value))
        m->end_type = static_cast<std::int32_t>(std::lround(value));
    return m;
}

granite::status measure_slew::finalize(sweep_point const& /*point*/) {
    if (!output_flag)
        return {};
    auto const& x = samples.x_samples;
    auto const& y = samples.y_samples;
    std::size_t const n = y.size();
    if (n == 0)
        return data_error("\n *** ERROR *** No waveform data found!\n");
    set_units("");
    double const swing = y[n - 1] - y[0];
    // Both levels are percentages of the way from the first sample to the last, so a falling
    // signal works as well: from 5 to 0 with 10 and 90 percent they are 4.5 and 0.5, and the rate
    // comes out negative.
    double const l1 = y[0] + start_percent * 0.01 * swing;
    double const l2 = y[0] + 0.01 * end_percent * swing;
    // Interval i runs from sample i - 1 to i; touching the level at either end counts, in both
    // directions.
    auto crossed = [&](double level, std::size_t i) {
        return (y[i] >= level && level >= y[i - 1]) || (level >= y[i] && y[i - 1] >= level);
    };
    std::size_t start = 0; // 0: not found (intervals are numbered from 1)
    std::size_t end = 0;
    for (std::size_t i = 1; i < n; ++i) {
        // With start type 0 the start moves on to each new crossing until an end is found;
        // otherwise the first crossing stays. For samples 0, 1, 0, 5 with levels 0.5 and 4.5, type
        // 0 starts in interval 3 and the others in interval 1.
        if (start_type == 0 ? end == 0 && crossed(l1, i) : start == 0 && crossed(l1, i))
            start = i;
        // Tested after the start, so one steep interval can hold both crossings. End type 0 stops
        // at the first end crossing, any other type keeps the last.
        if (start != 0 && crossed(l2, i)) {
            end = i;
            if (end_type == 0)
                break;
        }
    }
    if (start == 0 || end == 0) {
        // No interval crosses both levels in order: the rate has no defined edges.
        send_measure_without_result(get_name(), evEvaluationError);
        return {granite::status::evError, csMeasureExitCode};
    }
    auto crossing = [&](double level, std::size_t i) {
        // Exact hits return the sample's own sweep value without rounding, and the test for equal
        // samples keeps the interpolation below from dividing by zero.
        if (level == y[i - 1])
            return x[i - 1];
        if (y[i] == y[i - 1] || level == y[i])
            return x[i];
        return x[i - 1] + (level - y[i - 1]) * (x[i] - x[i - 1]) / (y[i] - y[i - 1]);
    };
    double const t1 = crossing(l1, start);
    double const t2 = crossing(l2, end);
    // The factor makes the rate one per millionth of the sweep unit: going from 0.5 at 2.1e-6 to
    // 4.5 at 2.9e-6 gives 5.
    send_single(*this, slew_rate_result, (l2 - l1) / (t2 - t1) * 1e-6);
    return {};
}

std::uint64_t measure_slew::get_child_mem_size() const {
    return measure_sampled::get_child_mem_size() + slew_rate_result.get_mem_usage();
}

} // namespace voltaic::output
