/*
 * Evaluates a two-terminal capacitor whose charge or capacitance follows a control function, in
 * one of three modes: a charge function of its own terminals, a capacitance function integrated
 * numerically, or a function of the voltage with a temperature-dependent scale. extra_setup
 * prepares and checks the function, preprocess works out temperature, scale and nominal
 * capacitance, and get_stamp hands the addresses of effective_ and charge_ to the solver's store.
 * The evaluate methods then refill these two members through evaluate_instance and apply the
 * multiplicity last. mode() is asked again at each step, so the function and the charge parameter
 * together steer the whole path.
 */
#include "voltaic/devpack_common/nonlinear_capacitor.h"
#include "voltaic/devpack_common/nonlinear_support.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/sources/function_poly.h>
#include <voltaic/sources/function_pwl.h>
#include <voltaic/sources/pwl_model.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/model.h>
#include <granite/util/status.h>

#include <cmath>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;
using namespace voltaic::stamp_id;

// The integrand for the charge in capacitance mode: the capacitance with x volts across the
// device.
double charge_func::eval(double x) {
    return owner_->eval_cap_function(x, time_);
}

nonlinear_capacitor::nonlinear_capacitor() : capacitor(0, 0, 1, 0, 1) {}

namespace {

// Capacitance and the temperature quantities are declared for the real outputs; the complex
// variables are limited to voltage, current, power and charge.
void declare_outputs(gd::manifest& m) {
    using co = nonlinear_capacitor::output_funcs;
    using builder = gd::output_parameter_table_easy_init;
    std::string const power = "power dissipated by capacitor";
    {
        add_terminal_outputs(m.real_outputs, &co::get_current, &co::get_reverse_current,
                             &co::get_power, power);
        builder vars(m.real_outputs, builder::evVariable);
        add_output(vars, "c", &co::get_capacitance, "farads", "capacitance", "value");
        add_output(vars, "v", &co::get_voltage, "volts", "voltage across capacitor", "voltage");
        add_output(vars, "i", &co::get_current, "amps", "current through capacitor", "current");
        add_output(vars, "p", &co::get_power, "watts", power);
        add_output(vars, "q", &co::get_charge, "coulombs", "charge on capacitor");
        add_output(vars, "t", &co::get_temperature, "Celsius", "temperature");
        add_output(vars, "tk", &co::get_tk, "Kelvin", "Kelvin temperature");
        add_output(vars, "vt", &co::get_vt, "volts", "thermal voltage");
        vars.finish_parameter();
    }
    {
        add_terminal_outputs(m.complex_outputs, &co::get_complex_current,
                             &co::get_complex_reverse_current, &co::get_complex_power, power);
        builder vars(m.complex_outputs, builder::evVariable);
        add_output(vars, "v", &co::get_complex_voltage, "volts", "voltage across capacitor");
        add_output(vars, "i", &co::get_complex_current, "amps", "current through capacitor");
        add_output(vars, "p", &co::get_complex_power, "watts", power);
        add_output(vars, "q", &co::get_complex_charge, "coulombs", "charge on capacitor");
        vars.finish_parameter();
    }
}

} // namespace

void nonlinear_capacitor::init_device() {
    gc::devices::register_device<nonlinear_capacitor>(csType);
    for (char const* group : {"nonlinear", "dynamic"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    alias_base_kind(csType, capacitor::csType, "NONLINEAR CAPACITOR");
    declare_outputs(gd::manifest::lookup(csType));
    gc::devices::register_model_preprocessor<capacitor_model_preprocessor>(csType);
}

std::uint64_t nonlinear_capacitor::get_self_size() const {
    return sizeof(nonlinear_capacitor);
}

// Makes room for the two terminals; the controls take the slots from csFirstControl on, in
// create_internal_nodes.
void nonlinear_capacitor::allocate_nodes() {
    pin_nodes.insert(pin_nodes.end(), 2, nullptr);
    node_indices.insert(node_indices.end(), 2, 0);
}

// Shares the capacitor's instance table, so the parameter ids mean the same in both devices.
gc::parameter_table const* nonlinear_capacitor::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(capacitor::csType);
}

void nonlinear_capacitor::set_function_ptr(vd::function* f) {
    controls_.set_function_ptr(f);
}

// An expression-valued "c" becomes an equation of the same text.
void nonlinear_capacitor::set_scope(granite::scope const& scope) {
    set_function_ptr(equation_of_parameter(scope, "c", get_name(), "CAPACITOR-10"));
}

// The charge parameter decides first: 1 selects a charge function, 0 a capacitance function.
// Another given value is ignored and the type of the function decides, so charge = 2 with an
// equation still gives capacitance mode. Nothing is cached, so replacing the function can change
// the answer.
nonlinear_capacitor::et_mode nonlinear_capacitor::mode() const {
    if (int_.is_given(evCharge)) {
        if (int_[evCharge] == 1) {
            return evChargeMode;
        }
        if (int_[evCharge] == 0) {
            return evCapacitanceMode;
        }
    }
    // An equation of circuit quantities is a capacitance: it is no function of V alone.
    vd::function const* f = controls_.control_function.get();
    if (f != nullptr && f->type == vd::function::evEquation) {
        return evCapacitanceMode;
    }
    return evCoefficientMode;
}

void nonlinear_capacitor::fail(granite::status& status, char const* id) const {
    voltaic::glError.do_named_packet(id, get_name());
    status.raise(granite::status::evError);
}

void nonlinear_capacitor::extra_setup(gc::expansion::device const& /*expanded*/,
                                      granite::status& status, gc::flattened& circuit) {
    et_mode const m = mode();
    // In this mode the function may not exist yet, since preprocess can build it from the model's
    // coefficients. The control arrays are not needed either: evaluation passes the voltage
    // straight to the function.
    if (m == evCoefficientMode) {
        return;
    }
    if (controls_.control_function == nullptr) {
        fail(status, "CAPACITOR-6");
        return;
    }
    // Fills in the lists of control nodes and sources, so it has to come before the counts below
    // are tested.
    controls_.setup(this, status);
    if (m == evCapacitanceMode) {
        // These limits serve the numerical charge integral, which capacitance mode alone uses.
        integrator_.tolerance = 1e-9;
        integrator_.max_evaluations = 100000;
        integrator_.method = 2;
        return;
    }
    // A charge function may read one or two node voltages and no source current; the nodes
    // themselves are compared with the terminals in check_selfctrl.
    std::uint64_t const nodes = controls_.control_nodes.size();
    if (!controls_.control_sources.empty() || nodes == 0 || nodes > 2) {
        fail(status, "CAPACITOR-7");
        return;
    }
    check_selfctrl(status, circuit);
}

// The charge function must read the device's own terminals: one against a grounded other
// terminal, or both, in either order (reversed when it names n first).
void nonlinear_capacitor::check_selfctrl(granite::status& status, gc::flattened& circuit) {
    if (mode() != evChargeMode) {
        return;
    }
    std::string const p(node_name(0));
    std::string const n(node_name(1));
    std::vector<std::string> names;
    for (std::string const& name : controls_.control_nodes) {
        // Names are expanded to their full form first, because they are compared with the names of
        // the connected nodes.
        names.push_back(get_expanded_node_name(name, &circuit));
    }
    bool ok = false;
    // One control node equals the device voltage only if the other terminal is ground. With p =
    // "a" and n = "0", a function of "a" is accepted as it stands; with p = "0" and n = "a" it is
    // accepted as reversed.
    if (names.size() == 1) {
        if (names[0] == p && n == "0") {
            reversed_ = false;
            ok = true;
        } else if (names[0] == n && p == "0") {
            reversed_ = true;
            ok = true;
        }
    } else if (names.size() == 2) {
        // With terminals a and b, a function naming a then b keeps its sign, one naming b then a
        // is marked reversed, and one naming a then c is refused.
        if (names[0] == p && names[1] == n) {
            reversed_ = false;
            ok = true;
        } else if (names[0] == n && names[1] == p) {
            reversed_ = true;
            ok = true;
        }
    } else {
        return;
    }
    if (!ok) {
        fail(status, "CAPACITOR-7");
    }
}

// A null function passes here, since preprocess reports a missing one once the model has had its
// chance to supply it.
bool nonlinear_capacitor::error_check() {
    vd::function const* f = controls_.control_function.get();
    if (f != nullptr && !is_value_function(*f)) {
        voltaic::glError.do_named_packet("CAPACITOR-8", get_name());
        return false;
    }
    return true;
}

vd::all_true_return nonlinear_capacitor::preprocess(double temperature,
                                                    gc::flattened* /*circuit*/) {
    gc::model const* card = model_card();
    // A temperature given on the instance wins; otherwise it is derived from the model, the
    // ambient value and the instance's rise.
    if (!real_.is_given(evTemp)) {
        real_.put(evTemp, device_temperature(card, evModTAbs, evModTRelGlobal, temperature,
                                             real_.is_given(evTrise), real_[evTrise]));
    }
    // An inactive device succeeds at once, before its temperature or function is checked.
    if (inactive()) {
        return vd::all_true_return(true);
    }
    double const temp = real_[evTemp];
    bool ok = true;
    // No device runs at or below absolute zero, with or without a model.
    if (temp <= csAbsoluteZero) {
        range_error("TEMP", temp, "less than", "absolute zero");
        ok = false;
    }
    // Clears the voltage and charges left by an earlier run.
    voltage_ = 0.0;
    charge_ = 0.0;
    instance_charge_ = 0.0;
    temperature_ = temp + csKelvinOffset;
    double const tnom = card != nullptr ? card->get_double_parameter(evModTnom) : option_tnom();
    double c = real_[evC];
    double tc1 = real_[evTc1];
    double tc2 = real_[evTc2];
    scale_factor_ = 1.0;
    if (card != nullptr) {
        if (outside_model_bounds(*card, temp, evModTempmin, evModTempmax)) {
            voltaic::glWarning.do_named_packet("DEVICE-6", std::string("temperature"), temp,
                                               get_name(), model_name());
        }
        // The width falls back to the model's default, while the length has no such fallback.
        double const w = real_.is_given(evW) ? real_[evW] : card->get_double_parameter(evModDefw);
        double const l = real_[evL];
        double const cj = card->get_double_parameter(evModCj);
        double const cjsw = card->get_double_parameter(evModCjsw);
        // A given C wins over the geometry. Otherwise the geometry needs a nonzero length and at
        // least one nonzero junction coefficient, or c stays at the value of the C parameter.
        bool const geometry = !real_.is_given(evC) && (cj != 0.0 || cjsw != 0.0) && l != 0.0;
        if (geometry) {
            if (outside_model_bounds(*card, w, evModWmin, evModWmax)) {
                voltaic::glWarning.do_named_packet("DEVICE-6", std::string("width"), w, get_name(),
                                                   model_name());
            }
            if (outside_model_bounds(*card, l, evModLmin, evModLmax)) {
                voltaic::glWarning.do_named_packet("DEVICE-6", std::string("length"), l, get_name(),
                                                   model_name());
            }
        }
        // Temperature coefficients given on the instance take precedence over the model's.
        if (!real_.is_given(evTc1)) {
            tc1 = card->get_double_parameter(evModTc1);
        }
        if (!real_.is_given(evTc2)) {
            tc2 = card->get_double_parameter(evModTc2);
        }
        if (geometry) {
            double const narrow = card->get_double_parameter(evModNarrow);
            double area = 0.0;
            double perimeter = 0.0;
            if (real_.is_given(evArea)) {
                // The same narrowing as for a rectangle, written in area and perimeter. For l =
                // 10, w = 4 and narrow = 1 the area is 40 + 1 - 28 * 0.5 = 27, which is also 9 *
                // 3, and the perimeter is 28 - 4 = 24, which is also 2 * (14 - 2).
                area = real_[evArea] + narrow * narrow - narrow * real_[evPerimeter] * 0.5;
                perimeter = real_[evPerimeter] - 4.0 * narrow;
            } else {
                area = (l - narrow) * (w - narrow);
                perimeter = 2.0 * ((w + l) - 2.0 * narrow);
            }
            c = area * cj + perimeter * cjsw;
        }
        // The model's scale applies with or without geometry, and replaces the 1.0 set above
        // before the temperature factor is multiplied in.
        scale_factor_ = card->get_double_parameter(evModScale);
    }
    double const tn = tnom + csKelvinOffset;
    if (temperature_ != tn) {
        double const d = temperature_ - tn;
        // With tc1 = 0.001, tc2 = 0 and 50 degrees above nominal the factor is 1.05. Both
        // temperatures are in kelvin here, so their difference is the same as in Celsius.
        scale_factor_ *= 1.0 + tc1 * d + tc2 * d * d;
    }
    capacitance_ = scale_factor_ * c;
    effective_ = capacitance_;
    // NaN needs its own test, because it would pass through ordinary range comparisons unnoticed.
    if (std::isnan(capacitance_)) {
        range_error("capacitance", capacitance_, "is", "not a number");
        ok = false;
    }
    // The model's voltage coefficients are the coefficient mode's function; a charge or
    // capacitance function of the netlist is kept.
    if (card != nullptr && mode() == evCoefficientMode &&
        (card->is_user_parameter(evModVc1) || card->is_user_parameter(evModVc2))) {
        // Hands over c before scaling: evaluate_instance multiplies by scale_factor_ itself, and
        // passing capacitance_ would apply the factor twice.
        init_poly_functions(c);
    }
    // Tested last, because the call above may just have supplied the function.
    if (controls_.control_function == nullptr) {
        // Nothing to evaluate: no stamp is better than a guessed one.
        voltaic::glError.do_named_packet("CAPACITOR-6", get_name());
        ok = false;
    }
    return vd::all_true_return(ok);
}

// Builds C(V) = c * (1 + vc1 * V + vc2 * V * V). With c = 1e-12, vc1 = 0.1 and vc2 = 0, two volts
// give 1.2e-12 farads and a charge of 2.2e-12 coulombs. A model card must be present, which the
// caller has tested, and a function held before is replaced.
void nonlinear_capacitor::init_poly_functions(double c) {
    auto* poly = new vd::function_poly();
    poly->type = vd::function::evPoly;
    poly->coefficients = {c, c * model_card()->get_double_parameter(evModVc1),
                          c * model_card()->get_double_parameter(evModVc2)};
    poly->num_coeff = 3;
    controls_.control_function.reset(poly);
}

// Nodes come first and sources after them, in list order. set_ctrl_value and eval_cap_function
// count slots from csFirstControl in the same order, so the loops must stay in step with them.
void nonlinear_capacitor::create_internal_nodes(gc::flattened* circuit) {
    std::uint64_t slot = csFirstControl;
    for (std::string const& name : controls_.control_nodes) {
        find_node("", name, slot++, circuit, false);
    }
    for (std::string const& name : controls_.control_sources) {
        // A controlling source is read through the node named after it with ".p" appended.
        find_node("", get_expanded_name(name) + ".p", slot++, circuit, true);
    }
}

vd::all_true_return nonlinear_capacitor::get_stamp(voltaic::solver::stamps& store,
                                                   gc::flattened* circuit) {
    vd::function* f = controls_.control_function.get();
    // Without a function there is nothing to stamp, and this counts as success: preprocess has
    // already reported the missing function.
    if (inactive() || f == nullptr) {
        return vd::all_true_return(true);
    }
    std::uint64_t const p = node(0);
    std::uint64_t const n = node(1);
    // The store receives addresses, not values, which is why each evaluation writes its results
    // into effective_ and charge_.
    if (voltaic::solver::stamp* s = store.get_quartet(p, n, p, n, &effective_, nonlinear_dynamic)) {
        own_lists().nl_dynamic_stamps.push_back(s);
    }
    if (voltaic::solver::rhs_pair* r = store.get_rhs_pair(p, n, &charge_, nonlinear_dynamic)) {
        own_lists().charge_rhs_pairs.push_back(r);
    }
    fix_stamps();
    // Polynomials and equations lose the demand to be evaluated every time and are marked as fit
    // for partial evaluation. Piecewise-linear functions get the demand instead, and their model's
    // extend flag is cleared. Other types keep the flags they had.
    if (f->type == vd::function::evPoly || f->type == vd::function::evEquation) {
        flags = (flags & ~static_cast<std::uint32_t>(evAlwaysEvaluate)) | evPartialCapable;
    } else if (f->type == vd::function::evPwl) {
        flags |= evAlwaysEvaluate;
        if (auto* pwl = dynamic_cast<vd::function_pwl*>(f);
            pwl != nullptr && pwl->model != nullptr) {
            pwl->model->flags &= ~static_cast<std::uint32_t>(vd::pwl_model::evExtend);
        }
    }
    if (mode() == evCapacitanceMode) {
        create_internal_nodes(circuit);
    }
    return vd::all_true_return(true);
}

// Copies the control voltages out of the solution vector. Capacitance mode reads the bound control
// slots; the other modes read the device's own terminals in the order in which the function names
// them.
void nonlinear_capacitor::set_ctrl_value(double const* x) {
    vd::function::value_array& values = controls_.control_values;
    if (mode() == evCapacitanceMode) {
        for (std::uint64_t i = 0; i < controls_.control_count; ++i) {
            values[i] = x[node(csFirstControl + i)];
        }
        return;
    }
    double const vp = x[node(0)];
    double const vn = x[node(1)];
    if (controls_.control_nodes.size() == 1) {
        values[0] = reversed_ ? vn : vp;
    } else if (controls_.control_nodes.size() == 2) {
        // For a function naming n first, the first value is the voltage at n and the second that
        // at p.
        values[0] = reversed_ ? vn : vp;
        values[1] = reversed_ ? vp : vn;
    }
}

// Puts v on each control tied to p and 0 on each tied to n, so that v lies across the device;
// other controls keep the values from set_ctrl_value. Controls are matched by node index. The
// control values are overwritten in place and have to be filled again before the next ordinary
// evaluation.
double nonlinear_capacitor::eval_cap_function(double v, double time) {
    if (mode() != evCapacitanceMode) {
        return 0.0;
    }
    std::uint64_t const p = node_indices.at(0);
    std::uint64_t const n = node_indices.at(1);
    for (std::uint64_t i = 0; i < controls_.control_count; ++i) {
        std::uint64_t const at = node_indices.at(csFirstControl + i);
        if (at == p) {
            controls_.control_values[i] = v;
        } else if (at == n) {
            controls_.control_values[i] = 0.0;
        }
    }
    vd::device_input input;
    input.time = time;
    return controls_.control_function->eval_function_rhs(input, controls_.control_values);
}

// The step shared by the three evaluate methods. It leaves the charge of a single instance in
// instance_charge_ and charge_; the callers scale afterwards.
void nonlinear_capacitor::evaluate_instance(double const* x, vd::device_input const& input,
                                            bool with_capacitance) {
    vd::function& f = *controls_.control_function;
    voltage_ = x[node(0)] - x[node(1)];
    switch (mode()) {
    case evChargeMode: {
        set_ctrl_value(x);
        instance_charge_ = f.eval_function(input, controls_.control_values, controls_.derivatives);
        // The derivative is taken with respect to the first control. If that is n, raising it
        // lowers the device voltage, so the sign is turned: a charge of -2e-12 times the voltage
        // at n has slope -2e-12 and capacitance 2e-12.
        double const slope = controls_.control_count != 0 ? controls_.derivative(0) : 0.0;
        capacitance_ = reversed_ ? -slope : slope;
        break;
    }
    case evCapacitanceMode: {
        set_ctrl_value(x);
        // Must come before the integral, whose integrand overwrites the control values.
        capacitance_ = f.eval_function(input, controls_.control_values, controls_.derivatives);
        charge_func integrand(*this, 0.0);
        // Integrating from 0 to the present voltage makes the charge zero at zero volts.
        instance_charge_ = integrator_.quad(integrand, 0.0, voltage_);
        break;
    }
    case evCoefficientMode:
        // Charge-only calls skip this in coefficient mode, and capacitance_ keeps its last value.
        if (with_capacitance) {
            capacitance_ = scale_factor_ * f.eval(voltage_);
        }
        instance_charge_ = scale_factor_ * f.integral(voltage_);
        break;
    }
    charge_ = instance_charge_;
}

void nonlinear_capacitor::evaluate_all(double* x, vd::device_input const& input) {
    if (inactive() || controls_.control_function == nullptr) {
        return;
    }
    evaluate_instance(x, input, true);
    // Starts again from the unscaled capacitance, so the multiplicity is not applied on top of an
    // already scaled value.
    effective_ = capacitance_;
    apply_multiplicity_all();
}

// The right-hand-side forms write the charge only: the capacitance slot keeps what the last
// full evaluation scaled into it.
void nonlinear_capacitor::evaluate_rhs(double* x, vd::device_input const& input) {
    if (inactive() || controls_.control_function == nullptr) {
        return;
    }
    evaluate_instance(x, input, false);
    apply_multiplicity_rhs();
}

void nonlinear_capacitor::evaluate_charge_rhs(double* x, vd::device_input const& input) {
    if (inactive() || controls_.control_function == nullptr) {
        return;
    }
    evaluate_instance(x, input, false);
    apply_multiplicity_charge_rhs();
}

void nonlinear_capacitor::update_dmu(double* dx) {
    if (inactive()) {
        return;
    }
    // Moves the charge along the tangent without calling the function. effective_ already covers
    // the multiplicity: 2e-12 farads and a change of 0.1 volts add 2e-13 coulombs.
    charge_ += effective_ * (dx[node(0)] - dx[node(1)]);
}

void nonlinear_capacitor::print_node_without_stamp(
    std::map<std::uint64_t, std::string> const& unused) {
    warn_unstamped_outputs(*this, unused, 2);
}

double nonlinear_capacitor::device_temperature_kelvin() const {
    return temperature_;
}

// Counts the parameter storage plus, if there is a function, its own size and the memory it holds.
std::int64_t nonlinear_capacitor::get_dev_mem_usage() const {
    vd::function const* f = controls_.control_function.get();
    std::uint64_t const values = real_.moved_bytes();
    return static_cast<std::int64_t>(
        f == nullptr ? values : values + f->get_self_size() + f->get_func_mem_size());
}

} // namespace voltaic::plugin::device
