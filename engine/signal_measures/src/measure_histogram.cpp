/*
 * Collects the samples of a signal inside a measuring window and turns them into a histogram
 * scaled as a density, so that the area under the bars is 1. The evaluate functions fill the
 * sample lists and track the lowest and highest value; finalize derives the bin width from these
 * two, counts the samples and sends both results. Samples count equally, whatever their spacing in
 * x. evaluate_begin_func starts the extremes afresh, so it has to run before evaluate_func and
 * evaluate_end_func.
 */
#include "voltaic/signal_measures/measure_histogram.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/signal_measures/signal_frame.h"

#include <granite/params/scope.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace voltaic::output {

measure_histogram::measure_histogram(std::string measure_name)
    : measure_func(std::move(measure_name), 1, "histogram") {
    if (get_name().empty())
        return;
    bin_size_result = measure_result(get_name() + ".bin_size", "measure_histogram");
    histogram_result = measure_result(get_name() + ".histogram", "measure_histogram");
}

measure_histogram::~measure_histogram() = default;

// Ownership of the new measure passes to the caller; a refused bin count deletes it here and
// returns null. If args_num_bins is missing or not a double, num_bins keeps its default.
measure* measure_histogram::create_measure(std::string const& name, measure_scope const& where,
                                           granite::scope const& parameters) {
    auto* m = new measure_histogram(name);
    m->populate_measure_func(where, parameters);
    if (parameters.find_entry("args_num_bins") == nullptr || !parameters.is_double("args_num_bins"))
        return m;
    double const given = parameters.get_double("args_num_bins");
    // Rounding comes before the test, so 0.5 becomes 1 and passes while 0.4 becomes 0 and is
    // refused. NaN fails the >= comparison and is refused as well.
    double const bins = std::round(given);
    // Counting needs a bin; the count is a 32-bit number.
    if (!(bins >= 1) || bins > std::numeric_limits<std::int32_t>::max()) {
        std::ostringstream os;
        os << "ERROR: " << name << ": num_bins=" << given << " must be 1 or more.\n";
        voltaic::glStdoutStr.output(os.str());
        delete m;
        return nullptr;
    }
    m->num_bins = static_cast<std::int64_t>(bins);
    return m;
}

void measure_histogram::accept(double x, double y) {
    x_data.push_back(x);
    y_data.push_back(y);
}

granite::status measure_histogram::evaluate_standby_func(sweep_point const& point) {
    prev_x = frame::sweep_x(point);
    prev_y = get_signal_value();
    return {};
}

granite::status measure_histogram::evaluate_begin_func(sweep_point const& point) {
    double const x = frame::sweep_x(point);
    double const y = get_signal_value();
    double const p = frame::window_start(*this, x);
    // With no earlier point there is nothing to interpolate from, so this point's own value is
    // used at the window start.
    double const at = prev_x == frame::csUnset ? y : frame::value_at(p, prev_x, prev_y, x, y);
    accept(p, at);
    min_y = at;
    max_y = at;
    prev_x = x;
    prev_y = y;
    return {};
}

granite::status measure_histogram::evaluate_func(sweep_point const& point) {
    double const x = frame::sweep_x(point);
    double const y = get_signal_value();
    accept(x, y);
    // A NaN leaves the stored extremes as they are, because std::min and std::max return their
    // first argument when the comparison fails.
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
    prev_x = x;
    prev_y = y;
    return {};
}

granite::status measure_histogram::evaluate_end_func(sweep_point const& point) {
    double const x = frame::sweep_x(point);
    double const y = get_signal_value();
    double const p = frame::end_position(*this);
    if (p != prev_x && p > prev_x) {
        // The value at p on the line through both points: from (1, 0) to (3, 4), p = 2 gives 2.
        // Testing x == prev_x first avoids a division by zero.
        double const at =
            x == p || x == prev_x ? y : prev_y + (y - prev_y) * (p - prev_x) / (x - prev_x);
        accept(p, at);
        min_y = std::min(min_y, at);
        max_y = std::max(max_y, at);
    }
    prev_x = x;
    prev_y = y;
    finished = true;
    return {};
}

granite::status measure_histogram::finalize(sweep_point const& point) {
    if (!output_flag)
        return {};
    std::size_t const n = y_data.size();
    sample_count = n;
    if (n == 0)
        return frame::failure("\n *** ERROR *** No waveform data found!\n");
    if (max_y == min_y)
        return frame::failure("\n *** ERROR *** output is constant!\n");
    // For values from 0 to 1 and 4 bins, w is 0.25: 0.6 gives 2.4 and lands in bin 2, while 1.0
    // gives 4 and is held to bin 3. Equal extremes had to be refused first, since 1 / w would be
    // infinite.
    double const w = (max_y - min_y) / static_cast<double>(num_bins);
    // The width carries the signal's own units.
    frame::send_value(*this, bin_size_result, w, false);
    std::vector<std::uint64_t> counts(static_cast<std::size_t>(num_bins), 0);
    double const per_width = 1 / w;
    double const last = static_cast<double>(num_bins - 1);
    for (double v : y_data) {
        // Truncated toward zero; the highest value falls into the last bin. Not a number
        // counts in the first.
        double const i = std::trunc((v - min_y) * per_width);
        counts[static_cast<std::size_t>(i > 0 ? std::min(i, last) : 0.0)] += 1;
    }
    set_units("histo");
    // Dividing by n and w makes a density: 5 of 10 samples in a bin 0.25 wide give 2.0, an area of
    // 0.5.
    double const scale = per_width / static_cast<double>(n);
    histogram_result.waveform.reserve(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // The closing point serves as a template; only its last value is replaced, by the centre
        // of the bin.
        sweep_point at = point;
        if (!at.values.empty())
            at.values.back().value = min_y + (static_cast<double>(i) + 0.5) * w;
        histogram_result.add_waveform_point(at, static_cast<double>(counts[i]) * scale);
    }
    send_measure_result(histogram_result, false);
    return {};
}

std::uint64_t measure_histogram::get_child_mem_size() const {
    return measure_func::get_child_mem_size() +
           (x_data.capacity() + y_data.capacity()) * sizeof(double) +
           bin_size_result.get_mem_usage() + histogram_result.get_mem_usage();
}

} // namespace voltaic::output
