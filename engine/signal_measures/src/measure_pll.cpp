/*
 * Measures the timing of a periodic signal: period, jitter, duty cycle and frequency over time.
 * The evaluate functions store the window's samples and their extremes, and finalize finds the
 * crossings of the level halfway between these. Rising and falling crossings go into two lists, to
 * which evenly spaced ideal edges with one common period are fitted, unless a period was given.
 * figures_of then compares a list with its ideal edges, and the results go out in the order fixed
 * by the record table.
 */
#include "voltaic/signal_measures/measure_pll.h"

#include "voltaic/signal_measures/signal_frame.h"

#include <granite/params/scope.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace voltaic::output {

namespace {

// The largest and the RMS of a list of deviations; both 0 for an empty list.
struct spread {
    double max = 0.0;
    double rms = 0.0;
};

// The edge, cycle and cycle-to-cycle jitter of one edge list against the ideal edges
// first + k T.
struct edge_figures {
    spread edge;
    spread cycle;
    spread cycle_to_cycle;
};

// Needs at least two edges, since it divides by n - 1; finalize makes sure of that. Edges 0, 1.1,
// 2 with first = 0 and t = 1 give a largest edge deviation of 0.1, periods 1.1 and 0.9 with a
// largest cycle deviation of 0.1, and a cycle-to-cycle jitter of 0.2.
edge_figures figures_of(std::vector<double> const& e, double first, double t) {
    edge_figures out;
    std::size_t const n = e.size();
    double sum = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        double const d = std::abs(first + static_cast<double>(k) * t - e[k]);
        out.edge.max = std::max(out.edge.max, d);
        sum += d * d;
    }
    out.edge.rms = std::sqrt(sum / static_cast<double>(n));
    // Each list's periods against their own mean, not the fitted period.
    double mean = 0.0;
    double lowest = std::numeric_limits<double>::max();
    double highest = std::numeric_limits<double>::lowest();
    for (std::size_t k = 1; k < n; ++k) {
        double const p = e[k] - e[k - 1];
        mean += p;
        lowest = std::min(lowest, p);
        highest = std::max(highest, p);
    }
    mean /= static_cast<double>(n - 1);
    sum = 0.0;
    for (std::size_t k = 1; k < n; ++k) {
        double const p = e[k] - e[k - 1];
        sum += (p - mean) * (p - mean);
    }
    // The largest deviation from the mean belongs to the shortest or the longest period, so no
    // further pass is needed.
    out.cycle.max = std::max(mean - lowest, highest - mean);
    out.cycle.rms = std::sqrt(sum / static_cast<double>(n - 1));
    // Two edges make a single period with no neighbour to compare, and the cycle-to-cycle figures
    // stay 0.
    if (n > 2) {
        sum = 0.0;
        for (std::size_t k = 2; k < n; ++k) {
            // The difference between two adjacent periods, (e[k] - e[k-1]) - (e[k-1] - e[k-2]),
            // written as one expression.
            double const c = std::abs(e[k] + e[k - 2] - 2 * e[k - 1]);
            out.cycle_to_cycle.max = std::max(out.cycle_to_cycle.max, c);
            sum += c * c;
        }
        out.cycle_to_cycle.rms = std::sqrt(sum / static_cast<double>(n - 2));
    }
    return out;
}

} // namespace

// The order of the names has to match the record numbering, because finalize sends its list of
// seconds to the records by position. A number out of range yields an empty string.
char const* measure_pll::record_suffix(std::size_t record) {
    // Four falling-edge names are spelled "jiter": the names readers of the results know.
    static char const* const suffixes[evRecordCount] = {
        ".average_period",
        ".rising_edge_jitter_max",
        ".rising_edge_jitter_rms",
        ".falling_edge_jitter_max",
        ".falling_edge_jitter_rms",
        ".rising_edge_cycle_jitter_max",
        ".rising_edge_cycle_jitter_rms",
        ".falling_edge_cycle_jiter_max",
        ".falling_edge_cycle_jiter_rms",
        ".rising_edge_cycle_to_cycle_jitter_max",
        ".rising_edge_cycle_to_cycle_jitter_rms",
        ".falling_edge_cycle_to_cycle_jiter_max",
        ".falling_edge_cycle_to_cycle_jiter_rms",
        ".duty_cycle_high",
        ".duty_cycle_low",
        ".freq_vs_time",
    };
    return record < evRecordCount ? suffixes[record] : "";
}

measure_pll::measure_pll(std::string measure_name)
    : measure_func(std::move(measure_name), 1, "pll") {
    if (get_name().empty())
        return;
    for (std::size_t i = 0; i < evRecordCount; ++i)
        records[i] = measure_result(get_name() + record_suffix(i), "measure_pll");
}

measure_pll::~measure_pll() = default;

// The caller owns the result. Only a positive args_period replaces the fit in finalize; zero or a
// negative value leaves the period to be computed.
measure* measure_pll::create_measure(std::string const& name, measure_scope const& where,
                                     granite::scope const& parameters) {
    auto* m = new measure_pll(name);
    m->populate_measure_func(where, parameters);
    if (parameters.find_entry("args_period") != nullptr && parameters.is_double("args_period"))
        m->period = parameters.get_double("args_period");
    return m;
}

void measure_pll::accept(double x, double y) {
    x_data.push_back(x);
    y_data.push_back(y);
}

// Remembers the latest point before the window, from which evaluate_begin_func interpolates the
// value at the window's start.
granite::status measure_pll::evaluate_standby_func(sweep_point const& point) {
    prev_x = frame::sweep_x(point);
    prev_y = get_signal_value();
    return {};
}

granite::status measure_pll::evaluate_begin_func(sweep_point const& point) {
    double const x = frame::sweep_x(point);
    double const y = get_signal_value();
    double const p = frame::window_start(*this, x);
    // Without a preceding point the current value is taken as it is.
    double const at = prev_x == frame::csUnset ? y : frame::value_at(p, prev_x, prev_y, x, y);
    accept(p, at);
    // Restarting both extremes from a stored sample keeps values from before the window out of the
    // crossing level.
    min_y = at;
    max_y = at;
    prev_x = x;
    prev_y = y;
    return {};
}

granite::status measure_pll::evaluate_func(sweep_point const& point) {
    double const x = frame::sweep_x(point);
    double const y = get_signal_value();
    accept(x, y);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
    prev_x = x;
    prev_y = y;
    return {};
}

granite::status measure_pll::evaluate_end_func(sweep_point const& point) {
    double const x = frame::sweep_x(point);
    double const y = get_signal_value();
    double const p = frame::end_position(*this);
    // An end at or before the last point adds nothing, not even to the levels: a value
    // extrapolated behind the window is no value of the signal.
    if (p > prev_x) {
        double const at = frame::value_at(p, prev_x, prev_y, x, y);
        accept(p, at);
        min_y = std::min(min_y, at);
        max_y = std::max(max_y, at);
    }
    prev_x = x;
    prev_y = y;
    finished = true;
    return {};
}

granite::status measure_pll::finalize(sweep_point const& point) {
    if (!output_flag)
        return {};
    std::size_t const n = y_data.size();
    if (n == 0)
        return frame::failure("\n *** ERROR *** No waveform data found!\n");
    auto const& t = x_data;
    auto const& v = y_data;
    // The level whose crossings count as edges; it depends on the extremes of the whole window, so
    // edges can be sought only now.
    double const mid = (max_y + min_y) * 0.5;
    // Decides whether the first edge sought is rising. A signal that starts exactly on the level
    // is judged by its second sample.
    bool const starts_low = v[0] < mid || (v[0] == mid && n > 1 && v[1] > v[0]);
    // The edges alternate: the kind sought first goes to e1, the other to e2.
    std::vector<double> e1;
    std::vector<double> e2;
    bool rising = starts_low;
    bool first_kind = true;
    for (std::size_t i = 1; i < n; ++i) {
        // The negated comparisons also skip a NaN sample, for which both tests fail.
        if (rising ? !(v[i] >= mid) : !(v[i] <= mid))
            continue;
        double tc = 0.0;
        // A sample exactly on the level gives the crossing time itself. Otherwise the time is
        // interpolated: from 0 at t = 2 to 1 at t = 4 with mid = 0.5 the crossing is at 3. The
        // equality test on the two values keeps the division away from zero.
        if (v[i - 1] == mid)
            tc = t[i - 1];
        else if (v[i] == v[i - 1] || v[i] == mid)
            tc = t[i];
        else
            tc = t[i - 1] + (mid - v[i - 1]) * (t[i] - t[i - 1]) / (v[i] - v[i - 1]);
        (first_kind ? e1 : e2).push_back(tc);
        first_kind = !first_kind;
        rising = !rising;
    }
    // As the kinds alternate and e1 is filled first, it can be longer by one at most. Dropping
    // that edge pairs the lists index by index.
    if (e1.size() > e2.size())
        e1.pop_back();
    std::size_t const count = e2.size();
    // Two pairs are the least that define a period; with one, the fit below and the mean period in
    // figures_of would divide by zero.
    if (count < 2)
        return frame::failure("\n *** ERROR *** Less than 2 periods found in waveform!\n");
    // Sums for a least-squares line through both lists. Edges 0, 2 and 1, 3 give s1 = 2, s2 = 4
    // and s = 5, so the period is (5 - 3) / (2 - 1) = 2.
    double const nn = static_cast<double>(count);
    double s1 = 0.0;
    double s2 = 0.0;
    double s = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        s1 += e1[k];
        s2 += e2[k];
        s += static_cast<double>(k) * (e1[k] + e2[k]);
    }
    // The slope common to both lists (each with its own intercept), in floating point: the
    // counts of a long run overflow no integer.
    double const t_period =
        period > 0 ? period
                   : (s + (1 - nn) / 2 * (s1 + s2)) /
                         (nn / 3 * (nn - 1) * (2 * nn - 1) - nn / 2 * (nn - 1) * (nn - 1));
    // The ideal time of edge 0 in either list: the mean edge time less half the fitted span. In
    // the example a is 1 - 1 = 0 and b is 2 - 1 = 1.
    double const a = s1 / nn + (1 - nn) / 2 * t_period;
    double const b = s2 / nn + (1 - nn) / 2 * t_period;
    // The share of the period from the first kind of edge to the second, 50 in the example. It is
    // the high share when the signal starts low and the low share otherwise, hence the swap when
    // it is sent.
    double const duty = 100 * (b - a) / t_period;
    edge_figures const f1 = figures_of(e1, a, t_period);
    edge_figures const f2 = figures_of(e2, b, t_period);
    // The lists are ordered by which kind came first; from here on they are named by direction.
    edge_figures const& rise = starts_low ? f1 : f2;
    edge_figures const& fall = starts_low ? f2 : f1;

    set_units("seconds");
    // Listed in the order of record_suffix, since the loop below pairs value i with record i. A
    // new figure has to be inserted at the same place in both.
    double const seconds[] = {t_period,
                              rise.edge.max,
                              rise.edge.rms,
                              fall.edge.max,
                              fall.edge.rms,
                              rise.cycle.max,
                              rise.cycle.rms,
                              fall.cycle.max,
                              fall.cycle.rms,
                              rise.cycle_to_cycle.max,
                              rise.cycle_to_cycle.rms,
                              fall.cycle_to_cycle.max,
                              fall.cycle_to_cycle.rms};
    for (std::size_t i = 0; i < std::size(seconds); ++i)
        frame::send_value(*this, records[i], seconds[i], true);
    set_units("%");
    frame::send_value(*this, records[evDutyCycleHigh], starts_low ? duty : 100 - duty, true);
    frame::send_value(*this, records[evDutyCycleLow], starts_low ? 100 - duty : duty, true);
    set_units("hertz");
    measure_result& freq = records[evFreqVsTime];
    // Uses only the edges of the first kind: count edges give count - 1 frequencies, and a value
    // is placed at the start of its period.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        sweep_point at = point;
        if (!at.values.empty())
            at.values.back().value = e1[i];
        freq.add_waveform_point(at, 1 / (e1[i + 1] - e1[i]));
    }
    send_measure_result(freq, true);
    return {};
}

std::uint64_t measure_pll::get_child_mem_size() const {
    std::uint64_t bytes = measure_func::get_child_mem_size() +
                          (x_data.capacity() + y_data.capacity()) * sizeof(double);
    for (measure_result const& r : records)
        bytes += r.get_mem_usage();
    return bytes;
}

} // namespace voltaic::output
