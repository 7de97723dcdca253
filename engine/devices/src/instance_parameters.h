// The instance-parameter walk of device set-up (device::set_instance_parameters), with what the
// walk meets on its way that set-up would otherwise look up again.
#pragma once

#include "voltaic/devices/device.h"

#include <granite/params/scope.h>

namespace voltaic::devices {

// The instance scope's own "granite::unit" entry (null without one); `known` only where the
// walk can vouch that a look-up of the name after it finds that entry.
struct instance_unit {
    bool known = false;
    granite::scope::param const* entry = nullptr;
};

// device::set_instance_parameters on d, filling `unit` on the way.
bool set_instance_parameters_of(device& d, instance_unit& unit);

} // namespace voltaic::devices
