// The readers of the port's noise: the thermal source of its resistance and the total.
#include "voltaic/devpack_common/port.h"

#include <voltaic/devices/noise_data.h>

namespace voltaic::plugin::device {

using vr = voltaic::solver::results;

double port::noise::get_th_i(voltaic::devices::device const& d, vr const& /*r*/) {
    auto const* n = d.noise();
    return n != nullptr && !n->white.empty() ? n->white[0] : 0.0;
}

double port::noise::get_th_v(voltaic::devices::device const& d, vr const& /*r*/) {
    auto const* n = d.noise();
    return n != nullptr && !n->white_out.empty() ? n->white_out[0] : 0.0;
}

double port::noise::get_total(voltaic::devices::device const& d, vr const& /*r*/) {
    auto const* n = d.noise();
    return n != nullptr ? n->total : 0.0;
}

} // namespace voltaic::plugin::device
