// The hysteresis block's registration, parameters and set-up: the corner points and the slope,
// the internal branch node, the topology and the stamps.
#include "voltaic/devpack_isspice_cm/isspice_cm_hyst.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/devices/ac_evaluation.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>
#include <granite/circuit/flattened/topology/check.h>
#include <granite/circuit/flattened/topology/graph.h>

#include <cmath>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;

namespace {

// Registers the block and turns one instance's parameters into matrix entries. init_device fills
// the registries for the kind; after that each instance works on its own members. allocate_nodes
// must come before create_internal_nodes, which fills the third slot, and get_stamp needs all
// three nodes. preprocess derives the corners and the slope that the evaluation reads. get_stamp
// hands out the addresses of members, and the evaluation later writes new values into those same
// members, so the device must not move once it is stamped.
void declare_instance_table() {
    using hy = isspice_cm_hyst;
    // Each ("name", id) opens a parameter, and the calls after it apply to that one: "input low"
    // describes in_low although it stands beside "in_high". Ids count separately for real and
    // integer parameters, so in_low and fraction both have id 0. The defaults must agree with
    // those set in the constructor.
    gc::devices::add_instance_parameters(hy::csType)("in_low", hy::evInLow)
        .def(0.0)
        .description("input low")("in_high", hy::evInHigh)
        .def(1.0)
        .description("input high")("hyst", hy::evHyst)
        .def(0.1)("m", hy::evM)
        .def(1.0)
        .range_lower('[', 1.0)
        .description("Multiplicity factor")("out_lower_limit", hy::evOutLowerLimit)
        .def(0.0)
        .description("out lower limit")("out_upper_limit", hy::evOutUpperLimit)
        .def(1.0)
        .description("out upper limit")("input_domain", hy::evInputDomain)
        .def(0.1)
        .description("input domain for smoothing")("fraction", hy::evFraction)
        .def(1)
        .description("flag for smoothing")
        .alias("mi", "m")
        .finish();
}

// The reader is stored type-erased and must be cast back to its exact function pointer type, so
// Reader is deduced from the function passed, and the value type has to match what that function
// returns.
template <typename Reader>
void add_output(gd::output_parameter_table_easy_init& builder, char const* name, Reader reader,
                std::uint32_t type, char const* unit, char const* description, bool out_with_init) {
    builder(name);
    gd::output_parameter& e = builder.pending();
    e.reader = reader;
    e.value_type = type;
    e.unit = unit;
    e.description = description;
    e.out_with_init = out_with_init;
}

// One output table: the variables v, i and p, the branch current as pin current "p", and the
// power entry.
template <typename Reader>
void declare_table(gd::output_parameter_table& table, std::uint32_t type, Reader voltage,
                   Reader current, Reader power, bool real) {
    using builder = gd::output_parameter_table_easy_init;
    {
        builder vars(table, builder::evVariable);
        add_output(vars, "v", voltage, type, "volts", real ? "" : "voltage", real);
        add_output(vars, "i", current, type, "amps", real ? "" : "current", real);
        add_output(vars, "p", power, type, real ? "watts" : "", "", false);
        // Opening i completed v, and opening p completed i; the last entry has no successor and is
        // closed here.
        vars.finish_parameter();
    }
    {
        builder pins(table, builder::evPinCurrent);
        // This "p" is named after the branch node and reads the current, unlike the variable "p"
        // above, which is the power.
        add_output(pins, "p", current, type, "amps", "", false);
        pins.finish_parameter();
    }
    // The power entry has no name, so it is pending as soon as the builder exists.
    builder total(table, builder::evPower);
    total.pending().reader = power;
    total.pending().value_type = type;
    total.pending().unit = "watts";
    total.pending().description = "total device power";
    total.finish_parameter();
}

void declare_manifest() {
    using out = isspice_cm_hyst::output_funcs;
    // lookup returns the registry's own entry by reference; a copy would lose everything assigned
    // below.
    gd::manifest& m = gd::manifest::lookup(isspice_cm_hyst::csType);
    m.display_name = "ISSPICE_CM_HYST";
    {
        gd::pin_table_easy_init pins(m.pins);
        pins("in");
        pins.pending().terminal = "IN";
        pins("out");
        pins.pending().terminal = "OUT";
        pins.finish_pin();
    }
    declare_table(m.real_outputs, gd::output_parameter::csReal, &out::get_voltage,
                  &out::get_current, &out::get_power, true);
    declare_table(m.complex_outputs, gd::output_parameter::csComplex, &out::get_complex_voltage,
                  &out::get_complex_current, &out::get_complex_power, false);
}

} // namespace

isspice_cm_hyst::isspice_cm_hyst() : vd::device(2, 1, 0, 1, 0) {
    // Positional, in the order of et_real: the sixth value is input_domain and the last is m.
    // Reordering the enum means reordering this list. The given bits stay clear, so defaults don't
    // count as given.
    double_params = {0.0, 1.0, 0.1, 0.0, 1.0, 0.1, 1.0};
    int_params = {1};
}

void isspice_cm_hyst::init_device() {
    gc::devices::register_device<isspice_cm_hyst>(csType);
    voltaic::devices::ac_evaluation::note<isspice_cm_hyst>(csType);
    // "accept_timepoint": the state is committed at accepted points; "non-analytical": the
    // restart files carry it.
    for (char const* group : {"nonlinear", "accept_timepoint", "non-analytical"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    declare_instance_table();
    declare_manifest();
}

// ---- parameters ------------------------------------------------------------------------------

std::uint64_t isspice_cm_hyst::get_self_size() const {
    return sizeof(isspice_cm_hyst);
}
double isspice_cm_hyst::get_multiplicity() {
    return double_params[evM];
}
// Writes the element whose address get_stamp passes for the output column, and leaves the given
// bit as it is.
void isspice_cm_hyst::set_multiplicity(double m) {
    double_params[evM] = m;
}
// Counts the pins only; the branch node has a slot but is not a pin.
std::int32_t isspice_cm_hyst::get_num_nodes() {
    return 2;
}

// The slots are appended, so csIn, csOut and csBranch index them correctly only if both vectors
// were empty before. Pointers start null and indices at 0.
void isspice_cm_hyst::allocate_nodes() {
    // in, out, the branch p.
    pin_nodes.insert(pin_nodes.end(), 3, nullptr);
    node_indices.insert(node_indices.end(), 3, 0);
}

gc::parameter_table const* isspice_cm_hyst::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}

double isspice_cm_hyst::get_value(std::uint64_t id) {
    return double_params.at(id);
}
std::int32_t isspice_cm_hyst::get_value_int(std::uint64_t id) {
    return int_params.at(id);
}
bool isspice_cm_hyst::is_given(std::uint64_t id) {
    return given.test(id);
}
bool isspice_cm_hyst::is_given_int(std::uint64_t id) {
    return int_given.test(id);
}

// An id out of range throws before any flag changes. A call with is_given_now false replaces the
// value but does not clear an earlier given bit.
void isspice_cm_hyst::set_value(std::uint64_t id, double value, bool is_given_now) {
    double_params.at(id) = value;
    if (is_given_now) {
        given.set(id);
    }
}

// The type of the value picks the overload: id 0 with 1 sets fraction, id 0 with 1.0 sets in_low.
void isspice_cm_hyst::set_value(std::uint64_t id, std::int32_t value, bool is_given_now) {
    int_params.at(id) = value;
    if (is_given_now) {
        int_given.set(id);
    }
}

// ---- set-up ----------------------------------------------------------------------------------

vd::all_true_return isspice_cm_hyst::preprocess(double /*temperature*/,
                                                gc::flattened* /*circuit*/) {
    reset_state();
    double const in_low = get_value(evInLow);
    double const in_high = get_value(evInHigh);
    double const hyst = get_value(evHyst);
    double const domain = get_value(evInputDomain);
    // With the defaults (0, 1, hyst 0.1) the rising curve has its corners at 0.1 and 1.1, the
    // falling one at -0.1 and 0.9.
    rise_low = in_low + hyst;
    rise_high = in_high + hyst;
    fall_high = in_high - hyst;
    fall_low = in_low - hyst;
    // Equal inputs give an infinite slope and NaN entries; in_high below in_low would put the
    // corners of each curve in the wrong order, and the zones would overlap.
    if (!(in_high > in_low)) {
        // The negated comparison also brings NaN limits here.
        voltaic::glError.do_named_packet("HYST-1", get_name(), in_high, in_low);
        return vd::all_true_return(false);
    }
    // The two rounded corners of a curve must not overlap.
    double const half_width = 0.5 * (in_high - in_low);
    // A NaN domain fails the first test and is refused too. With the defaults half_width is 0.5: a
    // domain of 0.5 passes and shrinks the straight segment to a point, while 0.6 is refused.
    if (!(domain >= 0.0) || domain > half_width) {
        voltaic::glError.do_named_packet("HYST-2", get_name(), domain, half_width);
        return vd::all_true_return(false);
    }
    // The divisor is positive after the first check. The slope may be negative: limits 2 and -1
    // over an input span of 1 give -3, an inverting block.
    slope = (get_value(evOutUpperLimit) - get_value(evOutLowerLimit)) / (in_high - in_low);
    return vd::all_true_return(true);
}

void isspice_cm_hyst::create_internal_nodes(gc::flattened* circuit) {
    // Without the third slot from allocate_nodes there is nowhere to put the branch node.
    if (pin_nodes.size() <= csBranch) {
        return;
    }
    find_node("p", get_name(), csBranch, circuit, false);
    // The unknown of this node is a current, not a voltage.
    set_node_type(csBranch, gc::node::evBranch);
    set_node_type(csOut, gc::node::evNonlinear);
}

void isspice_cm_hyst::check_topology(gc::topology::graph const& graph, gc::topology::check& check) {
    // The output is driven against ground; the input must find its connection and its DC path
    // through other devices.
    gc::id const out = node_id(csOut);
    gc::id const ground = graph.global_ground();
    // An output tied to ground would only be linked to itself.
    if (out == ground) {
        return;
    }
    // Both maps get the link in both directions, because the driven output gives a connection as
    // well as a DC path.
    for (auto* links : {&check.net_links, &check.dc_links}) {
        (*links)[out].insert(ground);
        (*links)[ground].insert(out);
    }
}

vd::all_true_return isspice_cm_hyst::get_stamp(voltaic::solver::stamps& store,
                                               gc::flattened* /*circuit*/) {
    using voltaic::stamp_id::linear_static;
    using voltaic::stamp_id::nonlinear_static;
    std::uint64_t const in = node(csIn);
    std::uint64_t const out = node(csOut);
    std::uint64_t const branch = node(csBranch);
    // KCL at the output: m instances' branch currents flow into it.
    if (voltaic::solver::stamp* s =
            store.get_singleton(out, branch, &double_params[evM], linear_static)) {
        // A null answer means there is no entry to keep, so each pointer is tested before it joins
        // a list.
        linear_stamps.push_back(s);
    }
    if (voltaic::solver::stamp* s =
            store.get_singleton(branch, out, &output_coefficient, linear_static)) {
        linear_stamps.push_back(s);
    }
    if (voltaic::solver::stamp* s =
            store.get_singleton(branch, in, &input_jacobian, nonlinear_static)) {
        // Nonlinear, unlike the two entries above, because each evaluation rewrites it. At 0.6 V
        // on the default rising curve it becomes -1, and the right-hand side 0.5.
        own_lists().nl_static_stamps.push_back(s);
    }
    if (voltaic::solver::rhs_pair* pair =
            store.get_rhs_pair(0, branch, &output_value, nonlinear_static)) {
        own_lists().rhs_pairs.push_back(pair);
    }
    fix_stamps();
    static_cast<void>(apply_multiplicity_linear());
    flags |= evAlwaysEvaluate;
    return vd::all_true_return(true);
}

double isspice_cm_hyst::apply_multiplicity_linear() {
    return get_multiplicity();
}

void isspice_cm_hyst::print_node_without_stamp(
    std::map<std::uint64_t, std::string> const& /*unused*/) {}

// Resets only the values the stamps point to. The state is left alone, so preprocess, which calls
// this, does not move the block to another curve.
void isspice_cm_hyst::reset_state() {
    output_coefficient = 1.0;
    input_jacobian = 1.0;
    output_value = 0.0;
}

} // namespace voltaic::plugin::device
