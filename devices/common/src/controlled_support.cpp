/*
 * Shared support for the controlled sources and other devices with a branch current. One group of
 * functions declares a device kind: its groups, parameters, pins, and the real and complex output
 * tables, which are filled from reader functions that the device supplies. A second group records
 * topology links and binds or marks nodes. The last group finds a controlling element by its full
 * name and reports an error when it cannot be used.
 */
#include "voltaic/devpack_common/controlled_support.h"

#include <voltaic/base/global_objects.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/device_info/tables.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>
#include <granite/circuit/flattened/topology/graph.h>

#include <limits>
#include <utility>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;

// Only the current-controlled kinds ask for vctrl, because they name a controlling source where
// the voltage-controlled ones have two extra pins.
void declare_linear_controlled_parameters(std::string const& kind,
                                          std::string const& gain_description, bool with_vctrl) {
    double const largest = std::numeric_limits<double>::max();
    gc::parameter_table_easy_init table = gc::devices::add_instance_parameters(kind);
    if (with_vctrl) {
        table("vctrl", 0).def(std::string()).description("Controlling vsource");
    }
    // A call with a name and an index opens the next parameter, so the settings after it belong to
    // that parameter: the range from 1.0 applies to m, not to coeff. The aliases let a netlist
    // write gain for coeff and mi for m.
    table("coeff", evCoeff)
        .def(0.0)
        .description(gain_description)("m", evM)
        .def(1.0)
        .range(1.0, largest)
        .description("Multiplicity factor")("error", evError)
        .def(0.0)
        .range(0.0, largest)
        .description("error function")
        .alias("mi", "m")
        .alias("gain", "coeff")
        .finish();
}

// Each row carries a real and a complex reader, and complex_table selects which one is stored. One
// row list can thus fill both tables.
void add_pin_currents(gd::output_parameter_table& table,
                      std::initializer_list<pin_current_row> rows, bool complex_table) {
    using builder = gd::output_parameter_table_easy_init;
    builder pins(table, builder::evPinCurrent);
    for (pin_current_row const& row : rows) {
        pins(row.name);
        // pending() is the entry that pins(row.name) has just opened, so it has to be filled
        // before the next row opens another.
        gd::output_parameter& entry = pins.pending();
        if (complex_table) {
            entry.reader = row.complex_reader;
            // The value type must agree with the kind of reader stored beside it, so the two are
            // set together in each branch.
            entry.value_type = gd::output_parameter::csComplex;
        } else {
            entry.reader = row.real_reader;
            entry.value_type = gd::output_parameter::csReal;
        }
        entry.unit = "amps";
        // A null description keeps what the builder put there; the cp and cn rows rely on this.
        if (row.description != nullptr) {
            entry.description = row.description;
        }
        entry.out_with_all = row.out_with_all;
    }
    pins.finish_parameter();
}

namespace {

// Shared body of the two add_power_entry overloads. The type argument must match the reader, which
// the overloads ensure by pairing each reader type with its constant.
template <typename Reader>
void power_entry(gd::output_parameter_table& table, Reader reader, std::uint32_t type) {
    using builder = gd::output_parameter_table_easy_init;
    builder total(table, builder::evPower);
    total.pending().reader = reader;
    total.pending().value_type = type;
    total.pending().unit = "watts";
    total.pending().description = "power dissipated";
    total.finish_parameter();
}

} // namespace

void add_power_entry(gd::output_parameter_table& table, real_output reader) {
    power_entry(table, reader, gd::output_parameter::csReal);
}

void add_power_entry(gd::output_parameter_table& table, complex_output reader) {
    power_entry(table, reader, gd::output_parameter::csComplex);
}

// a and b are slots of the device, not circuit node numbers; d.node translates them. With 5 V at
// slot a and 2 V at slot b the result is 3 V.
double slot_difference(voltaic::devices::device const& d, voltaic::solver::results const& r,
                       std::uint64_t a, std::uint64_t b) {
    return real_node(r, d.node(a)) - real_node(r, d.node(b));
}

std::complex<double> complex_slot_difference(voltaic::devices::device const& d,
                                             voltaic::solver::results const& r, std::uint64_t a,
                                             std::uint64_t b) {
    return complex_node(r, d.node(a)) - complex_node(r, d.node(b));
}

// Pairs slot 0 with slot 2 and slot 1 with slot 3, so the device must have four pins. Only
// net_links is written: the pairs count as connected for the net search but add nothing to
// dc_links.
void link_controlling_pins(voltaic::devices::device const& d, gc::topology::check& check) {
    for (std::uint64_t k : {0, 1}) {
        gc::id const out = d.node_id(k);
        gc::id const control = d.node_id(k + 2);
        // A pin tied to its own controlling pin needs no link and would otherwise be linked to
        // itself.
        if (out != control) {
            link_both(check.net_links, out, control);
        }
    }
}

// Fills the real table first and the complex table second, with the same names in the same order.
// Within each table the pin currents come first, then power, then the named variables.
void declare_linear_controlled_outputs(gd::manifest& m, linear_controlled_readers const& real,
                                       linear_controlled_complex_readers const& complex,
                                       bool voltage_output, bool voltage_controlled) {
    using builder = gd::output_parameter_table_easy_init;
    char const* const control = voltage_controlled ? "cv" : "ci";
    char const* const control_unit = voltage_controlled ? "volts" : "amps";
    char const* const control_text = voltage_controlled ? "control voltage" : "control current";
    for (bool const complex_table : {false, true}) {
        gd::output_parameter_table& table = complex_table ? m.complex_outputs : m.real_outputs;
        if (voltage_controlled) {
            // Both controlling pins share one reader, since a single function serves cp and cn.
            add_pin_currents(
                table,
                {{"p", real.current, complex.current, "current", true},
                 {"n", real.reverse_current, complex.reverse_current, "reverse current", false},
                 {"cp", real.controlling_pin, complex.controlling_pin, nullptr, false},
                 {"cn", real.controlling_pin, complex.controlling_pin, nullptr, false}},
                complex_table);
        } else {
            // controlling_pin is not read in this case, so the cccs and ccvs can pass nullptr for
            // it.
            add_pin_currents(
                table,
                {{"p", real.current, complex.current, "current", true},
                 {"n", real.reverse_current, complex.reverse_current, "reverse current", false}},
                complex_table);
        }
        if (complex_table) {
            add_power_entry(table, complex.power);
        } else {
            add_power_entry(table, real.power);
        }
        builder vars(table, builder::evVariable);
        // Only the real table names the operating-point entries: the voltage of a voltage
        // output, and the current.
        auto entry = [&](char const* name, char const* unit, char const* text, real_output r,
                         complex_output c, char const* op_name) {
            if (complex_table) {
                add_output(vars, name, c, unit, text);
            } else {
                add_output(vars, name, r, unit, text, op_name);
            }
        };
        auto voltage = [&] {
            entry("v", "volts", "voltage", real.voltage, complex.voltage,
                  voltage_output ? "voltage" : "");
        };
        // The main output quantity is listed first: a voltage output gives v, i, p and the
        // control, a current output gives i, v, p and the control.
        if (voltage_output) {
            voltage();
        }
        entry("i", "amps", "current", real.current, complex.current, "current");
        if (!voltage_output) {
            voltage();
        }
        entry("p", "watts", "power dissipated", real.power, complex.power, "");
        entry(control, control_unit, control_text, real.control, complex.control, "");
        vars.finish_parameter();
    }
}

// Declares everything about a kind in one call. The two flags cover the four linear controlled
// sources: voltage_controlled decides between the vctrl parameter and the cp and cn pins, and
// voltage_output decides the order of the outputs.
void declare_linear_controlled_kind(std::string const& kind, std::string const& description,
                                    std::string const& gain_description, bool voltage_controlled,
                                    bool voltage_output, linear_controlled_readers const& real,
                                    linear_controlled_complex_readers const& complex) {
    gc::devices::add_device_to_group(kind, "linear");
    gc::devices::add_device_to_group(kind, "static");
    declare_linear_controlled_parameters(kind, gain_description, !voltage_controlled);
    gd::manifest& m = gd::manifest::lookup(kind);
    m.display_name = description;
    declare_two_pins(m);
    if (voltage_controlled) {
        // These follow the two output pins and so take slots 2 and 3, which link_controlling_pins
        // and add_controlling_pin_names read.
        gd::pin_table_easy_init pins(m.pins);
        pins("cp")("cn").finish_pin();
    }
    declare_linear_controlled_outputs(m, real, complex, voltage_output, voltage_controlled);
}

gc::parameter_table const& instance_table(std::string const& kind) {
    return gc::devices::get_instance_parameter_table(kind);
}

// Stores the link under both ends so that a search can start from either. Equal ids would link a
// node to itself, so the callers here test for that first.
void link_both(gc::topology::check::link_map& links, gc::id const& a, gc::id const& b) {
    links[a].insert(b);
    links[b].insert(a);
}

void add_voltage_branch(gc::topology::check& check, gc::id const& device_id, gc::id const& p,
                        gc::id const& n) {
    // A branch with both ends on one net is recorded as shorted and adds no links or loop
    // candidate.
    if (p == n) {
        check.shorted_branches.emplace(device_id, p);
        return;
    }
    check.short_loop_branches.emplace(device_id, std::make_pair(p, n));
    link_both(check.dc_links, p, n);
    link_both(check.net_links, p, n);
}

// Requests the node "p" under the device's own name and marks the slot as a branch current.
// bind_controlling_branch is its counterpart on the controlled side.
void make_branch_node(voltaic::devices::device& d, std::uint64_t slot, gc::flattened* circuit) {
    d.find_node("p", d.get_name(), slot, circuit, false);
    d.set_node_type(slot, gc::node::evBranch);
}

// Asks for the branch node by its joined name: for the element v1 that is v1.p. The slot then
// refers to the other element's current, not to a new unknown.
void bind_controlling_branch(voltaic::devices::device& d, std::string const& element,
                             std::uint64_t slot, gc::flattened* circuit) {
    d.find_node("", element + ".p", slot, circuit, true);
    d.set_node_type(slot, gc::node::evBranch);
}

// Marks the pin opposite the grounded one. If both pins are grounded the first test wins and pin 0
// is marked; if neither is, nothing changes.
void mark_grounded_output(voltaic::devices::device& d) {
    if (voltaic::devices::device::is_ground(d.node_id(1))) {
        d.set_node_type(0, gc::node::evGroundedControl);
    } else if (voltaic::devices::device::is_ground(d.node_id(0))) {
        d.set_node_type(1, gc::node::evGroundedControl);
    }
}

void warn_unstamped_nodes(voltaic::devices::device const& d,
                          std::map<std::uint64_t, std::string> const& unused,
                          std::set<std::uint64_t> const& exempt) {
    for (auto const& [index, name] : unused) {
        // With unused slots 2 and 3 and an exempt set of {3}, only slot 2 gives a warning.
        if (exempt.count(index) == 0) {
            voltaic::glWarning.do_named_packet("DEVICE-36", name, d.get_name());
        }
    }
}

void add_controlling_pin_names(voltaic::devices::device& d,
                               voltaic::devices::device::parameter_map& parameters) {
    d.get_model_name_parm(parameters);
    d.get_terminal_name_parms(parameters);
    for (auto const& [key, slot] : {std::pair{"nc+", 2U}, std::pair{"nc-", 3U}}) {
        std::string name(d.node_name(slot));
        // An unnamed pin is reported with the bad-name marker, so both keys get a nonempty text or
        // that marker.
        if (name.empty()) {
            name = gc::id::csBadName;
        }
        // The value is held as a std::string, so a reader has to any_cast to exactly that type.
        parameters.emplace(key, boost::any(name));
    }
}

// Returns null in three cases: the name is unknown, the device is not in the topology graph, or it
// is not of the voltaic device type. Callers must test the result.
voltaic::devices::device* find_named_device(gc::flattened* circuit, std::string const& full_name) {
    gc::id const& element = circuit->get_names().lookup_id(gc::id::evDevice, full_name);
    if (element.empty() || !circuit->get_topology_graph().has_device(element)) {
        return nullptr;
    }
    return dynamic_cast<voltaic::devices::device*>(
        circuit->get_topology_graph().find_device(element).get_device());
}

bool controlling_current_available(voltaic::devices::device& d, gc::flattened* circuit,
                                   std::string const& full_name) {
    voltaic::devices::device* element = find_named_device(circuit, full_name);
    // A missing element passes here without a message. controlling_element_exists reports it
    // later, from get_stamp, so the user does not get two errors for one cause.
    if (element == nullptr || element->is_current_available()) {
        return true;
    }
    voltaic::glError.do_named_packet("DEVICE-33", full_name, d.get_name());
    return false;
}

bool controlling_element_exists(voltaic::devices::device const& d, gc::flattened* circuit,
                                std::string const& full_name, std::string const& kind_text) {
    // Tests only that the name is known, which is weaker than find_named_device: the element may
    // still be absent from the topology graph.
    if (!circuit->get_names().lookup_id(gc::id::evDevice, full_name).empty()) {
        return true;
    }
    voltaic::glError.do_named_packet("CCS-4", full_name, kind_text, d.get_name());
    return false;
}

} // namespace voltaic::plugin::device
