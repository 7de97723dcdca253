// voltaic::output::freq_alias: where a frequency lands after sampling at a rate fs — its
// alias in the first Nyquist band [0, fs/2], the multiple of fs folded away and whether the
// last fold mirrored it. The integrated-noise measure walks frequencies by setting the fields
// itself, so they are public.
//
//   freq_alias a(2.7 * fs, fs);   // a.alias == 0.3 fs, a.offset == 2 fs, a.folds == 2.5, mirrored
//
// After init: frequency == offset + alias, or offset + fs − alias when mirrored. A rate of −1
// (or below) stands for an unsampled signal: nothing is folded. A rate in (−1, 0] folds
// nothing either (the band has no width).
#pragma once

#include "voltaic/base/export.h"

namespace voltaic::output {

class VOLTAIC_SOLVER_API freq_alias {
public:
    freq_alias() = default;
    freq_alias(double f, double fs) { init(f, fs); }
    virtual ~freq_alias();

    void init(double f, double fs);

    double frequency = 0.0; // Hz, before sampling
    double alias = 0.0;     // Hz, in [0, fs/2]
    double offset = 0.0;    // k·fs
    double folds = 0.0;     // k, or k + 0.5 when mirrored
    bool mirrored = false;
};

} // namespace voltaic::output
