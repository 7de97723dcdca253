/*
 * Implements the common part of a controlled switch: a two-terminal resistance whose value a
 * switch law derives from a control quantity. Preprocessing reads the model values and prepares
 * the law; each evaluation then turns the control into conductance, current and control gain,
 * which the solver picks up through the addresses given in stamp_switch. In threshold mode the law
 * also keeps state, which the event, accept, reset and restart methods pass on to it. The rest
 * declares the outputs, pins and model parameters for the concrete switch types.
 */
#include "voltaic/devpack_common/switch_element.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/results.h>
#include <voltaic/circuit/save_restore.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>

#include <stdexcept>

namespace voltaic::plugin::device {

namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;

// The counts match what stamp_switch can add: two nonlinear static entries, the conductance
// quartet and the control entry, and one right-hand-side pair. A switch that stamps more has to
// pass its own counts to the other constructor.
switch_element::switch_element() : switch_element(0, 2, 0, 1, 0) {}

switch_element::switch_element(std::uint64_t n_linear, std::uint64_t n_nl_static,
                               std::uint64_t n_nl_dynamic, std::uint64_t n_rhs,
                               std::uint64_t n_charge_rhs)
    : vd::device(n_linear, n_nl_static, n_nl_dynamic, n_rhs, n_charge_rhs) {}

double switch_element::get_multiplicity() {
    return m_;
}
void switch_element::set_multiplicity(double m) {
    m_ = m;
}
std::int32_t switch_element::get_num_nodes() {
    return 2;
}

// The multiplicity is the only instance parameter, under id 0; any other id throws.
double switch_element::get_value(std::uint64_t id) {
    if (id != 0) {
        throw std::out_of_range("switch parameter id");
    }
    return m_;
}

// Reports what set_value recorded. set_multiplicity changes m_ without touching this flag.
bool switch_element::is_given(std::uint64_t id) {
    return given_.test(id);
}

// With given false the value is replaced but an earlier given mark stays, because the flag is only
// ever set here, not cleared.
void switch_element::set_value(std::uint64_t id, double value, bool given) {
    if (id != 0) {
        throw std::out_of_range("bitset::set");
    }
    m_ = value;
    if (given) {
        given_.set(0);
    }
}

// Has to run before the first evaluation, since evaluate_dc works from values_ and the prepared
// law. Neither the temperature nor the circuit influences the result.
vd::all_true_return switch_element::preprocess(double /*temperature*/,
                                               granite::circuit::flattened* /*circuit*/) {
    values_ = switch_law::read(model_card(), default_values());
    // The law is told whether the card itself gives a threshold. The value alone wouldn't show it,
    // because threshold has a default of 0.0 and a user may write 0 as well. Without a model card
    // the answer is false.
    law_.preprocess(values_,
                    model_card() != nullptr && model_card()->is_user_parameter(evSwThreshold));
    return vd::all_true_return(true);
}

double switch_element::get_transition_resist(double c, double& derivative) const {
    return law_.get_transition_resist(values_, c, derivative);
}

void switch_element::evaluate_dc(double* x, vd::device_input const& input) {
    double const c = control(x);
    double const v = x[node(0)] - x[node(1)];
    double dr = 0.0;
    double const r = law_.resistance(values_, c, input, dr);
    switch_conductance_ = 1.0 / r;
    switch_current_ = switch_conductance_ * v;
    // Where the resistance is flat the gain is set to plain zero without dividing.
    control_gain_ = dr != 0.0 ? -v * dr / (r * r) : 0.0;
    // Stays last, so that it acts on the values of this evaluation and not on those of the
    // previous one.
    apply_multiplicity_all();
}

// The switch stores no charge in this class, so the full and the right-hand-side evaluations are
// both the static one. The right-hand side can't be had more cheaply, because the current needs
// the conductance first.
void switch_element::evaluate_all(double* x, vd::device_input const& input) {
    evaluate_dc(x, input);
}
void switch_element::evaluate_rhs(double* x, vd::device_input const& input) {
    evaluate_dc(x, input);
}

// Events matter only in threshold mode; otherwise the call does nothing. The same test guards
// update_status and accept_timepoint, so the three stay in step.
void switch_element::check_event(double* x, vd::device_input const& input) {
    if (law_.threshold_mode) {
        law_.check_event(values_, control(x), input);
    }
}

void switch_element::update_status(vd::device_output& status) {
    if (law_.threshold_mode) {
        law_.update_status(status, get_id());
    }
}

void switch_element::accept_timepoint(double* x, vd::device_input const& input,
                                      voltaic::analysis::breakpoints& /*breakpoints*/) {
    if (law_.threshold_mode) {
        law_.accept_timepoint(values_, control(x), input);
    }
}

// Asked in either mode, unlike the event methods: the law itself decides whether to limit the
// step.
vd::boundstep_return switch_element::get_boundstep(vd::device_input const& input) {
    return law_.get_boundstep(input, get_id());
}

void switch_element::reset_state() {
    law_.reset_state();
}

// Success is reported even when no record is written, since outside threshold mode there is
// nothing to save. The record is filed under the device id, the same key restore_restart_data
// looks up.
vd::save_restore_return switch_element::save_restart_data() {
    vd::save_restore_return out;
    out.ok = true;
    if (law_.threshold_mode) {
        out.data[get_id()] = law_.save();
    }
    return out;
}

// Counterpart of save_restart_data: outside threshold mode no record was written, so none is
// expected and the restore succeeds.
bool switch_element::restore_restart_data(voltaic::save_restore& store) {
    if (!law_.threshold_mode) {
        return true;
    }
    // Found, not indexed: the devices restore in parallel, and indexing a missing record
    // would insert it into the shared map.
    auto const found = store.circuit_data.find(get_id());
    // The order of the two tests matters: the record is read only after it is known to exist. A
    // missing record and one the law rejects end alike, with an error under the device's name and
    // false.
    if (found == store.circuit_data.end() || !law_.restore(found->second)) {
        voltaic::glError.do_named_packet("RESTART-4", get_name());
        return false;
    }
    return true;
}

// The solver's store receives the addresses of switch_conductance_ and switch_current_, so later
// evaluations reach it without stamping again. The device must therefore stay at the same place in
// memory while the stamps are in use. Entries the store returns as null aren't listed, and
// control_entry may be null for the same reason.
void switch_element::stamp_switch(voltaic::solver::stamps& store,
                                  voltaic::solver::stamp* control_entry) {
    std::uint64_t const p = node(0);
    std::uint64_t const n = node(1);
    if (voltaic::solver::stamp* s = store.get_quartet(p, n, p, n, &switch_conductance_,
                                                      voltaic::stamp_id::nonlinear_static)) {
        own_lists().nl_static_stamps.push_back(s);
    }
    if (control_entry != nullptr) {
        own_lists().nl_static_stamps.push_back(control_entry);
    }
    if (voltaic::solver::rhs_pair* pair =
            store.get_rhs_pair(p, n, &switch_current_, voltaic::stamp_id::nonlinear_static)) {
        own_lists().rhs_pairs.push_back(pair);
    }
}

// ---- outputs -------------------------------------------------------------------------------

namespace {

using cplx = std::complex<double>;

// The cast is unchecked, so these readers may only be registered for types derived from
// switch_element.
switch_element const& as_switch(vd::device const& d) {
    return static_cast<switch_element const&>(d);
}

double voltage(switch_element const& s, voltaic::solver::results const& r) {
    return real_node(r, s.node(0)) - real_node(r, s.node(1));
}

cplx complex_voltage(switch_element const& s, voltaic::solver::results const& r) {
    return complex_node(r, s.node(0)) - complex_node(r, s.node(1));
}

} // namespace

// Uses the solved node voltages and the conductance the device holds at this moment, not the
// stored switch_current_. The results passed in should therefore belong to the device's latest
// evaluation. Current from p to n is positive: 2 V across 0.25 S gives 0.5 A.
double switch_element::output_funcs::get_current(vd::device const& d,
                                                 voltaic::solver::results const& r) {
    switch_element const& s = as_switch(d);
    return voltage(s, r) * s.conductance();
}

double switch_element::output_funcs::get_reverse_current(vd::device const& d,
                                                         voltaic::solver::results const& r) {
    return -get_current(d, r);
}

double switch_element::output_funcs::get_voltage(vd::device const& d,
                                                 voltaic::solver::results const& r) {
    return voltage(as_switch(d), r);
}

double switch_element::output_funcs::get_power(vd::device const& d,
                                               voltaic::solver::results const& r) {
    double const v = voltage(as_switch(d), r);
    return v * as_switch(d).conductance() * v;
}

// Needs no results, since the value comes from the device's conductance alone.
double switch_element::output_funcs::get_resistance(vd::device const& d,
                                                    voltaic::solver::results const&) {
    return 1.0 / as_switch(d).conductance();
}

// The conductance is real, so the complex current has the phase of the voltage.
cplx switch_element::output_funcs::get_complex_current(vd::device const& d,
                                                       voltaic::solver::results const& r) {
    switch_element const& s = as_switch(d);
    return complex_voltage(s, r) * s.conductance();
}

cplx switch_element::output_funcs::get_complex_reverse_current(vd::device const& d,
                                                               voltaic::solver::results const& r) {
    return -get_complex_current(d, r);
}

cplx switch_element::output_funcs::get_complex_voltage(vd::device const& d,
                                                       voltaic::solver::results const& r) {
    return complex_voltage(as_switch(d), r);
}

cplx switch_element::output_funcs::get_complex_power(vd::device const& d,
                                                     voltaic::solver::results const& r) {
    cplx const v = complex_voltage(as_switch(d), r);
    return v * as_switch(d).conductance() * v;
}

// ---- registration --------------------------------------------------------------------------

namespace {

// Opens an entry by name and fills it through pending(). Reader is a template parameter so that
// real and complex functions share this code; the type argument must name the kind that fits the
// reader.
template <typename Reader>
void entry(gd::output_parameter_table_easy_init& builder, char const* name, Reader reader,
           std::uint32_t type, char const* unit, char const* description, bool out_with_all = true,
           bool out_with_init = false) {
    builder(name);
    gd::output_parameter& e = builder.pending();
    e.reader = reader;
    e.value_type = type;
    e.unit = unit;
    e.description = description;
    e.out_with_all = out_with_all;
    e.out_with_init = out_with_init;
}

// Gives both tables the same layout. All readers share one type, so real and complex functions
// can't be mixed in a call. A null pin reader leaves out cp and cn, and a null resistance reader
// leaves out r.
template <typename Reader>
void declare_table(gd::output_parameter_table& table, std::uint32_t type, Reader current,
                   Reader reverse, Reader power, Reader voltage, Reader control, Reader pin,
                   switch_control_outputs const& extra, Reader resistance) {
    using builder = gd::output_parameter_table_easy_init;
    // Only i and v of the real table are marked for output with the initial solution; the complex
    // table marks none.
    bool const real = type == gd::output_parameter::csReal;
    {
        builder pins(table, builder::evPinCurrent);
        entry(pins, "p", current, type, "amps", "current");
        entry(pins, "n", reverse, type, "amps", "reverse current", false);
        if (pin != nullptr) {
            entry(pins, "cp", pin, type, "amps", "", false);
            entry(pins, "cn", pin, type, "amps", "", false);
        }
        pins.finish_parameter();
    }
    {
        // Power is a single unnamed output, so the pending entry is filled directly, with no call
        // that passes a name.
        builder total(table, builder::evPower);
        total.pending().reader = power;
        total.pending().value_type = type;
        total.pending().unit = "watts";
        total.pending().description = "power dissipated";
        total.finish_parameter();
    }
    builder vars(table, builder::evVariable);
    entry(vars, "i", current, type, "amps", "current", true, real);
    entry(vars, "v", voltage, type, "volts", "voltage", true, real);
    entry(vars, "p", power, type, "watts", "power dissipated");
    entry(vars, extra.name, control, type, extra.unit, extra.description);
    if (resistance != nullptr) {
        entry(vars, "r", resistance, type, "ohms", "resistance");
    }
    vars.finish_parameter();
}

} // namespace

// Fills the registry's manifest for one switch type. The caller adds its controlling pins after p
// and n and supplies the readers for its control quantity.
void declare_switch_manifest(std::string const& type, char const* title,
                             std::vector<char const*> const& extra_pins,
                             switch_control_outputs const& control) {
    using out = switch_element::output_funcs;
    gd::manifest& m = gd::manifest::lookup(type);
    m.display_name = title;
    {
        gd::pin_table_easy_init pins(m.pins);
        pins("p");
        pins.pending().terminal = "n+";
        pins("n");
        pins.pending().terminal = "n-";
        for (char const* pin : extra_pins) {
            pins(pin);
        }
        pins.finish_pin();
    }
    m.default_current_pin = "p";
    // The template argument is written out because a null pointer, as passed for the resistance
    // below, couldn't be deduced as a reader type. That null is also why the complex table has no
    // r.
    declare_table<real_output>(m.real_outputs, gd::output_parameter::csReal, &out::get_current,
                               &out::get_reverse_current, &out::get_power, &out::get_voltage,
                               control.real, control.pin_real, control, &out::get_resistance);
    declare_table<complex_output>(m.complex_outputs, gd::output_parameter::csComplex,
                                  &out::get_complex_current, &out::get_complex_reverse_current,
                                  &out::get_complex_power, &out::get_complex_voltage,
                                  control.complex, control.pin_complex, control, nullptr);
}

// The names array is indexed by the evSw ids, so its order must follow those ids; a list in
// another order would attach names to the wrong defaults. The array reference fixes the length at
// seven, and a list of another size doesn't compile.
void declare_switch_model(std::string const& type, char const* const (&names)[7], double on_default,
                          bool hysteresis_bounded) {
    auto table = granite::circuit::devices::add_model_parameters(type);
    table(names[evSwRon], evSwRon).def(1.0).range_lower('[', 0.0);
    table(names[evSwRoff], evSwRoff).def(1e6).range_lower('[', 0.0);
    table(names[evSwOn], evSwOn).def(on_default);
    table(names[evSwOff], evSwOff).def(0.0);
    table(names[evSwThreshold], evSwThreshold).def(0.0);
    table(names[evSwHysteresis], evSwHysteresis).def(0.0);
    // The limit applies to the entry opened last, so it has to stay between the hysteresis and
    // delay lines. Moved below delay, it would bound the delay instead.
    if (hysteresis_bounded) {
        table.range_lower('[', 0.0);
    }
    table(names[evSwDelay], evSwDelay).def(0.0);
    table.finish();
}

} // namespace voltaic::plugin::device
