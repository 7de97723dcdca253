/*
 * Samples a signal over the measure's window and turns its last period into harmonic magnitudes,
 * phases and total harmonic distortion. Storage resolution must come first, because it settles the
 * frequency and sizes the harmonic arrays that the later steps take their length from. The
 * evaluate functions append to the shared time and value lists, which are pruned as they grow.
 * Finalize may then refit the frequency to the window, integrates a piecewise parabola against
 * sines and cosines, stores the results under consecutive ids and fires them as an event. The step
 * requirements keep the simulator's points dense enough for the highest harmonic.
 */
#include "voltaic/signal_measures/measure_fourier.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/measures/measure_control.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output/events.h"
#include "voltaic/output/exceptions.h"
#include "voltaic/output/header.h"
#include "voltaic/signal_measures/signal_frame.h"

#include <granite/params/expression_value.h>
#include <granite/params/scope.h>
#include <osprey/options.h>

#include <boost/format.hpp>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <sstream>

namespace voltaic::output {

namespace {

constexpr double csTwoPi = 6.283185307179586;
constexpr double csDegrees = 57.29577951308232;

// A statement number as a count: truncated toward zero; negative and not-a-number values are
// no count (-1), values past the 64-bit range the largest count.
double truncated_count(double x) {
    // Infinity passes through and is clamped by as_count. A fraction below one gives 0, which
    // callers refuse together with -1 by testing for less than 1.
    if (std::isnan(x) || x < 0)
        return -1;
    return std::trunc(x);
}

std::uint64_t as_count(double t) {
    // The bound lies just below 2^64 (about 1.845e19), so the cast does not meet a value it cannot
    // represent, which would be undefined behaviour. The argument must not be negative; callers
    // have ruled that out beforehand.
    return t >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(t);
}

// A number or expression of the statement itself.
bool own_number(granite::scope const& parameters, char const* name, double& value) {
    // The type is tested before the value is read, and on false the caller's variable stays
    // untouched.
    if (parameters.find_entry(name) == nullptr ||
        !(parameters.is_double(name) || parameters.is_expression(name)))
        return false;
    value = parameters.get_double(name);
    return true;
}

// Builds the exception without throwing it; the callers print their packet first and then throw
// the returned object.
invalid_measure_initialization uninitialised(std::string const& name) {
    return invalid_measure_initialization(
        "voltaic::output::invalid_measure_initialization: Invalid use of improperly initialized "
        "measure object: (measure=" +
        name + ")");
}

// The report is a run setting: without the option nothing is printed. An option of another
// type throws.
bool print_fourier_on() {
    if (osprey::options::instance().find("cml::print_fourier") == nullptr)
        return false;
    return osprey::options::instance().get_option_as<bool>("cml::print_fourier");
}

// A missing or non-real cell reads as 0, which resolve_fourier_storage treats the same as a
// frequency that was not given.
double real_or_zero(granite::expression_value const* cell) {
    return cell != nullptr && cell->is_real() ? cell->get_double() : 0.0;
}

} // namespace

measure_fourier::measure_fourier(std::string measure_name)
    : measure_func(std::move(measure_name), 3, "fourier") {}

measure_fourier::~measure_fourier() = default;

measure* measure_fourier::create_measure(std::string const& name, measure_scope const& where,
                                         granite::scope const& parameters) {
    // The object is handed to the caller as a raw owning pointer. A refused count deletes it and
    // returns null instead, so the caller must expect null.
    auto* m = new measure_fourier(name);
    m->populate_measure_func(where, parameters);
    double value = 0.0;
    if (own_number(parameters, "args_frequency", value)) {
        // A zero or negative frequency keeps the default, yet still sets parameters_given.
        // Resolution then checks that default against the stop time instead of taking the
        // transient's settings.
        if (value > 0)
            m->frequency = value;
        m->parameters_given = true;
    }
    // A count below one would size the harmonic arrays by nothing (or, negative, by a huge
    // unsigned number).
    auto refuse = [&](char const* what, double given) {
        // Prints the value as the user gave it, not the truncated one, and destroys the measure.
        // Nothing may touch m after this call, so its result has to be returned at once.
        std::ostringstream os;
        os << "ERROR: " << name << ": " << what << "=" << given << " must be 1 or more.\n";
        voltaic::glStdoutStr.output(os.str());
        delete m;
        return nullptr;
    };
    if (own_number(parameters, "args_num_coefficients", value)) {
        // Truncation happens before the test: 1.9 is accepted as 1, while 0.9 becomes 0 and is
        // refused.
        double const n = truncated_count(value);
        if (n < 1)
            return refuse("num_coefficients", value);
        m->num_coefficients = as_count(n);
        m->parameters_given = true;
    }
    if (own_number(parameters, "args_num_points", value)) {
        double const n = truncated_count(value);
        if (n < 1)
            return refuse("num_points", value);
        // Unlike the two settings above, a point count does not set parameters_given. A measure
        // that states just the number of points still gets its frequency and coefficient count
        // from the transient.
        m->num_points = as_count(n);
    }
    return m;
}

void measure_fourier::resolve_storage(measurements& store) {
    resolve_func_storage(store);
    resolve_fourier_storage(store);
}

void measure_fourier::resolve_fourier_storage(measurements& store) {
    auto const [stop_cell, fixed] =
        store.fetch_storage(signal{"tstop", "", evAnalysisParameter}, get_name());
    (void)fixed;
    bool const has_stop = stop_cell != nullptr && stop_cell->is_real();
    double const tstop = has_stop ? stop_cell->get_double() : 0.0;
    if (parameters_given) {
        // One period has to fit into the run. With a stop time of 1 ms the limit is just under
        // 1000 Hz, so 1000 Hz passes and 500 Hz is refused. The tiny addend avoids a division by
        // zero and pulls the limit slightly down, which lets the exact match pass. Without a stop
        // time the limit of 1e16 turns away any ordinary frequency.
        double const limit = has_stop ? 1.0 / (1e-16 + tstop) : 1e16;
        if (frequency < limit) {
            voltaic::glError.do_named_packet("MEASUREMENT-13", tstop, frequency, get_name());
            throw uninitialised(get_name());
        }
    } else {
        // The transient's own Fourier settings; a run that gives none (or a frequency of 0)
        // analyses one period of the whole run, as the transient itself assumes.
        double f = real_or_zero(store.get_analysis_param_storage("four_freq"));
        // The negated comparison also catches not-a-number. With no usable setting and a stop time
        // of 2 ms the frequency becomes 500 Hz.
        if (!(f > 0))
            f = tstop > 0 ? 1.0 / tstop : 0.0;
        // Reached with 0 when there is neither a frequency nor a positive stop time, and with
        // infinity when the stop time is too small to invert.
        if (!(f > 0) || !std::isfinite(f)) {
            voltaic::glError.do_named_packet("MEASUREMENT-13", tstop, f, get_name());
            throw uninitialised(get_name());
        }
        frequency = f;
        // An absent or non-real setting leaves num_coefficients at the value it already has; a
        // count below one is an error.
        if (auto const* n = store.get_analysis_param_storage("four_ncoeff");
            n != nullptr && n->is_real()) {
            double const count = truncated_count(n->get_double());
            if (count < 1) {
                voltaic::glStdoutStr.output("ERROR: " + get_name() +
                                            ": four_ncoeff must be 1 or more.\n");
                voltaic::glError.do_named_packet("MEASUREMENT-9", function_name, get_name());
                throw uninitialised(get_name());
            }
            num_coefficients = as_count(count);
        }
    }
    // One array entry per harmonic: a count no run can fill is refused before it is allocated.
    if (num_coefficients > (std::uint64_t(1) << 24)) {
        voltaic::glStdoutStr.output("ERROR: " + get_name() +
                                    ": too many Fourier coefficients requested.\n");
        voltaic::glError.do_named_packet("MEASUREMENT-9", function_name, get_name());
        throw uninitialised(get_name());
    }
    // The three arrays must keep one common length: compute_fourier and get_fourier_results take
    // the number of harmonics from cosine_sums and index the others with it.
    cosine_sums.assign(num_coefficients, 0.0);
    sine_sums.assign(num_coefficients, 0.0);
    harmonic_frequencies.assign(num_coefficients, 0.0);
    // Only the first window is analysed: a repeating control need not count windows.
    if (control && control->recurring)
        control->counting_state = measure_control::csNotCounting;
}

// ---- sampling -----------------------------------------------------------------------------

void measure_fourier::store_signal_value(double t, double v) {
    // Remembers the very first sample's time. Testing dropped as well ties the assignment to the
    // true start of sampling, since pruning removes early samples but must not move this time.
    if (times.empty() && dropped == 0)
        first_time = t;
    times.push_back(t);
    values.push_back(v);
    // After a pruning the threshold is at least twice what was kept, so the cost of erasing
    // spreads over many appended samples. It grows likewise when nothing could be dropped, which
    // avoids a futile attempt at each further sample.
    if (times.size() >= prune_at) {
        prune_samples();
        prune_at = std::max<std::uint64_t>(csFirstPrune, 2 * times.size());
    }
}

void measure_fourier::prune_samples() {
    // Only a window without triggers ends at the last point, at or after the newest sample, so
    // that the analysis starts no earlier than one period before that sample. Its start index
    // is then at least the first sample after that time less one, and the parabola of its
    // first segment reads one more before it.
    if (frame::has_start_trigger(*this) || frame::has_end_trigger(*this) || !(frequency > 0))
        return;
    double const x = times.back() - 1.0 / frequency;
    // Mirrors the test in compute_fourier: if the period reaches back before time zero or before
    // the first sample, the analysis starts at index 0 and needs everything. The negation also
    // stops on not-a-number.
    if (!(x >= 0) || x < first_time)
        return;
    // The search skips index 0 because the start search in compute_fourier begins at index 1 too.
    // It yields the first sample strictly later than x.
    auto const after = std::upper_bound(times.begin() + 1, times.end(), x);
    auto const first_needed = after - times.begin();
    if (first_needed < 3)
        return;
    // Two samples before the found one are kept. For times 0 to 10 in steps of 1 and a period of
    // 4, x is 6 and the found index is 7, so five samples go and the list begins 5, 6, 7. The
    // analysis then starts at 6, and its first parabola reads 5.
    std::ptrdiff_t const drop = first_needed - 2;
    times.erase(times.begin(), times.begin() + drop);
    values.erase(values.begin(), values.begin() + drop);
    // A nonzero count tells compute_fourier that index 0 is no longer the start of the data, so
    // its wrap-around by one period must not be used.
    dropped += static_cast<std::uint64_t>(drop);
}

granite::status measure_fourier::evaluate_standby_func(sweep_point const& point) {
    // Before the window opens nothing is stored, but the latest point is remembered so that
    // evaluate_begin_func can work out a value at the exact start.
    previous_time = frame::sweep_x(point);
    previous_value = get_signal_value();
    return {};
}

granite::status measure_fourier::evaluate_begin_func(sweep_point const& point) {
    double const t = frame::sweep_x(point);
    double const v = get_signal_value();
    double const on = frame::start_position(*this);
    // If the start falls strictly between two points, a sample at the start itself is inserted
    // first. With a previous point at 1.0, a start at 1.5 and a current point at 2.0, samples at
    // 1.5 and 2.0 are stored. The times must go in ascending, because pruning and analysis search
    // them in order.
    if (previous_time < on && on < t)
        store_signal_value(on, frame::value_at(on, previous_time, previous_value, t, v));
    store_signal_value(t, v);
    previous_time = t;
    previous_value = v;
    return {};
}

granite::status measure_fourier::evaluate_func(sweep_point const& point) {
    double const t = frame::sweep_x(point);
    double const v = get_signal_value();
    store_signal_value(t, v);
    previous_time = t;
    previous_value = v;
    return {};
}

granite::status measure_fourier::evaluate_end_func(sweep_point const& point) {
    double const t = frame::sweep_x(point);
    double const v = get_signal_value();
    double const off = frame::end_position(*this);
    // A point beyond the end is replaced by a value taken at the end, so the window does not
    // overshoot. A point at or before the end is stored as it is.
    if (t > off)
        store_signal_value(off, frame::value_at(off, previous_time, previous_value, t, v));
    else
        store_signal_value(t, v);
    finished = true;
    return {};
}

void measure_fourier::get_headers(header& /*h*/, osprey::id const& run) {
    // Adds no header columns; the run id is kept for the event that finalize fires.
    run_id = run;
}

// ---- the analysis -------------------------------------------------------------------------

void measure_fourier::calculate_fundamental_frequency(double t_start, double t_end) {
    // An empty, reversed or not-a-number window leaves the requested frequency in force.
    if (!(t_end - t_start > 0))
        return;
    double const window = 1.0 / (t_end - t_start);
    double const deviation = (frequency - window) / frequency;
    // Warns when the window's frequency exceeds the requested one by more than 5 percent. A
    // request of 1000 Hz with a window of 0.9 ms gives 1111 Hz and a deviation of about -11.1
    // percent. A longer window gives a positive deviation and no warning.
    if (deviation < -0.05)
        voltaic::glMessage.do_named_packet("MEASUREMENT-12", get_name(), 100 * deviation);
    // From here on the whole window counts as exactly one period, so compute_fourier, which goes
    // back one period from the end, arrives at the window's start.
    frequency = window;
    voltaic::glMessage.do_named_packet("MEASUREMENT-12.1", get_name(), frequency);
}

// Integrates the signal times the sines and cosines over the last period before t_end, in closed
// form segment by segment. It adds onto the sums and onto distortion, so finalize must have zeroed
// them, and frequency must be final and nonzero.
void measure_fourier::compute_fourier(granite::status& status, double t_end) {
    std::size_t const n = times.size();
    // On failure the sums stay at zero and just the status records it; finalize still builds and
    // sends a result.
    if (n == 0 || values.size() != n) {
        frame::fail(status);
        return;
    }
    std::size_t const harmonics = cosine_sums.size();
    double const period = 1.0 / frequency;
    double const omega = csTwoPi * frequency;
    auto const& t = times;
    auto const& v = values;
    double const x = t_end - period;
    std::size_t s = 0;
    // A period that begins before the data leaves s at 0, so all stored samples are used.
    if (!(x < 0 || x < first_time) && n > 1) {
        std::size_t i = 1;
        while (i < n - 1 && !(t[i] > x))
            ++i;
        // Starts at whichever neighbour lies nearer to x, the later one on a tie. With samples at
        // 1.0 and 2.0 and x at 1.3 it takes 1.0. The integrated span can therefore differ from one
        // period by up to half a local step.
        s = t[i] - x > x - t[i - 1] ? i - 1 : i;
    }
    // Samples were dropped only where the start lies two samples after the first kept one;
    // the first segment's parabola then reads the sample before it.
    if (dropped > 0 && s == 0)
        s = std::min<std::size_t>(1, n - 1);
    // The sines and cosines at the start of the first segment; each segment's end values serve
    // as the next one's start.
    std::vector<double> sin0(harmonics), cos0(harmonics), sin1(harmonics), cos1(harmonics);
    // The harmonics' sines and cosines at time x by turning the fundamental's angle k times:
    // two evaluations per sample instead of two per harmonic, the rounding growing with k
    // as that of sin(k w x) does.
    auto angles = [&](double x_at, std::vector<double>& sines, std::vector<double>& cosines) {
        if (harmonics == 0)
            return;
        double const s1 = std::sin(omega * x_at);
        double const c1 = std::cos(omega * x_at);
        sines[0] = s1;
        cosines[0] = c1;
        // Applies the angle-sum formulas: entry k belongs to harmonic k + 1 and is built from the
        // entry before it, so the loop has to run upward.
        for (std::size_t k = 1; k < harmonics; ++k) {
            sines[k] = sines[k - 1] * c1 + cosines[k - 1] * s1;
            cosines[k] = cosines[k - 1] * c1 - sines[k - 1] * s1;
        }
    };
    // Skipped when the start is the last sample, since the segment loop then has nothing to do.
    if (s + 1 < n)
        angles(t[s], sin0, cos0);
    std::vector<double> inverse_omega(harmonics);
    for (std::size_t k = 0; k < harmonics; ++k)
        inverse_omega[k] = 1 / (static_cast<double>(k + 1) * omega);
    double dc = 0.0;
    for (std::size_t c = s; c + 1 < n; ++c) {
        double const tc = t[c];
        double const tn = t[c + 1];
        // The node before: the sample before, or for the very first sample the middle of the
        // last two, one period earlier (the signal taken as periodic).
        double tp = 0.0;
        double vp = 0.0;
        // With a period of 4 and last samples at 3.5 and 4, the borrowed node lies at 3.75 - 4 =
        // -0.25. Two samples exist here because the loop requires c + 1 < n.
        if (c == 0 && dropped == 0) {
            tp = (t[n - 1] + t[n - 2]) / 2 - period;
            vp = (v[n - 1] + v[n - 2]) / 2;
        } else {
            // The index is at least 1 here: if samples were dropped, the start was moved up from 0
            // above.
            tp = t[c - 1];
            vp = v[c - 1];
        }
        // The parabola in u = t - tc through (tp, vp), (tc, vc), (tn, vn): a0 + a1 u + a2 u^2.
        // A node that coincides with tc leaves the straight line through the segment.
        double const h0 = tc - tp;
        double const h1 = tn - tc;
        double a0 = v[c];
        double a1 = 0.0;
        double a2 = 0.0;
        // Two samples at one time span nothing: the slopes stay zero, and the integrals below
        // vanish because both ends coincide.
        if (h1 != 0) {
            if (h0 != 0 && h0 + h1 != 0 && std::isfinite(h0)) {
                // The Lagrange weights over h0 (h0 + h1), h0 h1 and h1 (h0 + h1), from one
                // division.
                double const inv = 1 / (h0 * h1 * (h0 + h1));
                // For h0 = h1 = 1 and values 0, 1, 4 the weights come out as 0, 1 and 2, hence a2
                // = 1 and a1 = 2. With a0 = 1 that is (u + 1)^2, which meets all three nodes.
                double const w_prev = vp * h1 * inv;
                double const w_here = v[c] * (h0 + h1) * inv;
                double const w_next = v[c + 1] * h0 * inv;
                a2 = w_prev - w_here + w_next;
                a1 = -h1 * w_prev - (h0 - h1) * w_here + h0 * w_next;
            } else {
                a1 = (v[c + 1] - v[c]) / h1;
            }
        }
        // The same in absolute time: q0 + q1 t + q2 t^2.
        double const q2 = a2;
        double const q1 = a1 - 2 * a2 * tc;
        double const q0 = a0 - a1 * tc + a2 * tc * tc;
        dc +=
            q2 * (tn * tn * tn - tc * tc * tc) / 3 + q1 * (tn * tn - tc * tc) / 2 + q0 * (tn - tc);
        angles(tn, sin1, cos1);
        double const tc2 = tc * tc;
        double const tn2 = tn * tn;
        for (std::size_t k = 0; k < harmonics; ++k) {
            double const r = inverse_omega[k];
            // Integrals over the segment of the cosine and sine times 1, t and t^2, found by
            // parts. Each higher power needs the opposite function's integral of the power below,
            // so the order c0, s0, c1, s1, c2, s2 is required.
            double const c0 = (sin1[k] - sin0[k]) * r;
            double const s0 = (cos0[k] - cos1[k]) * r;
            double const c1 = (tn * sin1[k] - tc * sin0[k] - s0) * r;
            double const s1 = (c0 + tc * cos0[k] - tn * cos1[k]) * r;
            double const c2 = (tn2 * sin1[k] - tc2 * sin0[k] - 2 * s1) * r;
            double const s2 = (2 * c1 + tc2 * cos0[k] - tn2 * cos1[k]) * r;
            cosine_sums[k] += q0 * c0 + q1 * c1 + q2 * c2;
            sine_sums[k] += q0 * s0 + q1 * s1 + q2 * s2;
        }
        // The end values become the next segment's start values; the other pair is overwritten by
        // the next call of angles.
        std::swap(sin0, sin1);
        std::swap(cos0, cos1);
    }
    for (std::size_t k = 0; k < harmonics; ++k) {
        // The factor 2 * frequency is two over the period. The sine sum is negated so that the
        // pair forms the complex coefficient of a cosine-referenced wave: a pure sine of amplitude
        // 1 gives (0, -1), a phase of -90 degrees.
        cosine_sums[k] *= 2 * frequency;
        sine_sums[k] *= -2 * frequency;
    }
    // The integral divided by the period, which is the mean value.
    dc_component = frequency * dc;
    double sum = distortion;
    if (harmonics >= 2) {
        double const h1 = std::hypot(sine_sums[0], cosine_sums[0]);
        // Without a fundamental there is nothing to relate to, and the distortion stays 0.
        // Otherwise, ratios of 0.03 and 0.04 add up to 0.0025, whose root is 0.05, reported later
        // as 5 percent.
        if (h1 != 0) {
            for (std::size_t k = 1; k < harmonics; ++k) {
                double const r = std::hypot(sine_sums[k], cosine_sums[k]) / h1;
                sum += r * r;
            }
        }
    }
    distortion = std::sqrt(sum);
}

// Fills the record from the finished sums and returns the id counter as it stood before, which
// print_fourier_results needs to find the entries again.
std::uint64_t measure_fourier::get_fourier_results(measure_results& record) {
    std::size_t const harmonics = cosine_sums.size();
    std::vector<double> magnitude(harmonics), normalised(harmonics), phase(harmonics),
        normalised_phase(harmonics);
    std::vector<std::complex<double>> coefficients(harmonics);
    for (std::size_t k = 0; k < harmonics; ++k) {
        double const a = cosine_sums[k];
        double const b = sine_sums[k];
        magnitude[k] = std::sqrt(a * a + b * b);
        // The scaling by a negative factor can leave a negative zero in b, and atan2 carries that
        // sign into its result. A harmonic with no content is therefore given a plain 0.
        phase[k] = a == 0 && b == 0 ? 0.0 : std::atan2(b, a) * csDegrees;
        coefficients[k] = {a, b};
    }
    for (std::size_t k = 0; k < harmonics; ++k) {
        // The first harmonic is 1 by definition, even if its magnitude is zero; the others fall
        // back to 0 in that case instead of dividing by it.
        normalised[k] = k == 0 ? 1.0 : magnitude[0] > 0 ? magnitude[k] / magnitude[0] : 0.0;
        // The difference is not wrapped: phases of 170 and -170 degrees give 340.
        normalised_phase[k] = k == 0 ? 0.0 : phase[k] - phase[0];
    }
    std::uint64_t const base = header_counter;
    // The counter is raised before use, so the first entry gets base + 1. It goes on counting
    // across calls, which keeps the ids of successive results apart.
    auto next = [this]() { return result_id{result.serial, ++header_counter}; };
    measure_values& out = record.values;
    // The order of these calls fixes the ids: 1 is the mean, 2 to 6 the vectors, 7 the distortion
    // in percent, 8 the complex coefficients. The printing code looks entries up by these offsets,
    // so both places must change together.
    out.set_value(next(), dc_component);
    out.set_value(next(), harmonic_frequencies);
    out.set_value(next(), magnitude);
    out.set_value(next(), normalised);
    out.set_value(next(), phase);
    out.set_value(next(), normalised_phase);
    out.set_value(next(), 100 * distortion);
    out.set_value(next(), coefficients);
    return base;
}

void measure_fourier::print_fourier_results(measure_results const& record,
                                            std::uint64_t base) const {
    auto const& found = record.values;
    auto id = [&](std::uint64_t k) { return result_id{result.serial, base + k}; };
    auto scalar = [&](std::uint64_t k) {
        auto const it = found.real_values.find(id(k));
        return it != found.real_values.end() ? it->second : 0.0;
    };
    // The pointer leads into the record's own storage and holds as long as the record is not
    // changed.
    auto vector = [&](std::uint64_t k) -> std::vector<double> const* {
        auto const it = found.real_vectors.find(id(k));
        return it != found.real_vectors.end() ? &it->second : nullptr;
    };
    auto const* freq = vector(2);
    auto const* mag = vector(3);
    auto const* norm = vector(4);
    auto const* phase = vector(5);
    auto const* norm_phase = vector(6);
    std::size_t const harmonics = cosine_sums.size();
    // The table loop indexes all five vectors with one counter, so a missing vector or a differing
    // length suppresses the whole report.
    if (freq == nullptr || mag == nullptr || norm == nullptr || phase == nullptr ||
        norm_phase == nullptr || freq->size() != harmonics || mag->size() != harmonics ||
        norm->size() != harmonics || phase->size() != harmonics || norm_phase->size() != harmonics)
        return;
    auto& out = voltaic::glStdoutStr;
    out.output("\n\n FOURIER COMPONENTS OF TRANSIENT RESPONSE OF " + get_name() + "\n");
    out.output(boost::str(boost::format(" DC COMPONENT = %|1$14.7E|\n") % scalar(1)));
    out.output(
        boost::str(boost::format(" %|1$8s| %|2$10s|  %|3$14s|  %|4$14s|     %|5$8s| %|6$12s|\n") %
                   "HARMONIC" % "FREQUENCY" % "FOURIER" % "NORMALIZED" % "PHASE" % "NORMALIZED"));
    out.output(boost::str(
        boost::format(" %|1$5s|    %|2$7s|     %|3$14s|  %|4$14s|     %|5$8s| %|6$12s|\n") % "NO" %
        "(HZ)" % "COMPONENT" % "COMPONENT" % "(DEG)" % "PHASE (DEG)"));
    for (std::size_t k = 0; k < harmonics; ++k) {
        out.output(boost::str(
            boost::format(
                " %|1$5d|    %|2$10.3E|  %|3$14.7E|  %|4$14.7E|     %|5$8.3f|     %|6$8.3f|\n") %
            (k + 1) % (*freq)[k] % (*mag)[k] % (*norm)[k] % (*phase)[k] % (*norm_phase)[k]));
    }
    out.output(boost::str(boost::format(" TOTAL HARMONIC DISTORTION = %|1$14.7E|") % scalar(7)));
    // The percent sign is written outside the format string, where it would begin a directive.
    out.output("%\n\n");
}

granite::status measure_fourier::finalize(sweep_point const& point) {
    if (!output_flag)
        return {};
    granite::status status;
    measure_results record;
    record.name = get_name();
    record.point = point;
    record.type_text = "fourier_results";
    // compute_fourier accumulates, so a second finalize without this reset would add onto the
    // former result.
    std::fill(cosine_sums.begin(), cosine_sums.end(), 0.0);
    std::fill(sine_sums.begin(), sine_sums.end(), 0.0);
    dc_component = 0.0;
    distortion = 0.0;
    double const t_start = frame::start_position(*this);
    double t_end = frame::sweep_x(point);
    // A trigger cell with a real, non-negative time sets the end. A negative time keeps the
    // current sweep point, and a cell that is not real gives 0.
    if (frame::has_end_trigger(*this)) {
        auto const& cell = control->end_trigger->time_cell;
        if (!cell.is_real())
            t_end = 0.0;
        else if (cell.get_double() >= 0)
            t_end = cell.get_double();
    }
    // A negative start position counts as a window that did not open: the measure is reported as
    // untriggered and the status stays good.
    if (t_start < 0) {
        send_measure_without_result(get_name(), evUntriggered);
        return {};
    }
    // Must precede the harmonic frequencies and the analysis, since both use the frequency it may
    // replace.
    if (frame::has_start_trigger(*this) || frame::has_end_trigger(*this))
        calculate_fundamental_frequency(t_start, t_end);
    for (std::size_t k = 0; k < harmonic_frequencies.size(); ++k)
        harmonic_frequencies[k] = static_cast<double>(k + 1) * frequency;
    // Prints a message without leaving. compute_fourier then marks the status as failed, and a
    // record of zeros is still sent.
    if (times.empty())
        voltaic::glStdoutStr.output("\n *** ERROR *** No waveform data found!\n");
    compute_fourier(status, t_end);
    std::uint64_t const base = get_fourier_results(record);
    // The record is a local of this function, so its address is good until finalize returns and no
    // longer.
    events::nsMeasureFourierResults.fire(run_id, output_id(output), &record);
    if (print_fourier_on())
        print_fourier_results(record, base);
    return status;
}

// ---- time step ----------------------------------------------------------------------------

namespace {

// Takes the finer of two steps: the requested points per period, or twenty steps per period of the
// highest harmonic. For 1 kHz, 100 points and 9 harmonics these are 10 us and about 5.56 us, so
// the second applies.
double fourier_step(double f, std::uint64_t points, std::uint64_t n) {
    return std::min(1.0 / (static_cast<double>(points) * f), 0.05 / (static_cast<double>(n) * f));
}

} // namespace

measure_requirements measure_fourier::get_static_measure_requirements() const {
    measure_requirements r;
    // For a window in this state the fine step is needed just for the last period, so the request
    // starts one period before the end of the run.
    if (control && control->state == measure_control::evOpen && frequency > 0) {
        r.maxstep = fourier_step(frequency, num_points, num_coefficients);
        r.start = 1.0 / frequency;
        r.start_anchor = measure_requirements::evFromEnd;
        r.has_maxstep = true;
    }
    return r;
}

measure_requirements measure_fourier::get_dynamic_measure_requirements() const {
    measure_requirements r;
    // Here no start is given, so the limit is not tied to the last period. In other states the
    // default requirements go back unchanged.
    if (control && control->state == measure_control::evOpenToEnd && frequency > 0) {
        r.maxstep = fourier_step(frequency, num_points, num_coefficients);
        r.has_maxstep = true;
    }
    return r;
}

bool measure_fourier::asks_dynamic_steps() const {
    return true;
}

// ---- general-order helpers ----------------------------------------------------------------

void measure_fourier::compute_poly_interp_coeff(int n, double const* x, double const* y,
                                                double* cof, double* work) {
    for (int i = 0; i <= n; ++i) {
        work[i] = 0.0;
        cof[i] = 0.0;
    }
    // The master polynomial prod (t - x_i) of degree n + 1, monic, below its leading term.
    work[n] = -x[0];
    for (int i = 1; i <= n; ++i) {
        // Runs upward because each entry needs its right neighbour's value from before this factor
        // was multiplied in.
        for (int j = n - i; j <= n - 1; ++j)
            work[j] -= x[i] * work[j + 1];
        work[n] -= x[i];
    }
    std::vector<double> q(static_cast<std::size_t>(n) + 1);
    for (int j = 0; j <= n; ++j) {
        // Its derivative at x_j.
        double phi = n + 1;
        for (int k = n; k >= 1; --k)
            phi = k * work[k] + phi * x[j];
        // Synthetic division by (t - x_j).
        q[static_cast<std::size_t>(n)] = 1.0;
        for (int k = n; k >= 1; --k)
            q[static_cast<std::size_t>(k) - 1] = work[k] + x[j] * q[static_cast<std::size_t>(k)];
        for (int k = n; k >= 0; --k)
            cof[k] += q[static_cast<std::size_t>(k)] * y[j] / phi;
    }
}

// Fills c[m] and s[m] with the integrals from t0 to t1 of t^m times cos(w t) and sin(w t), for m
// from 0 to n. Both arrays need n + 1 entries and must not overlap, and w must not be zero.
void measure_fourier::compute_poly_integral(double t0, double t1, double w, int n, double* c,
                                            double* s) {
    double const s0 = std::sin(w * t0);
    double const s1 = std::sin(w * t1);
    double const c0 = std::cos(w * t0);
    double const c1 = std::cos(w * t1);
    c[0] = (s1 - s0) / w;
    s[0] = (c0 - c1) / w;
    double p0 = 1.0;
    double p1 = 1.0;
    for (int m = 1; m <= n; ++m) {
        p0 *= t0;
        p1 *= t1;
        // Integration by parts: each entry takes the other array's entry for the power below, the
        // recurrence compute_fourier writes out by hand up to t^2.
        c[m] = (p1 * s1 - p0 * s0 - m * s[m - 1]) / w;
        s[m] = (p0 * c0 - p1 * c1 + m * c[m - 1]) / w;
    }
}

std::uint64_t measure_fourier::get_child_mem_size() const {
    // The 24 bytes are one double in each of the three harmonic arrays. The sample lists count by
    // capacity, since erasing samples does not give their memory back.
    return measure_func::get_child_mem_size() + 24 * cosine_sums.size() +
           (times.capacity() + values.capacity()) * sizeof(double);
}

} // namespace voltaic::output
