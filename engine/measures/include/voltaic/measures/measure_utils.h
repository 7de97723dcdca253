// The envelope search over a sliding buffer of (x, y) samples, shared by the settle flag and
// the envelope measure:
//
//   measure_utils::save_point(buffer, x, y);
//   if (measure_utils::is_buffer_ready(buffer, previous.x, period))
//       switch (measure_utils::find_envelope(buffer, e, previous, period, gap)) {
//       case 0: ...  // no envelope point yet
//       case 1: ...  // e is a new envelope point
//       case 2: ...  // previous is confirmed, e the new candidate
//       }
//
// The buffer is trimmed at each accepted point, so that it keeps the samples from about half a
// period after the last envelope point on.
#pragma once

#include "voltaic/base/export.h"

#include <deque>

namespace voltaic::output {

struct measure_sample {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(measure_sample const&, measure_sample const&) = default;
};

// Samples in the order they were added: x does not decrease along it.
using measure_sample_buffer = std::deque<measure_sample>;

namespace measure_utils {

VOLTAIC_SOLVER_API void save_point(measure_sample_buffer& buffer, double x, double y);
// The newest sample lies at least 1.4 periods after start; the buffer must not be empty.
[[nodiscard]] VOLTAIC_SOLVER_API bool is_buffer_ready(measure_sample_buffer const& buffer,
                                                      double start, double period);
// The next envelope point of the buffer after previous (codes above); e is (0, 0) when the
// buffer is empty or holds no usable maximum.
VOLTAIC_SOLVER_API int find_envelope(measure_sample_buffer& buffer, measure_sample& e,
                                     measure_sample const& previous, double period, double gap);

} // namespace measure_utils

} // namespace voltaic::output
