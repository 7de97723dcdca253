// Threshold-crossing detection for devices driven by a controlling value (switches, the
// analog-to-digital bridges). The device feeds every trial point as (time, value - threshold):
//
//   handler.check_cross(t, v);
//   if (handler.crossed && handler.step_back) cut the step back to handler.raw_cross;
//   at an accepted point:  handler.accept_time(t, v);
//
// The handler brackets the crossing between the last accepted point and the trial points,
// estimates its time by linear or quadratic interpolation, and asks for at most
// max_iterations refinements between accepted points; after that it accepts the point.
//
// Restart record: 19 words of 8 bytes, little-endian, in the order of the fields below
// (accept0, accept1, cache0, cache1, last as time and value, raw_cross, time_tol, value_band,
// time_res, first_check, crossed, step_back as 0 or 1, direction, max_iterations).
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <iosfwd>

namespace voltaic::devices {

struct VOLTAIC_SOLVER_API event_point {
    double time = 0.0;  // s
    double value = 0.0; // controlling value minus the threshold
};

class VOLTAIC_SOLVER_API device_event_handler {
public:
    device_event_handler() = default;
    // direction > 0: upward crossings only; < 0: downward only; 0: both.
    device_event_handler(std::int32_t crossing_direction, double tolerance, double band,
                         double resolution);
    device_event_handler(device_event_handler const&) = default;
    device_event_handler& operator=(device_event_handler const&) = default;
    virtual ~device_event_handler();

    // The point is accepted: it becomes the last accepted point and the bracket starts anew.
    void accept_time(double t, double v);
    // Tests a trial point; sets crossed, step_back and raw_cross.
    void check_cross(double t, double v);
    // The same with new tolerances (stored in time_tol and time_res first).
    void check_cross(double t, double v, double tolerance, double resolution);

    // The zero of the line through (t1, y1) and (t2, y2).
    [[nodiscard]] static double linear_interp(double t1, double y1, double t2, double y2);
    // The zero of the quadratic through three points in time order (nearly straight: the
    // secant; no real zero: t2; a zero outside [t1, t3] is clipped to the nearer end).
    [[nodiscard]] static double poly_interp(double t1, double y1, double t2, double y2, double t3,
                                            double y3);
    // The crossing-time estimate for the new point from the bracket.
    [[nodiscard]] double interpolate(double t, double v) const;

    // Five point lines and the crossing-time line, in the stream's number format.
    void dump(std::ostream& os) const;
    static void dump_point(std::ostream& os, char const* label, event_point const& p);
    // Appends the 19-word record.
    void save(std::ostream& out) const;
    // Reads a record back; a record shorter than 19 words changes nothing and gives false.
    bool restore(std::istream& in);

    bool first_check = true;
    bool crossed = false;
    bool step_back = false;
    bool rising = false;
    bool falling = false;
    std::int32_t direction = 1;
    std::int32_t iterations = 0;
    std::int32_t max_iterations = 20;
    event_point accept0;
    event_point accept1;
    event_point cache0; // latest point known on the old side
    event_point cache1; // latest point known on the new side
    event_point last;
    double raw_cross = 0.0;  // s; 0 when none
    double time_tol = 1e-9;  // s
    double value_band = 0.0; // when positive, a value past the threshold by more is refined
    double time_res = 1e-15; // s
};

} // namespace voltaic::devices
