// The running summary of one waveform over a window of the sweep variable: root mean square,
// mean, extremes with their positions and, for resistor currents, the means of the positive
// and of the negative part. The means are time-weighted (trapezoid rule between samples). The
// vavo measure adds one sample per point and publishes the record with "output::vavo_results".
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <iosfwd>
#include <limits>
#include <string>

namespace voltaic::output {

class VOLTAIC_SOLVER_API vavo_results {
public:
    enum et_type : std::int32_t {
        evNodeVoltage = 0,
        evResistorCurrent = 1,
    };
    enum et_state : std::int32_t {
        evWaiting = 0, // before the window
        evReached = 1, // first sample inside the window (resistors), left at once
        evAccumulating = 2,
        evDone = 3, // past the window's end, or finalised
    };

    // A net's voltage sample at sweep value x.
    void add_node_value(double x, double y);
    // A resistor's current sample at sweep value x.
    void add_resistor_value(double x, double y);
    // Done: rms becomes the root of the mean square.
    void finalize_results();

    std::string name; // the net, or the resistor's instance
    std::string pos;  // a resistor's first pin node
    std::string neg;  // a resistor's second pin node
    double rms = 0.0;
    double avg = 0.0;
    double max = -std::numeric_limits<double>::max();
    double max_at = 0.0;
    double min = std::numeric_limits<double>::max(); // nets only
    double min_at = 0.0;
    double avgpos = 0.0; // resistors only
    double avgneg = 0.0;
    std::int32_t type = evNodeVoltage;
    double startx = 0.0;
    double endx = std::numeric_limits<double>::max();
    double prevrms = 0.0;
    double prevx = 0.0;
    double prevy = 0.0;
    std::int32_t state = evWaiting;

private:
    void first_sample(double y);
    // The time-weighted update of rms and avg; false when the sample adds no span.
    bool accumulate(double x, double y);
    void remember(double x, double y, bool track_min);
};

// "vavo_results(name=...,type=...,...,prevy=...)" in the stream's number format.
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, vavo_results const& r);

} // namespace voltaic::output
