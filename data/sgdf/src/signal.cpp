/*
 * Keeps a wave's points in parallel vectors, thins them in place and writes them as key lines
 * followed by raw binary floats. The x vector sets the point count, so the y vectors must be at
 * least as long when the data is written. Thinning changes that count, so it has to come before
 * any total or data is written.
 */
#include "sgdfapi/signal.h"

#include "filter_signal_deviation.h"

#include <bit>
#include <cmath>
#include <ostream>

namespace sgdfapi {

std::array<std::uint32_t, 15> const color::csColors = {
    255,   16711680, 32768, 7798903,  30583,   7829248,  136,  5570560,
    21760, 14483677, 48059, 11184640, 7829503, 16742263, 52224};

std::uint32_t color::next() {
    // The wrap comes before the read, so position may rest at 15 between calls; the sixteenth call
    // then returns 255 again.
    if (position >= csColors.size()) {
        position = 0;
    }
    return csColors[position++];
}

signal::signal() = default;

void signal::add_real_value(float y) {
    y_values.push_back(y);
    y_min = std::min(y_min, y);
    y_max = std::max(y_max, y);
}

std::uint64_t signal::get_total_points() const {
    return x_values.size();
}

void signal::write_chart_setup(std::ostream& out, color& cycle) const {
    out << "WaveName: " << name << '\n';
    out << "WaveEq: " << name << '\n';
    out << "WaveColor: " << cycle.next() << '\n';
    out << "WaveYUnitStr: " << y_unit << '\n';
}

namespace {

void put_float(std::ostream& out, float v) {
    // Shifting the bits out low byte first gives the same file on hosts of either byte order.
    auto const bits = std::bit_cast<std::uint32_t>(v);
    char const bytes[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                           static_cast<char>((bits >> 16) & 0xFF),
                           static_cast<char>((bits >> 24) & 0xFF)};
    out.write(bytes, 4);
}

} // namespace

void signal::write_data(std::ostream& out) const {
    std::size_t const n = x_values.size();
    out << "Wave: " << name << '\n';
    out << "WaveYUnitStr: " << y_unit << '\n';
    out << "WaveHint: " << '\n';
    out << "WavePoints: " << n << '\n';
    out << "WaveIsXComplex: FALSE" << '\n';
    out << "WaveIsYComplex: " << (is_complex ? "TRUE" : "FALSE") << '\n';
    out << "WaveType: 3" << '\n';
    out << "WaveDataStart" << '\n';
    for (std::size_t i = 0; i < n; ++i) {
        put_float(out, x_values[i]);
        // at() throws std::out_of_range when y is shorter than x; the bytes put out before that
        // stay in the stream.
        put_float(out, y_values.at(i));
        if (is_complex) {
            put_float(out, y_imag_values.at(i));
        }
    }
    out << '\n';
}

void signal::filter_data(std::string const& method, double a, double b) {
    // Thinning moves only x and real y values, so imaginary parts would fall out of step.
    if (is_complex) {
        return;
    }
    std::size_t const n = std::min(x_values.size(), y_values.size());
    std::size_t kept = n;
    if (method == "abstol") {
        if (n < 2) {
            return;
        }
        std::vector<std::size_t> keep{0};
        std::size_t last = 0;
        bool previous_kept = true;
        for (std::size_t i = 1; i < n; ++i) {
            float const difference = y_values[last] - y_values[i];
            double const bound =
                static_cast<double>(std::min(std::fabs(y_values[i]), std::fabs(y_values[last]))) *
                    b +
                a;
            // Strictly greater, so equal values are dropped even with zero tolerances.
            if (static_cast<double>(std::fabs(difference)) > bound) {
                if (!previous_kept) {
                    // For y = 0, 0, 0, 1, 1, 1 and a = 0.1, i = 3 keeps indices 2 and 3; the end
                    // adds 5.
                    keep.push_back(i - 1); // the last point before a change goes with it
                }
                keep.push_back(i);
                last = i;
                previous_kept = true;
            } else {
                previous_kept = false;
            }
        }
        if (keep.back() != n - 1) {
            keep.push_back(n - 1);
        }
        // The kept indices rise strictly, so keep[k] >= k and no entry is overwritten before it is
        // read.
        for (std::size_t k = 0; k < keep.size(); ++k) {
            x_values[k] = x_values[keep[k]];
            y_values[k] = y_values[keep[k]];
        }
        kept = keep.size();
    } else if (method == "deviation") {
        kept = detail::filter_signal_deviation<float>(a, x_values, y_values);
    } else {
        return;
    }
    x_values.resize(kept);
    y_values.resize(kept);
}

} // namespace sgdfapi
