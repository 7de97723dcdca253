/*
 * Models an ideal transmission line with a delay as two ports, each a resistor in series with a
 * controlled source that depends on the far port's voltage and current. preprocess checks the
 * parameters and settles impedance and delay, then get_stamp hands the matrix the addresses of
 * member variables. After that evaluate_dc and evaluate_ac only rewrite those members, so both
 * must leave the shared ones right for their own analysis. Instance values take precedence over
 * model values, and the marks of what was given decide between them. The rest registers the
 * device, its parameters and its outputs, and checks model cards.
 */
#include "voltaic/devpack_common/tline.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/devices/nodes.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>
#include <granite/circuit/flattened/topology/check.h>
#include <granite/language/id.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;

// These counts match what get_stamp adds: 6 linear entries, 4 nonlinear static ones and 2
// right-hand sides, with none for charge. Adding an entry there means changing them here.
tline::tline() : tline(6, 4, 0, 2, 0) {}

tline::tline(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic,
             std::uint64_t n_rhs, std::uint64_t n_charge_rhs)
    : vd::device(n_linear, n_nl_static, n_nl_dynamic, n_rhs, n_charge_rhs) {}

std::uint64_t tline::get_self_size() const {
    return sizeof(tline);
}
double tline::get_multiplicity() {
    return inst_values_[evM];
}
// Stores the factor without marking it as given and without rescaling any matrix entry.
void tline::set_multiplicity(double m) {
    inst_values_[evM] = m;
}
// Counts the pins only; the four internal nodes come from create_internal_nodes.
std::int32_t tline::get_num_nodes() {
    return 4;
}

// The two arrays grow together, so that one slot number serves for both the node pointer and its
// index.
void tline::allocate_nodes() {
    pin_nodes.insert(pin_nodes.end(), evSlotCount, nullptr);
    node_indices.insert(node_indices.end(), evSlotCount, 0);
}

gc::parameter_table const* tline::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}

gc::parameter_table const* tline::get_model_table() {
    return &gc::devices::get_model_parameter_table(csType);
}

double tline::get_value(std::uint64_t id) {
    // The id is checked before it is used as an index, and a bad one throws instead of returning a
    // value.
    if (id >= csParamCount) {
        throw std::out_of_range("bitset::test");
    }
    return inst_values_[id];
}

bool tline::is_given(std::uint64_t id) {
    return given_values_.test(id);
}

// A call with given = false stores the value but does not clear an earlier mark, so a parameter
// once given stays given.
void tline::set_value(std::uint64_t id, double value, bool given) {
    if (id >= csParamCount) {
        throw std::out_of_range("bitset::set");
    }
    inst_values_[id] = value;
    if (given) {
        given_values_.set(id);
    }
}

void tline::get_additional_device_parameters(parameter_map& parameters) {
    get_model_name_parm(parameters);
    get_terminal_name_parms(parameters);
}

// Also false when the device has no model card, which lets callers ask without a null check of
// their own.
bool tline::model_gives(std::uint64_t id) const {
    return model_card() != nullptr && model_card()->is_user_parameter(id);
}
// Has no null check, so it may be called only after model_gives has returned true for the same id.
double tline::model_value(std::uint64_t id) const {
    return model_card()->get_double_parameter(id);
}

// Checks the values that preprocess is about to use. The first two errors are collected; from the
// delay on, the first error ends the check, since the later tests build on it. Model values of z0,
// td and f are not tested here, because tline_model_preprocessor does that on the card.
bool tline::error_checking() {
    bool ok = true;
    std::uint64_t const ip = node(evIp);
    std::uint64_t const in = node(evIn);
    std::uint64_t const op = node(evOp);
    std::uint64_t const on = node(evOn);
    // Both ports sit on the same two nodes, either straight or crossed over.
    if ((ip == op && in == on) || (ip == on && op == in)) {
        voltaic::glError.do_named_packet("TLINE-1", get_name());
        ok = false;
    }
    // The instance value matters only if it will be used, that is, when it was given or the model
    // offers none. The negated comparison also catches NaN.
    if (!(inst_values_[evZ0] > 0.0) && (given_values_.test(evZ0) || !model_gives(evZ0))) {
        voltaic::glError.do_named_packet("TLINE-2", get_name(), std::string("z0"),
                                         std::string("<= 0"), inst_values_[evZ0]);
        ok = false;
    }
    bool const td_given = given_values_.test(evTd) || model_gives(evTd);
    bool const f_given = given_values_.test(evF) || model_gives(evF);
    // The defaults of td and f are both zero, so without this test the delay would come out as nl
    // / 0.
    if (!td_given && !f_given) {
        voltaic::glError.do_named_packet("TLINE-3", get_name());
        return false;
    }
    // A zero delay leaves the history no time to interpolate over: no line of this kind.
    if (given_values_.test(evTd) && !(inst_values_[evTd] > 0.0)) {
        voltaic::glError.do_named_packet("TLINE-2", get_name(), std::string("td"),
                                         std::string("<= 0"), inst_values_[evTd]);
        return false;
    }
    // Tested even when a delay is given, so a bad frequency is refused although it would not be
    // used.
    if (given_values_.test(evF) && !(inst_values_[evF] > 0.0)) {
        voltaic::glError.do_named_packet("TLINE-2", get_name(), std::string("f"),
                                         std::string("<= 0"), inst_values_[evF]);
        return false;
    }
    // nl counts only when the delay has to be computed as nl / f; a delay given anywhere makes it
    // irrelevant.
    if (!td_given) {
        double const nl =
            given_values_.test(evNl) || !model_gives(evNl) ? inst_values_[evNl] : model_value(evNl);
        if (!(nl > 0.0)) {
            voltaic::glError.do_named_packet("TLINE-2", get_name(), std::string("nl"),
                                             std::string("<= 0"), nl);
            return false;
        }
    }
    return ok;
}

// Must succeed before the device is stamped or evaluated, since impedance, conductance and delay
// get their values here. On an error those values are left alone and the result is false.
vd::all_true_return tline::preprocess(double /*temperature*/, gc::flattened* /*circuit*/) {
    bool const ok = error_checking();
    if (ok) {
        // One line; the base scales every entry by m once.
        coupling_ = 1.0;
        branch_gain_ = 1.0;
        source_1_ = 0.0;
        source_2_ = 0.0;
        impedance_ = inst_values_[evZ0];
        if (!given_values_.test(evZ0) && model_gives(evZ0)) {
            impedance_ = model_value(evZ0);
        }
        coupling_current_ = -impedance_;
        // A delay on the instance wins, then one on the model, and only then nl / f. A model's
        // delay therefore also beats a frequency given on the instance.
        if (!given_values_.test(evTd)) {
            if (model_gives(evTd)) {
                // The delay is stored without marking it as given, so a repeated preprocess works
                // it out again from the model or from nl and f instead of taking it for a user's
                // value.
                inst_values_[evTd] = model_value(evTd);
            } else {
                double const nl = given_values_.test(evNl) || !model_gives(evNl)
                                      ? inst_values_[evNl]
                                      : model_value(evNl);
                double const f = given_values_.test(evF) || !model_gives(evF) ? inst_values_[evF]
                                                                              : model_value(evF);
                // With nl at its default of 0.25 and f = 1e9 the delay is 2.5e-10 seconds.
                // error_checking has already made sure that f is positive on this path.
                inst_values_[evTd] = nl / f;
            }
        }
        // For a 50 ohm line this is 0.02; the division is covered by the impedance checks.
        conductance_ = 1.0 / impedance_;
    }
    granite::language::et_id const dialect = get_language();
    // In these two dialects a tolerance the user left out becomes 0.5 in place of the table's
    // default (2 for rel, 1e-12 for abs). It is marked as given, so later code sees it as a set
    // value.
    if (dialect == granite::language::evIdPspice || dialect == granite::language::evIdIsspice) {
        if (!given_values_.test(evAbs)) {
            set_value(evAbs, 0.5, true);
        }
        if (!given_values_.test(evRel)) {
            set_value(evRel, 0.5, true);
        }
    }
    flags |= evAlwaysEvaluate;
    return vd::all_true_return(ok);
}

// i1 and i2 are the points between each port's resistor and its source; b1 and b2 carry the source
// currents. get_stamp looks up all four, so they must exist before it runs.
void tline::create_internal_nodes(gc::flattened* circuit) {
    find_node("b1", get_name(), evB1, circuit, false);
    find_node("b2", get_name(), evB2, circuit, false);
    find_node("i1", get_name(), evI1, circuit, false);
    find_node("i2", get_name(), evI2, circuit, false);
    // Their unknowns are branch currents.
    set_node_type(evB1, gc::node::evBranch);
    set_node_type(evB2, gc::node::evBranch);
}

void tline::get_nodes(vd::nodes& marks) {
    for (std::uint64_t slot : {evIp, evIn, evOp, evOn, evB1, evB2, evI1, evI2}) {
        marks.set_node_flag(node(slot), 0);
    }
}

void tline::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check) {
    // Each port is a resistance between its pins; the ports are not joined to each other.
    add_conducting_pair(check, node_id(evIp), node_id(evIn));
    add_conducting_pair(check, node_id(evOp), node_id(evOn));
}

// Port 1 is a resistor from ip to i1 and a source from i1 to in, whose current is b1. Row b1 sets
// that source's voltage to V(op,on) plus the impedance times the current b2; port 2 is the mirror
// image. The entries keep the addresses of the members, so the evaluate functions change the
// matrix by writing those members.
vd::all_true_return tline::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/) {
    std::uint64_t const ip = node(evIp);
    std::uint64_t const in = node(evIn);
    std::uint64_t const op = node(evOp);
    std::uint64_t const on = node(evOn);
    std::uint64_t const i1 = node(evI1);
    std::uint64_t const i2 = node(evI2);
    std::uint64_t const b1 = node(evB1);
    std::uint64_t const b2 = node(evB2);
    using voltaic::stamp_id::et_kind;
    // Files each entry under the list for its kind; both frequency kinds share one list. The store
    // may return null, and such an entry is left out.
    auto keep = [this](voltaic::solver::stamp* s, et_kind kind) {
        if (s == nullptr) {
            return;
        }
        if (kind == voltaic::stamp_id::linear_static) {
            linear_stamps.push_back(s);
        } else if (kind == voltaic::stamp_id::nonlinear_static) {
            own_lists().nl_static_stamps.push_back(s);
        } else {
            own_lists().freq_stamps.push_back(s);
        }
    };
    // Eight is the number of frequency entries added below: real and imaginary parts for two
    // doublets and two single entries.
    if (own_lists().freq_stamps.capacity() < 8) {
        own_lists().freq_stamps.reserve(8);
    }
    constexpr auto lin = voltaic::stamp_id::linear_static;
    constexpr auto nls = voltaic::stamp_id::nonlinear_static;
    constexpr auto fre = voltaic::stamp_id::freq_static;
    constexpr auto fim = voltaic::stamp_id::freq_dynamic;
    // The six linear entries hold the resistors and the fixed half of the sources. Their values do
    // not depend on the solution or the frequency.
    keep(store.get_quartet(ip, i1, ip, i1, &conductance_, lin), lin);
    keep(store.get_quartet(op, i2, op, i2, &conductance_, lin), lin);
    keep(store.get_row_doublet(b1, i1, in, &branch_gain_, lin), lin);
    keep(store.get_col_doublet(i1, in, b1, &branch_gain_, lin), lin);
    keep(store.get_row_doublet(b2, i2, on, &branch_gain_, lin), lin);
    keep(store.get_col_doublet(i2, on, b2, &branch_gain_, lin), lin);
    keep(store.get_row_doublet(b1, on, op, &coupling_, nls), nls);
    keep(store.get_row_doublet(b2, in, ip, &coupling_, nls), nls);
    // The zeros fill the places of the second row and column, which leaves one entry: row b1,
    // column b2. It is the same place the single frequency entries use further down.
    keep(store.get_quartet(b1, 0, b2, 0, &coupling_current_, nls), nls);
    keep(store.get_quartet(b2, 0, b1, 0, &coupling_current_, nls), nls);
    for (auto const& [row, slot] : {std::pair{b1, &source_1_}, std::pair{b2, &source_2_}}) {
        if (voltaic::solver::rhs_pair* pair = store.get_rhs_pair(row, 0, slot, nls)) {
            own_lists().rhs_pairs.push_back(pair);
        }
    }
    // The far-end coupling again, at the same places as the nonlinear entries but from separate
    // members, since at a frequency it has a real and an imaginary part. evaluate_ac zeroes the
    // other set so the two do not add up.
    keep(store.get_row_doublet(b1, on, op, &ac_coupling_re_, fre), fre);
    keep(store.get_row_doublet(b1, on, op, &ac_coupling_im_, fim), fim);
    keep(store.get_row_doublet(b2, in, ip, &ac_coupling_re_, fre), fre);
    keep(store.get_row_doublet(b2, in, ip, &ac_coupling_im_, fim), fim);
    keep(store.get_singleton(b1, b2, &ac_current_re_, fre), fre);
    keep(store.get_singleton(b1, b2, &ac_current_im_, fim), fim);
    keep(store.get_singleton(b2, b1, &ac_current_re_, fre), fre);
    keep(store.get_singleton(b2, b1, &ac_current_im_, fim), fim);
    fix_stamps();
    apply_multiplicity_linear();
    return vd::all_true_return(true);
}

// Without a delay the two branch equations read V1 - z0*I1 = V2 + z0*I2 and V2 - z0*I2 = V1 +
// z0*I1. Their sum gives I1 = -I2, and then V1 = V2, so at DC the line is a plain pair of wires
// and the impedance drops out.
void tline::evaluate_dc(double* x, vd::device_input const& input) {
    double const z0 = impedance_;
    // Set on each call, because evaluate_ac leaves this member at zero.
    coupling_ = 1.0;
    // The conductance floor keeps the pair of wires from being a loop of ideal sources.
    coupling_current_ = input.device_gmin * z0 - z0;
    // The coupled terms of row b1 at the present solution, in the same order and with the same
    // signs as its matrix entries; the next line does so for row b2. The small floor term is not
    // part of them.
    source_1_ = x[node(evOn)] - x[node(evOp)] - z0 * x[node(evB2)];
    source_2_ = x[node(evIn)] - x[node(evIp)] - z0 * x[node(evB1)];
    // Comes last, since the factor m has to act on the values just written.
    apply_multiplicity_all();
}

// The far end is seen through a phase shift of exp(-j*2*pi*f*td). With f = 1e9 and td = 2.5e-10
// the angle is -pi/2, so the coupling is -j and the current term is +j times the impedance. At
// zero frequency it becomes 1 and -z0, as at DC. The delay must already have been settled by
// preprocess.
void tline::evaluate_ac(double* /*x*/, vd::device_input const& input) {
    double const theta = -(6.283185307179586 * input.frequency) * inst_values_[evTd];
    ac_coupling_re_ = std::cos(theta);
    ac_coupling_im_ = std::sin(theta);
    // Clears the DC coupling, which shares matrix places with the frequency entries and would
    // otherwise be added to them.
    coupling_ = 0.0;
    coupling_current_ = 0.0;
    ac_current_re_ = -ac_coupling_re_ * impedance_;
    ac_current_im_ = -ac_coupling_im_ * impedance_;
    apply_multiplicity_ac();
}

// ---- registration --------------------------------------------------------------------------

namespace {

// One list of rows feeds both the model table and the instance table, so names, defaults and
// bounds cannot drift apart. The lower bound of zero is inclusive; that z0, td, f and nl must be
// above zero is enforced by error_checking and tline_model_preprocessor.
void declare_parameters() {
    struct row {
        char const* name;
        std::uint64_t id;
        double def;
        double lower;
        char const* description;
    };
    static constexpr row csRows[] = {
        {"z0", tline::evZ0, 50.0, 0.0, "Characterisic impedance"},
        {"td", tline::evTd, 0.0, 0.0, "Delay"},
        {"f", tline::evF, 0.0, 0.0, "Characterisic frequency"},
        {"nl", tline::evNl, 0.25, 0.0, "Wavelength"},
        {"icv1", tline::evIcv1, 0.0, 0.0, "Initial condition"},
        {"ici1", tline::evIci1, 0.0, 0.0, "Initial condition"},
        {"icv2", tline::evIcv2, 0.0, 0.0, "Initial condition"},
        {"ici2", tline::evIci2, 0.0, 0.0, "Initial condition"},
        {"rel", tline::evRel, 2.0, 0.0, "reltol for inserting breakpoints"},
        {"abs", tline::evAbs, 1e-12, 0.0, "abstol for inserting breakpoints"},
        {"m", tline::evM, 1.0, 1.0, "Multiplicity factor"},
    };
    {
        gc::parameter_table_easy_init model = gc::devices::add_model_parameters(tline::csType);
        for (row const& r : csRows) {
            // The order of the ids decides what a model card may carry: rel, abs and m are meant
            // for the instance alone. A new parameter's place in that order therefore matters.
            if (r.id <= tline::evIci2) {
                model(r.name, r.id).def(r.def).range_lower('[', r.lower).description(r.description);
            }
        }
        model.alias("zo", "z0").finish();
    }
    gc::parameter_table_easy_init instance = gc::devices::add_instance_parameters(tline::csType);
    for (row const& r : csRows) {
        instance(r.name, r.id).def(r.def).range_lower('[', r.lower).description(r.description);
    }
    // The alias for m exists only here, as the model table has no such parameter.
    instance.alias("zo", "z0").alias("mi", "m").finish();
}

// Fills two tables, one with real readers and one with complex readers. Each is built in three
// groups, pin currents, power and named variables, and each group is closed with finish_parameter.
void declare_outputs(gd::manifest& m) {
    using out = tline::output_funcs;
    using builder = gd::output_parameter_table_easy_init;
    // Starts a new entry and returns a reference to it while it is still pending, so a caller can
    // adjust flags or the label. Do that before starting the next entry.
    auto entry = [](builder& b, char const* name, auto reader, std::uint32_t type, char const* unit,
                    char const* description) -> gd::output_parameter& {
        b(name);
        gd::output_parameter& e = b.pending();
        e.reader = reader;
        e.value_type = type;
        e.unit = unit;
        e.description = description;
        return e;
    };
    constexpr std::uint32_t re = gd::output_parameter::csReal;
    constexpr std::uint32_t cx = gd::output_parameter::csComplex;
    {
        builder pins(m.real_outputs, builder::evPinCurrent);
        entry(pins, "ip", real_output(&out::get_current_in), re, "amps", "current");
        entry(pins, "in", real_output(&out::get_reverse_current_in), re, "amps", "reverse current")
            .out_with_all = false;
        entry(pins, "op", real_output(&out::get_current_out), re, "amps", "current");
        entry(pins, "on", real_output(&out::get_reverse_current_out), re, "amps", "reverse current")
            .out_with_all = false;
        pins.finish_parameter();
        builder power(m.real_outputs, builder::evPower);
        // The power entry has no name of its own, so it is filled in directly instead of through
        // the helper.
        power.pending().reader = real_output(&out::get_power);
        power.pending().value_type = re;
        power.pending().unit = "watts";
        power.pending().description = "power dissipated";
        power.finish_parameter();
        builder vars(m.real_outputs, builder::evVariable);
        for (auto const& [name, label, reader, unit, description] :
             {std::tuple{"i2", "i(2)", real_output(&out::get_current_out), "amps", "current"},
              std::tuple{"i1", "i(1)", real_output(&out::get_current_in), "amps", "current"},
              std::tuple{"v12", "v(1,2)", real_output(&out::get_voltage_in_out), "volts",
                         "voltage"}}) {
            // Only these three real variables get a separate label and the init flag; p is added
            // after the loop and keeps the defaults for both.
            gd::output_parameter& e = entry(vars, name, reader, re, unit, description);
            e.label = label;
            e.out_with_init = true;
        }
        entry(vars, "p", real_output(&out::get_power), re, "watts", "power dissipated");
        vars.finish_parameter();
    }
    {
        builder pins(m.complex_outputs, builder::evPinCurrent);
        entry(pins, "ip", complex_output(&out::get_complex_current_in), cx, "amps", "current");
        entry(pins, "in", complex_output(&out::get_complex_reverse_current_in), cx, "amps",
              "reverse current")
            .out_with_all = false;
        entry(pins, "op", complex_output(&out::get_complex_current_out), cx, "amps", "current");
        entry(pins, "on", complex_output(&out::get_complex_reverse_current_out), cx, "amps",
              "reverse current")
            .out_with_all = false;
        pins.finish_parameter();
        builder power(m.complex_outputs, builder::evPower);
        power.pending().reader = complex_output(&out::get_complex_power);
        power.pending().value_type = cx;
        power.pending().unit = "watts";
        power.pending().description = "power dissipated";
        power.finish_parameter();
        builder vars(m.complex_outputs, builder::evVariable);
        entry(vars, "v12", complex_output(&out::get_complex_voltage_in_out), cx, "volts",
              "voltage");
        entry(vars, "i2", complex_output(&out::get_complex_current_out), cx, "amps", "current");
        entry(vars, "i1", complex_output(&out::get_complex_current_in), cx, "amps", "current");
        entry(vars, "p", complex_output(&out::get_complex_power), cx, "watts", "power dissipated");
        vars.finish_parameter();
    }
}

} // namespace

// Has to run before a line can be created or a model card for it read. The type is registered
// first, since all later steps refer to it by csType.
void tline::init_device() {
    gc::devices::register_device<tline>(csType);
    for (char const* group :
         {"nonlinear", "accept_timepoint", "initial_value", "non-analytical", "boundstep"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    declare_parameters();
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "TRANSMISSION LINE";
    {
        gd::pin_table_easy_init pins(m.pins);
        // The pin names must agree with get_num_nodes, and the default current pin set below must
        // be one of them.
        pins("ip")("in")("op")("on").finish_pin();
    }
    m.default_current_pin = "ip";
    declare_outputs(m);
    gc::devices::register_model_preprocessor<tline_model_preprocessor>(csType);
}

// Tests only what the user wrote on the card: an absent td has the default 0, which is legal here
// because the instance may supply a delay or a frequency. A bad z0 is noted and the check goes on,
// while a bad td, f or nl ends it at once.
bool tline_model_preprocessor::operator()(gc::model& card) const {
    bool ok = true;
    // Reports under the card's own name, so the message points to the model and not to one of the
    // lines that use it.
    auto refuse = [&card](char const* name, char const* relation, double value) {
        voltaic::glError.do_named_packet("TLINE-4", card.get_real_name(), std::string(name),
                                         std::string(relation), value);
    };
    if (card.is_user_parameter(tline::evZ0) && !(card.get_double_parameter(tline::evZ0) > 0.0)) {
        refuse("z0", "<= 0", card.get_double_parameter(tline::evZ0));
        ok = false;
    }
    if (card.is_user_parameter(tline::evTd) && !(card.get_double_parameter(tline::evTd) > 0.0)) {
        refuse("td", "<= 0", card.get_double_parameter(tline::evTd));
        return false;
    }
    if (card.is_user_parameter(tline::evF) && !(card.get_double_parameter(tline::evF) > 0.0)) {
        refuse("f", "<= 0", card.get_double_parameter(tline::evF));
        return false;
    }
    // Refused here even if the card also gives a delay, unlike error_checking, which looks at nl
    // only when the delay must be computed.
    if (card.is_user_parameter(tline::evNl) && !(card.get_double_parameter(tline::evNl) > 0.0)) {
        refuse("nl", "<= 0", card.get_double_parameter(tline::evNl));
        return false;
    }
    return ok;
}

} // namespace voltaic::plugin::device
