// The analysis kinds, as numbers the whole engine shares: statements map their words to them,
// the output streams carry them, the device input record holds the running one.
#pragma once

#include <cstdint>

namespace voltaic::anal_id {

enum et_anal : std::int32_t {
    evNone = -1, // no analysis: a default output stream, the set-up phase
    evAc = 0,
    evDc = 1,
    evLf = 2,
    evNoise = 3,
    evOp = 4,
    evPz = 5,
    evStb = 6,
    evTran = 7,
    evXf = 8,
};

} // namespace voltaic::anal_id
