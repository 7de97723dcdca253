// Helpers the waveform functions share: folding a time into the first period and adding
// breakpoints in analysis time.
#pragma once

#include "voltaic/sources/breakpoints.h"

#include <cmath>

namespace voltaic::devices {

// x (> per > 0) folded into (0, per]: x - per * floor(x / per). Quotients beyond 2^52 are
// whole numbers already, so floor keeps them.
inline double fold_into_period(double x, double per) {
    return x - per * std::floor(x / per);
}

inline void add_once(analysis::breakpoints& list, granite::circuit::id const& owner, double t) {
    analysis::breakpoint b;
    b.source = owner;
    b.time = t;
    list.add_breakpoint(b);
}

// A periodic corner. One that lies before the start of the run (a time shift beyond it) is
// moved forward by whole periods to its first occurrence at or after 0, so the first advance
// does not have to pass it period by period.
inline void add_periodic(analysis::breakpoints& list, granite::circuit::id const& owner,
                         analysis::breakpoint_scheduler_periodic& scheduler, double t) {
    double const per = scheduler.period;
    if (t < 0.0 && per > 0.0 && std::isfinite(per)) {
        t += per * std::ceil(-t / per);
    }
    analysis::breakpoint b;
    b.source = owner;
    b.time = t;
    b.scheduler = &scheduler;
    list.add_breakpoint(b);
}

} // namespace voltaic::devices
