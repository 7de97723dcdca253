#include "voltaic/devpack_common/nonlinear_support.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/sources/function_equation.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>
#include <granite/params/expression.h>
#include <granite/params/scope.h>
#include <granite/util/string.h>

#include <limits>
#include <set>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;

void register_nonlinear_kind(std::string const& kind, std::string const& linear_kind,
                             nonlinear_kind_texts const& texts, bool with_pins, bool voltage_output,
                             nonlinear_readers const& readers) {
    for (char const* group : texts.groups) {
        gc::devices::add_device_to_group(kind, group);
    }
    gc::devices::add_model_parameter_table_alias(kind, linear_kind);
    double const largest = std::numeric_limits<double>::max();
    // The current-controlled kinds keep "vctrl" in text slot 0, so "abs" is their slot 1.
    std::uint64_t const abs_id = linear_kind[0] == 'c' ? 1 : 0;
    {
        gc::parameter_table_easy_init table = gc::devices::add_instance_parameters(kind);
        if (texts.with_vctrl) {
            table("vctrl", 0).def(std::string()).description("Controlling vsource");
        }
        table("coeff", evCoeff)
            .def(0.0)
            .description(texts.gain_description)("m", evM)
            .def(1.0)
            .description("Multiplicity factor")
            .range(1.0, largest)("max", evMax)
            .def(1e9)
            .description("max value")("min", evMin)
            .def(-1e9)
            .description("min value")("delta", evDelta)
            .def(0.25)
            .description("Smoothing parameter")
            .range(-1.0, 0.5)("abs", abs_id)
            .def(std::string("off"))
            .description("absolute output enable")("error", evError)
            .def(0.0)
            .description("error function")
            .range(0.0, largest)
            .finish();
    }
    gc::devices::get_instance_parameter_table(kind).add_alias("mi", "m");
    gd::manifest& m = gd::manifest::lookup(kind);
    m.display_name = texts.description;
    if (m.related == nullptr) {
        m.related_type = linear_kind;
        m.related = &gd::manifest::lookup(linear_kind);
    }
    if (with_pins) {
        gd::pin_table_easy_init pins(m.pins);
        pins("p");
        pins.pending().terminal = "n+";
        pins("n");
        pins.pending().terminal = "n-";
        pins.finish_pin();
    }
    declare_nonlinear_outputs(m, readers, voltage_output, texts.voltage_first);
}

void declare_nonlinear_outputs(gd::manifest& m, nonlinear_readers const& r, bool voltage_output,
                               bool voltage_first) {
    using builder = gd::output_parameter_table_easy_init;
    {
        add_pin_currents(m.real_outputs,
                         {{"p", r.current, nullptr, "current", true},
                          {"n", r.reverse_current, nullptr, "reverse current", false}},
                         false);
        add_power_entry(m.real_outputs, r.power);
        builder vars(m.real_outputs, builder::evVariable);
        auto voltage = [&] {
            if (voltage_output) {
                add_output(vars, "v", r.voltage, "volts", "voltage", "voltage");
            } else {
                add_output(vars, "v", r.voltage, "volts", "voltage");
            }
        };
        if (voltage_first) {
            voltage();
        }
        add_output(vars, "i", r.current, "amps", "current", "current");
        if (!voltage_first) {
            voltage();
        }
        add_output(vars, "p", r.power, "watts", "power dissipated");
        vars.finish_parameter();
    }
    {
        add_pin_currents(m.complex_outputs,
                         {{"p", nullptr, r.complex_current, "current", true},
                          {"n", nullptr, r.complex_reverse_current, "reverse current", false}},
                         true);
        add_power_entry(m.complex_outputs, r.complex_power);
        builder vars(m.complex_outputs, builder::evVariable);
        add_output(vars, "v", r.complex_voltage, "volts", "voltage");
        add_output(vars, "i", r.complex_current, "amps", "current");
        add_output(vars, "p", r.complex_power, "watts", "power dissipated");
        vars.finish_parameter();
    }
}

void alias_base_kind(std::string const& kind, std::string const& base_kind,
                     std::string const& description) {
    gc::devices::add_model_parameter_table_alias(kind, base_kind);
    gc::devices::add_instance_parameter_table_alias(kind, base_kind);
    gd::manifest& m = gd::manifest::lookup(kind);
    m.display_name = description;
    if (m.related == nullptr) {
        m.related_type = base_kind;
        m.related = &gd::manifest::lookup(base_kind);
    }
}

bool is_value_function(vd::function const& f) {
    return f.type == vd::function::evPoly || f.type == vd::function::evPwl ||
           f.type == vd::function::evEquation;
}

vd::function* equation_of_parameter(granite::scope const& scope, std::string const& name,
                                    std::string_view device, char const* message_id) {
    if (scope.find_entry(name) == nullptr || !scope.is_expression(name)) {
        return nullptr;
    }
    granite::scope copy(scope);
    std::string const text = scope.get_expression(name).get_text();
    copy.set_param("equation", granite::expression(text), false);
    if (!copy.resolve_expressions(granite::scope::evModeControlsLater)) {
        voltaic::glError.do_named_packet(message_id, device, text);
        return nullptr;
    }
    return new vd::function_equation(copy);
}

bool global_controls(nonlinear_control_source const& c) {
    return c.has_any(nonlinear_control_source::poly_control |
                     nonlinear_control_source::pwl_control);
}

std::string control_element_name(vd::device const& d, nonlinear_control_source const& c,
                                 std::string const& name) {
    return global_controls(c) ? name : d.get_expanded_name(name);
}

bool bind_controls(vd::device& d, nonlinear_control_source& c, gc::flattened* circuit,
                   std::uint64_t first, char const* kind_text) {
    bool const global = global_controls(c);
    std::uint64_t slot = first;
    for (std::string const& net : c.control_nodes) {
        d.find_node("", net, slot++, circuit, global);
    }
    std::uint64_t const first_element = slot;
    for (std::string const& name : c.control_sources) {
        std::string const element = control_element_name(d, c, name);
        if (kind_text != nullptr &&
            circuit->get_names().lookup_id(gc::id::evDevice, element).empty()) {
            voltaic::glError.do_named_packet("CCS-4", element, std::string(kind_text),
                                             d.get_name());
            return false;
        }
        d.find_node("", element + ".p", slot++, circuit, true);
    }
    if (kind_text != nullptr) {
        for (std::uint64_t k = first_element; k < slot; ++k) {
            d.set_node_type(k, gc::node::evBranch);
        }
    }
    return true;
}

void copy_controls(vd::device const& d, nonlinear_control_source& c, double const* x,
                   std::uint64_t first) {
    for (std::uint64_t i = 0; i < c.control_count; ++i) {
        c.control_values[i] = x[d.node(first + i)];
    }
}

bool hold_flag(vd::device const& d, vd::device_input const& input) {
    if ((input.mode_flags & vd::device_input::evDiscreteUpdate) == 0 || input.id_flags.empty()) {
        return false;
    }
    auto const found = input.id_flags.find(d.get_id());
    return found != input.id_flags.end() && found->second;
}

void add_control_topology(vd::device const& d, nonlinear_control_source const& c,
                          gc::topology::check& check, std::uint64_t first) {
    gc::id const p = d.node_id(0);
    for (std::uint64_t k = 0; k < c.control_nodes.size(); ++k) {
        gc::id const net = d.node_id(first + k);
        check.control_nets.insert(net);
        if (net != p) {
            link_both(check.net_links, net, p);
        }
    }
    for (std::string const& name : c.control_sources) {
        check.referrers[control_element_name(d, c, name)].emplace(d.get_name());
    }
}

void warn_unstamped_outputs(vd::device const& d, std::map<std::uint64_t, std::string> const& unused,
                            std::uint64_t outputs) {
    for (auto const& [index, name] : unused) {
        std::uint64_t position = 0;
        while (position < d.node_indices.size() && d.node_indices[position] != index) {
            ++position;
        }
        if (position < outputs) {
            voltaic::glWarning.do_named_packet("DEVICE-36", name, d.get_name());
        }
    }
}

void add_control_net_names(vd::device& d, nonlinear_control_source const& c,
                           vd::device::parameter_map& parameters) {
    d.get_model_name_parm(parameters);
    d.get_terminal_name_parms(parameters);
    std::set<std::string> const nets(c.control_nodes.begin(), c.control_nodes.end());
    double k = 1.0;
    for (std::string const& net : nets) {
        parameters.emplace("nc" + granite::util::string::to_string(k), boost::any(net));
        k += 1.0;
    }
}

double dmu_delta(vd::device const& d, nonlinear_control_source const& c, double const* dx,
                 std::uint64_t first) {
    double const sign = c.output_kind == nonlinear_control_source::evVoltageOutput ? -1.0 : 1.0;
    double delta = 0.0;
    for (std::uint64_t i = 0; i < c.control_count; ++i) {
        double const slope = c.derivative(i);
        if (slope != 0.0) {
            delta += sign * slope * dx[d.node(first + i)];
        }
    }
    return delta;
}

void stamp_voltage_output(vd::device& d, nonlinear_control_source const& c,
                          voltaic::solver::stamps& store, double* branch_coeff, double* m,
                          double* output, std::uint64_t first) {
    using namespace voltaic::stamp_id;
    std::uint64_t const b = d.node(2);
    d.linear_stamps.push_back(
        store.get_row_doublet(b, d.node(0), d.node(1), branch_coeff, linear_static));
    d.linear_stamps.push_back(store.get_col_doublet(d.node(0), d.node(1), b, m, linear_static));
    static_cast<void>(store.get_rhs_pair(0, b, output, nonlinear_static));
    for (std::uint64_t i = 0; i < c.control_count; ++i) {
        std::uint64_t const ci = d.node(first + i);
        static_cast<void>(store.get_singleton(b, ci, c.derivative_slot(i), nonlinear_static));
        if (c.has(nonlinear_control_source::laplace_control) && c.has_ac_derivatives()) {
            static_cast<void>(store.get_singleton(b, ci, c.ac_derivative_slot(i), freq_dynamic));
        }
    }
}

void stamp_current_output(vd::device& d, nonlinear_control_source const& c,
                          voltaic::solver::stamps& store, double* current, std::uint64_t first) {
    using namespace voltaic::stamp_id;
    std::uint64_t const p = d.node(0);
    std::uint64_t const n = d.node(1);
    vd::device::nonlinear_lists& lists = d.own_lists();
    lists.rhs_pairs.push_back(store.get_rhs_pair(p, n, current, nonlinear_static));
    lists.nl_static_stamps.reserve(c.control_count);
    for (std::uint64_t i = 0; i < c.control_count; ++i) {
        std::uint64_t const ci = d.node(first + i);
        lists.nl_static_stamps.push_back(
            store.get_col_doublet(p, n, ci, c.derivative_slot(i), nonlinear_static));
        if (c.has(nonlinear_control_source::laplace_control) && c.has_ac_derivatives()) {
            lists.freq_stamps.push_back(
                store.get_col_doublet(p, n, ci, c.ac_derivative_slot(i), freq_dynamic));
        }
    }
}

std::complex<double> ac_control_current(vd::device const& d, nonlinear_control_source const& c,
                                        voltaic::solver::results const& r, std::uint64_t first) {
    using ncs = nonlinear_control_source;
    if (!c.has_any(ncs::poly_control | ncs::pwl_control | ncs::table_control |
                   ncs::equation_control) ||
        c.control_count == 0) {
        return {0.0, 0.0};
    }
    std::complex<double> sum{0.0, 0.0};
    for (std::uint64_t i = 0; i < c.control_count; ++i) {
        sum += c.derivative(i) * complex_node(r, d.node(first + i));
    }
    return sum;
}

} // namespace voltaic::plugin::device
