/*
 * Keeps running statistics of one sampled waveform: trapezoid-rule means, the mean square and the
 * extremes with their positions. A sample that is taken either starts the record or extends its
 * means, and is then remembered as the left end of the next segment, so the means must be updated
 * first. While samples arrive, rms holds the mean square; finalize_results takes the root.
 */
#include "voltaic/output/vavo_results.h"

#include <granite/util/math.h>

#include <cmath>
#include <ostream>

namespace voltaic::output {

void vavo_results::first_sample(double y) {
    rms = y * y;
    avg = y;
    state = evAccumulating;
}

// A second sample at the window's start spans nothing: the means stay as they are rather than
// becoming 0/0.
bool vavo_results::accumulate(double x, double y) {
    double const span = x - startx;
    if (!(span > 0.0))
        return false;
    double const old_span = prevx - startx;
    double const h = x - prevx;
    // Each mean is turned back into an area over the old span, extended by the new trapezoid and
    // divided by the new span: with startx 0, samples (0, 2) and (1, 4) give avg 3 and rms 10.
    rms = (rms * old_span + (prevrms + y * y) * h * 0.5) / span;
    avg = (avg * old_span + (prevy + y) * 0.5 * h) / span;
    return true;
}

void vavo_results::remember(double x, double y, bool track_min) {
    prevx = x;
    prevy = y;
    prevrms = y * y;
    if (y > max) {
        max = y;
        max_at = x;
    }
    if (track_min && y < min) {
        min = y;
        min_at = x;
    }
}

void vavo_results::add_node_value(double x, double y) {
    if (state == evWaiting || state == evReached) {
        if (state == evWaiting && x < startx)
            return;
        first_sample(y);
    } else if (state == evAccumulating) {
        accumulate(x, y);
        // The sample that reaches endx is still counted in full; its segment is not cut at endx.
        if (x >= endx)
            state = evDone;
    } else {
        return;
    }
    remember(x, y, true);
}

void vavo_results::add_resistor_value(double x, double y) {
    if (state == evWaiting || state == evReached) {
        if (state == evWaiting && x < startx)
            return;
        first_sample(y);
        if (y > 0) {
            avgpos = y;
            avgneg = 0;
        } else if (y < 0) {
            avgpos = 0;
            avgneg = y;
        }
    } else if (state == evAccumulating) {
        double const span = x - startx;
        double const old_span = prevx - startx;
        if (accumulate(x, y)) {
            double const h = x - prevx;
            if (y >= 0 && prevy >= 0) {
                avgpos = (avgpos * old_span + (y + prevy) * 0.5 * h) / span;
                // No negative area is added, but the mean must still be spread over the longer
                // span.
                avgneg = avgneg * old_span / span;
            } else if (y < 0 && prevy < 0) {
                avgneg = (avgneg * old_span + (y + prevy) * 0.5 * h) / span;
                avgpos = avgpos * old_span / span;
            } else {
                // A segment that changes sign is split at its zero crossing: from (0, -1) to (4,
                // 3) with startx 0, g is 1, avgneg -0.125 and avgpos 1.125, which add up to avg 1.
                double const g = granite::util::math::get_x_at_y(prevx, prevy, x, y, 0.0);
                double const before = 0.5 * prevy * (g - prevx);
                double const after = 0.5 * y * (x - g);
                if (y >= 0) { // prevy < 0
                    avgneg = (before + avgneg * old_span) / span;
                    avgpos = (after + avgpos * old_span) / span;
                } else {
                    avgpos = (before + avgpos * old_span) / span;
                    avgneg = (after + avgneg * old_span) / span;
                }
            }
        }
        if (x >= endx)
            state = evDone;
    } else {
        return;
    }
    remember(x, y, false);
}

void vavo_results::finalize_results() {
    state = evDone;
    // Call this once: a second call would take the root again.
    rms = std::sqrt(rms);
}

std::ostream& operator<<(std::ostream& os, vavo_results const& r) {
    return os << "vavo_results(name=" << r.name << ",type=" << r.type << ",state=" << r.state
              << ",pos=" << r.pos << ",neg=" << r.neg << ",rms=" << r.rms << ",avg=" << r.avg
              << ",max=" << r.max << ",max@=" << r.max_at << ",min=" << r.min
              << ",min@=" << r.min_at << ",avgpos=" << r.avgpos << ",avgneg=" << r.avgneg
              << ",startx=" << r.startx << ",endx=" << r.endx << ",prevrms=" << r.prevrms
              << ",prevx=" << r.prevx << ",prevy=" << r.prevy << ")";
}

} // namespace voltaic::output
