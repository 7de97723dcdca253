// The element kinds of the RC network reducer, as a device reports its own kind.
#pragma once

#include <cstdint>

namespace granite::circuit::reducer {

enum et_dev_type : std::int32_t {
    evOther = 0,     // not reducible: the device base's answer
    evResistor = 1,  // value in ohms
    evCapacitor = 2, // value in farads
};

} // namespace granite::circuit::reducer
