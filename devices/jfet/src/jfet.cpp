// The JFET kind: what it tells the device registry (groups, parameter tables, pins, the card
// preprocessor and the model selection by area), its parameter access, and its part in the
// circuit's set-up (substrate, internal nodes, topology, the gate-junction check, stamps,
// initial conditions).
#include "voltaic/devpack_jfet/jfet.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/capacitance_node.h>
#include <voltaic/circuit/initial_values.h>
#include <voltaic/circuit/stamp.h>
#include <voltaic/circuit/stamp_id.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/devices/ac_evaluation.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/id.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/nodes.h>
#include <granite/circuit/flattened/parameter.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>
#include <granite/circuit/flattened/topology/check.h>

#include <limits>
#include <tuple>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;

// The index follows polarity: 0 for n-type, 1 for p-type, as get_model_type_string picks them.
std::string const jfet::csModelTypeStr[2] = {"njf", "pjf"};

// Defined here and not in the header: it is the class's only virtual function, so the vtable is
// emitted once, with this definition.
jfet_model_extra::~jfet_model_extra() = default;

namespace {

// Marks "no lower bound" in a row. It is compared with != for exact equality, so a row has to use
// this very constant and not just some large negative number.
constexpr double csAny = -std::numeric_limits<double>::max();

// One row of the model table: name, id, the n- and p-type defaults and the lower bound of a
// range closed below (csAny: none).
struct model_row {
    char const* name;
    jfet::et_model id;
    double n;
    double p;
    // The bound itself is allowed: beta with lower 0 accepts 0 and rejects -1e-5.
    double lower;
};

// In id order.
constexpr model_row csModelRows[] = {
    {"level", jfet::evModLevel, 1.0, 1.0, csAny},
    {"vto", jfet::evModVto, -2.0, -2.0, csAny},
    {"beta", jfet::evModBeta, 1e-4, 1e-4, 0.0},
    {"lambda", jfet::evModLambda, 0.0, 0.0, 0.0},
    {"rd", jfet::evModRd, 0.0, 0.0, csAny},
    {"rs", jfet::evModRs, 0.0, 0.0, csAny},
    {"cgs", jfet::evModCgs, 0.0, 0.0, csAny},
    {"cgd", jfet::evModCgd, 0.0, 0.0, csAny},
    {"pb", jfet::evModPb, 1.0, 1.0, 0.0},
    {"is", jfet::evModIs, 1e-14, 1e-14, 0.0},
    {"kf", jfet::evModKf, 0.0, 0.0, csAny},
    {"af", jfet::evModAf, 1.0, 1.0, 0.0},
    {"fc", jfet::evModFc, 0.5, 0.5, 0.0},
    {"tnom", jfet::evModTnom, 27.0, 27.0, csAny},
    {"areamin", jfet::evModAreamin, 0.0, 0.0, 0.0},
    {"areamax", jfet::evModAreamax, 1e30, 1e30, 0.0},
    {"tempmin", jfet::evModTempmin, -1e30, -1e30, csAny},
    {"tempmax", jfet::evModTempmax, 1e30, 1e30, csAny},
    {"vgsmax", jfet::evModVgsmax, 1e30, 1e30, csAny},
    {"vdsmax", jfet::evModVdsmax, 1e30, -1e30, csAny},
    {"bex", jfet::evModBex, 0.0, 0.0, csAny},
    {"tcv", jfet::evModTcv, 0.0, 0.0, csAny},
    {"alpha", jfet::evModAlpha, 0.0, 0.0, csAny},
    {"isr", jfet::evModIsr, 0.0, 0.0, csAny},
    {"m", jfet::evModM, 0.5, 0.5, csAny},
    {"n", jfet::evModN, 1.0, 1.0, csAny},
    {"nr", jfet::evModNr, 2.0, 2.0, csAny},
    {"vk", jfet::evModVk, 0.0, 0.0, csAny},
    {"xti", jfet::evModXti, 3.0, 3.0, csAny},
    {"t_abs", jfet::evModTAbs, -300.0, -300.0, -300.0},
    {"t_rel_global", jfet::evModTRelGlobal, 0.0, 0.0, csAny},
    {"vtotc", jfet::evModVtotc, 0.0, 0.0, csAny},
    {"betatce", jfet::evModBetatce, 0.0, 0.0, csAny},
};
// A value added to et_model without a row stops the build here. Only the number of rows is
// compared, so their order and a doubled id must be checked by eye.
static_assert(std::size(csModelRows) == jfet::evModelCount);

// Turns each row into a table entry under the row's own id, so the ids that card_value takes are
// the et_model values.
void declare_model_table() {
    gc::parameter_table_easy_init table = gc::devices::add_model_parameters(jfet::csType);
    for (model_row const& row : csModelRows) {
        table(row.name, row.id).def(row.n, row.p);
        // level is the one parameter closed at both ends. A row has no field for an upper bound,
        // so its range is set here and its row carries csAny.
        if (row.id == jfet::evModLevel) {
            table.range(0.0, 3.0);
        } else if (row.lower != csAny) {
            table.range_lower('[', row.lower);
        }
        if (row.id == jfet::evModTAbs || row.id == jfet::evModTRelGlobal) {
            table.unit("C");
        }
    }
    // "t_measured" becomes a second name for tnom and needs no id or row of its own, so
    // evModelCount does not count it.
    table.alias("t_measured", "tnom").finish();
}

// The ids come from two enums that both start at 0: evNoise and evOff index the integer values,
// the others the real ones. Thus area and noise are both number 0, and the type of the value tells
// them apart.
void declare_instance_table() {
    gc::parameter_table_easy_init table = gc::devices::add_instance_parameters(jfet::csType);
    table("area", jfet::evArea).def(1.0).range_lower('[', 0.0);
    table("icvds", jfet::evIcvds).def(0.0);
    table("icvgs", jfet::evIcvgs).def(0.0);
    table("icvbs", jfet::evIcvbs).def(0.0);
    // -300 C lies below absolute zero (-273.15 C), so the default cannot be mistaken for a real
    // device temperature.
    table("temp", jfet::evTemp).def(-300.0).unit("C");
    table("trise", jfet::evTrise).def(0.0).range_lower('[', -300.0).unit("C");
    table("noise", jfet::evNoise).def(1).range(0, std::numeric_limits<std::int32_t>::max());
    table("off", jfet::evOff).def(1).range(0, std::numeric_limits<std::int32_t>::max());
    // m = 0 would divide the flicker source by 0: only a positive multiplicity.
    table("m", jfet::evM).def(1.0).range_lower('(', 0.0);
    table.alias("mi", "m").finish();
}

// The index of each pin must equal its node position csD, csG, csS or csB, because the set-up and
// the stamps address the pins by those constants.
void declare_pins(gc::device_info::manifest& m) {
    gc::device_info::pin_table_easy_init pins(m.pins);
    // Only the first row spells out std::tuple; the braced rows after it take their type from it,
    // so the first one must stay explicit.
    for (auto const& [name, text, index] : {std::tuple{"d", "drain", 0},
                                            {"g", "gate", 1},
                                            {"s", "source", 2},
                                            {"b", "substrate", 3}}) {
        pins(name);
        pins.pending().terminal = text;
        pins.pending().index = static_cast<std::uint32_t>(index);
    }
    pins.finish_pin();
    m.default_current_pin = "d";
}

} // namespace

void declare_jfet_outputs(gc::device_info::manifest& m);

jfet::jfet() : vd::device(2, 6, 2, 3, 2) {}

jfet::~jfet() = default;

// Nothing is caught here: an error from the registry leaves the remaining steps undone and reaches
// the plug-in's entry, which reports it and fails the load. This must run before the oxjfet's
// registration, which borrows these tables and this manifest.
void jfet::init_device() {
    gc::devices::register_device<jfet>(csType);
    vd::ac_evaluation::note<jfet>(csType);
    // "initial_value": the engine collects icvds and icvgs only from that group; at its
    // accepted points a JFET keeps the evaluated state for the restart record.
    for (char const* group : {"nonlinear", "dynamic", "noisy", "check_pnjunc", "initial_value",
                              "accept_timepoint", "non-analytical"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    declare_model_table();
    declare_instance_table();
    // A reference, so the display name, pins and outputs below are written into the registered
    // manifest itself and not into a copy.
    gc::device_info::manifest& m = gc::device_info::manifest::lookup(csType);
    m.display_name = "JFET";
    declare_pins(m);
    declare_jfet_outputs(m);
    gc::devices::register_model_preprocessor<jfet_model_preprocessor>(csType);
    // Compares the instance's area with the card's areamin and areamax: area 5 fits a card with
    // areamin 1 and areamax 10. A card giving neither spans 0 to 1e30 by the table's defaults.
    gc::devices::add_mselect_match_param(csType, "area", "areamin", "areamax");
}

// ---- parameter access ------------------------------------------------------------------------

std::uint64_t jfet::get_self_size() const {
    // sizeof is fixed at compile time, so a derived kind has to override this, as oxjfet does.
    return sizeof(jfet);
}
std::string jfet::get_sweep_units() const {
    return "area";
}
double jfet::get_multiplicity() {
    return inst_values[evM];
}
void jfet::set_multiplicity(double m) {
    // Changes the value alone: the given mark of m stays as it was, no range is checked, and
    // linear slots already stamped are not rescaled here.
    inst_values[evM] = m;
}
std::int32_t jfet::get_num_nodes() {
    // Counts the pins only. The two internal nodes are extra, which is why allocate_nodes makes
    // csNodeCount (6) places.
    return 4;
}

// Appends to both lists, so they must be empty before the call; otherwise the positions csD to
// csDi would point at the wrong entries.
void jfet::allocate_nodes() {
    pin_nodes.insert(pin_nodes.end(), csNodeCount, nullptr);
    node_indices.insert(node_indices.end(), csNodeCount, 0);
}

gc::parameter_table const* jfet::get_parameter_table() {
    // csType is a static constant and not virtual, so an oxjfet that inherits this method also
    // gets the table registered for "jfet".
    return &gc::devices::get_instance_parameter_table(csType);
}
gc::parameter_table const* jfet::get_model_table() {
    return &gc::devices::get_model_parameter_table(csType);
}

double jfet::get_value(std::uint64_t id) {
    // at() throws std::out_of_range for a bad id; nothing is clamped or defaulted.
    return inst_values.at(id);
}
std::int32_t jfet::get_value_int(std::uint64_t id) {
    return inst_int_values.at(id);
}

bool jfet::is_given(std::uint64_t id) {
    if (id >= evRealCount) {
        throw_bit_out_of_range("bitset::test", id, evRealCount);
    }
    // Bit id of the mask belongs to inst_values[id]. The check above also keeps the shift far
    // below the mask's 32 bits.
    return ((given_real >> id) & 1U) != 0;
}

bool jfet::is_given_int(std::uint64_t id) {
    if (id >= evIntCount) {
        throw_bit_out_of_range("bitset::test", id, evIntCount);
    }
    return ((given_int >> id) & 1U) != 0;
}

// The id is checked before anything is written, so a bad one changes neither mark nor value. With
// mark false an earlier mark survives: the flag can be set here but not cleared. For icvgs (id 2)
// marking sets the bit of value 4.
void jfet::set_value(std::uint64_t id, double value, bool mark) {
    if (id >= evRealCount) {
        throw_bit_out_of_range("bitset::set", id, evRealCount);
    }
    if (mark) {
        given_real |= 1U << id;
    }
    inst_values[id] = value;
}

// Works like the real overload but on its own mask: marking off (id 1) leaves the mark of icvds,
// also id 1, untouched.
void jfet::set_value(std::uint64_t id, std::int32_t value, bool mark) {
    if (id >= evIntCount) {
        throw_bit_out_of_range("bitset::set", id, evIntCount);
    }
    if (mark) {
        given_int |= 1U << id;
    }
    inst_int_values[id] = value;
}

std::string const& jfet::get_model_type_string() {
    gc::model const* card = model_card();
    // Anything but an n-type card yields "pjf", a device without a card included; check_pnjunc
    // chooses its sign by the same test.
    return card != nullptr && card->get_polarity() == gc::model::evNType ? csModelTypeStr[0]
                                                                         : csModelTypeStr[1];
}

std::string jfet::name_for_messages() const {
    return std::string(get_name());
}

// ---- set-up ----------------------------------------------------------------------------------

void jfet::extra_setup(gc::expansion::device const& /*expanded*/, granite::status& /*status*/,
                       gc::flattened& circuit) {
    // A substrate that is already connected is kept. Both a short pin list and an empty substrate
    // place go on to the ground connection.
    if (pin_nodes.size() >= 4 && pin_nodes[csB] != nullptr) {
        return;
    }
    // An unconnected substrate is the global ground.
    gc::id const ground = circuit.get_names().get_map(gc::id::evNet).add_name("0");
    gc::node* node = circuit.get_nodes().add_node(ground);
    // Pads a list that ends before the substrate, so that index csB exists. Both lists grow
    // together to stay in step; after allocate_nodes they already have six places and nothing is
    // added.
    while (pin_nodes.size() < 4) {
        pin_nodes.push_back(nullptr);
        node_indices.push_back(0);
    }
    pin_nodes[csB] = node;
    node_indices.set(csB, node->get_index());
}

// Needs the conductances of preprocess. A side without series resistance gets no node of its own:
// its internal position shares the pin's node and index, so the stamps can use csSi and csDi in
// either case.
void jfet::create_internal_nodes(gc::flattened* circuit) {
    auto internal = [&](std::uint64_t position, std::uint64_t pin, double g, char const* name) {
        // Written as a negation so that a NaN conductance also falls back to the pin.
        if (!(g > 0.0)) {
            pin_nodes.at(position) = pin_nodes.at(pin);
            node_indices.set(position, node_indices.at(pin));
            return;
        }
        find_node(name, get_name(), position, circuit, false);
        // find_node may leave the position empty, and the type can only be set on a node that
        // exists.
        if (pin_nodes.at(position) != nullptr) {
            set_node_type(position, gc::node::evInternal);
        }
    };
    // The test uses the conductances of one device, because the linear slots are not filled until
    // get_stamp.
    internal(csSi, csS, source_g_one, "s");
    internal(csDi, csD, drain_g_one, "d");
}

// The channel and both gate junctions conduct at DC; the substrate takes no part.
void jfet::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check) {
    // The outer pins are enough: each internal node is either the pin itself or tied to it by a
    // series conductance.
    add_conducting_pair(check, node_id(csD), node_id(csG));
    add_conducting_pair(check, node_id(csG), node_id(csS));
    add_conducting_pair(check, node_id(csS), node_id(csD));
}

void jfet::check_pnjunc(std::map<gc::id, double>& junctions) {
    auto const gate = junctions.find(node_id(csG));
    // Without a known gate voltage neither junction can be judged; a missing source or drain skips
    // only its own junction below.
    if (gate == junctions.end()) {
        return;
    }
    gc::model const* card = model_card();
    double const sign = card != nullptr && card->get_polarity() == gc::model::evNType ? 1.0 : -1.0;
    auto forward = [&](std::uint64_t pin, char const* text) {
        auto const other = junctions.find(node_id(pin));
        // The sign turns a p-type device into the n sense. With the gate at 0 V and the source at
        // 5 V, a p-type gives (0 - 5)·(-1) = 5 > 0 and is reported, an n-type gives -5 and is not.
        // Equal voltages are not reported.
        if (other != junctions.end() && (gate->second - other->second) * sign > 0.0) {
            voltaic::glWarning.do_named_packet("TOPOLOGY-55", std::string(text),
                                               name_for_messages());
        }
    };
    forward(csS, "gate-source");
    forward(csD, "gate-drain");
}

// Asks the store for the matrix and right-hand-side entries and ties each to a member slot by
// address, so evaluations only write the members. It must follow create_internal_nodes, whose node
// positions it reads, and precede the evaluations, which use the indices cached here.
vd::all_true_return jfet::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/) {
    using namespace voltaic::stamp_id;
    std::uint64_t const d = node(csD);
    std::uint64_t const g = node(csG);
    std::uint64_t const s = node(csS);
    std::uint64_t const si = node(csSi);
    std::uint64_t const di = node(csDi);
    n_g_ = static_cast<std::uint32_t>(g);
    n_si_ = static_cast<std::uint32_t>(si);
    n_di_ = static_cast<std::uint32_t>(di);
    nonlinear_lists& own = own_lists();
    // A second stamping must not keep the first one's entries (the multiplicity pass reads
    // every listed slot).
    own.nl_static_stamps.clear();
    own.nl_dynamic_stamps.clear();
    own.rhs_pairs.clear();
    own.charge_rhs_pairs.clear();
    linear_stamps.clear();
    // The store may return no entry; a null must not enter the lists, since later passes go
    // through every listed pointer.
    auto keep = [](auto& list, auto* entry) {
        if (entry != nullptr) {
            list.push_back(entry);
        }
    };
    auto quartet = [&](std::uint64_t r1, std::uint64_t r2, std::uint64_t c1, std::uint64_t c2,
                       double* slot, et_kind kind) {
        // The kind decides the list: static and dynamic nonlinear entries are kept apart, and
        // whatever remains is linear.
        voltaic::solver::stamp* entry = store.get_quartet(r1, r2, c1, c2, slot, kind);
        if (kind == nonlinear_static) {
            keep(own.nl_static_stamps, entry);
        } else if (kind == nonlinear_dynamic) {
            keep(own.nl_dynamic_stamps, entry);
        } else if (entry != nullptr) {
            linear_stamps.push_back(entry);
        }
    };
    auto pair = [&](std::uint64_t a, std::uint64_t b, double* slot, et_kind kind) {
        voltaic::solver::rhs_pair* entry = store.get_rhs_pair(a, b, slot, kind);
        keep(kind == nonlinear_static ? own.rhs_pairs : own.charge_rhs_pairs, entry);
    };
    // The linear slots hold one device's conductances until the multiplicity below.
    source_conductance = source_g_one;
    drain_conductance = drain_g_one;
    // The same condition as in create_internal_nodes: at zero conductance si is s itself, and
    // there is no resistor to stamp.
    if (source_g_one > 0.0) {
        quartet(s, si, s, si, &source_conductance, linear_static);
    }
    if (drain_g_one > 0.0) {
        quartet(d, di, d, di, &drain_conductance, linear_static);
    }
    // The rows are di and si, where the channel current flows, but the columns are g and si,
    // because gm is the derivative with respect to the gate-source voltage. The three conductances
    // below have equal row and column pairs, as each depends on the voltage across its own branch.
    quartet(di, si, g, si, &gm, nonlinear_static);
    quartet(g, si, g, si, &ggs, nonlinear_static);
    quartet(g, di, g, di, &ggd, nonlinear_static);
    quartet(di, si, di, si, &gds, nonlinear_static);
    // Cleared even when alpha is 0 and no entry is made, so that values() does not show numbers
    // from an earlier stamping.
    gmi_gs = 0.0;
    gmi_gd = 0.0;
    // Whether these entries exist is settled at stamping time. If alpha changes from 0 to another
    // value, the device has to be stamped again before the cross terms can reach the matrix.
    if (card_value(evModAlpha) != 0.0) {
        // igs depends on the gate-drain voltage, igd on the gate-source voltage.
        quartet(g, si, g, di, &gmi_gs, nonlinear_static);
        quartet(g, di, g, si, &gmi_gd, nonlinear_static);
    }
    pair(g, si, &igs, nonlinear_static);
    pair(di, si, &cdrain, nonlinear_static);
    pair(g, di, &igd, nonlinear_static);
    // The junction capacitance shares the matrix positions of ggd but goes to the dynamic list,
    // with its charge in the charge list. A card with zero capacitance gets neither, and the same
    // holds for cgs below.
    if (card_value(evModCgd) > 0.0) {
        quartet(g, di, g, di, &cgd, nonlinear_dynamic);
        pair(g, di, &qgd, nonlinear_dynamic);
    }
    if (card_value(evModCgs) > 0.0) {
        quartet(g, si, g, si, &cgs, nonlinear_dynamic);
        pair(g, si, &qgs, nonlinear_dynamic);
    }
    fix_stamps();
    // The partial update may advance this device linearly (update_dmu).
    flags &= ~static_cast<std::uint32_t>(evAlwaysEvaluate);
    flags |= evPartialCapable;
    // Has to come last, when the linear slots are listed and hold one device's values. With 0.1 S
    // and m = 3 the slot becomes 0.3 S; stamping again starts from 0.1 S, because the slots were
    // refilled above, and does not reach 0.9 S.
    apply_multiplicity_linear();
    return vd::all_true_return(true);
}

// The initial voltages as given, on the pins (no polarity change).
void jfet::get_initial_conditions(voltaic::solver::initial_values& values) {
    // Tests the given mark and not the value: an icvds of 0 V set by the user is a real condition,
    // while the default 0 must not force the drain to the source voltage.
    if ((given_real & (1U << evIcvds)) != 0) {
        values.set_ic_voltage(node(csD), node(csS), inst_values[evIcvds]);
    }
    if ((given_real & (1U << evIcvgs)) != 0) {
        values.set_ic_voltage(node(csG), node(csS), inst_values[evIcvgs]);
    }
}

void jfet::get_shorted_cap_nodes(voltaic::solver::capacitance_node& cap, std::uint64_t position) {
    // Adds the node behind the series resistance of the drain or source pin. Without that
    // resistance it is the pin's own node. Gate and substrate have no internal node, so those
    // positions add nothing.
    if (position == csD) {
        cap.nodes.insert(node_indices.at(csDi));
    } else if (position == csS) {
        cap.nodes.insert(node_indices.at(csSi));
    }
}

// Leaves x unchanged for every selector.
void jfet::dst_device(double* /*x*/, vd::device_input const& /*input*/,
                      std::uint64_t /*selector*/) {}

} // namespace voltaic::plugin::device
