/*
 * Runs the samples of the measure's window through a finite impulse response filter whose
 * coefficients come from a text file, with optional interpolation and decimation, and sends the
 * result as a waveform. The window callbacks only gather samples; all filtering waits for the
 * final step, which needs the full lists. Creation checks the parameters and that a named file
 * exists, but the coefficients are read only in the final step, so the file must still be there
 * then. The ratios checked at creation are used later as divisors without another test.
 */
#include "voltaic/signal_measures/measure_fir.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/signal_measures/signal_frame.h"
#include "voltaic/signal_measures/tap_file.h"

#include <granite/params/scope.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace voltaic::output {

namespace {

// The largest interpolation ratio: each input sample makes that many outputs.
constexpr double csMostOutputsPerSample = 1 << 16;

void print(std::string const& text) {
    voltaic::glStdoutStr.output(text);
}

// The window's samples in this kind's lists.
frame::window_samples window_of(measure_fir& m) {
    return {m, m.x_data, m.y_data, m.prev_x, m.prev_y};
}

} // namespace

measure_fir::measure_fir(std::string measure_name)
    : measure_func(std::move(measure_name), 1, "fir") {
    if (!get_name().empty())
        filtered_result = measure_result(get_name() + ".filtered_result", "measure_fir");
}

measure_fir::~measure_fir() = default;

measure* measure_fir::create_measure(std::string const& name, measure_scope const& where,
                                     granite::scope const& parameters) {
    auto own = [&](char const* key, double& value) {
        if (parameters.find_entry(key) == nullptr || !parameters.is_double(key))
            return false;
        value = parameters.get_double(key);
        return true;
    };
    auto* m = new measure_fir(name);
    m->populate_measure_func(where, parameters);
    char const* const file_key = "args_tap_file_name";
    if (parameters.find_entry(file_key) != nullptr) {
        if (parameters.is_expression(file_key))
            m->tap_file_name = parameters.get_expression(file_key).get_text();
        else if (parameters.is_string(file_key))
            m->tap_file_name = parameters.get_string(file_key);
    }
    // Deletes the measure, so the caller has to return straight after it.
    auto refuse = [&](std::string const& why) -> measure* {
        print("ERROR: " + name + ": " + why + "\n");
        delete m;
        return nullptr;
    };
    std::error_code ec;
    // The error code overload keeps a file system error from throwing; such an error counts as a
    // missing file.
    if (!m->tap_file_name.empty() && !std::filesystem::exists(m->tap_file_name, ec))
        return refuse("Can not open file: " + m->tap_file_name);
    // A ratio below 1 would divide by zero (or by a negative count) in finalize.
    auto ratio = [&](char const* key, char const* label, std::int32_t& field, double top) -> bool {
        double value = 0.0;
        if (!own(key, value))
            return true;
        double const r = std::round(value);
        if (!(r >= 1) || r > top) {
            std::ostringstream os;
            os << label << "=" << value << " must be 1 to " << top << ".";
            (void)refuse(os.str());
            return false;
        }
        field = static_cast<std::int32_t>(r);
        return true;
    };
    if (!ratio("args_decimation_ratio", "decimation_ratio", m->decimation_ratio, 2147483647.0))
        return nullptr;
    if (!ratio("args_interpolation_ratio", "interpolation_ratio", m->interpolation_ratio,
               csMostOutputsPerSample))
        return nullptr;
    double value = 0.0;
    if (own("args_decimation_index", value)) {
        double const r = std::round(value);
        // Refuses NaN and whatever the cast below could not hold; negative indexes are let
        // through.
        if (!(std::abs(r) <= 2147483647.0)) {
            std::ostringstream os;
            os << "decimation_index=" << value << " is out of range.";
            return refuse(os.str());
        }
        m->decimation_index = static_cast<std::int32_t>(r);
    }
    (void)own("args_scale_factor", m->scale_factor);
    return m;
}

granite::status measure_fir::evaluate_standby_func(sweep_point const& point) {
    window_of(*this).standby(frame::sweep_x(point), get_signal_value());
    return {};
}

granite::status measure_fir::evaluate_begin_func(sweep_point const& point) {
    window_of(*this).begin(frame::sweep_x(point), get_signal_value(),
                           frame::et_first_sample::at_window_start);
    return {};
}

granite::status measure_fir::evaluate_func(sweep_point const& point) {
    window_of(*this).inside(frame::sweep_x(point), get_signal_value());
    return {};
}

granite::status measure_fir::evaluate_end_func(sweep_point const& point) {
    window_of(*this).end(frame::sweep_x(point), get_signal_value());
    finished = true;
    return {};
}

// Expects a count, then exactly that many numbers and nothing more. A failure prints its own
// message, so finalize adds none.
bool measure_fir::read_taps(std::vector<double>& taps) const {
    tap_file f;
    std::string const& path = tap_file_name;
    if (!f.open(path)) {
        print("ERROR: " + get_name() + ": Can not open file: " + path + "\n");
        return false;
    }
    std::uint64_t count = 0;
    auto const first = f.read_count(count);
    if (first == tap_file::evNotNumber) {
        print("ERROR: " + get_name() + ": the tap count in tap file " + path +
              " is not a whole number\n");
        return false;
    }
    if (first == tap_file::evEnd)
        return true; // no count, no taps
    // Checked before the reserve below, so that a wrong count cannot ask for memory far beyond
    // what the file could fill.
    if (!f.can_hold(count)) {
        std::ostringstream os;
        os << "ERROR: " << get_name() << ": tap file " << path << " cannot hold " << count
           << " taps in its " << f.size << " bytes\n";
        print(os.str());
        return false;
    }
    taps.reserve(count);
    double tap = 0.0;
    while (taps.size() < count) {
        auto const r = f.read(tap);
        if (r == tap_file::evEnd) {
            std::ostringstream os;
            os << "ERROR: Found " << taps.size() << " taps; " << count << " expected in tap file "
               << path << "\n";
            print(os.str());
            return false;
        }
        if (r == tap_file::evNotNumber) {
            std::ostringstream os;
            os << "ERROR: " << get_name() << ": tap " << taps.size() + 1 << " in tap file " << path
               << " is not a number\n";
            print(os.str());
            return false;
        }
        taps.push_back(tap);
    }
    // Anything after the last tap, number or not, means that the count and the contents disagree.
    if (f.read(tap) != tap_file::evEnd) {
        std::ostringstream os;
        os << "ERROR: Found more values in tap file after " << count << " taps (" << path << ")\n";
        print(os.str());
        return false;
    }
    return true;
}

granite::status measure_fir::finalize(sweep_point const& point) {
    // With output off the tap file is not even opened.
    if (!output_flag)
        return {};
    std::size_t const n = x_data.size();
    sample_count = n;
    if (n == 0)
        return frame::failure("\n *** ERROR *** No waveform data found!\n");
    std::vector<double> taps;
    if (!read_taps(taps))
        return {granite::status::evError, frame::csMeasureExitCode};
    auto const l = static_cast<std::size_t>(interpolation_ratio);
    std::size_t const count = taps.size();
    // Rounds up, so that each of the l output phases has the same number of taps, with zeros
    // filling the rest. Five taps and an interpolation ratio of 2 give 3 taps per phase and 6
    // coefficients, the last one 0.
    std::size_t const phase_taps = (l - 1 + count) / l;
    std::vector<double> c(l * phase_taps, 0.0);
    for (std::size_t k = 0; k < count; ++k)
        c[k] = taps[k] * scale_factor;
    // The first output needs phase_taps samples of history, so a shorter list could produce none.
    if (n < phase_taps) {
        std::ostringstream os;
        os << "\n *** ERROR *** Too few (<" << phase_taps << ") data points found\n";
        return frame::failure(os.str());
    }
    std::int64_t const m = decimation_ratio;
    // The remainder keeps the sign of the index, so j may start above m, by nearly as much again
    // for a large ratio; that is why it has 64 bits.
    decimation_index %= decimation_ratio;
    // The index is the number of output slots skipped before the first one kept. With a ratio of
    // 3, index 0 starts j at 3 and keeps the first slot, while index 1 starts it at 2 and keeps
    // the second.
    std::int64_t j = m - decimation_index;
    auto const& x = x_data;
    auto const& y = y_data;
    sweep_point at = point;
    // An empty tap list would make the loop's start wrap around below zero; it gives a waveform
    // without points instead.
    if (phase_taps > 0) {
        for (std::size_t i = phase_taps - 1; i < n; ++i) {
            for (std::size_t k = 0; k < l; ++k) {
                // Slots are passed over while j counts up to m. With m = 3 a kept slot sets j to
                // 1, the next two raise it to 3, and the one after is kept. With m = 1 the test
                // never holds and each slot is kept.
                if (j > 0 && j < m) {
                    ++j;
                    continue;
                }
                j = 1;
                double sum = 0.0;
                // Phase k uses every l-th coefficient: with l = 2 and four taps, phase 0 takes
                // c[0] and c[2], phase 1 takes c[1] and c[3]. Starting i at phase_taps - 1 keeps i
                // - p from going below 0. The sum is formed only for kept slots.
                for (std::size_t p = 0; p < phase_taps; ++p)
                    sum += c[k + l * p] * y[i - p];
                double t = x[i];
                if (l >= 2 && k > 0) {
                    // The last sample's later outputs extend its previous interval; a lone
                    // sample has none, and they all fall on it.
                    double const step = i + 1 < n ? x[i + 1] - x[i] : i > 0 ? x[i] - x[i - 1] : 0;
                    // Spreads the phases evenly over the interval: between samples at 4 and 6 with
                    // l = 2, phase 1 falls at 5.
                    t = x[i] + step * static_cast<double>(k) / static_cast<double>(l);
                }
                // The point is a copy of the final sweep point in which only the last value is
                // replaced by the output's time.
                if (!at.values.empty())
                    at.values.back().value = t;
                filtered_result.add_waveform_point(at, sum);
            }
        }
    }
    // The forms are set before sending, so that the collected points go out as a waveform of real
    // values.
    filtered_result.value_form = measure_result::evReal;
    filtered_result.result_form = measure_result::evWaveform;
    send_measure_result(filtered_result, false);
    return {};
}

std::uint64_t measure_fir::get_child_mem_size() const {
    // Counts capacity rather than size, since that is the memory the lists really hold.
    return measure_func::get_child_mem_size() + tap_file_name.capacity() +
           (x_data.capacity() + y_data.capacity()) * sizeof(double);
}

} // namespace voltaic::output
