// The readers of the diode3 real-valued outputs. The junction values are those the last
// evaluation left: device gmin and the multiplicity included.
#include "voltaic/devpack_diode3/diode3.h"

#include <voltaic/devpack_common/passive_support.h>

#include <voltaic/circuit/results.h>

#include <limits>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;
using results = voltaic::solver::results;

namespace {

// An unchecked cast: the readers must be handed a diode3.
diode3 const& as_diode(vd::device const& d) {
    return static_cast<diode3 const&>(d);
}

// The current into the anode: the static current and the capacitance's displacement current.
double total_current(diode3 const& d, results const& r) {
    // The derivative is that of the junction voltage, from the internal anode to the cathode,
    // because the capacitance sits behind the series resistance.
    double const dvdt = r.dvdt(d.node(diode3::csInternal), d.node(diode3::csCathode));
    return d.junction_current() + d.junction_capacitance() * dvdt;
}

// Includes the drop across the series resistance, which get_internal_voltage leaves out.
double terminal_voltage(diode3 const& d, results const& r) {
    return real_node(r, d.node(diode3::csAnode)) - real_node(r, d.node(diode3::csCathode));
}

} // namespace

double diode3::output_funcs::get_current(vd::device const& d, results const& r) {
    return total_current(as_diode(d), r);
}

double diode3::output_funcs::get_reverse_current(vd::device const& d, results const& r) {
    return -total_current(as_diode(d), r);
}

// Terminal voltage times total current: the result covers the loss in the series resistance and
// the rate at which the capacitance stores energy, so it can be negative while the junction
// discharges.
double diode3::output_funcs::get_power(vd::device const& d, results const& r) {
    return total_current(as_diode(d), r) * terminal_voltage(as_diode(d), r);
}

double diode3::output_funcs::get_voltage(vd::device const& d, results const& r) {
    return terminal_voltage(as_diode(d), r);
}

// A zero conductance gives the largest double in place of a division by zero; 1e-3 S gives 1000
// ohm.
double diode3::output_funcs::get_req(vd::device const& d, results const& /*r*/) {
    double const g = as_diode(d).junction_conductance();
    return g == 0.0 ? std::numeric_limits<double>::max() : 1.0 / g;
}

double diode3::output_funcs::get_cap(vd::device const& d, results const& /*r*/) {
    return as_diode(d).junction_capacitance();
}

std::int32_t diode3::output_funcs::get_region(vd::device const& d, results const& /*r*/) {
    return as_diode(d).operating_region();
}

// The region is the one junction() chose: a voltage of exactly 0 counts as forward, and breakdown
// replaces reverse once the voltage is below -bv_eff.
std::string diode3::output_funcs::get_region_str(vd::device const& d, results const& /*r*/) {
    switch (as_diode(d).operating_region()) {
    case evForward:
        return "FORWARD-BIASED";
    case evBreakdown:
        return "BREAKDOWN";
    case evReverse:
        return "REVERSE-BIASED";
    default:
        return "UNKNOWN";
    }
}

std::string diode3::output_funcs::get_model_name(vd::device const& d, results const& /*r*/) {
    return d.model_name();
}

// The static part alone; adding get_cap_current gives get_current.
double diode3::output_funcs::get_dc_current(vd::device const& d, results const& /*r*/) {
    return as_diode(d).junction_current();
}

double diode3::output_funcs::get_cap_current(vd::device const& d, results const& r) {
    diode3 const& dd = as_diode(d);
    return dd.junction_capacitance() * r.dvdt(dd.node(csInternal), dd.node(csCathode));
}

double diode3::output_funcs::get_conductance(vd::device const& d, results const& /*r*/) {
    return as_diode(d).junction_conductance();
}

double diode3::output_funcs::get_charge(vd::device const& d, results const& /*r*/) {
    return as_diode(d).junction_charge();
}

// The real-valued counterpart of the junction phasor: equal to the terminal voltage when the anode
// and the internal anode are one node.
double diode3::output_funcs::get_internal_voltage(vd::device const& d, results const& r) {
    diode3 const& dd = as_diode(d);
    return real_node(r, dd.node(csInternal)) - real_node(r, dd.node(csCathode));
}

// The device keeps kelvin; the offset that preprocess added is taken off again here.
double diode3::output_funcs::get_temperature(vd::device const& d, results const& /*r*/) {
    return as_diode(d).temperature_kelvin() - csKelvinOffset;
}

double diode3::output_funcs::get_tk(vd::device const& d, results const& /*r*/) {
    return as_diode(d).temperature_kelvin();
}

// Proportional to the device's own temperature, not the circuit's, and without the emission
// coefficient that is multiplied into nvt for the exponentials.
double diode3::output_funcs::get_vt(vd::device const& d, results const& /*r*/) {
    return csBoltzmannOverQ * as_diode(d).temperature_kelvin();
}

} // namespace voltaic::plugin::device
