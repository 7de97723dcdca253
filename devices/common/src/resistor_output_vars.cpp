// The resistor's output quantities. Currents, power and conductance are those of the m
// resistors together; a 0 Ω probe (branch form) reads its current from its branch unknown,
// since its conductance is no number to multiply by.
#include "voltaic/devpack_common/resistor.h"

#include <voltaic/circuit/results.h>

#include <granite/circuit/flattened/model.h>

#include <typeinfo>

namespace voltaic::plugin::device {

namespace {

using cplx = std::complex<double>;

// The cast is unchecked, so the readers below may be given only resistors or kinds derived from
// them.
resistor const& as_resistor(voltaic::devices::device const& d) {
    return static_cast<resistor const&>(d);
}

double voltage(resistor const& r, voltaic::solver::results const& x) {
    return real_node(x, r.node(0)) - real_node(x, r.node(1));
}

cplx complex_voltage(resistor const& r, voltaic::solver::results const& x) {
    return complex_node(x, r.node(0)) - complex_node(x, r.node(1));
}

// The current of all m resistors, positive from p to n. With 2 V across 100 ohms and m = 2, it is
// 2 * 0.02 = 0.04 A. In the branch form the unknown holds one resistor's current, hence the factor
// m.
double current(resistor const& r, voltaic::solver::results const& x) {
    if (r.small_resistance()) {
        return r.multiplicity() * real_node(x, r.node(3));
    }
    return voltage(r, x) * r.total_conductance();
}

// The direct forms: the plain readers' arithmetic for a resistor of this exact kind, with the
// pins' node indices taken once (0 p, 1 n, 3 the branch unknown) and the conductance without
// the virtual call. Each form is chosen for the resistor's form at resolution; should the
// form differ at a point, the plain reader answers.
template <bool Branch, bool Power>
double direct_read(voltaic::output::direct_real_reader const& d,
                   voltaic::solver::results const& x) {
    resistor const& r = as_resistor(*d.device);
    // The form was fixed when the reader was resolved, but a later preprocess can change it.
    // Without this test the branch version could read an index that was never filled in, or the
    // other version could multiply by the conductance of a 0 Ω probe.
    if (r.small_resistance() != Branch) {
        return Power ? resistor::output_funcs::get_power(r, x)
                     : resistor::output_funcs::get_current(r, x);
    }
    double const* s = x.solutions[0];
    double const v = s[d.nodes[0]] - s[d.nodes[1]];
    // linear_total_conductance replaces the virtual total_conductance. That is valid because
    // resolve_direct admits no derived kinds, whose conductance may be computed differently.
    double const i = Branch ? r.multiplicity() * s[d.nodes[3]] : v * r.linear_total_conductance();
    return Power ? v * i : i;
}

template <bool Power>
bool resolve_direct(voltaic::devices::device const& d, voltaic::output::direct_real_reader& out) {
    // Compares the dynamic type, so derived kinds are refused too, and out is left untouched. The
    // caller has to use the plain reader when the answer is false.
    if (typeid(d) != typeid(resistor)) {
        return false;
    }
    resistor const& r = as_resistor(d);
    bool const branch = r.small_resistance();
    out.device = &d;
    out.nodes[0] = r.node(0);
    out.nodes[1] = r.node(1);
    if (branch) {
        // Place 3 is filled only here, and place 2, the bulk, in neither form, as no direct reader
        // uses it.
        out.nodes[3] = r.node(3);
        out.read = &direct_read<true, Power>;
    } else {
        out.read = &direct_read<false, Power>;
        // i = v * (m / R), p = v * i: the same products from a copy of m / R.
        out.factor = r.linear_total_conductance();
        out.shape = Power ? voltaic::output::direct_real_reader::evScaledSquare
                          : voltaic::output::direct_real_reader::evScaledDifference;
    }
    return true;
}

} // namespace

bool resistor::output_funcs::direct_current(voltaic::devices::device const& d,
                                            voltaic::output::direct_real_reader& out) {
    return resolve_direct<false>(d, out);
}

bool resistor::output_funcs::direct_power(voltaic::devices::device const& d,
                                          voltaic::output::direct_real_reader& out) {
    return resolve_direct<true>(d, out);
}

double resistor::output_funcs::get_voltage(voltaic::devices::device const& d,
                                           voltaic::solver::results const& r) {
    return voltage(as_resistor(d), r);
}

double resistor::output_funcs::get_current(voltaic::devices::device const& d,
                                           voltaic::solver::results const& r) {
    return current(as_resistor(d), r);
}

double resistor::output_funcs::get_reverse_current(voltaic::devices::device const& d,
                                                   voltaic::solver::results const& r) {
    // Counted as flowing from n to p, so it is the exact negative of get_current in both forms.
    return -current(as_resistor(d), r);
}

double resistor::output_funcs::get_current_density(voltaic::devices::device const& d,
                                                   voltaic::solver::results const& r) {
    resistor const& res = as_resistor(d);
    // The current covers all m resistors and the scale divides by m again, which leaves one
    // resistor's current per effective width. With 0.04 A, m = 2 and an effective width of 1e-5
    // this is 2000.
    return current(res, r) * res.current_density_scale();
}

double resistor::output_funcs::get_power(voltaic::devices::device const& d,
                                         voltaic::solver::results const& r) {
    resistor const& res = as_resistor(d);
    // Positive when the resistor absorbs power, since the current is counted as entering at the
    // pin with the positive voltage sign. A negative resistance gives a negative result.
    return voltage(res, r) * current(res, r);
}

double resistor::output_funcs::get_conductance(voltaic::devices::device const& d,
                                               voltaic::solver::results const&) {
    return as_resistor(d).total_conductance();
}

double resistor::output_funcs::get_resistance(voltaic::devices::device const& d,
                                              voltaic::solver::results const&) {
    double const g = as_resistor(d).total_conductance();
    // The resistance of the m resistors in parallel, not the R of one: 100 ohms with m = 2 reads
    // as 50. A zero conductance reads as 0, the same convention as get_reducer_rc_val.
    return g == 0.0 ? 0.0 : 1.0 / g;
}

double resistor::output_funcs::get_temperature(voltaic::devices::device const& d,
                                               voltaic::solver::results const&) {
    // Takes off the offset that device_temperature_kelvin adds, so the result is on the scale of
    // the temp parameter.
    return as_resistor(d).device_temperature_kelvin() - csKelvinOffset;
}

double resistor::output_funcs::get_tk(voltaic::devices::device const& d,
                                      voltaic::solver::results const&) {
    return as_resistor(d).device_temperature_kelvin();
}

double resistor::output_funcs::get_vt(voltaic::devices::device const& d,
                                      voltaic::solver::results const&) {
    return csBoltzmannOverQ * as_resistor(d).device_temperature_kelvin();
}

// The plain resistor never heats itself: no rise, no saturation.
double resistor::output_funcs::get_dtsh(voltaic::devices::device const& d,
                                        voltaic::solver::results const& r) {
    resistor const& res = as_resistor(d);
    // The flag has to be tested before node 3 is read: in a self-heating kind that node is the
    // temperature rise, but in the plain branch form the same place holds a current.
    return (res.resistor_flags() & evSelfHeating) != 0 ? real_node(r, res.node(3)) : 0.0;
}

double resistor::output_funcs::get_tsat(voltaic::devices::device const&,
                                        voltaic::solver::results const&) {
    return 1e30;
}

cplx resistor::output_funcs::get_complex_voltage(voltaic::devices::device const& d,
                                                 voltaic::solver::results const& r) {
    return complex_voltage(as_resistor(d), r);
}

cplx resistor::output_funcs::get_complex_current(voltaic::devices::device const& d,
                                                 voltaic::solver::results const& r) {
    resistor const& res = as_resistor(d);
    // The same two cases as the real current, with the same factor m, so real and complex results
    // agree in sign and scaling.
    if (res.small_resistance()) {
        return res.multiplicity() * complex_node(r, res.node(3));
    }
    return complex_voltage(res, r) * res.total_conductance();
}

cplx resistor::output_funcs::get_complex_reverse_current(voltaic::devices::device const& d,
                                                         voltaic::solver::results const& r) {
    return -get_complex_current(d, r);
}

cplx resistor::output_funcs::get_complex_current_density(voltaic::devices::device const& d,
                                                         voltaic::solver::results const& r) {
    resistor const& res = as_resistor(d);
    // Builds the divisor that current_density_scale uses, m times the narrowed width, or m alone
    // without a card.
    double divisor = res.multiplicity();
    if (res.model_card() != nullptr) {
        divisor *= res.get_value_const(evW) - res.model_card()->get_double_parameter(evModWr);
    }
    // Written as a negated comparison so that NaN is caught along with zero and negative values.
    // The density then falls back to the plain current.
    if (!(divisor > 0.0)) {
        divisor = 1.0;
    }
    return get_complex_current(d, r) / divisor;
}

// The complex power V·conj(I): its real part is the power the resistor dissipates.
cplx resistor::output_funcs::get_complex_power(voltaic::devices::device const& d,
                                               voltaic::solver::results const& r) {
    return complex_voltage(as_resistor(d), r) * std::conj(get_complex_current(d, r));
}

} // namespace voltaic::plugin::device
