/*
 * Models an ideal two-winding transformer with one extra unknown, the current of winding 2, and
 * one extra equation that ties the two winding voltages by the ratio n2/n1. preprocess checks the
 * instance and computes the matrix entries, create_internal_nodes makes the branch row, and
 * get_stamp places four linear stamps that take the addresses of those entries. The branch node
 * therefore has to exist before get_stamp runs. init_device declares the parameters, pins and
 * output tables for the type, and the output readers work from the same branch unknown and ratio.
 */
#include "voltaic/devpack_common/transformer.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>
#include <granite/circuit/flattened/topology/check.h>

#include <limits>
#include <string>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;

// Four linear entries, one for each keep call in get_stamp; the device has no nonlinear,
// right-side or charge entries. A stamp added there needs this count raised too.
transformer::transformer() : transformer(4, 0, 0, 0, 0) {}

transformer::transformer(std::uint64_t n_linear, std::uint64_t n_nl_static,
                         std::uint64_t n_nl_dynamic, std::uint64_t n_rhs,
                         std::uint64_t n_charge_rhs)
    : vd::device(n_linear, n_nl_static, n_nl_dynamic, n_rhs, n_charge_rhs) {}

std::uint64_t transformer::get_self_size() const {
    return sizeof(transformer);
}
double transformer::get_multiplicity() {
    return real_[evM];
}
void transformer::set_multiplicity(double m) {
    real_[evM] = m;
}
// Counts the terminals of the two windings; the branch node from create_internal_nodes is internal
// and stays out of the count.
std::int32_t transformer::get_num_nodes() {
    return 4;
}
double transformer::get_value(std::uint64_t id) {
    return real_.get(id);
}
bool transformer::is_given(std::uint64_t id) {
    return real_.is_given(id);
}

// The id is checked before anything is written, so a bad id throws and leaves the stored values
// and given flags as they were.
void transformer::set_value(std::uint64_t id, double value, bool given) {
    if (id >= evRealCount) {
        throw std::out_of_range("bitset::set");
    }
    real_.set(id, value, given);
}

// Appends one slot for each terminal and for the branch, with a null pin and index 0 until a node
// is assigned. Because it appends, a second call on the same instance would double the slots.
void transformer::allocate_nodes() {
    pin_nodes.insert(pin_nodes.end(), evSlotCount, nullptr);
    node_indices.insert(node_indices.end(), evSlotCount, 0);
}

gc::parameter_table const* transformer::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}

void transformer::get_additional_device_parameters(parameter_map& parameters) {
    get_model_name_parm(parameters);
    get_terminal_name_parms(parameters);
}

// Compares node indices, so two windings wired across the same pair of nodes are refused in either
// polarity. With equal polarity and a ratio of 1 the branch row would cancel to zero and the
// matrix would be singular; with other ratios, or reversed, the row would force the shared voltage
// to zero. A failed check does not end the method, so one call can report wiring and turns
// together.
bool transformer::error_checking() {
    bool ok = true;
    std::uint64_t const t2 = node(evT2);
    std::uint64_t const b2 = node(evB2);
    std::uint64_t const t1 = node(evT1);
    std::uint64_t const b1 = node(evB1);
    if ((t2 == t1 && b2 == b1) || (t2 == b1 && b2 == t1)) {
        voltaic::glError.do_named_packet("XFMR-1", get_name());
        ok = false;
    }
    // A value of 0 passes the range declared in init_device but would make the ratio zero or
    // divide by zero in preprocess. The negated comparison also catches NaN, which a plain test
    // for <= 0 would let through.
    for (auto const& [id, name] : {std::pair{evN1, "n1"}, std::pair{evN2, "n2"}}) {
        // Inside the declared range, but no number of turns.
        if (!(real_[id] > 0.0)) {
            voltaic::glError.do_named_packet("XFMR-2", get_name(), std::string(name), real_[id]);
            ok = false;
        }
    }
    return ok;
}

// The division by n1 relies on error_checking having refused zero turns, so the check has to come
// first. With n1 = 10 and n2 = 5 the ratio is 0.5. On failure the entries are left alone and the
// result is false.
vd::all_true_return transformer::preprocess(double /*temperature*/, gc::flattened* /*circuit*/) {
    bool const ok = error_checking();
    if (ok) {
        // One instance; the base scales every entry by m once.
        first_row_ = 1.0;
        turns_ratio_ = real_[evN2] / real_[evN1];
        second_column_ = turns_ratio_;
        first_column_ = 1.0;
    }
    return vd::all_true_return(ok);
}

// The node in this slot stands for a current and not a voltage, hence its branch type. get_stamp
// and the current outputs both read it through evBranch.
void transformer::create_internal_nodes(gc::flattened* circuit) {
    find_node("p", get_name(), evBranch, circuit, false);
    set_node_type(evBranch, gc::node::evBranch);
}

void transformer::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check) {
    // Each winding conducts at DC; the two windings are never joined to each other.
    add_conducting_pair(check, node_id(evT2), node_id(evB2));
    add_conducting_pair(check, node_id(evT1), node_id(evB1));
}

// The branch row states V(t2,b2) - ratio·V(t1,b1) = 0, and the branch column feeds its current
// into the node equations of both windings. With a ratio of 0.5, 8 V on winding 1 gives 4 V on
// winding 2; 2 A into t2 goes with -1 A into t1, so 4·2 + 8·(-1) = 0 and no power is lost.
vd::all_true_return transformer::get_stamp(voltaic::solver::stamps& store,
                                           gc::flattened* /*circuit*/) {
    std::uint64_t const t2 = node(evT2);
    std::uint64_t const b2 = node(evB2);
    std::uint64_t const t1 = node(evT1);
    std::uint64_t const b1 = node(evB1);
    std::uint64_t const br = node(evBranch);
    // A null stamp is dropped here, so linear_stamps gets no null pointers from this method.
    auto keep = [this](voltaic::solver::stamp* s) {
        if (s != nullptr) {
            linear_stamps.push_back(s);
        }
    };
    constexpr auto kind = voltaic::stamp_id::linear_static;
    keep(store.get_row_doublet(br, t2, b2, &first_row_, kind));
    keep(store.get_col_doublet(t2, b2, br, &first_column_, kind));
    // The nodes are given as b1, t1, bottom first, which supplies the minus sign of winding 1; the
    // column below does the same. Swapping just one of the two would break the power balance
    // between the windings.
    keep(store.get_row_doublet(br, b1, t1, &turns_ratio_, kind));
    keep(store.get_col_doublet(b1, t1, br, &second_column_, kind));
    // Both calls follow the last keep, so that the complete set of stamps is in place when entries
    // are fixed and scaled by m.
    fix_stamps();
    apply_multiplicity_linear();
    return vd::all_true_return(true);
}

// ---- registration --------------------------------------------------------------------------

namespace {

// Runs once for the real table and once for the complex one, so both offer the same names and
// units and differ in reader, value type and default output.
void declare_outputs(gd::output_parameter_table& table, bool complex) {
    using out = transformer::output_funcs;
    using builder = gd::output_parameter_table_easy_init;
    auto reader = [complex](auto real_reader, auto complex_reader, gd::output_parameter& entry) {
        if (complex) {
            entry.reader = complex_output(complex_reader);
            entry.value_type = gd::output_parameter::csComplex;
        } else {
            entry.reader = real_output(real_reader);
            entry.value_type = gd::output_parameter::csReal;
        }
    };
    {
        builder pins(table, builder::evPinCurrent);
        struct pin_row {
            char const* name;
            real_output r;
            complex_output c;
            char const* description;
            bool reverse;
        };
        // Winding 1 is served by the "out" readers and winding 2 by the "in" readers. The b1 and
        // b2 rows are the negated t1 and t2 currents, so they are kept out of the print-all set,
        // where they would add nothing new.
        for (pin_row const& row :
             {pin_row{"t1", &out::get_current_out, &out::get_complex_current_out, "current", false},
              pin_row{"b1", &out::get_reverse_current_out, &out::get_complex_reverse_current_out,
                      "reverse current", true},
              pin_row{"t2", &out::get_current_in, &out::get_complex_current_in, "current", false},
              pin_row{"b2", &out::get_reverse_current_in, &out::get_complex_reverse_current_in,
                      "reverse current", true}}) {
            pins(row.name);
            gd::output_parameter& e = pins.pending();
            reader(row.r, row.c, e);
            e.unit = "amps";
            e.description = row.description;
            e.out_with_all = !row.reverse;
        }
        pins.finish_parameter();
    }
    {
        builder power(table, builder::evPower);
        gd::output_parameter& e = power.pending();
        reader(&out::get_power, &out::get_complex_power, e);
        e.unit = "watts";
        e.description = "power dissipated";
        power.finish_parameter();
    }
    builder vars(table, builder::evVariable);
    struct var_row {
        char const* name;
        real_output r;
        complex_output c;
        char const* unit;
        char const* description;
        bool by_default;
    };
    // p can be asked for by name but is not among the default outputs; it uses the same readers as
    // the power entry above.
    for (var_row const& row : {var_row{"v1", &out::get_voltage_out, &out::get_complex_voltage_out,
                                       "volts", "voltage", true},
                               var_row{"i1", &out::get_current_out, &out::get_complex_current_out,
                                       "amps", "current", true},
                               var_row{"v2", &out::get_voltage_in, &out::get_complex_voltage_in,
                                       "volts", "voltage", true},
                               var_row{"i2", &out::get_current_in, &out::get_complex_current_in,
                                       "amps", "current", true},
                               var_row{"p", &out::get_power, &out::get_complex_power, "watts",
                                       "power dissipated", false}}) {
        vars(row.name);
        gd::output_parameter& e = vars.pending();
        reader(row.r, row.c, e);
        e.unit = row.unit;
        e.description = row.description;
        // The device's default output (operating point, time points) is the real table's.
        e.out_with_init = row.by_default && !complex;
    }
    vars.finish_parameter();
}

} // namespace

// The lower bound of 0 for n1 and n2 still admits 0, which error_checking refuses later; m starts
// at 1, so a fractional multiplicity is out of range. The output tables are filled through the
// manifest entry looked up under the same csType.
void transformer::init_device() {
    gc::devices::register_device<transformer>(csType);
    gc::devices::add_device_to_group(csType, "linear");
    gc::devices::add_device_to_group(csType, "static");
    double const largest = std::numeric_limits<double>::max();
    gc::devices::add_instance_parameters(csType)("n1", evN1)
        .def(1.0)
        .range(0.0, largest)
        .description("Turns winding 1")("n2", evN2)
        .def(1.0)
        .range(0.0, largest)
        .description("Turns winding 2")("m", evM)
        .def(1.0)
        .range(1.0, largest)
        .description("Multiplicity factor")
        .alias("mi", "m")
        .finish();
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "TRANSFORMER";
    {
        gd::pin_table_easy_init pins(m.pins);
        pins("t2")("b2")("t1")("b1").finish_pin();
    }
    declare_outputs(m.real_outputs, false);
    declare_outputs(m.complex_outputs, true);
}

} // namespace voltaic::plugin::device
