// The kinds of control commands a control container holds, as numbers 0 to 31 (bits of the
// container's mask); -1 for an item that is no control command.
#pragma once

#include <cstdint>

namespace voltaic::control_id {

enum et_control : std::int32_t {
    evNone = -1,
};

} // namespace voltaic::control_id
