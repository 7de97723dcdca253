// The level 3 transistor's output tables: the real readers at DC and transient points, and
// the registration of both tables (the complex one's entries are in their own file).
#include "mos_output_tables.h"

#include "voltaic/devpack_mos123/mos3.h"

namespace voltaic::plugin::device {

void declare_mos3_complex_outputs(granite::circuit::device_info::output_parameter_table& table);

void declare_mos3_outputs(granite::circuit::device_info::manifest& m) {
    // A device current asked for without a pin is the drain current.
    m.default_current_pin = "d";
    declare_mos_real_outputs<mos3>(m.real_outputs);
    declare_mos3_complex_outputs(m.complex_outputs);
}

} // namespace voltaic::plugin::device
