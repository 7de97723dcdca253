// The level 3 transistor's small-signal outputs: phasors of the present frequency point from
// the conductances and capacitances of the operating point, and the noise entries.
#include "mos_output_tables.h"

#include "voltaic/devpack_mos123/mos3.h"

namespace voltaic::plugin::device {

void declare_mos3_complex_outputs(granite::circuit::device_info::output_parameter_table& table) {
    declare_mos_complex_outputs<mos3>(table);
}

} // namespace voltaic::plugin::device
