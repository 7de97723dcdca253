#include "voltaic/measures/measure_utils.h"

#include <cmath>
#include <limits>

namespace voltaic::output::measure_utils {

namespace {

// Drops every sample before the first one from `from` on whose x lies at least `distance`
// after `origin`; empties the buffer when none does.
void drop_before(measure_sample_buffer& buffer, std::size_t from, double origin, double distance) {
    for (std::size_t i = from; i < buffer.size(); ++i) {
        if (buffer[i].x - origin >= distance) {
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
    buffer.clear();
}

} // namespace

void save_point(measure_sample_buffer& buffer, double x, double y) {
    buffer.push_back({x, y});
}

bool is_buffer_ready(measure_sample_buffer const& buffer, double start, double period) {
    return buffer.back().x - start >= 1.4 * period;
}

int find_envelope(measure_sample_buffer& buffer, measure_sample& e, measure_sample const& previous,
                  double period, double gap) {
    e = {};
    if (buffer.empty())
        return 0;
    // The first sample with the largest y; NaN and the lowest values are never taken.
    double largest = std::numeric_limits<double>::lowest();
    std::size_t at = buffer.size();
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        if (buffer[i].y > largest) {
            largest = buffer[i].y;
            at = i;
        }
    }
    if (at == buffer.size())
        return 0;
    measure_sample const m = buffer[at];
    double const first = buffer.front().x;
    double const last = buffer.back().x;
    if (!(m.x < last))
        return 0; // the newest sample may still grow
    e = m;
    double const span = last - first;
    double const half = 0.5 * period;
    if (0.2 * span > std::abs(m.x - (first + last) / 2)) {
        // A maximum in the middle of the buffer is a peak.
        drop_before(buffer, at, m.x, half);
        return 1;
    }
    // A maximum near an edge of the buffer.
    if (m.x - previous.x >= period && previous.x > first) {
        drop_before(buffer, 0, previous.x, half);
        return 2;
    }
    if (m.x >= first && span > 5 * period) {
        // No oscillation over five periods: the newest sample stands for the envelope.
        e = buffer.back();
        buffer.clear();
        return 1;
    }
    if (m.x - previous.x >= gap) {
        drop_before(buffer, at, m.x, half);
        return 1;
    }
    return 0;
}

} // namespace voltaic::output::measure_utils
