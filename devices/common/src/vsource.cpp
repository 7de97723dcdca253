/*
 * Models an independent voltage source by a branch unknown whose row sets v(p) - v(n) equal to
 * present_value_. preprocess derives the temperature factor and the constant value, and a DC sweep
 * or update_source_value later rewrites present_value_, to which the right-hand side stamp points.
 * An optional waveform supplies the transient value, the breakpoints and the step limits, while
 * update_ac loads the small-signal excitation by itself. create_internal_nodes has to come before
 * get_stamp and update_ac, which use the branch node, and preprocess before the bias and topology
 * passes, which read evConstantDc.
 */
#include "voltaic/devpack_common/vsource.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/devices/ac_evaluation.h>
#include <voltaic/sources/function.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/exceptions.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/topology/check.h>
#include <osprey/options.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;

namespace {
// The node type only an independent voltage source sets, on its branch node.
constexpr auto csVsourceBranch = static_cast<gc::node::et_type>(11);
} // namespace

vsource::vsource() : vsource(2, 0, 0, 0, 0) {}

vsource::vsource(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic,
                 std::uint64_t n_rhs, std::uint64_t n_charge_rhs)
    : vd::device(n_linear, n_nl_static, n_nl_dynamic, n_rhs, n_charge_rhs) {
    flags |= evBasicLinear;
    // The branch column stamp points straight at this entry, so it needs a usable value even when
    // the netlist gives no multiplicity.
    params_[evSrcM] = 1.0;
}

std::uint64_t vsource::get_self_size() const {
    return sizeof(vsource);
}
std::string vsource::get_sweep_units() const {
    return "volts";
}
double vsource::get_multiplicity() {
    return params_[evSrcM];
}
void vsource::set_multiplicity(double m) {
    params_[evSrcM] = m;
}
std::int32_t vsource::get_num_nodes() {
    return 2;
}
// Writes through this pointer land in the right-hand side value itself and get no temperature
// factor; set_dc_sweep_param applies it.
double* vsource::get_sweep_param_ptr() {
    return &present_value_;
}
// The sweep value is the nominal one: with a factor of 1.01 a sweep point of 5 V stores 5.05 V.
// preprocess sets present_value_ back to the constant value.
void vsource::set_dc_sweep_param(double value) {
    present_value_ = value * temperature_factor_;
}
bool vsource::is_sweepable() const {
    return true;
}
bool vsource::is_current_available() {
    return true;
}
double vsource::get_constant_source_value() const {
    return constant_value_;
}
double vsource::get_value(std::uint64_t id) {
    return params_.get(id);
}
bool vsource::is_given(std::uint64_t id) {
    return params_.is_given(id);
}
void vsource::set_value(std::uint64_t id, double value, bool given) {
    params_.set(id, value, given);
}

void vsource::allocate_nodes() {
    // p, n, the branch node and a spare slot.
    pin_nodes.insert(pin_nodes.end(), 4, nullptr);
    node_indices.insert(node_indices.end(), 4, 0);
}

gc::parameter_table const* vsource::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}

// The source takes ownership of f, and a waveform set earlier is released. The naming step runs
// only for a non-null waveform.
void vsource::set_function_ptr(vd::function* f) {
    source_flags_ |= evHasFunction;
    function_.reset(f);
    if (f != nullptr) {
        name_waveform(*f, *this);
    }
}

bool vsource::error_check() {
    vd::function* f = function_.get();
    if (f == nullptr) {
        return true;
    }
    bool ok = true;
    if (f->has_control_values()) {
        voltaic::glError.do_named_packet("VSOURCE-2", get_name());
        ok = false;
    }
    // The waveform's own check stands first in the condition, so it runs and can report even when
    // the control-value test has already failed.
    return f->error_check() && ok;
}

bool vsource::has_remove_warning(std::string& text) {
    return waveform_remove_warning(function_.get(), csType, text);
}

vd::all_true_return vsource::preprocess(double temperature, gc::flattened* /*circuit*/) {
    osprey::options& options = osprey::options::instance();
    double const voltmax = options.get_option_as<double>("voltmax");
    bool const check_dcmax = options.get_option_as<bool>("check_dcmax");
    if (params_.is_given(evSrcDc) && voltmax < params_[evSrcDc] && check_dcmax) {
        voltaic::glWarning.do_named_packet("VSOURCE-1", params_[evSrcDc], get_name(), voltmax);
    }
    // The temperature here is in Celsius; the Kelvin value for the outputs is derived from it
    // below. The factor must be known before the constant value, which is stored already scaled.
    double const t = source_temperature(params_, temperature);
    double const nominal =
        source_nominal_temperature(params_.is_given(evSrcTnom), params_[evSrcTnom]);
    temperature_factor_ =
        source_temperature_factor(t, nominal, params_[evSrcTc1], params_[evSrcTc2]);
    kelvin_temperature_ = t + csKelvinOffset;
    // The branch row is rewritten here, so a parameter change never leaves it scaled.
    branch_coefficient_ = 1.0;
    constant_value_ = 0.0;
    bool const pspice_like = pspice_dialect(get_language());
    // In the PSpice dialect a source without a DC value starts from its waveform at time 0: a
    // waveform that begins at 2 V with a factor of 1 gives 2 V, and with no waveform the value
    // stays 0. Elsewhere, or when DC is given, the DC parameter decides.
    if (!params_.is_given(evSrcDc) && pspice_like) {
        if (function_ != nullptr) {
            constant_value_ = function_->eval(0.0) * temperature_factor_;
        }
    } else {
        constant_value_ = params_[evSrcDc] * temperature_factor_;
    }
    // A source counts as constant only without a waveform and without a nonzero AC magnitude. An
    // AC magnitude given as 0 still qualifies.
    if (function_ == nullptr && (!params_.is_given(evSrcAcmag) || params_[evSrcAcmag] == 0.0)) {
        source_flags_ |= evConstantDc;
    }
    present_value_ = constant_value_;
    return vd::all_true_return(true);
}

// Puts the branch node in slot 2, which the stamps, the AC load and the current outputs all read.
// Index 0 is ground, so the tests below look for a terminal whose partner is grounded; if neither
// is, no terminal is marked.
void vsource::create_internal_nodes(gc::flattened* circuit) {
    find_node("p", get_name(), 2, circuit, false);
    set_node_type(2, gc::node::evBranch);
    set_node_type(2, csVsourceBranch);
    // The terminal held against ground is a voltage-defined output.
    if (node_indices.at(1) == 0) {
        set_node_type(0, gc::node::evGroundedControl);
    } else if (node_indices.at(0) == 0) {
        set_node_type(1, gc::node::evGroundedControl);
    }
}

// The row doublet forms v(p) - v(n) in the branch equation, and the column doublet feeds the
// branch current, times the multiplicity, into the rows of p and n. With m = 3 the nodes see three
// times the branch unknown, while the voltage stays the same. The stamps get the addresses of
// members, so later changes of value need no new stamps.
vd::all_true_return vsource::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/) {
    std::uint64_t const p = node(0);
    std::uint64_t const n = node(1);
    std::uint64_t const b = node(2);
    // The store can return null for a doublet, and such an entry must not get into linear_stamps.
    auto keep = [this](voltaic::solver::stamp* s) {
        if (s != nullptr) {
            linear_stamps.push_back(s);
        }
    };
    keep(store.get_row_doublet(b, p, n, &branch_coefficient_, voltaic::stamp_id::linear_static));
    keep(store.get_col_doublet(p, n, b, &params_[evSrcM], voltaic::stamp_id::linear_static));
    if ((source_flags_ & evPreview) != 0) {
        // For the preview the shared coefficient, 1 after preprocess, also acts as a conductance
        // between p and n.
        keep(store.get_quartet(p, n, p, n, &branch_coefficient_, voltaic::stamp_id::linear_static));
    }
    static_cast<void>(store.get_rhs_single(b, &present_value_, voltaic::stamp_id::source));
    fix_stamps();
    return vd::all_true_return(true);
}

double vsource::apply_multiplicity_linear() {
    // Nothing is scaled here: the column stamp already reads the multiplicity from params_, and
    // scaling the stamps as well would count it twice.
    return get_multiplicity();
}

// Only returns the value at time t; present_value_ is left untouched.
double vsource::update_time(double t) {
    if (function_ == nullptr) {
        return constant_value_;
    }
    return function_->eval(t) * temperature_factor_;
}

void vsource::update_source_value(vd::device_input const& input) {
    double value = constant_value_;
    // The waveform counts only in a transient analysis. Other analyses use the constant value even
    // when a waveform is attached.
    if (input.analysis_kind == vd::device_input::evTran && function_ != nullptr) {
        value = function_->eval(waveform_time(input)) * temperature_factor_;
    }
    present_value_ = scaled_source_value(value, input);
}

void vsource::update_ac(double* rhs) {
    // Without a given magnitude the source adds nothing, even if a phase is set.
    if (!params_.is_given(evSrcAcmag)) {
        return;
    }
    double const phase = params_[evSrcAcphase] * csDegreesToRadians;
    double const magnitude = temperature_factor_ * params_[evSrcAcmag];
    std::uint64_t const b = node(2);
    // The vector holds real and imaginary parts in turn, so branch index 4 uses entries 8 and 9. A
    // magnitude of 1 at 90 degrees with a factor of 1 adds about 0 to the first and 1 to the
    // second.
    rhs[2 * b] += magnitude * std::cos(phase);
    rhs[2 * b + 1] += magnitude * std::sin(phase);
}

void vsource::count_ac(std::set<gc::id>& sources) {
    // A NaN magnitude counts: it must reach the analysis, not vanish.
    if (params_.is_given(evSrcAcmag) && !(params_[evSrcAcmag] == 0.0)) {
        sources.insert(get_id());
    }
}

void vsource::xf_output(std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>& outputs,
                        std::map<std::string, std::string>& names) {
    std::string const own(get_name());
    // The output is located by the index of the branch node, so the nodes must exist by now.
    outputs[own] = {node(2), 0};
    names[own] = "V/V";
}

void vsource::get_breakpoints(voltaic::analysis::breakpoints& breakpoints,
                              vd::device_input const& input) {
    if (function_ != nullptr) {
        function_->get_breakpoints(breakpoints, input, get_id());
    }
}

vd::boundstep_return vsource::get_boundstep(vd::device_input const& input) {
    return waveform_boundstep(function_.get(), *this, input);
}

// Limits the step by the change of the waveform's slope between the previous step and this one.
// With tvs_reltol 0.01 the limit is 0.0029; a slope change of 1000 V/s over a step of 1e-5 s gives
// 0.01, so the step is cut to 0.0029 / 1000 = 2.9e-6 s. A change within the limit returns h as it
// came.
vd::check_step_return vsource::check_step(double t, double h, vd::device_input const& input) {
    vd::check_step_return out;
    out.ids.insert(get_id());
    out.step = h;
    vd::function* f = function_.get();
    double const hp = input.previous_step;
    // Without a previous step there is no earlier slope to compare with.
    if (f == nullptr || hp <= 0.0) {
        return out;
    }
    // A waveform that carries the skip flag is examined only when switch_flag is set.
    bool const piecewise_linear = (f->status & vd::function::evSkipSlopeCheck) != 0;
    if (piecewise_linear && !input.switch_flag) {
        return out;
    }
    double const t1 = input.time_shift + t;
    double const change = std::fabs(f->get_dvdt(t1, h) - f->get_dvdt(t1 - hp, hp));
    double const limit = 0.29 * input.tvs_reltol;
    if (change * h > limit) {
        out.step = limit / change;
    }
    return out;
}

vd::max_double_return vsource::evaluate_dvdt(double* /*x*/, vd::device_input const& input) {
    vd::max_double_return out;
    out.ids.insert(get_id());
    out.value = waveform_slope_change(function_.get(), input, temperature_factor_);
    return out;
}

void vsource::load_dvdt(vd::device_input const& input, double* v) {
    if (function_ != nullptr) {
        v[node(2)] -= function_->get_dvdt(waveform_time(input), input.min_step);
    }
}

vd::check_src_tran_init_return vsource::check_src_tran_init(vd::device_input const& input) {
    return check_waveform_start(function_.get(), *this, input);
}

// The argument is a running maximum over several sources, so it is raised here but never lowered.
void vsource::get_max(double& value) {
    if (function_ != nullptr) {
        value = std::max(value, temperature_factor_ * function_->get_max());
    }
    value = std::max(value, present_value_);
}

bool vsource::is_constant_source_on_net(gc::id const& net) const {
    gc::id const p = node_id(0);
    gc::id const n = node_id(1);
    return (net == p && is_ground(n)) || (net == n && is_ground(p));
}

void vsource::get_fixed_bias(std::map<gc::id, double>& bias, std::int32_t& force) {
    // Only a source without a waveform holds its terminals at a known DC voltage; a forced
    // pass still leaves a PULSE or SIN source out.
    bool const constant = (source_flags_ & evConstantDc) != 0;
    if (!constant && (force == 0 || function_ != nullptr)) {
        return;
    }
    // The bias comes from the DC parameter and not from present_value_, so a sweep or a source
    // step does not shift it.
    double const dc = params_[evSrcDc] * temperature_factor_;
    gc::id const p = node_id(0);
    gc::id const n = node_id(1);
    if (p.empty() || n.empty()) {
        return;
    }
    // A grounded terminal fixes both ends at once, and a grounded p puts the other end at -dc.
    if (is_ground(n)) {
        bias[p] = dc;
        bias[n] = 0.0;
    } else if (is_ground(p)) {
        bias[p] = 0.0;
        bias[n] = -dc;
    } else if (auto const at_p = bias.find(p); at_p == bias.end()) {
        if (auto const at_n = bias.find(n); at_n != bias.end()) {
            bias[p] = at_n->second + dc;
        }
    } else {
        bias[n] = at_p->second - dc;
    }
}

void vsource::check_topology(granite::circuit::topology::graph const& /*graph*/,
                             granite::circuit::topology::check& check) {
    gc::id const p = node_id(0);
    gc::id const n = node_id(1);
    // A source with both pins on one net goes in as shorted and returns early, which keeps
    // self-links out of the maps below.
    if (p == n) {
        check.shorted_branches.emplace(get_id(), p);
        return;
    }
    check.short_loop_branches.emplace(get_id(), std::make_pair(p, n));
    // Links are entered in both directions, so a walk over the nets can start from either end.
    check.dc_links[p].insert(n);
    check.dc_links[n].insert(p);
    check.net_links[p].insert(n);
    check.net_links[n].insert(p);
    if ((source_flags_ & evConstantDc) != 0) {
        check.const_source_links[p].insert(n);
        check.const_source_links[n].insert(p);
    }
    check.source_links[p].insert(n);
    check.source_links[n].insert(p);
}

std::uint64_t vsource::source_preview(gc::flattened* circuit) {
    // The flag must be set before get_stamp runs, since only then is the extra conductance
    // stamped.
    source_flags_ |= evPreview;
    return rewire_for_preview(*this, circuit);
}

// ---- registration --------------------------------------------------------------------------

void vsource::init_device() {
    gc::devices::register_device<vsource>(csType);
    voltaic::devices::ac_evaluation::note<vsource>(csType);
    for (char const* group : {"linear", "source", "static", "boundstep"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    declare_source_parameters(csType, {"DC voltage", "AC voltage magnitude", "AC voltage phase",
                                       "V/C", "V/C^2", "Nominal temperature", "volt"});
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "INDEPENDENT VOLTAGE SOURCE";
    declare_two_pins(m);
    using out = vsource::output_funcs;
    // The entries are positional: real outputs, then complex ones, then the descriptions.
    declare_source_outputs(
        m, {&out::get_voltage, &out::get_current, &out::get_reverse_current, &out::get_power,
            &out::get_temperature, &out::get_tk, &out::get_vt, &out::get_complex_voltage,
            &out::get_complex_current, &out::get_complex_reverse_current, &out::get_complex_power,
            "power dissipated by vsource", "voltage value", "current through vsource", false});
}

} // namespace voltaic::plugin::device
