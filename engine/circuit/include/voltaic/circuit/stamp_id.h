// The stamp kind: which list an entry a device reserves goes to, and so when the engine loads
// its value slot (linear kinds once per set-up, nonlinear ones at every Newton iteration,
// frequency kinds at every small-signal point, right-hand-side kinds at every load).
#pragma once

#include <cstdint>

namespace voltaic::stamp_id {

enum et_kind : std::int32_t {
    linear_static = 0,     // constant conductance-like entries
    linear_dynamic = 1,    // constant entries multiplying a time derivative
    nonlinear_static = 2,  // re-evaluated static entries; static (current) right-hand side
    nonlinear_dynamic = 3, // re-evaluated dynamic entries; dynamic (charge) right-hand side
    freq_static = 4,       // small-signal load only
    freq_dynamic = 5,      // small-signal load only
    parallel_gmin = 6,     // conductances the Newton iteration adds scaled by a gmin factor
    source = 7,            // independent source terms (right-hand side only)
    norton = 8,            // Norton forcing of initial values and Norton circuits
    noise = 9              // noise source terms (right-hand side only)
};

} // namespace voltaic::stamp_id
