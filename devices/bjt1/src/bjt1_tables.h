// The second bipolar family's output tables, declared by the registration.
#pragma once

#include "voltaic/devpack_bjt1/bjt1.h"

#include <granite/circuit/flattened/device_info/tables.h>

namespace voltaic::plugin::device {

// The real-valued table (pin currents, power, variables) and the complex one (pin currents,
// power, variables, noise sources and contributions).
void declare_bjt1_real_outputs(granite::circuit::device_info::output_parameter_table& table);
void declare_bjt1_complex_outputs(granite::circuit::device_info::output_parameter_table& table);

} // namespace voltaic::plugin::device
