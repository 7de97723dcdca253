#include "voltaic/measures/measure_control.h"

namespace voltaic::output {

void measure_control::evaluate_state(sweep_point const& /*point*/) {
    // Without triggers the window opens at the first point and never closes.
    if (state == evWaiting) {
        state = evOpen;
    }
}

} // namespace voltaic::output
