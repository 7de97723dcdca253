/*
 * Watches one signal over trial time points and estimates when it crosses zero. accept_time
 * records an accepted point and starts a new search; check_cross then takes each trial, decides
 * whether the signal has crossed since that point and whether the step must be retried, and leaves
 * the estimated time in raw_cross. Between trials, cache0 and cache1 hold the points that
 * interpolate works from. save and restore carry the state as a fixed sequence of words.
 */
#include "voltaic/devices/device_event_handler.h"

#include "voltaic/circuit/save_restore.h"

#include <array>
#include <bit>
#include <cmath>
#include <ostream>

namespace voltaic::devices {

// A positive direction watches upward crossings only, a negative one downward only, and zero both.
device_event_handler::device_event_handler(std::int32_t crossing_direction, double tolerance,
                                           double band, double resolution)
    : direction(crossing_direction), time_tol(tolerance), value_band(band), time_res(resolution) {}

device_event_handler::~device_event_handler() = default;

void device_event_handler::accept_time(double t, double v) {
    // The older point must be taken before accept1 is overwritten. The search then starts with the
    // last two accepted points in the caches.
    accept0 = accept1;
    accept1 = event_point{t, v};
    cache1 = accept1;
    last = accept1;
    cache0 = accept0;
    raw_cross = 0.0;
    first_check = true;
    crossed = false;
    step_back = false;
    rising = false;
    falling = false;
    iterations = 0;
}

void device_event_handler::check_cross(double t, double v, double tolerance, double resolution) {
    time_tol = tolerance;
    time_res = resolution;
    check_cross(t, v);
}

void device_event_handler::check_cross(double t, double v) {
    // The first phase ends only once a crossing was seen and a different time is tried. From then
    // on rising and falling stay fixed, even if a retry lands before the crossing.
    if (first_check && crossed && t != last.time) {
        first_check = false;
    }
    double const b = accept1.value;
    // Leaving zero counts, arriving at it does not: from 0 to 0.1 is an upward crossing, from -1
    // to 0 is none.
    bool const upward = direction >= 0 && v > 0.0 && b <= 0.0;
    bool const downward = direction <= 0 && b >= 0.0 && v < 0.0;
    crossed = upward || downward;
    step_back = false;
    if (first_check) {
        rising = upward;
        falling = downward;
        if (!crossed) {
            return;
        }
    }
    bool const same_as_accepted = last.time == accept1.time && last.value == accept1.value;
    if (t != last.time && !same_as_accepted) {
        // The previous trial tightens the search. On a rising signal a value at or below zero
        // replaces cache0 and a positive one cache1; falling mirrors this.
        if (rising) {
            (last.value <= 0.0 ? cache0 : cache1) = last;
        } else if (falling) {
            (last.value >= 0.0 ? cache0 : cache1) = last;
        }
    }
    last = event_point{t, v};
    // Close to a cached time the interpolation would divide by a tiny time difference, so the
    // trial time itself is taken.
    double const x =
        std::fabs(cache0.time - t) <= 2.0 * time_res || std::fabs(cache1.time - t) <= 2.0 * time_res
            ? t
            : interpolate(t, v);
    raw_cross = x;
    // Once the iteration limit is reached no further retry is asked for, which ends the search.
    if (iterations < max_iterations && crossed) {
        // With t = 5, x = 4 and a tolerance of 0.5 the step is retried. The negated test also
        // retries when x is NaN.
        step_back = !(std::fabs(t - x) <= time_tol);
        if (!step_back && value_band > 0.0) {
            // A trial near enough in time is still retried when the signal has overshot the band;
            // a band of zero turns this off.
            if (rising) {
                step_back = v > value_band;
            } else if (falling) {
                step_back = v < -value_band;
            }
        }
        // Aims slightly past the estimate, so that a retry there tends to fall beyond the
        // crossing.
        raw_cross = x + 2.0 * time_res;
        ++iterations;
    }
}

// The points (1, -1) and (3, 3) give 1 + 2 / 4 = 1.5. The two values must differ.
double device_event_handler::linear_interp(double t1, double y1, double t2, double y2) {
    return t1 - y1 * (t2 - t1) / (y2 - y1);
}

double device_event_handler::poly_interp(double t1, double y1, double t2, double y2, double t3,
                                         double y3) {
    // Fits a parabola y2 + m r + q r² with r measured from t2. The times must be distinct and
    // ascending. For (0, -2.25), (1, -1.25), (2, 1.75), m is 2, q is 1, r is 0.5 and the result is
    // 1.5.
    double const d1 = t1 - t2;
    double const d3 = t3 - t2;
    double const span = t3 - t1;
    double const m = ((y1 - y2) / d1 * d3 - (y3 - y2) / d3 * d1) / span;
    double const q = (y1 - y2 - m * d1) / (d1 * d1);
    // With negligible curvature a straight line through the middle point is used, which avoids
    // dividing by a q near zero below.
    if (std::fabs(y3 - y1) * 1e-6 >= span * span * std::fabs(q)) {
        return t2 - y2 / ((y3 - y1) / span);
    }
    double const s = m * m - 4.0 * q * y2;
    if (s < 0.0) {
        return t2;
    }
    double r = (std::sqrt(s) - m) / (2.0 * q);
    if (d1 <= r && r <= d3) {
        return t2 + r;
    }
    // The first root lay outside the interval, so the second is tried and held to t1 or t3 if it
    // is outside too.
    r = -(std::sqrt(s) + m) / (2.0 * q);
    if (r < d1) {
        return t1;
    }
    if (r > d3) {
        return t3;
    }
    return t2 + r;
}

double device_event_handler::interpolate(double t, double v) const {
    double const t0 = cache0.time;
    double const t1 = cache1.time;
    // The branches put the three points in time order, as poly_interp requires. Without a positive
    // cache0 time only a straight line is used.
    if (t0 > 0.0) {
        if (t > t1) {
            return poly_interp(cache0.time, cache0.value, cache1.time, cache1.value, t, v);
        }
        if (t < t0) {
            return poly_interp(t, v, cache0.time, cache0.value, cache1.time, cache1.value);
        }
        return poly_interp(cache0.time, cache0.value, t, v, cache1.time, cache1.value);
    }
    if (first_check) {
        return linear_interp(cache1.time, cache1.value, t, v);
    }
    event_point const& near =
        std::fabs(cache1.time - t) < std::fabs(cache0.time - t) ? cache1 : cache0;
    return linear_interp(t, v, near.time, near.value);
}

void device_event_handler::dump_point(std::ostream& os, char const* label, event_point const& p) {
    os << label << " (" << p.time << ", " << p.value << ")\n";
}

void device_event_handler::dump(std::ostream& os) const {
    dump_point(os, "obAccept0", accept0);
    dump_point(os, "obAccept1", accept1);
    dump_point(os, "obCache0", cache0);
    dump_point(os, "obCache1", cache1);
    dump_point(os, "obLast", last);
    os << "raw cross = " << raw_cross << '\n';
}

void device_event_handler::save(std::ostream& out) const {
    // The order here is the format: ten point values, four reals, three flags and two integers, 19
    // words in all. restore reads them by position, so both must change together.
    for (event_point const* p : {&accept0, &accept1, &cache0, &cache1, &last}) {
        save_restore::write_double(out, p->time);
        save_restore::write_double(out, p->value);
    }
    save_restore::write_double(out, raw_cross);
    save_restore::write_double(out, time_tol);
    save_restore::write_double(out, value_band);
    save_restore::write_double(out, time_res);
    save_restore::write_word(out, first_check ? 1 : 0);
    save_restore::write_word(out, crossed ? 1 : 0);
    save_restore::write_word(out, step_back ? 1 : 0);
    save_restore::write_word(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(direction)));
    save_restore::write_word(out,
                             static_cast<std::uint64_t>(static_cast<std::int64_t>(max_iterations)));
}

bool device_event_handler::restore(std::istream& in) {
    // All words are read before any member is set, so a short record returns false and leaves the
    // handler unchanged.
    std::array<std::uint64_t, 19> words{};
    for (std::uint64_t& w : words) {
        if (!save_restore::read_word(in, w)) {
            return false;
        }
    }
    auto real = [&words](std::size_t i) { return std::bit_cast<double>(words[i]); };
    event_point* const points[] = {&accept0, &accept1, &cache0, &cache1, &last};
    for (std::size_t k = 0; k < 5; ++k) {
        points[k]->time = real(2 * k);
        points[k]->value = real(2 * k + 1);
    }
    raw_cross = real(10);
    time_tol = real(11);
    value_band = real(12);
    time_res = real(13);
    first_check = words[14] != 0;
    crossed = words[15] != 0;
    step_back = words[16] != 0;
    // Narrowed to 32 bits: a record's direction only matters by its sign and the limit by its
    // size, so a damaged word cannot make a wider value than the fields hold.
    direction = static_cast<std::int32_t>(static_cast<std::int64_t>(words[17]));
    max_iterations = static_cast<std::int32_t>(static_cast<std::int64_t>(words[18]));
    // These three are not in the record, so a restored handler begins with a fresh iteration
    // count.
    rising = false;
    falling = false;
    iterations = 0;
    return true;
}

} // namespace voltaic::devices
