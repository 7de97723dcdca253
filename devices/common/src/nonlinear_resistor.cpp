#include "voltaic/devpack_common/nonlinear_resistor.h"
#include "voltaic/devpack_common/nonlinear_support.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/topology/check.h>
#include <granite/util/status.h>
#include <osprey/options.h>

#include <cmath>
#include <iostream>
#include <limits>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;
using namespace voltaic::stamp_id;

namespace {

bool suspicious(double v) {
    double const a = std::fabs(v);
    return std::isnan(v) || a > std::numeric_limits<double>::max() ||
           (v != 0.0 && (a > 1e6 || a < 1e-21));
}

} // namespace

nonlinear_resistor::nonlinear_resistor() : resistor(0, 0, 0, 0, 0) {}

void nonlinear_resistor::init_device() {
    gc::devices::register_device<nonlinear_resistor>(csType);
    for (char const* group : {"nonlinear", "dynamic", "noisy", "selfheating"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    // The parameters are the resistor's; the pins and outputs come through the base manifest.
    alias_base_kind(csType, resistor::csType, "NONLINEAR RESISTOR");
    gc::devices::register_model_preprocessor<resistor_model_preprocessor>(csType);
}

std::uint64_t nonlinear_resistor::get_self_size() const {
    return sizeof(nonlinear_resistor);
}

void nonlinear_resistor::allocate_nodes() {
    pin_nodes.insert(pin_nodes.end(), 4, nullptr);
    node_indices.insert(node_indices.end(), 4, 0);
}

gc::parameter_table const* nonlinear_resistor::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}

bool nonlinear_resistor::literal_names() const {
    return (flags_ & (evPolyFunction | evPwlFunction)) != 0;
}

std::uint64_t nonlinear_resistor::first_control_pin() const {
    return heating() ? csThermalPin + 1 : csThermalPin;
}

void nonlinear_resistor::set_function_ptr(vd::function* f) {
    if (f == nullptr) {
        return;
    }
    controls_.set_function_ptr(f);
    if (f->type == vd::function::evPwl) {
        flags_ |= evPwlFunction;
    } else if (f->type == vd::function::evPoly) {
        flags_ |= evPolyFunction;
    }
}

// An expression-valued "r" becomes an equation of the same text.
void nonlinear_resistor::set_scope(granite::scope const& scope) {
    set_function_ptr(equation_of_parameter(scope, "r", get_name(), "RESISTOR-14"));
}

void nonlinear_resistor::extra_setup(gc::expansion::device const& expanded, granite::status& status,
                                     gc::flattened& circuit) {
    resistor::extra_setup(expanded, status, circuit);
    if (int_[evHeat] != 0) {
        if (real_.is_given(evRth)) {
            if (real_[evRth] != 0.0) {
                flags_ |= evSelfHeating;
            }
        } else if (model_card() != nullptr && model_card()->get_double_parameter(evModRth) != 0.0) {
            real_.put(evRth, model_card()->get_double_parameter(evModRth));
            real_.put(evCth, model_card()->get_double_parameter(evModCth));
            flags_ |= evSelfHeating;
        }
    }
    if (controls_.control_function == nullptr) {
        if (!heating()) {
            voltaic::glError.do_named_packet("RESISTOR-15", get_name());
            status.raise(granite::status::evError);
        }
        return;
    }
    controls_.setup(this, status);
    if (controls_.control_count != 0) {
        prealloc_dummy_node(first_control_pin(), controls_.control_count, &circuit);
    }
}

bool nonlinear_resistor::error_check() {
    vd::function const* f = controls_.control_function.get();
    if (f != nullptr && !is_value_function(*f)) {
        voltaic::glError.do_named_packet("RESISTOR-21", get_name());
        return false;
    }
    return true;
}

double nonlinear_resistor::device_temperature_kelvin() const {
    return temperature_;
}

void nonlinear_resistor::keep_scales(double factor, double thermal_scale) {
    factor_ = factor;
    thermal_scale_ = thermal_scale;
}

vd::all_true_return nonlinear_resistor::preprocess(double temperature, gc::flattened* circuit) {
    flags_ |= evOwnResistance;
    vd::all_true_return base = resistor::preprocess(temperature, circuit);
    temperature_ = resistor::device_temperature_kelvin();
    if (heating()) {
        gc::model const* card = model_card();
        double const tnom = card != nullptr ? card->get_double_parameter(evModTnom) : option_tnom();
        if (card != nullptr) {
            if (!real_.is_given(evRth) && card->is_user_parameter(evModRth)) {
                real_.put(evRth, card->get_double_parameter(evModRth));
            }
            if (!real_.is_given(evCth) && card->is_user_parameter(evModCth)) {
                real_.put(evCth, card->get_double_parameter(evModCth));
            }
        }
        thermal_diag_ = thermal_scale_ / real_[evRth];
        effective_r_ = real_[evR];
        nominal_dt_ = real_[evTemp] - tnom;
        thermal_cap_ = real_[evCth] * thermal_scale_;
        saturation_dt_ = csAbsoluteZero;
        flags_ &= ~static_cast<std::uint32_t>(evSaturation);
        double const tc1 = real_[evTc1];
        double const tc2 = real_[evTc2];
        if (tc2 != 0.0) {
            saturation_dt_ = -tc1 / (2.0 * tc2);
            if (saturation_dt_ > 0.0) {
                flags_ |= evSaturation;
            }
        }
    }
    bool const controls_ok =
        check_control_source(circuit, controls_.control_sources, literal_names());
    structural_ = 1.0;
    return vd::all_true_return(base.all_true && controls_ok);
}

void nonlinear_resistor::create_internal_nodes(gc::flattened* circuit) {
    if (heating()) {
        find_node("t", get_name(), csThermalPin, circuit, false);
        set_node_type(csThermalPin, gc::node::evThermal);
    }
    static_cast<void>(bind_controls(*this, controls_, circuit, first_control_pin(), nullptr));
}

vd::all_true_return nonlinear_resistor::get_stamp(voltaic::solver::stamps& store,
                                                  gc::flattened* /*circuit*/) {
    bool const heats = heating();
    std::uint64_t const count = controls_.control_count;
    own_lists().nl_static_stamps.reserve(own_lists().nl_static_stamps.size() + count + 1 +
                                         (heats ? 3 : 0));
    own_lists().rhs_pairs.reserve(own_lists().rhs_pairs.size() + 1 + (heats ? 1 : 0));
    auto keep = [](auto& list, voltaic::solver::stamp* s) {
        if (s != nullptr) {
            list.push_back(s);
        }
    };
    std::uint64_t const p = node(0);
    std::uint64_t const n = node(1);
    // Keeps the pattern of the pins' entries even where the conductance is 0.
    static_cast<void>(store.get_quartet(p, n, p, n, &structural_, parallel_gmin));
    keep(own_lists().nl_static_stamps, store.get_quartet(p, n, p, n, &g_, nonlinear_static));
    if (voltaic::solver::rhs_pair* r = store.get_rhs_pair(p, n, &current_slot_, nonlinear_static)) {
        own_lists().rhs_pairs.push_back(r);
    }
    std::uint64_t const first = first_control_pin();
    for (std::uint64_t i = 0; i < count; ++i) {
        keep(own_lists().nl_static_stamps,
             store.get_col_doublet(p, n, node(first + i), controls_.derivative_slot(i),
                                   nonlinear_static));
    }
    if (heats) {
        std::uint64_t const t = node(csThermalPin);
        keep(own_lists().nl_static_stamps,
             store.get_quartet(t, 0, t, 0, &thermal_diag_, nonlinear_static));
        keep(own_lists().nl_static_stamps,
             store.get_col_doublet(p, n, t, &dcurrent_dt_, nonlinear_static));
        keep(own_lists().nl_static_stamps,
             store.get_row_doublet(t, p, n, &power_deriv_, nonlinear_static));
        keep(linear_stamps, store.get_quartet(t, 0, t, 0, &thermal_cap_, linear_dynamic));
        if (voltaic::solver::rhs_pair* r =
                store.get_rhs_pair(t, 0, &thermal_rhs_, nonlinear_static)) {
            own_lists().rhs_pairs.push_back(r);
        }
    }
    fix_stamps();
    voltaic::devices::device::flags |= evPartialCapable;
    apply_multiplicity_linear();
    return vd::all_true_return(true);
}

void nonlinear_resistor::temperature_factor_at(double d, double& g, double& slope) const {
    double const tc1 = real_[evTc1];
    double const tc2 = real_[evTc2];
    g = 1.0 + tc1 * d + tc2 * d * d;
    slope = tc1 + 2.0 * tc2 * d;
    bool const turned = (slope > 0.0 && tc1 < 0.0) || (slope < 0.0 && tc1 >= 0.0);
    if ((flags_ & evSaturation) != 0 && turned) {
        double const s = saturation_dt_;
        g = 1.0 + tc1 * s + tc2 * s * s;
        slope = 0.0;
    }
}

void nonlinear_resistor::evaluate_dc(double* x, vd::device_input const& input) {
    double const rmin = osprey::options::instance().get_option_as<double>("rmin");
    double const gmin = input.device_gmin;
    std::uint64_t const count = controls_.control_count;
    double const v = x[node(0)] - x[node(1)];
    double r = real_[evR];
    if (controls_.control_function != nullptr) {
        copy_controls(*this, controls_, x, first_control_pin());
        r = controls_.control_function->eval_function(input, controls_.control_values,
                                                      controls_.derivatives);
    }
    double reff = 0.0;
    if (!heating() || (input.mode_flags & vd::device_input::evSelfHeatingOff) != 0) {
        reff = factor_ * r;
        thermal_rhs_ = 0.0;
        power_deriv_ = 0.0;
        dcurrent_dt_ = 0.0;
        thermal_diag_ = 1.0; // the thermal node, if any, held at zero rise
        current_ = v / reff;
    } else {
        double const rise = x[node(csThermalPin)];
        temperature_ = real_[evTemp] + csKelvinOffset + rise;
        double g = 1.0;
        double slope = 0.0;
        temperature_factor_at(nominal_dt_ + rise, g, slope);
        r *= real_[evPparam];
        if ((flags_ & evHasModel) != 0) {
            r *= model_card()->get_double_parameter(evModScale);
        }
        dcurrent_dt_ = -v * slope / (r * g * g);
        reff = r * g;
        current_ = v / reff;
        double const j = thermal_scale_ / real_[evRth];
        thermal_diag_ = j - v * dcurrent_dt_;
        power_deriv_ = -2.0 * current_;
        thermal_rhs_ = rise * j - v * current_;
    }
    bool clamped = false;
    if (reff < rmin) {
        reff = rmin;
        clamped = true;
    } else if (gmin > 0.0 && reff > 1.0 / gmin) {
        reff = 1.0 / gmin;
        clamped = true;
    }
    if (clamped) {
        current_ = v / reff;
        if (!clamp_reported_) {
            clamp_reported_ = true;
            bool const low = reff == rmin;
            voltaic::glWarning.do_named_packet(
                "RESISTOR-2", get_name(), std::string(low ? "RMIN" : "GMIN"), low ? rmin : gmin);
        }
    }
    effective_r_ = reff;
    g_ = 1.0 / reff;
    current_slot_ = current_;
    double const scale = -v / (reff * reff);
    for (std::uint64_t i = 0; i < count; ++i) {
        *controls_.derivative_slot(i) = clamped ? 0.0 : scale * controls_.derivative(i);
    }
    apply_multiplicity_all();
}

void nonlinear_resistor::evaluate_all(double* x, vd::device_input const& input) {
    evaluate_dc(x, input);
}
void nonlinear_resistor::evaluate_rhs(double* x, vd::device_input const& input) {
    evaluate_dc(x, input);
}

// The slots hold the m instances' values; the instance current follows them.
void nonlinear_resistor::update_dmu(double* dx) {
    double delta = g_ * (dx[node(0)] - dx[node(1)]);
    std::uint64_t const first = first_control_pin();
    for (std::uint64_t i = 0; i < controls_.control_count; ++i) {
        delta += *controls_.derivative_slot(i) * dx[node(first + i)];
    }
    current_slot_ += delta;
    double const m = get_multiplicity();
    current_ = m != 0.0 ? current_slot_ / m : current_slot_;
}

void nonlinear_resistor::check_topology(gc::topology::graph const& graph,
                                        gc::topology::check& check) {
    if ((voltaic::devices::device::flags & evOutOfEvaluation) != 0) {
        return;
    }
    resistor::check_topology(graph, check);
    add_control_topology(*this, controls_, check, first_control_pin());
}

void nonlinear_resistor::print_node_without_stamp(
    std::map<std::uint64_t, std::string> const& unused) {
    warn_unstamped_outputs(*this, unused, 2);
}

std::int64_t nonlinear_resistor::get_dev_mem_usage() const {
    std::uint64_t bytes = 16 * controls_.control_count + real_.moved_bytes();
    for (auto const* names : {&controls_.control_nodes, &controls_.control_sources}) {
        bytes += names->capacity() * sizeof(std::string);
        for (std::string const& name : *names) {
            bytes += name.capacity();
        }
    }
    if (controls_.control_function != nullptr) {
        bytes += controls_.control_function->get_self_size() +
                 controls_.control_function->get_func_mem_size();
    }
    return static_cast<std::int64_t>(bytes);
}

void nonlinear_resistor::debug_check_eval_state(vd::device_input const& input) {
    bool printed = false;
    auto check = [&printed](char const* label, double v) {
        if (suspicious(v)) {
            std::cout << label << ": " << v << std::endl;
            printed = true;
        }
    };
    check("obState[evG]", g_);
    check("obState[evI]", current_slot_);
    for (std::uint64_t i = 0; i < controls_.control_count; ++i) {
        check("obDeriValue[i].get_double()", *controls_.derivative_slot(i));
    }
    if (heating()) {
        check("obGth", thermal_diag_);
        check("obI_dT", dcurrent_dt_);
        check("obP_dV", power_deriv_);
        check("obPower", thermal_rhs_);
        if (input.analysis_kind == vd::device_input::evTran &&
            input.phase == vd::device_input::evRunning && input.integration_coeffs != nullptr) {
            check("obCth", input.integration_coeffs[0] * thermal_cap_);
        }
    }
    if (printed) {
        std::cout << get_name() << std::endl << std::string(35, '=') << std::endl;
    }
}

} // namespace voltaic::plugin::device
