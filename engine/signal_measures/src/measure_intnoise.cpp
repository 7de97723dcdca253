/*
 * Integrates a noise spectrum over frequency: the samples are squared, summed by trapezoids, and
 * the root of the integral is the total noise. The evaluate functions gather the window's samples
 * and finalize picks one of two sums. plain_sum goes over the samples directly; general_sum is
 * used with a weighting curve or a band, and also stops at the curve's rows and the band's limits,
 * folded about multiples of half the sampling frequency. Both sums return twice the integral, so
 * finalize halves the value before taking the root, as do the running points of the integrated
 * waveform.
 */
#include "voltaic/signal_measures/measure_intnoise.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/signal_measures/signal_frame.h"
#include "voltaic/smallsignal/freq_alias.h"
#include "voltaic/smallsignal/noise_weight_table.h"

#include <granite/params/scope.h>

#include <cmath>
#include <sstream>

namespace voltaic::output {

namespace {

// Drops the fraction, so 1.9 becomes 1. Values too large for the cast are held at 2000000000 with
// their sign, because converting an out-of-range double is undefined; NaN takes the negative
// limit.
std::int32_t truncated(double x) {
    if (!(std::abs(x) < 2e9))
        return x > 0 ? 2000000000 : -2000000000;
    return static_cast<std::int32_t>(std::trunc(x));
}

sweep_point at_frequency(sweep_point const& closing, double f) {
    sweep_point p = closing;
    if (!p.values.empty())
        p.values.back().value = f;
    return p;
}

// The window's samples in this kind's lists.
frame::window_samples window_of(measure_intnoise& m) {
    return {m, m.x_data, m.y_data, m.prev_x, m.prev_y};
}

} // namespace

measure_intnoise::measure_intnoise(std::string measure_name)
    : measure_func(std::move(measure_name), 0, "intnoise") {
    if (get_name().empty()) {
        result_type = 1;
        return;
    }
    total_result = measure_result(get_name() + ".total_integrated_noise", "measure_intnoise");
    integrated_result = measure_result(get_name() + ".integrated_noise", "measure_intnoise");
    spectrum_result = measure_result(get_name() + ".weighted_noise_spectrum", "measure_intnoise");
}

measure_intnoise::~measure_intnoise() = default;

measure* measure_intnoise::create_measure(std::string const& name, measure_scope const& where,
                                          granite::scope const& parameters) {
    // Writes to value only when the key is present and holds a double, so a default survives a
    // missing or mistyped argument.
    auto own = [&](char const* key, double& value) {
        if (parameters.find_entry(key) == nullptr || !parameters.is_double(key))
            return false;
        value = parameters.get_double(key);
        return true;
    };
    auto* m = new measure_intnoise(name);
    m->populate_measure_func(where, parameters);
    (void)own("args_fs", m->sampling_frequency);
    (void)own("args_bb_low", m->bb_low);
    (void)own("args_bb_high", m->bb_high);
    double value = 0.0;
    if (own("args_weight", value))
        m->weight_code = truncated(value);
    if (own("args_write", value))
        m->write_mode = truncated(value);
    // Deletes the measure and yields null, so its result has to be returned at once: m and the
    // reference high are dangling afterwards.
    auto refuse = [&](std::string const& why) -> measure* {
        voltaic::glStdoutStr.output("Error: " + name + why);
        delete m;
        return nullptr;
    };
    double const low = m->bb_low;
    // A reference, so that lowering it to fs / 2 below changes the measure's own field.
    double& high = m->bb_high;
    double const fs = m->sampling_frequency;
    // The value -1 marks a limit that was not given; one limit without the other is refused.
    if ((low > -1 && high == -1) || (low == -1 && high > -1))
        return refuse(": both of bb_low and bb_high need to be specified.\n");
    if (low > -1 && high > -1) {
        if (low < 0 || high < 0)
            return refuse(": bb_low and bb_high must be positive.\n");
        if (fs > -1 && low > fs / 2)
            return refuse(": bb_low must be less than half the sampling_frequency.\n");
        // The cut comes before the order test. With fs = 1e6, a band from 1e5 to 8e5 becomes 1e5
        // to 5e5, while one starting at 5e5 is left without width and is refused.
        if (fs > -1 && high > fs / 2)
            high = fs / 2;
        if (low >= high)
            return refuse(": bb_high must be greater than bb_low.\n");
    }
    // Handled without refuse, since the list of valid codes has to follow the message.
    if (!is_valid_weight_code(m->weight_code)) {
        std::ostringstream os;
        os << " *** Invalid weight code (" << m->weight_code << ").\n";
        voltaic::glStdoutStr.output("Error: " + name + os.str());
        print_valid_weight_codes();
        delete m;
        return nullptr;
    }
    if (m->write_mode < 0 || m->write_mode > 2)
        return refuse(": write value must be 0 (none), 1 (spectrum) or 2 (integrate).\n");
    return m;
}

granite::status measure_intnoise::evaluate_standby_func(sweep_point const& point) {
    window_of(*this).standby(frame::sweep_x(point), get_signal_value());
    return {};
}

granite::status measure_intnoise::evaluate_begin_func(sweep_point const& point) {
    window_of(*this).begin(frame::sweep_x(point), get_signal_value(),
                           frame::et_first_sample::at_point);
    return {};
}

granite::status measure_intnoise::evaluate_func(sweep_point const& point) {
    window_of(*this).inside(frame::sweep_x(point), get_signal_value());
    return {};
}

granite::status measure_intnoise::evaluate_end_func(sweep_point const& point) {
    window_of(*this).end(frame::sweep_x(point), get_signal_value());
    finished = true;
    return {};
}

// Three-way comparison with a tolerance of one millionth of the two values' mean. 1000 and
// 1000.0005 count as equal, 1000 and 1000.01 do not. This absorbs the rounding that folding adds
// to a frequency.
int measure_intnoise::compare_freq(double a, double b) {
    double const tolerance = std::abs((a + b) * 5e-7);
    if (a - b > tolerance)
        return 1;
    if (a - b < -tolerance)
        return -1;
    return 0;
}

// Tests the folded frequency, not the real one; both limits belong to the band.
bool measure_intnoise::freq_in_baseband(freq_alias const& f) const {
    return compare_freq(f.alias, bb_low) >= 0 && compare_freq(f.alias, bb_high) <= 0;
}

// Index i names the sample at the upper end of the interval and must be at least 1; past the end
// the last sample is returned. On a logarithmic grid only the frequency axis is logarithmic:
// between (10, 4) and (1000, 2), f = 100 gives 3, where a linear axis would give about 3.82. The
// logarithm is skipped when f or the lower frequency is not positive.
double measure_intnoise::interpolate_noise(std::size_t i, double f, bool logarithmic) const {
    std::size_t const n = y_data.size();
    if (i >= n)
        return y_data[n - 1];
    double x1 = x_data[i - 1];
    double x2 = x_data[i];
    double at = f;
    if (f > 0 && logarithmic && x1 > 0) {
        at = std::log(f);
        x1 = std::log(x1);
        x2 = std::log(x2);
    }
    // Two samples at one frequency would divide by zero, so their mean is used.
    if (x1 == x2)
        return (y_data[i - 1] + y_data[i]) / 2;
    return y_data[i - 1] + (at - x1) * (y_data[i] - y_data[i - 1]) / (x2 - x1);
}

// Moves f to the next band limit. In a zone of width fs the folded frequency rises to fs / 2 and
// then, mirrored, falls back to 0; folds grows by 0.5 at either turn. With fs = 100 and a band
// from 10 to 40 the stops are 10, 40, 60, 90, 110, 140 and so on.
void measure_intnoise::get_next_baseband_freq(freq_alias& f) const {
    double const fs = sampling_frequency;
    if (!f.mirrored) {
        if (compare_freq(f.alias, bb_low) < 0) {
            f.alias = bb_low;
            f.frequency = f.offset + bb_low;
        } else if (compare_freq(f.alias, bb_high) < 0) {
            f.alias = bb_high;
            f.frequency = f.offset + bb_high;
        } else {
            f.alias = bb_high;
            f.mirrored = true;
            f.folds += 0.5;
            f.frequency = f.offset + fs - bb_high;
        }
        return;
    }
    if (compare_freq(f.alias, bb_high) > 0) {
        f.alias = bb_high;
        f.frequency = f.offset + fs - bb_high;
        return;
    }
    double const old = f.alias;
    f.alias = bb_low;
    if (compare_freq(old, bb_low) > 0) {
        f.frequency = f.offset + fs - bb_low;
    } else {
        f.offset += fs;
        f.folds += 0.5;
        f.mirrored = false;
        f.frequency = f.offset + bb_low;
    }
}

// Does for the rows of the weighting table what get_next_baseband_freq does for the band limits.
// Needs at least one row, since m - 1 would wrap for none, and rows in ascending order for the
// bisection. With rows 10, 20, 30 and fs = 100 the stops are 10, 20, 30, 70, 80, 90, 110.
void measure_intnoise::get_next_weight_table_freq(freq_alias& f,
                                                  noise_weight_table const& table) const {
    double const fs = sampling_frequency;
    double const* t = table.frequency.get();
    std::size_t const m = table.count;
    std::size_t lo = 0;
    std::size_t hi = m - 1;
    while (hi - lo > 1) {
        std::size_t const middle = (lo + hi) / 2;
        if (f.alias < t[middle])
            hi = middle;
        else
            lo = middle;
    }
    std::size_t target = 0;
    if (!f.mirrored) {
        if (compare_freq(f.alias, t[lo]) < 0) {
            target = lo;
        } else if (compare_freq(f.alias, t[hi]) < 0) {
            target = hi;
        } else if (hi == m - 1) {
            // Past the last row: on into the mirrored half of the zone. A last row at fs/2
            // exactly is the turning point itself, so the next row down is the next stop.
            f.alias = t[hi] == fs / 2 && hi > 0 ? t[hi - 1] : t[hi];
            f.mirrored = true;
            f.folds += 0.5;
            f.frequency = f.offset + fs - f.alias;
            return;
        } else {
            // The folded frequency equals row hi within the tolerance, so that row is done; hi is
            // not the last one here, so hi + 1 exists.
            target = hi + 1;
        }
        f.alias = t[target];
        f.frequency = f.offset + f.alias;
        return;
    }
    if (compare_freq(f.alias, t[hi]) > 0) {
        target = hi;
    } else if (compare_freq(f.alias, t[lo]) > 0) {
        target = lo;
    } else if (lo == 0) {
        // Below the first row: on into the next zone, past a first row at DC.
        f.alias = t[0] == 0 && m > 1 ? t[1] : t[0];
        f.offset += fs;
        f.folds += 0.5;
        f.mirrored = false;
        f.frequency = f.offset + f.alias;
        return;
    } else {
        target = lo - 1;
    }
    f.alias = t[target];
    f.frequency = f.offset + fs - f.alias;
}

// Returns twice the trapezoidal integral of y squared. Densities 3 and 4 at frequencies 0 and 2
// give (9 + 16) * 2 = 50, hence a total of sqrt(50 / 2) = 5. Needs at least one sample.
double measure_intnoise::plain_sum(sweep_point const& at) {
    auto const& x = x_data;
    auto const& y = y_data;
    std::size_t const n = x.size();
    double sum = 0.0;
    if (write_mode == 1)
        spectrum_result.add_waveform_point(at_frequency(at, x[0]), std::abs(y[0]));
    if (write_mode == 2 && x[0] > 0)
        integrated_result.add_waveform_point(at_frequency(at, x[0]), 0.0);
    for (std::size_t i = 1; i < n; ++i) {
        // A repeated frequency has no width and a backward step is left out, unless the previous
        // frequency is 0.
        bool const counts = x[i] > x[i - 1] || x[i - 1] == 0;
        if (counts) {
            sum += (y[i - 1] * y[i - 1] + y[i] * y[i]) * (x[i] - x[i - 1]);
            if (write_mode == 1)
                spectrum_result.add_waveform_point(at_frequency(at, x[i]), std::abs(y[i]));
        }
        if (write_mode == 2 && x[i] > x[i - 1])
            integrated_result.add_waveform_point(at_frequency(at, x[i]), std::sqrt(sum / 2));
    }
    return sum;
}

// Walks upward from the first to the last data frequency, halting at data frequencies and at
// limits or rows in between. A piece is added only when both of its ends are in the band and in
// the same half zone. Needs three samples, and a filled table when weight_code is positive.
double measure_intnoise::general_sum(sweep_point const& at, noise_weight_table const& table,
                                     bool baseband) {
    auto const& x = x_data;
    std::size_t const n = x.size();
    double const fs = sampling_frequency;
    double const last = x[n - 1];
    // Compares the first two steps of the grid: 1, 2, 3 gives a ratio of 1 and is linear, while 1,
    // 10, 100 gives 0.1 and is logarithmic.
    bool const logarithmic = std::abs((x[1] - x[0]) / (x[2] - x[1]) - 1) > 1e-4;
    freq_alias p(x[0], fs);
    std::size_t i = 1;
    double next_data = x[1];
    double before_f = 0.0;
    double before_zone = 0.0;
    double before_power = 0.0;
    bool before_in = false;
    double sum = 0.0;
    int stalls = 0;
    while (true) {
        double const f = p.frequency;
        double const zone = p.folds;
        bool const in = baseband ? freq_in_baseband(p) : true;
        // In a new half zone the previous stop no longer counts as in band. With fs = 100 and a
        // band from 10 to 40, the stops 40 and 60 are both inside, yet the stretch between them
        // folds to 40 to 50 and must not be added.
        if (zone != before_zone)
            before_in = false;
        double v = interpolate_noise(i, f, logarithmic);
        // The weight is looked up at the folded frequency and applied before squaring.
        if (weight_code > 0)
            v *= table.get_weight_at_freq(p.alias);
        double const power = v * v;
        // A second stop at the same frequency, made when the walk turns at fs / 2, adds no width
        // and no second waveform point; it only carries the new fold count forward.
        if (f > before_f || before_f == 0) {
            if (write_mode == 1)
                spectrum_result.add_waveform_point(at_frequency(at, f), in ? std::abs(v) : 0.0);
            if (before_in && in)
                sum += (before_power + power) * (f - before_f);
        }
        if (f > before_f && write_mode == 2)
            integrated_result.add_waveform_point(at_frequency(at, f), std::sqrt(sum / 2));
        if (f >= last)
            break;
        freq_alias candidate = p;
        if (weight_code > 0)
            get_next_weight_table_freq(candidate, table);
        if (baseband) {
            freq_alias b = p;
            get_next_baseband_freq(b);
            // The band limit wins when it comes earlier or has fewer folds, so a stop before the
            // turn is not lost to one after it at the same frequency.
            if (weight_code <= 0 || b.frequency < candidate.frequency || b.folds < candidate.folds)
                candidate = b;
        }
        // A stop at this very frequency is a turn into the next half zone, and a walk makes
        // at most a few in a row; more (or a stop below this point) means rounding has merged
        // the limits at a frequency this large, and would never end the walk: the next data
        // frequency is taken instead.
        stalls = candidate.frequency > f ? 0 : stalls + 1;
        bool const usable = candidate.frequency >= f && stalls <= 4;
        if (usable && candidate.frequency < next_data) {
            p = candidate;
        } else {
            // A stop that coincides with a data frequency serves as both. The candidate is kept
            // because it knows which side of a turn it is on.
            if (usable && candidate.frequency == next_data)
                p = candidate;
            else
                p.init(next_data, fs);
            stalls = 0;
            ++i;
            // After the last sample next_data keeps its value while i equals n, a case
            // interpolate_noise answers with the last sample.
            if (i < n)
                next_data = x[i];
        }
        before_f = f;
        before_zone = zone;
        before_power = power;
        before_in = in;
    }
    return sum;
}

granite::status measure_intnoise::finalize(sweep_point const& point) {
    std::size_t const n = x_data.size();
    if (n == 0)
        return frame::failure("\n *** ERROR *** No frequency points found in waveform!\n");
    if (!output_flag)
        return {};
    bool const baseband = bb_low > 0 && bb_high > 0;
    noise_weight_table table;
    set_units("");
    double sum = 0.0;
    if (weight_code <= 0 && !baseband) {
        sum = plain_sum(point);
    } else {
        // The grid test reads three frequencies and the interpolation two samples.
        if (n < 3)
            return frame::failure("\n *** ERROR *** Too few (<3) frequency points found for a "
                                  "weighted or band-limited integration!\n");
        // Without a given sampling frequency, ten times the last data frequency is used. Half of
        // that lies well above the data, so nothing is folded.
        if (sampling_frequency < 0)
            sampling_frequency = 10 * x_data[n - 1];
        if (weight_code > 0) {
            table.init(weight_code, sampling_frequency / 2);
            // The table walk and its bisection need a row, so an empty table has to stop here.
            if (table.count == 0) {
                std::ostringstream os;
                os << "\n *** ERROR *** The weighting curve has no frequency up to half the "
                      "sampling frequency ("
                   << sampling_frequency / 2 << ")!\n";
                return frame::failure(os.str());
            }
        }
        sum = general_sum(point, table, baseband);
    }
    frame::send_value(*this, total_result, std::sqrt(sum / 2), false);
    if (write_mode == 1)
        send_measure_result(spectrum_result, false);
    else if (write_mode == 2)
        send_measure_result(integrated_result, false);
    return {};
}

std::uint64_t measure_intnoise::get_child_mem_size() const {
    return measure_func::get_child_mem_size() +
           (x_data.capacity() + y_data.capacity()) * sizeof(double) + total_result.get_mem_usage() +
           integrated_result.get_mem_usage() + spectrum_result.get_mem_usage();
}

} // namespace voltaic::output
