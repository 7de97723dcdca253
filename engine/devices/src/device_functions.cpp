// The device's source functions. The table of source waveform functions comes with the
// function classes; until it exists, a device with a function names it as unknown (the
// creation through that table, its checks and DEVICE-29 come with it).
#include "voltaic/devices/device.h"

#include "voltaic/global_objects.h"

#include <granite/circuit/expansion/device.h>

namespace voltaic::devices {

bool device::set_functions(granite::circuit::expansion::device const& expanded,
                           granite::circuit::flattened& /*circuit*/)
{
    if (!expanded.has_function) {
        return true;
    }
    voltaic::glError.do_named_packet("DEVICE-18", expanded.function.name, get_name());
    return false;
}

} // namespace voltaic::devices
