/*
 * Models an independent current source, which acts on the circuit through the right-hand side and
 * adds a matrix entry just in preview mode. preprocess() must run first: it folds multiplicity and
 * temperature into source_scale_ and derives the constant value. get_stamp() then hands the solver
 * the address of present_value_, and update_source_value() refreshes that value from the constant
 * or the waveform. Small-signal analysis goes around the stamp, with update_ac() writing the
 * phasor straight into the vector. The output helpers divide the multiplicity out again, so they
 * report one instance.
 */
#include "voltaic/devpack_common/isource.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/devices/ac_evaluation.h>
#include <voltaic/sources/function.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/topology/check.h>
#include <granite/circuit/flattened/topology/graph.h>
#include <granite/circuit/flattened/topology/topo_isrc_polarity.h>
#include <osprey/options.h>

#include <cmath>
#include <vector>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;

isource::isource() {
    flags |= evBasicLinear;
}

std::uint64_t isource::get_self_size() const {
    return sizeof(isource);
}
std::string isource::get_sweep_units() const {
    return "amps";
}
double isource::get_multiplicity() {
    return params_[evSrcM];
}
// source_scale_ takes in m when preprocess() runs, so a change made here reaches the solved
// current only after preprocess() has run again.
void isource::set_multiplicity(double m) {
    params_[evSrcM] = m;
}
std::int32_t isource::get_num_nodes() {
    return 2;
}
// Points at the value the stamp reads, which is already scaled. Anything written through this
// pointer has to include multiplicity and temperature factor, whereas set_dc_sweep_param() applies
// them itself.
double* isource::get_sweep_param_ptr() {
    return &present_value_;
}
// The sweep value is for one instance: 1 mA with m = 3 and a temperature factor of 1 stores 3 mA.
// constant_value_ is left alone, so the next update_source_value() replaces the swept value.
void isource::set_dc_sweep_param(double value) {
    present_value_ = value * source_scale_;
}
bool isource::is_sweepable() const {
    return true;
}
double isource::get_value(std::uint64_t id) {
    return params_.get(id);
}
bool isource::is_given(std::uint64_t id) {
    return params_.is_given(id);
}
// The given mark matters as much as the value: preprocess(), update_ac() and count_ac() branch on
// it, so a magnitude stored with given false produces no AC excitation.
void isource::set_value(std::uint64_t id, double value, bool given) {
    params_.set(id, value, given);
}
// Empty because a current source normally puts nothing into the matrix, so a node without a stamp
// from it is no reason for a warning.
void isource::print_node_without_stamp(std::map<std::uint64_t, std::string> const& /*unused*/) {}

// Appends instead of resizing, so a second call would leave four slots while get_num_nodes() still
// answers 2.
void isource::allocate_nodes() {
    pin_nodes.insert(pin_nodes.end(), 2, nullptr);
    node_indices.insert(node_indices.end(), 2, 0);
}

gc::parameter_table const* isource::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}

// present_value_ is the total for m instances: 6 mA with m = 3 gives 2 mA. With m = 0 the scale is
// 0 as well, and skipping the division avoids 0/0, which would be NaN.
double isource::instance_current() const {
    double const m = params_[evSrcM];
    return m != 0.0 ? present_value_ / m : present_value_;
}

// The phase parameter is in degrees and std::polar wants radians. With magnitude 2, phase 90, m =
// 4 and a temperature factor of 1, source_scale_ is 4, the local scale is 1 and the phasor is 2j,
// up to rounding.
std::complex<double> isource::instance_phasor() const {
    double const m = params_[evSrcM];
    double const scale = m != 0.0 ? source_scale_ / m : source_scale_;
    return std::polar(scale * params_[evSrcAcmag], params_[evSrcAcphase] * csDegreesToRadians);
}

// Counts just the waveform; the object itself is covered by get_self_size().
std::int64_t isource::get_dev_mem_usage() const {
    if (function_ == nullptr) {
        return 0;
    }
    return static_cast<std::int64_t>(function_->get_self_size() + function_->get_func_mem_size());
}

// Takes ownership of f and releases the waveform held before. f may be null, which is why the
// other methods test function_ itself and not the flag.
void isource::set_function_ptr(vd::function* f) {
    source_flags_ |= evHasFunction;
    function_.reset(f);
    if (f != nullptr) {
        name_waveform(*f, *this);
    }
}

// Collects findings instead of stopping at the first, so one run reports them together. A source
// without a waveform passes at once. The peak compared with curmax is that of the waveform itself,
// before source_scale_: a peak of 2 A with m = 10 is compared as 2.
bool isource::error_check() {
    double const curmax = osprey::options::instance().get_option_as<double>("curmax");
    vd::function* f = function_.get();
    if (f == nullptr) {
        return true;
    }
    bool ok = true;
    if (f->has_control_values()) {
        voltaic::glError.do_named_packet("ISOURCE-2", get_name());
        ok = false;
    }
    double const largest = f->get_max();
    if (largest > curmax && !pspice_dialect(get_language())) {
        voltaic::glError.do_named_packet("ISOURCE-1", largest, get_name(), curmax);
        ok = false;
    }
    // The waveform's own check stands left of && so that it runs, and can report, even when ok is
    // already false.
    return f->error_check() && ok;
}

bool isource::has_remove_warning(std::string& text) {
    return waveform_remove_warning(function_.get(), csType, text);
}

// Returns false before the scale and the values are computed if the waveform has control values,
// so after a failure those members still hold what they had before the call.
vd::all_true_return isource::preprocess(double temperature, gc::flattened* /*circuit*/) {
    // get_stamp() stamps the address of this member in preview mode. Setting it before the early
    // return gives it a value on the failing path too.
    preview_conductance_ = -1.0;
    osprey::options& options = osprey::options::instance();
    double const curmax = options.get_option_as<double>("curmax");
    bool const check_dcmax = options.get_option_as<bool>("check_dcmax");
    // A warning, not an error: the run goes on with the large value, and the check_dcmax option
    // can silence it.
    if (params_.is_given(evSrcDc) && curmax < params_[evSrcDc] && check_dcmax) {
        voltaic::glWarning.do_named_packet("ISOURCE-1", params_[evSrcDc], get_name(), curmax);
    }
    if (function_ != nullptr && function_->has_control_values()) {
        voltaic::glError.do_named_packet("ISOURCE-2", get_name());
        return vd::all_true_return(false);
    }
    double const t = source_temperature(params_, temperature);
    double const nominal =
        source_nominal_temperature(params_.is_given(evSrcTnom), params_[evSrcTnom]);
    // With m = 3 and a temperature factor of 1.1 the scale is 3.3, so a dc value of 1 mA drives
    // 3.3 mA. Every later use of the scale relies on m being in it exactly once.
    source_scale_ = get_multiplicity() *
                    source_temperature_factor(t, nominal, params_[evSrcTc1], params_[evSrcTc2]);
    kelvin_temperature_ = t + csKelvinOffset;
    // In this dialect a source without a dc value takes its bias from the waveform at time 0: a
    // waveform starting at 5 mA, with m = 2 and a temperature factor of 1, biases at 10 mA. In
    // other dialects the dc parameter is used, whether or not it was given.
    if (!params_.is_given(evSrcDc) && pspice_dialect(get_language())) {
        if (function_ != nullptr) {
            constant_value_ = function_->eval(0.0) * source_scale_;
        }
    } else {
        constant_value_ = params_[evSrcDc] * source_scale_;
    }
    present_value_ = constant_value_;
    return vd::all_true_return(true);
}

// The solver receives the address of present_value_, so later updates need no new stamp, but the
// object must not move while the stamps are in use.
vd::all_true_return isource::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/) {
    std::uint64_t const p = node(0);
    std::uint64_t const n = node(1);
    if ((source_flags_ & evPreview) != 0) {
        if (voltaic::solver::stamp* s = store.get_quartet(p, n, p, n, &preview_conductance_,
                                                          voltaic::stamp_id::linear_static)) {
            linear_stamps.push_back(s);
        }
    }
    static_cast<void>(store.get_rhs_pair(p, n, &present_value_, voltaic::stamp_id::source));
    return vd::all_true_return(true);
}

// Computes the value at t and returns it without storing it; present_value_ stays as it was.
double isource::update_time(double t) {
    if (function_ == nullptr) {
        return constant_value_;
    }
    return function_->eval(t) * source_scale_;
}

// The waveform counts in transient analysis alone; other kinds use the constant value. Writing
// present_value_ is enough to reach the solver, because the stamp holds its address.
void isource::update_source_value(vd::device_input const& input) {
    double value = constant_value_;
    if (input.analysis_kind == vd::device_input::evTran && function_ != nullptr) {
        value = function_->eval(waveform_time(input)) * source_scale_;
    }
    present_value_ = scaled_source_value(value, input);
}

// Complex entries are stored as neighbouring real and imaginary parts: node 3 uses slots 6 and 7.
// The current leaves the circuit at node 0 of the source and returns at node 1, hence minus at p
// and plus at n. It is the total for m instances, unlike instance_phasor(). Accumulating with -=
// and += keeps what other devices have written for the same node.
void isource::update_ac(double* rhs) {
    if (!params_.is_given(evSrcAcmag)) {
        return;
    }
    std::complex<double> const current =
        std::polar(source_scale_ * params_[evSrcAcmag], params_[evSrcAcphase] * csDegreesToRadians);
    std::uint64_t const p = node(0);
    std::uint64_t const n = node(1);
    // Index 0 is ground, which has no equation to load.
    if (p != 0) {
        rhs[2 * p] -= current.real();
        rhs[2 * p + 1] -= current.imag();
    }
    if (n != 0) {
        rhs[2 * n] += current.real();
        rhs[2 * n + 1] += current.imag();
    }
}

// The ids go into a set, so a source visited twice counts once, and so do m parallel instances.
void isource::count_ac(std::set<gc::id>& sources) {
    // A NaN magnitude counts: it must reach the analysis, not vanish.
    if (params_.is_given(evSrcAcmag) && !(params_[evSrcAcmag] == 0.0)) {
        sources.insert(get_id());
    }
}

// The output is a node voltage per unit of input current, hence the unit V/A. Entries are keyed by
// device name, and a second entry under that name replaces the first.
void isource::xf_output(std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>& outputs,
                        std::map<std::string, std::string>& names) {
    std::string const own(get_name());
    outputs[own] = {node(0), node(1)};
    names[own] = "V/A";
}

void isource::get_breakpoints(voltaic::analysis::breakpoints& breakpoints,
                              vd::device_input const& input) {
    if (function_ != nullptr) {
        function_->get_breakpoints(breakpoints, input, get_id());
    }
}

vd::boundstep_return isource::get_boundstep(vd::device_input const& input) {
    return waveform_boundstep(function_.get(), *this, input);
}

// The id is recorded even when there is no waveform, so the result still names this device.
vd::max_double_return isource::evaluate_dvdt(double* /*x*/, vd::device_input const& input) {
    vd::max_double_return out;
    out.ids.insert(get_id());
    out.value = waveform_slope_change(function_.get(), input, source_scale_);
    // A current slope compares with voltage slopes through the ratio of the tolerances; a
    // current tolerance of 0 leaves it as it is.
    if (input.cross_tol_2 != 0.0) {
        // With cross_tol_1 at 1e-6 and cross_tol_2 at 1e-12 the factor is 1e6, so a slope change
        // of 2 becomes 2e6.
        out.value *= input.cross_tol_1 / input.cross_tol_2;
    }
    return out;
}

// Writes index 0 too when a pin is grounded, unlike update_ac(), so v needs an element for it.
void isource::load_dvdt(vd::device_input const& input, double* v) {
    if (function_ == nullptr) {
        return;
    }
    double const d = function_->get_dvdt(waveform_time(input), input.min_step);
    v[node(0)] += d;
    v[node(1)] -= d;
}

vd::check_src_tran_init_return isource::check_src_tran_init(vd::device_input const& input) {
    return check_waveform_start(function_.get(), *this, input);
}

// Preview mode has to be switched on before get_stamp() runs, since that is where the flag decides
// whether the conductance is stamped.
std::uint64_t isource::source_preview(gc::flattened* circuit) {
    source_flags_ |= evPreview;
    return rewire_for_preview(*this, circuit);
}

// Looks at one terminal whose net has exactly two connections, so the neighbour has to carry the
// whole source current. At slot 0 the source takes current out of the net: a dc value of 1 mA
// gives forward = +1 mA there and, with sign -1, -1 mA at slot 1. If slot 0 meets pin 0 of a
// diode, forward is positive and the answer is true; at pin 1 it is false.
bool isource::drives_junction_backwards(gc::topology::graph const& graph, std::uint64_t slot,
                                        double sign) const {
    gc::id const net = node_id(slot);
    if (net.empty() || is_ground(net) || !graph.has_net(net) ||
        graph.get_num_connections(net) != 2) {
        return false;
    }
    // Positive when the current enters the neighbour's pin from this terminal's side.
    double const forward = sign * params_[evSrcDc];
    std::vector<gc::topology::graph::connection> on_net;
    graph.get_connections(net, on_net);
    for (auto const& c : on_net) {
        auto const* other = dynamic_cast<vd::device const*>(c.device);
        // Skips this source's own entry. If both its pins sit on the net, nothing else is left and
        // the answer is false.
        if (other == nullptr || other == this) {
            continue;
        }
        // The size test comes first so that node_id() is not asked for a pin the neighbour does
        // not have.
        auto const on = [&](std::uint64_t pin) {
            return pin < other->pin_nodes.size() && other->node_id(pin) == net;
        };
        std::string const& type = other->get_type_name();
        if (type == "diode") {
            // The current drawn out of this net would have to flow through the diode backwards.
            if ((on(0) && forward > 0.0) || (on(1) && forward < 0.0)) {
                return true;
            }
        } else if (type == "bjt") {
            // The opposite polarity turns every current direction around, so flipping the sign
            // once lets a single test serve both types. Pins 0 and 1 share one forbidden direction
            // and pin 2 has the other.
            bool const n_type = (other->flags & vd::device::evNPolarity) != 0;
            double const into_base = n_type ? forward : -forward;
            if (((on(0) || on(1)) && into_base > 0.0) || (on(2) && into_base < 0.0)) {
                return true;
            }
        }
    }
    return false;
}

// Judges the dc parameter alone, not the waveform. A value of 0 drives nothing either way, and the
// || means that one source yields one finding at most.
void isource::check_topology(gc::topology::graph const& graph, gc::topology::check& check) {
    if (params_[evSrcDc] == 0.0) {
        return;
    }
    if (drives_junction_backwards(graph, 0, 1.0) || drives_junction_backwards(graph, 1, -1.0)) {
        check.results.add_result(gc::topology::check_results::isrc_polarity,
                                 gc::topology::topo_isrc_polarity(get_id()));
    }
}

// ---- registration --------------------------------------------------------------------------

void isource::init_device() {
    gc::devices::register_device<isource>(csType);
    voltaic::devices::ac_evaluation::note<isource>(csType);
    for (char const* group : {"linear", "source", "static", "boundstep"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    declare_source_parameters(csType, {"DC current", "AC current magnitude", "AC current phase", "",
                                       "", "Normal temperature", "amps"});
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "INDEPENDENT CURRENT SOURCE";
    declare_two_pins(m);
    using out = isource::output_funcs;
    // The getters are matched by position. Those with the same result type have the same
    // signature, so swapping two of them still compiles and silently swaps the outputs.
    declare_source_outputs(m, {&out::get_voltage, &out::get_current, &out::get_reverse_current,
                               &out::get_power, &out::get_temperature, &out::get_tk, &out::get_vt,
                               &out::get_complex_voltage, &out::get_complex_current,
                               &out::get_complex_reverse_current, &out::get_complex_power,
                               "power dissipated by current source",
                               "voltage across current source", "current value", true});
}

} // namespace voltaic::plugin::device
