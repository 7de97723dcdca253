// The nonlinear capacitor's own output quantities; the others are the capacitor's, which read
// the capacitance of the last evaluation. Values are for the m capacitors together.
#include "voltaic/devpack_common/nonlinear_capacitor.h"

#include <voltaic/circuit/results.h>

namespace voltaic::plugin::device {

namespace {

nonlinear_capacitor const& as_nonlinear(voltaic::devices::device const& d) {
    return static_cast<nonlinear_capacitor const&>(d);
}

} // namespace

double nonlinear_capacitor::output_funcs::get_charge(voltaic::devices::device const& d,
                                                     voltaic::solver::results const& /*r*/) {
    return as_nonlinear(d).total_charge();
}

double nonlinear_capacitor::output_funcs::get_temperature(voltaic::devices::device const& d,
                                                          voltaic::solver::results const& /*r*/) {
    return as_nonlinear(d).device_temperature_kelvin() - csKelvinOffset;
}

std::complex<double>
nonlinear_capacitor::output_funcs::get_complex_charge(voltaic::devices::device const& d,
                                                      voltaic::solver::results const& r) {
    nonlinear_capacitor const& c = as_nonlinear(d);
    return c.total_capacitance() * (complex_node(r, c.node(0)) - complex_node(r, c.node(1)));
}

} // namespace voltaic::plugin::device
