/*
 * Delays a vector wave mode by mode. pushModes transforms the input to modes and records one
 * sample per delay line; delayedModes reads each line at time minus its delay and transforms back.
 * Both use the bank's scratch vector, which carries nothing from one call to the next, and a line
 * needs a push before its first read.
 */
#include "modal_delay.h"

#include <cassert>
#include <cstddef>

namespace trlx {

DelayLine::DelayLine(double delay) : delay_(delay) {}

DelaySample const& DelayLine::sample(int i) const {
    assert(i >= 0 && i < count_ && "delay sample out of range");
    return ring_[static_cast<std::size_t>((head_ + i) % static_cast<int>(ring_.size()))];
}

// Maps age order to a ring slot: with head_ 6 and 8 slots, i = 3 is slot 1. Unlike sample, it has
// no range assert, because append writes at index count_, one past the newest.
DelaySample& DelayLine::at(int i) {
    return ring_[static_cast<std::size_t>((head_ + i) % static_cast<int>(ring_.size()))];
}

void DelayLine::append(DelaySample s) {
    if (count_ == static_cast<int>(ring_.size())) {
        std::vector<DelaySample> grown;
        grown.reserve(ring_.empty() ? 8 : 2 * ring_.size());
        // Copying in age order unwraps the ring, which is why head_ returns to 0.
        for (int i = 0; i < count_; ++i) {
            grown.push_back(at(i));
        }
        grown.resize(grown.capacity());
        ring_.swap(grown);
        head_ = 0;
    }
    at(count_) = s;
    ++count_;
}

void DelayLine::pushSample(double value, double time) {
    // A time that is not later than the newest (a retried point) replaces the newest sample.
    if (count_ > 0 && time <= at(count_ - 1).time) {
        at(count_ - 1) = {time, value};
        return;
    }
    append({time, value});
    double const horizon = time - delay_;
    // Keeps samples before the horizon for the quadratic. With delay 2 and times 0, 1, 2, 3, a
    // push at 5 sets the horizon to 3 and drops only 0.
    while (count_ >= 3 && at(2).time < horizon) {
        head_ = (head_ + 1) % static_cast<int>(ring_.size());
        --count_;
    }
}

double DelayLine::delayedValue(double time) const {
    assert(count_ > 0 && "read of a delay line without samples");
    double const a = time - delay_;
    DelaySample const& s0 = sample(0);
    // Before the oldest sample its value is held.
    if (a <= s0.time || count_ == 1) {
        return s0.value;
    }
    DelaySample const& s1 = sample(1);
    // The first interval has no earlier third point, so it is read linearly however many samples
    // there are.
    if (a <= s1.time || count_ == 2) {
        return s0.value + (s1.value - s0.value) * (a - s0.time) / (s1.time - s0.time);
    }
    // Past the newest sample: the quadratic through the newest three extrapolates.
    int r = 2;
    // Finds the first sample at or after a, or the newest. For (0, 0), (1, 1), (2, 4) and a = 1.5,
    // r is 2 and the result 2.25.
    while (r < count_ - 1 && sample(r).time < a) {
        ++r;
    }
    DelaySample const& sr = sample(r);
    DelaySample const& sp = sample(r - 1);
    DelaySample const& sq = sample(r - 2);
    return sr.value * (a - sp.time) * (a - sq.time) / ((sr.time - sq.time) * (sr.time - sp.time)) +
           sq.value * (a - sr.time) * (a - sp.time) / ((sq.time - sp.time) * (sq.time - sr.time)) +
           sp.value * (a - sr.time) * (a - sq.time) / ((sp.time - sq.time) * (sp.time - sr.time));
}

ModalDelayBank::ModalDelayBank(RealMatrix const& toConductors_, RealMatrix const& delays_,
                               RealMatrix const& toModes_)
    : count(delays_.rows()), toConductors(toConductors_), delays(delays_), toModes(toModes_),
      scratch(delays_.rows(), 1) {
    lines.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Each line copies its delay, so later changes to the delays matrix do not reach it.
        lines.emplace_back(delays_[i]);
    }
}

void pushModes(ModalDelayBank& bank, RealMatrix const& x, double time) {
    int const n = bank.count;
    for (int i = 0; i < n; ++i) {
        double sum{};
        for (int k = 0; k < n; ++k) {
            sum += bank.toModes(i, k) * x[k];
        }
        bank.scratch[i] = sum;
    }
    for (int i = 0; i < n; ++i) {
        bank.lines[static_cast<std::size_t>(i)].pushSample(bank.scratch[i], time);
    }
}

void delayedModes(ModalDelayBank& bank, RealMatrix& y, double time) {
    int const n = bank.count;
    for (int i = 0; i < n; ++i) {
        bank.scratch[i] = bank.lines[static_cast<std::size_t>(i)].delayedValue(time);
    }
    // Every output mixes all modes, so the delayed values are complete in scratch before this
    // starts.
    for (int i = 0; i < n; ++i) {
        double sum{};
        for (int k = 0; k < n; ++k) {
            sum += bank.toConductors(i, k) * bank.scratch[k];
        }
        y[i] = sum;
    }
}

} // namespace trlx
