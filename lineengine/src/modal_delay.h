// Modal delay lines: a wave in conductor quantities is taken to modes, each mode is delayed by
// its own delay, and the delayed modes are taken back. A delay line keeps the (time, value)
// samples that span its delay plus two, and reads between them by quadratic interpolation
// (linear with two samples, a hold with one).
#pragma once

#include "matrix_kit.h"

#include <vector>

namespace trlx {

struct DelaySample {
    double time;
    double value;
};

// Samples oldest first in a ring that only grows when it is full, so that a steady stream of
// pushes and trims allocates nothing.
class DelayLine {
public:
    explicit DelayLine(double delay);

    // Records a sample: one not later than the newest replaces the newest; otherwise it is
    // appended and the oldest samples are trimmed while the third-oldest is earlier than
    // time - delay.
    void pushSample(double value, double time);
    // The value at time - delay.
    [[nodiscard]] double delayedValue(double time) const;

    [[nodiscard]] double delay() const { return delay_; }
    [[nodiscard]] int sampleCount() const { return count_; }
    [[nodiscard]] DelaySample const& sample(int i) const;

private:
    DelaySample& at(int i);
    void append(DelaySample s);

    double delay_;
    std::vector<DelaySample> ring_;
    int head_ = 0;
    int count_ = 0;
};

struct ModalDelayBank {
    // The three matrices are shared handles: mode to conductor, delays (n x 1), conductor to
    // mode.
    ModalDelayBank(RealMatrix const& toConductors, RealMatrix const& delays,
                   RealMatrix const& toModes);

    int count;
    RealMatrix toConductors;
    RealMatrix delays;
    RealMatrix toModes;
    std::vector<DelayLine> lines;
    RealMatrix scratch; // n x 1 modal values of one push or read
};

// Records toModes x at time, one sample per mode.
void pushModes(ModalDelayBank& bank, RealMatrix const& x, double time);
// y := toConductors (the delayed modal values at time).
void delayedModes(ModalDelayBank& bank, RealMatrix& y, double time);

} // namespace trlx
