/*
 * Runs the samples of a signal window through a recursive digital filter whose taps come from a
 * file. Creation only checks that a named file exists; the evaluate functions collect the window's
 * samples, and finalize reads the taps through read_taps, filters the stored samples in order and
 * sends the output as a waveform. The filter works on sample numbers alone: x positions are passed
 * through to the output and do not enter the arithmetic. A tap file that cannot be used is
 * therefore reported only when the measure is finalized.
 */
#include "voltaic/signal_measures/measure_iir.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/signal_measures/signal_frame.h"
#include "voltaic/signal_measures/tap_file.h"

#include <granite/params/scope.h>

#include <filesystem>
#include <sstream>
#include <system_error>

namespace voltaic::output {

namespace {

void print(std::string const& text) {
    voltaic::glStdoutStr.output(text);
}

// The window's samples in this kind's lists.
frame::window_samples window_of(measure_iir& m) {
    return {m, m.x_data, m.y_data, m.prev_x, m.prev_y};
}

} // namespace

measure_iir::measure_iir(std::string measure_name)
    : measure_func(std::move(measure_name), 1, "iir") {
    if (!get_name().empty())
        filtered_result = measure_result(get_name() + ".filtered_result", "measure_iir");
}

measure_iir::~measure_iir() = default;

// The caller takes over the returned measure; null means that the file was not found and the
// measure has been deleted. The file name may come as an expression, whose text is then taken, or
// as a string.
measure* measure_iir::create_measure(std::string const& name, measure_scope const& where,
                                     granite::scope const& parameters) {
    auto* m = new measure_iir(name);
    m->populate_measure_func(where, parameters);
    char const* const file_key = "args_tap_file_name";
    if (parameters.find_entry(file_key) != nullptr) {
        if (parameters.is_expression(file_key))
            m->tap_file_name = parameters.get_expression(file_key).get_text();
        else if (parameters.is_string(file_key))
            m->tap_file_name = parameters.get_string(file_key);
    }
    // The error_code overload reports a failed lookup as false instead of throwing, so a path that
    // cannot be examined is refused like a missing file. An empty name skips this check and is
    // left to the open in read_taps.
    std::error_code ec;
    if (!m->tap_file_name.empty() && !std::filesystem::exists(m->tap_file_name, ec)) {
        print("ERROR: " + name + ": Can not open file: " + m->tap_file_name + "\n");
        delete m;
        return nullptr;
    }
    char const* const scale_key = "args_scale_factor";
    if (parameters.find_entry(scale_key) != nullptr && parameters.is_double(scale_key))
        m->scale_factor = parameters.get_double(scale_key);
    return m;
}

granite::status measure_iir::evaluate_standby_func(sweep_point const& point) {
    window_of(*this).standby(frame::sweep_x(point), get_signal_value());
    return {};
}

granite::status measure_iir::evaluate_begin_func(sweep_point const& point) {
    window_of(*this).begin(frame::sweep_x(point), get_signal_value(),
                           frame::et_first_sample::at_window_start);
    return {};
}

granite::status measure_iir::evaluate_func(sweep_point const& point) {
    window_of(*this).inside(frame::sweep_x(point), get_signal_value());
    return {};
}

granite::status measure_iir::evaluate_end_func(sweep_point const& point) {
    window_of(*this).end(frame::sweep_x(point), get_signal_value());
    finished = true;
    return {};
}

// Expects a numerator count and its taps, then a denominator count and its taps, then the end of
// the file. The values 2, 0.5, 0.5, 1, 1 give b = {0.5, 0.5} and a = {1}, the mean of two
// neighbouring samples. On false the reason has been printed, and b and a may be partly filled.
bool measure_iir::read_taps(std::vector<double>& b, std::vector<double>& a) const {
    tap_file f;
    std::string const& path = tap_file_name;
    std::string const who = "ERROR: " + get_name() + ": ";
    if (!f.open(path)) {
        print(who + "Can not open file: " + path + "\n");
        return false;
    }
    // One group: its count, then that many taps. 0 when it is complete, 1 when the file ended
    // before its count, 2 when it ended before its last tap, 3 on a fault already printed.
    std::uint64_t count = 0;
    // Sets the shared count, which the message about missing denominator taps uses after this
    // lambda has returned.
    auto group = [&](char const* what, std::vector<double>& taps, double scale) -> int {
        count = 0;
        auto const r = f.read_count(count);
        if (r == tap_file::evEnd)
            return 1;
        if (r == tap_file::evNotNumber) {
            print(who + "the " + what + " tap count in tap file " + path +
                  " is not a whole number\n");
            return 3;
        }
        if (count == 0) {
            // The filter needs one tap of each kind: a[0] divides every output, and the
            // newest input enters at b[0].
            print(who + "tap file " + path + " has no " + what + " taps\n");
            return 3;
        }
        // Checked before the reserve below, so that a wrong count in the file cannot ask for a
        // huge amount of memory.
        if (!f.can_hold(count)) {
            std::ostringstream os;
            os << who << "tap file " << path << " cannot hold " << count << " " << what
               << " taps in its " << f.size << " bytes\n";
            print(os.str());
            return 3;
        }
        taps.reserve(count);
        double tap = 0.0;
        while (taps.size() < count) {
            auto const t = f.read(tap);
            if (t == tap_file::evEnd)
                return 2;
            if (t == tap_file::evNotNumber) {
                std::ostringstream os;
                os << who << what << " tap " << taps.size() + 1 << " in tap file " << path
                   << " is not a number\n";
                print(os.str());
                return 3;
            }
            taps.push_back(tap * scale);
        }
        return 0;
    };
    // Only the numerator is scaled, which multiplies the filter's output by scale_factor; scaling
    // both groups would cancel out.
    int const numerator = group("numerator", b, scale_factor);
    if (numerator == 3)
        return false;
    if (numerator != 0) {
        print("ERROR: Incorrect number of numerator taps in tap file " + path + "\n");
        return false;
    }
    int const denominator = group("denominator", a, 1.0);
    if (denominator == 3)
        return false;
    if (denominator == 1) {
        print("ERROR: No denominator taps found in tap file " + path + "\n");
        return false;
    }
    if (denominator == 2) {
        std::ostringstream os;
        os << "ERROR: Found " << a.size() << " denominator taps; " << count
           << " expected in tap file " << path << "\n";
        print(os.str());
        return false;
    }
    // Anything but the end of the file is refused here, a non-numeric entry included, since a
    // count that is too small would otherwise drop taps silently.
    double more = 0.0;
    if (f.read(more) != tap_file::evEnd) {
        std::ostringstream os;
        os << "ERROR: Found more values in tap file after " << a.size() << " denominator taps ("
           << path << ")\n";
        print(os.str());
        return false;
    }
    // a[0] exists, because an empty group has been refused above. finalize divides by it for every
    // sample and relies on this test.
    if (a[0] == 0) {
        print(who + "the first denominator tap in tap file " + path +
              " is 0, and divides every output\n");
        return false;
    }
    return true;
}

granite::status measure_iir::finalize(sweep_point const& point) {
    if (!output_flag)
        return {};
    std::size_t const n = x_data.size();
    sample_count = n;
    if (n == 0)
        return frame::failure("\n *** ERROR *** No waveform data found!\n");
    std::vector<double> b;
    std::vector<double> a;
    // read_taps has already printed the reason, so only the error status is returned.
    if (!read_taps(b, a))
        return {granite::status::evError, frame::csMeasureExitCode};
    std::size_t const nb = b.size();
    std::size_t const na = a.size();
    // Ring histories: h_in[k] is the input k samples back, h_out[m] the output m back.
    std::vector<double> h_in(nb, 0.0);
    // Both histories start at zero, so the filter is at rest when the window opens and the first
    // outputs show its settling.
    std::vector<double> h_out(na, 0.0);
    sweep_point at = point;
    for (std::size_t s = 0; s < n; ++s) {
        // With b = {0.5, 0.5}, a = {1, -0.5} and inputs 1, 1, the first output is 0.5 and the
        // second 0.5 + 0.5 + 0.5 * 0.5 = 1.25.
        h_in[0] = y_data[s];
        double sum = 0.0;
        for (std::size_t k = 0; k < nb; ++k)
            sum += b[k] * h_in[k];
        for (std::size_t m = 1; m < na; ++m)
            sum -= a[m] * h_out[m];
        double const out = sum / a[0];
        // Slot 0 is not read by the sum, which starts at m = 1; the shift below moves this output
        // to slot 1 for the next sample.
        h_out[0] = out;
        // Shifting from the oldest slot down moves a value on before it is overwritten. nb and na
        // are at least 1 after read_taps, so the unsigned subtraction does not wrap.
        for (std::size_t k = nb - 1; k > 0; --k)
            h_in[k] = h_in[k - 1];
        for (std::size_t m = na - 1; m > 0; --m)
            h_out[m] = h_out[m - 1];
        if (!at.values.empty())
            at.values.back().value = x_data[s];
        filtered_result.add_waveform_point(at, out);
    }
    filtered_result.value_form = measure_result::evReal;
    filtered_result.result_form = measure_result::evWaveform;
    send_measure_result(filtered_result, false);
    return {};
}

std::uint64_t measure_iir::get_child_mem_size() const {
    return measure_func::get_child_mem_size() + tap_file_name.capacity() +
           (x_data.capacity() + y_data.capacity()) * sizeof(double) +
           filtered_result.get_mem_usage();
}

} // namespace voltaic::output
