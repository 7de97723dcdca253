// voltaic::analysis::crt_random: the 15-bit linear congruential generator of the C runtime
// that the loop finder's start vectors were always drawn from (state * 214013 + 2531011,
// bits 16 to 30 of the new state, so 0 to 32767). An object of its own keeps the loop
// finder's results independent of every other user of the process-wide rand().
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API crt_random {
public:
    static constexpr int csMax = 32767;

    explicit crt_random(std::uint32_t seed = 1) : state_(seed) {}
    void seed(std::uint32_t s) { state_ = s; }
    // The next integer in 0 .. 32767.
    int next() {
        state_ = state_ * 214013U + 2531011U;
        return static_cast<int>((state_ >> 16) & 0x7fffU);
    }

private:
    std::uint32_t state_;
};

} // namespace voltaic::analysis
