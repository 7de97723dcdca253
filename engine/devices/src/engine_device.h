// The downcast every device visitor makes: the groups the engine walks hold only engine
// devices, whose first and only base is the circuit device.
#pragma once

#include "voltaic/devices/device.h"

namespace voltaic::devices {

inline device& engine_device(granite::circuit::device& d) {
    return static_cast<device&>(d);
}

} // namespace voltaic::devices
