#include "voltaic/smallsignal/freq_alias.h"

#include <cmath>

namespace voltaic::output {

freq_alias::~freq_alias() = default;

void freq_alias::init(double f, double fs) {
    frequency = f;
    alias = f;
    offset = 0.0;
    folds = 0.0;
    mirrored = false;
    // A rate of -1 marks an unsampled signal; no rate that is not positive has a band to fold into
    // (dividing by it would give infinities or a negative band).
    if (!(fs > 0.0) || !(f > fs / 2.0))
        return;
    double const k = std::floor(f / fs);
    folds = k;
    offset = k * fs;
    alias = f - offset;
    if (alias > fs / 2.0) {
        mirrored = true;
        alias = fs - alias;
        folds = k + 0.5;
    }
}

} // namespace voltaic::output
