// The Mextram transistor kind: what it tells the device registry (groups, parameter tables,
// pins, the card preprocessor and the model selection by area), its parameter access and its
// part in the circuit's set-up (substrate, internal nodes, topology).
#include "voltaic/devpack_mextram/mextram.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/capacitance_node.h>
#include <voltaic/circuit/initial_values.h>
#include <voltaic/circuit/stamp.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/devices/device_output.h>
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
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>

#include <iostream>
#include <limits>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;

// Ties the registry, the circuit's nodes and the solver's matrix to one device object through a
// single table of reservations. Set-up gives the twelve node slots their nodes. get_stamp then
// walks the table once and hands the solver the addresses of the device's value cells. Each
// evaluation refills those cells through evaluate_dcq and then applies the multiplicity.
// update_dmu walks the same table again to carry the currents and charges along a solution step.
// The element values must be ready before get_stamp, and the conditions that chose the internal
// nodes must still hold when the stamps are reserved and the cells evaluated.
std::string const mextram::csModelTypeStr[2] = {"npn", "pnp"};

namespace {

// Marks a bound that a row does not have. A NaN differs from itself, so declare_model_table finds
// it by comparing the bound with itself; a test against csNone with == would be false even for a
// missing bound.
constexpr double csNone = std::numeric_limits<double>::quiet_NaN();

// The n and p members are the defaults for the two polarities. An empty unit or description means
// that none is registered.
struct model_row {
    char const* name;
    double n;
    double p;
    double lo;
    double hi;
    char const* unit;
    char const* description;
};

// The header turns the same rows into the evMod_ ids and this file turns them into data, so a
// parameter's id and its row cannot drift apart. A new parameter needs one new row and nothing
// here.
#define MEXTRAM_MODEL_ROW(name, n, p, lo, hi, unit, description)                                   \
    {#name, n, p, lo, hi, unit, description},
constexpr model_row csModelRows[] = {
#include "voltaic/devpack_mextram/mextram_model_rows.h"
};
#undef MEXTRAM_MODEL_ROW
// The extra one is "level", which has an id but no row. The check matters because
// declare_model_table numbers the rows by counting and not by name.
static_assert(std::size(csModelRows) + 1 == mextram::evModelCount);

// Real and integer parameters are numbered separately from 0, as the device keeps them in two
// arrays: "area" and "noise" both have id 0. The type of the default, 1.0 against 1, keeps the two
// kinds apart here.
void declare_instance_table() {
    gc::parameter_table_easy_init table = gc::devices::add_instance_parameters(mextram::csType);
    table("area", mextram::evArea).def(1.0).range_lower('[', 0.0);
    // The default equals the lower bound, so it passes the range check, and it lies below absolute
    // zero, so it cannot be mistaken for a real device temperature.
    table("temp", mextram::evTemp).def(-300.0).range_lower('[', -300.0).unit("deg C");
    table("trise", mextram::evTrise).def(0.0).unit("deg C");
    table("icvbe", mextram::evIcvbe).def(0.0);
    table("icvce", mextram::evIcvce).def(0.0);
    // The bound keeps a netlist value at 1 or above; set_multiplicity writes the value without
    // this check.
    table("m", mextram::evM).def(1.0).range_lower('[', 1.0).description("Multiplicity factor");
    // "noise" takes any integer: preprocessing resets a value other than 0 or 1 to 1 with a
    // warning instead of failing the netlist.
    table("noise", mextram::evNoise).def(1);
    table("heat", mextram::evHeat).def(1).range(0, 1);
    table("off", mextram::evOff).def(0).range(0, 1);
    table.finish_parameter();
    // "mult" names the area and not the multiplicity, which is "m" or "mi". "tref" names the
    // device temperature here, while on the model card it names "tnom".
    table.alias("mult", "area").alias("tref", "temp").alias("dta", "trise").alias("mi", "m");
    table.finish();
}

void declare_model_table() {
    gc::parameter_table_easy_init table = gc::devices::add_model_parameters(mextram::csType);
    table("level", mextram::evModLevel)
        .def(std::string("504v11"), std::string("504v11"))
        .description("Bipolar Level");
    // Ids are handed out in row order from 1, so evMod_ of the first row must be 1. The level text
    // before it takes id 0.
    std::uint64_t id = mextram::evModLevel + 1;
    for (model_row const& row : csModelRows) {
        table(row.name, id++).def(row.n, row.p);
        bool const has_lo = row.lo == row.lo; // csNone is a NaN
        bool const has_hi = row.hi == row.hi;
        // An upper bound is registered together with a lower one; with a lower bound alone the
        // range stays open above.
        if (has_lo && has_hi) {
            table.range(row.lo, row.hi);
        } else if (has_lo) {
            table.range_lower('[', row.lo);
        }
        if (*row.unit != '\0') {
            table.unit(row.unit);
        }
        if (*row.description != '\0') {
            table.description(row.description);
        }
    }
    table.finish_parameter();
    table.alias("t_measured", "tnom").alias("tref", "tnom").alias("vbemax", "vebmax");
    table.finish();
}

// The pins' order is fixed by the node slots: index 0 to 3 must equal csC, csB, csE and csS, since
// the rest of the class reaches the pins through those constants.
void declare_pins(gc::device_info::manifest& m) {
    gc::device_info::pin_table_easy_init pins(m.pins);
    char const* const names[4][2] = {
        {"c", "collector"}, {"b", "base"}, {"e", "emitter"}, {"s", "substrate"}};
    for (std::uint64_t i = 0; i < 4; ++i) {
        pins(names[i][0]);
        pins.pending().description = names[i][1];
        pins.pending().index = i;
    }
    pins.finish_pin();
    m.default_current_pin = "c";
}

} // namespace

void declare_mextram_real_outputs(gc::device_info::output_parameter_table& table);
void declare_mextram_complex_outputs(gc::device_info::output_parameter_table& table);

// The cells start at zero apart from two. cell_one gives the six parallel_gmin entries a constant
// factor of 1, and cell_gmin holds a small conductance from the thermal node to ground, so that
// node has a path to ground before any evaluation.
mextram::mextram() : vd::device(6, 59, 22, 18, 8) {
    cells_[cell_one] = 1.0;
    cells_[cell_gmin] = 1e-12;
}

// The kind is registered first, because the later calls refer to it by its type name. The plug-in
// entry calls this and turns an exception into a failed load, so no error needs handling here.
void mextram::init_device() {
    gc::devices::register_device<mextram>(csType);
    for (char const* group : {"nonlinear", "dynamic", "noisy", "selfheating", "nodeset"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    declare_instance_table();
    declare_model_table();
    gc::device_info::manifest& m = gc::device_info::manifest::lookup(csType);
    m.display_name = "MEXTRAM TRANSISTOR";
    declare_pins(m);
    declare_mextram_real_outputs(m.real_outputs);
    declare_mextram_complex_outputs(m.complex_outputs);
    gc::devices::register_model_preprocessor<mextram_model_preprocessor>(csType);
    // Lets a netlist offer several cards for one model name: the instance's area is matched
    // against each card's areamin and areamax.
    gc::devices::add_mselect_match_param(csType, "area", "areamin", "areamax");
}

// ---- parameter access ------------------------------------------------------------------------

std::uint64_t mextram::get_self_size() const {
    return sizeof(mextram);
}
std::string mextram::get_sweep_units() const {
    return "area";
}
double mextram::get_multiplicity() {
    return inst_values_[evM];
}
void mextram::set_multiplicity(double m) {
    inst_values_[evM] = m;
}
// Counts the pins alone. The eight internal slots are filled by create_internal_nodes and are not
// part of the netlist's connection list.
std::int32_t mextram::get_num_nodes() {
    return 4;
}

// Appends one entry for each of the twelve slots to both lists, which must stay equally long. An
// unfilled slot is a null node with index 0, the index get_stamp also uses for ground.
void mextram::allocate_nodes() {
    pin_nodes.insert(pin_nodes.end(), csNodeCount, nullptr);
    node_indices.insert(node_indices.end(), csNodeCount, 0);
}

gc::parameter_table const* mextram::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}
gc::parameter_table const* mextram::get_model_table() {
    return &gc::devices::get_model_parameter_table(csType);
}

// An id outside the array throws through at(), here and in the integer version below.
double mextram::get_value(std::uint64_t id) {
    return inst_values_.at(id);
}
std::int32_t mextram::get_value_int(std::uint64_t id) {
    return inst_int_values_.at(id);
}

// The explicit check is needed because the marks are plain bits in one word: an id past the last
// parameter would silently read as not given, and one of 32 or more would be an undefined shift.
bool mextram::is_given(std::uint64_t id) {
    if (id >= evRealCount) {
        throw_bit_out_of_range("bitset::test", id, evRealCount);
    }
    return ((given_ >> id) & 1U) != 0;
}

bool mextram::is_given_int(std::uint64_t id) {
    if (id >= evIntCount) {
        throw_bit_out_of_range("bitset::test", id, evIntCount);
    }
    return ((given_int_ >> id) & 1U) != 0;
}

// With mark false the value changes but an earlier mark stays, so a computed value can be stored
// without pretending that the user gave it. A marked call checks the id before the shift; an
// unmarked one relies on at() to reject a bad id.
void mextram::set_value(std::uint64_t id, double value, bool mark) {
    if (mark) {
        if (id >= evRealCount) {
            throw_bit_out_of_range("bitset::set", id, evRealCount);
        }
        given_ |= 1U << id;
    }
    inst_values_.at(id) = value;
}

// The type of the value picks the array: id 0 with the double 1.0 sets "area", while id 0 with a
// 32-bit integer 1 sets "noise".
void mextram::set_value(std::uint64_t id, std::int32_t value, bool mark) {
    if (mark) {
        if (id >= evIntCount) {
            throw_bit_out_of_range("bitset::set", id, evIntCount);
        }
        given_int_ |= 1U << id;
    }
    inst_int_values_.at(id) = value;
}

// Needs both a positive rth on the card and the instance's heat switch, which is on by default. It
// decides whether node dt exists and which reservations are made, and it is asked again during
// updates, so its answer must not change once create_internal_nodes has run.
bool mextram::is_selfheating() {
    return card_value(evMod_rth) > 0.0 && inst_int_values_[evHeat] > 0;
}

// A device without a card reports "pnp", since the n-type answer needs a card to confirm it.
std::string const& mextram::get_model_type_string() {
    gc::model const* card = model_card();
    return card != nullptr && card->get_polarity() == gc::model::evNType ? csModelTypeStr[0]
                                                                         : csModelTypeStr[1];
}

std::string mextram::name_for_messages() const {
    return std::string(get_name());
}

// ---- set-up ----------------------------------------------------------------------------------

void mextram::extra_setup(gc::expansion::device const& /*expanded*/, granite::status& /*status*/,
                          gc::flattened& circuit) {
    // A connected substrate stays as the netlist gave it.
    if (pin_nodes.size() >= 4 && pin_nodes[csS] != nullptr) {
        return;
    }
    // An unconnected substrate is the global ground.
    gc::id const ground = circuit.get_names().get_map(gc::id::evNet).add_name("0");
    gc::node* node = circuit.get_nodes().add_node(ground);
    // Both lists grow together until slot csS exists. With three connected pins one empty entry is
    // added, which the lines after the loop then fill with ground.
    while (pin_nodes.size() < 4) {
        pin_nodes.push_back(nullptr);
        node_indices.push_back(0);
    }
    pin_nodes[csS] = node;
    node_indices.set(csS, node->get_index());
}

// Fills slots csC1 to csDT. A resistance of zero gets no node of its own: its two ends share one,
// which avoids dividing by a zero resistance and keeps the matrix smaller.
void mextram::create_internal_nodes(gc::flattened* circuit) {
    auto internal = [&](std::uint64_t slot, char const* name) {
        find_node(name, get_name(), slot, circuit, false);
        set_node_type(slot, gc::node::evInternal);
    };
    // Copies both the node and its index, because some methods read the pointer list and others
    // the index list.
    auto share = [&](std::uint64_t slot, std::uint64_t from) {
        pin_nodes.at(slot) = pin_nodes.at(from);
        node_indices.set(slot, node_indices.at(from));
    };
    internal(csE1, "e1");
    internal(csC1, "c1");
    internal(csC2, "c2");
    internal(csB1, "b1");
    internal(csB2, "b2");
    // c4 has to be settled before c3, because c3 may copy it. With both resistances zero, c4 takes
    // the node of c1 and c3 then takes the same node from c4, so all three slots hold one index.
    if (card_value(evMod_rcbli) > 0.0) {
        internal(csC4, "c4");
    } else {
        share(csC4, csC1);
    }
    if (card_value(evMod_rcblx) > 0.0) {
        internal(csC3, "c3");
    } else {
        share(csC3, csC4);
    }
    // The thermal node exists under the same condition that holds() applies to the thermal
    // reservations, so no entry is reserved for a node that was not made.
    if (is_selfheating()) {
        internal(csDT, "dt");
        set_node_type(csDT, static_cast<gc::node::et_type>(7)); // 0x80
        set_node_type(csDT, gc::node::evThermal);
    } else {
        // The slot stays empty (ground), not a placeholder the stamping pass would drop.
        pin_nodes.at(csDT) = nullptr;
        node_indices.set(csDT, 0);
    }
}

// Declares the collector, base and emitter as connected by conduction. The substrate is in none of
// the pairs.
void mextram::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check) {
    add_conducting_pair(check, node_id(csC), node_id(csB));
    add_conducting_pair(check, node_id(csB), node_id(csE));
    add_conducting_pair(check, node_id(csE), node_id(csC));
}

// ---- stamps
// --------------------------------------------------------------------------------------

namespace {

using M = mextram;
using namespace voltaic::stamp_id;
// Short slot names that keep the reservation table readable. G is a marker and not an index, so it
// must be translated before it reaches a node list.
constexpr std::uint8_t G = M::csGround;
constexpr std::uint8_t C = M::csC, B = M::csB, E = M::csE, S = M::csS, C1 = M::csC1, B1 = M::csB1,
                       E1 = M::csE1, B2 = M::csB2, C2 = M::csC2, C3 = M::csC3, C4 = M::csC4,
                       DT = M::csDT;

// The labels come from the same list as the et_cell ids, so a cell's number is also its label's
// index. The four cells after cellCount have no entry here and are named in cell_label.
#define MEXTRAM_CELL(id, label) label,
constexpr char const* csLabels[M::cellCount] = {
#include "voltaic/devpack_mextram/mextram_cells.h"
};
#undef MEXTRAM_CELL

// A quartet places the derivative in the rows of a and b and in the columns of the two nodes of v.
// For example, the main current's entry for vB2E1 has rows c2 and e1 and columns b2 and e1.
M::reservation q(std::uint8_t a, std::uint8_t b, M::et_volt v, et_kind kind, M::et_cell cell,
                 M::et_cell target, M::et_condition cond = M::evAlways) {
    return {M::evQuartet, a, b, v, kind, cell, target, cond};
}
// The dissipated power enters one equation, that of the thermal node, so its derivative needs a
// single row and two voltage columns. Target and condition are the same for all of these entries
// and are therefore fixed here.
M::reservation row(M::et_volt v, M::et_cell cell) {
    return {M::evRow, DT, G, v, nonlinear_static, cell, M::cell_I_PTH, M::evSelfHeating};
}
// A temperature derivative changes the two rows of its current or charge but has one column, that
// of dt, which is why the default condition is self-heating.
M::reservation col(std::uint8_t a, std::uint8_t b, et_kind kind, M::et_cell cell, M::et_cell target,
                   M::et_condition cond = M::evSelfHeating) {
    return {M::evColumn, a, b, M::vT, kind, cell, target, cond};
}
// A right-hand-side pair carries the current or charge itself. It has no controlling voltage, so
// vT is a filler that get_stamp does not read and update_dmu skips together with the pair.
M::reservation pair(std::uint8_t a, std::uint8_t b, et_kind kind, M::et_cell cell,
                    M::et_condition cond = M::evAlways) {
    return {M::evPair, a, b, M::vT, kind, cell, M::cellNone, cond};
}

// Each nonlinear derivative names its current or charge as target, which is what lets update_dmu
// work from this table alone. A new derivative cell needs its entry here, or both the Jacobian and
// that update lose the term. The constant entries have no target, because nothing is accumulated
// from them.
std::vector<M::reservation> make_reservations() {
    constexpr auto SH = M::evSelfHeating;
    constexpr auto none = M::cellNone;
    constexpr et_kind k2 = nonlinear_static, k3 = nonlinear_dynamic;
    return {
        q(B2, E1, M::vB2E1, parallel_gmin, M::cell_one, none),
        q(B2, C2, M::vB2C2, parallel_gmin, M::cell_one, none),
        q(B2, C1, M::vB2C1, parallel_gmin, M::cell_one, none),
        q(S, C1, M::vSC1, parallel_gmin, M::cell_one, none),
        q(C1, E1, M::vC1E1, parallel_gmin, M::cell_one, none),
        q(C2, E1, M::vC2E1, parallel_gmin, M::cell_one, none),
        // The thermal network.
        q(DT, G, M::vT, linear_static, M::cell_gmin, none, SH),
        q(DT, G, M::vT, k2, M::cell_dRTH_dVT, M::cell_I_RTH, SH),
        pair(DT, G, k2, M::cell_I_RTH, SH),
        q(DT, G, M::vT, k2, M::cell_dPTH_dVT, M::cell_I_PTH, SH),
        pair(DT, G, k2, M::cell_I_PTH, SH),
        q(DT, G, M::vT, k3, M::cell_dCTH_dVT, M::cell_Q_CTH, SH),
        pair(DT, G, k3, M::cell_Q_CTH, SH),
        row(M::vBC3, M::cell_dPTH_dVbc3),
        row(M::vB1C4, M::cell_dPTH_dVb1c4),
        row(M::vB2C1, M::cell_dPTH_dVb2c1),
        row(M::vB2C2, M::cell_dPTH_dVb2c2),
        row(M::vB1E1, M::cell_dPTH_dVb1e1),
        row(M::vB2E1, M::cell_dPTH_dVb2e1),
        row(M::vB1B2, M::cell_dPTH_dVb1b2),
        row(M::vSC1, M::cell_dPTH_dVsc1),
        row(M::vC3C, M::cell_dPTH_dVc3c),
        row(M::vB1B, M::cell_dPTH_dVb1b),
        row(M::vE1E, M::cell_dPTH_dVe1e),
        row(M::vSC3, M::cell_dPTH_dVsc3),
        row(M::vSC4, M::cell_dPTH_dVsc4),
        // The temperature derivatives of the currents and charges.
        col(C, C3, k2, M::cell_dRCC_dVT, M::cell_I_RC),
        col(C3, C4, k2, M::cell_dRCblx_dVT, M::cell_I_RCBLX, M::evSelfHeatingRcblx),
        col(C4, C1, k2, M::cell_dRCbli_dVT, M::cell_I_RCBLI, M::evSelfHeatingRcbli),
        col(B, B1, k2, M::cell_dRB_dVT, M::cell_I_RB),
        col(E, E1, k2, M::cell_dRE_dVT, M::cell_I_RE),
        col(C1, C2, k2, M::cell_dIC1C2_dVT, M::cell_I_IC1C2),
        col(C2, E1, k2, M::cell_dIN_dVT, M::cell_I_IN),
        col(B2, C2, k2, M::cell_dIAVL_dVT, M::cell_I_IAVL),
        col(B2, E1, k2, M::cell_dIBF_dVT, M::cell_I_IBF),
        col(B1, B2, k2, M::cell_dIB1B2_dVT, M::cell_I_IB1B2),
        col(B1, E1, k2, M::cell_dSIB1_dVT, M::cell_I_SIB1),
        col(B1, C4, k2, M::cell_dIBR_dVT, M::cell_I_IBR),
        col(B, C3, k2, M::cell_dXIBR_dVT, M::cell_I_XIBR),
        col(S, C1, k2, M::cell_dISF_dVT, M::cell_I_ISF),
        col(B1, S, k2, M::cell_dISUB_dVT, M::cell_I_ISUB),
        col(B, S, k2, M::cell_dXISUB_dVT, M::cell_I_XISUB),
        col(B2, C2, k3, M::cell_dQBC_dVT, M::cell_Q_QBC),
        col(B2, E1, k3, M::cell_dQBE_dVT, M::cell_Q_QBE),
        col(B1, B2, k3, M::cell_dQB1B2_dVT, M::cell_Q_QB1B2),
        col(B1, E1, k3, M::cell_dSQTE_dVT, M::cell_Q_SQTE),
        col(B1, C4, k3, M::cell_dQX_dVT, M::cell_Q_QX),
        col(B, C3, k3, M::cell_dXQX_dVT, M::cell_Q_XQX),
        col(S, C1, k3, M::cell_dQTS_dVT, M::cell_Q_QTS),
        // The overlap capacitances.
        q(B, C, M::vBC, linear_dynamic, M::cell_cbco, none),
        q(B, E, M::vBE, linear_dynamic, M::cell_cbeo, none),
        // Charges.
        q(B2, C2, M::vB2C1, k3, M::cell_dQBC_dVb2c1, M::cell_Q_QBC),
        q(B2, C2, M::vB2C2, k3, M::cell_dQBC_dVb2c2, M::cell_Q_QBC),
        q(B2, C2, M::vB2E1, k3, M::cell_dQBC_dVb2e1, M::cell_Q_QBC),
        pair(B2, C2, k3, M::cell_Q_QBC),
        q(B2, E1, M::vB2C1, k3, M::cell_dQBE_dVb2c1, M::cell_Q_QBE),
        q(B2, E1, M::vB2C2, k3, M::cell_dQBE_dVb2c2, M::cell_Q_QBE),
        q(B2, E1, M::vB2E1, k3, M::cell_dQBE_dVb2e1, M::cell_Q_QBE),
        pair(B2, E1, k3, M::cell_Q_QBE),
        q(B1, B2, M::vB2C1, k3, M::cell_dQB1B2_dVb2c1, M::cell_Q_QB1B2),
        q(B1, B2, M::vB2C2, k3, M::cell_dQB1B2_dVb2c2, M::cell_Q_QB1B2),
        q(B1, B2, M::vB2E1, k3, M::cell_dQB1B2_dVb2e1, M::cell_Q_QB1B2),
        q(B1, B2, M::vB1B2, k3, M::cell_dQB1B2_dVb1b2, M::cell_Q_QB1B2),
        pair(B1, B2, k3, M::cell_Q_QB1B2),
        q(B1, E1, M::vB1E1, k3, M::cell_dSQTE_dVb1e1, M::cell_Q_SQTE),
        pair(B1, E1, k3, M::cell_Q_SQTE),
        q(B1, C4, M::vB1C4, k3, M::cell_dQX_dVb1c4, M::cell_Q_QX),
        pair(B1, C4, k3, M::cell_Q_QX),
        q(B, C3, M::vBC3, k3, M::cell_dXQX_dVbc3, M::cell_Q_XQX),
        q(B, C3, M::vSC3, k3, M::cell_dXQX_dVsc3, M::cell_Q_XQX),
        pair(B, C3, k3, M::cell_Q_XQX),
        q(S, C1, M::vSC1, k3, M::cell_dQTS_dVsc1, M::cell_Q_QTS),
        pair(S, C1, k3, M::cell_Q_QTS),
        // Currents.
        q(C, C3, M::vC3C, k2, M::cell_dRCC_dVc3c, M::cell_I_RC),
        pair(C, C3, k2, M::cell_I_RC),
        q(C3, C4, M::vBC3, k2, M::cell_dRCblx_dVbc3, M::cell_I_RCBLX),
        q(C3, C4, M::vB1C4, k2, M::cell_dRCblx_dVb1c4, M::cell_I_RCBLX),
        q(C3, C4, M::vB1B, k2, M::cell_dRCblx_dVb1b, M::cell_I_RCBLX),
        pair(C3, C4, k2, M::cell_I_RCBLX),
        q(C4, C1, M::vB2C1, k2, M::cell_dRCbli_dVb2c1, M::cell_I_RCBLI),
        q(C4, C1, M::vB1C4, k2, M::cell_dRCbli_dVb1c4, M::cell_I_RCBLI),
        q(C4, C1, M::vB1B2, k2, M::cell_dRCbli_dVb1b2, M::cell_I_RCBLI),
        pair(C4, C1, k2, M::cell_I_RCBLI),
        q(B, B1, M::vB1B, k2, M::cell_dRB_dVb1b, M::cell_I_RB),
        pair(B, B1, k2, M::cell_I_RB),
        q(E, E1, M::vE1E, k2, M::cell_dRE_dVe1e, M::cell_I_RE),
        pair(E, E1, k2, M::cell_I_RE),
        q(C1, C2, M::vB2C1, k2, M::cell_dIC1C2_dVb2c1, M::cell_I_IC1C2),
        q(C1, C2, M::vB2C2, k2, M::cell_dIC1C2_dVb2c2, M::cell_I_IC1C2),
        pair(C1, C2, k2, M::cell_I_IC1C2),
        q(C2, E1, M::vB2C1, k2, M::cell_dIN_dVb2c1, M::cell_I_IN),
        q(C2, E1, M::vB2C2, k2, M::cell_dIN_dVb2c2, M::cell_I_IN),
        q(C2, E1, M::vB2E1, k2, M::cell_dIN_dVb2e1, M::cell_I_IN),
        pair(C2, E1, k2, M::cell_I_IN),
        q(B2, C2, M::vB2C1, k2, M::cell_dIAVL_dVb2c1, M::cell_I_IAVL),
        q(B2, C2, M::vB2C2, k2, M::cell_dIAVL_dVb2c2, M::cell_I_IAVL),
        q(B2, C2, M::vB2E1, k2, M::cell_dIAVL_dVb2e1, M::cell_I_IAVL),
        pair(B2, C2, k2, M::cell_I_IAVL),
        q(B2, E1, M::vB2E1, k2, M::cell_dIBF_dVb2e1, M::cell_I_IBF),
        q(B2, E1, M::vB2C1, k2, M::cell_dIBF_dVb2c1, M::cell_I_IBF),
        q(B2, E1, M::vB2C2, k2, M::cell_dIBF_dVb2c2, M::cell_I_IBF),
        pair(B2, E1, k2, M::cell_I_IBF),
        q(B1, B2, M::vB2C1, k2, M::cell_dIB1B2_dVb2c1, M::cell_I_IB1B2),
        q(B1, B2, M::vB2C2, k2, M::cell_dIB1B2_dVb2c2, M::cell_I_IB1B2),
        q(B1, B2, M::vB1E1, k2, M::cell_dIB1B2_dVb1e1, M::cell_I_IB1B2),
        q(B1, B2, M::vB2E1, k2, M::cell_dIB1B2_dVb2e1, M::cell_I_IB1B2),
        pair(B1, B2, k2, M::cell_I_IB1B2),
        q(B1, E1, M::vB1E1, k2, M::cell_dSIB1_dVb1e1, M::cell_I_SIB1),
        pair(B1, E1, k2, M::cell_I_SIB1),
        q(B1, C4, M::vB1C4, k2, M::cell_dIBR_dVb1c4, M::cell_I_IBR),
        pair(B1, C4, k2, M::cell_I_IBR),
        q(B, C3, M::vBC3, k2, M::cell_dXIBR_dVbc3, M::cell_I_XIBR),
        // The outer extrinsic base current depends on Vsc3 through Fex (as the outer charge
        // does): without this entry the Jacobian would lack that derivative.
        q(B, C3, M::vSC3, k2, M::cell_dXIBR_dVsc3, M::cell_I_XIBR),
        pair(B, C3, k2, M::cell_I_XIBR),
        q(S, C1, M::vSC1, k2, M::cell_dISF_dVsc1, M::cell_I_ISF),
        pair(S, C1, k2, M::cell_I_ISF),
        q(B1, S, M::vB1C4, k2, M::cell_dISUB_dVb1c4, M::cell_I_ISUB),
        q(B1, S, M::vSC4, k2, M::cell_dISUB_dVsc4, M::cell_I_ISUB),
        pair(B1, S, k2, M::cell_I_ISUB),
        q(B, S, M::vBC3, k2, M::cell_dXISUB_dVbc3, M::cell_I_XISUB),
        q(B, S, M::vSC3, k2, M::cell_dXISUB_dVsc3, M::cell_I_XISUB),
        pair(B, S, k2, M::cell_I_XISUB),
    };
}

} // namespace

// cell_one has the same number as cellCount, so the four extra cells must be caught by their own
// cases before the label array is indexed. cellNone lies past the labels and gives an empty
// string.
char const* mextram::cell_label(et_cell cell) {
    switch (cell) {
    case cell_one:
        return "ONE";
    case cell_gmin:
        return "GMIN";
    case cell_cbco:
        return "ES(CBCO)";
    case cell_cbeo:
        return "ES(CBEO)";
    default:
        return cell < cellCount ? csLabels[cell] : "";
    }
}

// Built on the first call and then shared by all devices. The list does not depend on the card;
// holds() selects from it for each device.
std::vector<mextram::reservation> const& mextram::reservations() {
    static std::vector<reservation> const table = make_reservations();
    return table;
}

// The rows must follow the order of et_volt. The first node is the positive one: vC3C is the
// voltage of c3 minus that of c. The row of vT contains the ground marker, which a caller must
// handle before indexing a node list.
std::pair<std::uint8_t, std::uint8_t> mextram::volt_nodes(et_volt v) {
    static constexpr std::pair<std::uint8_t, std::uint8_t> csNodes[voltCount] = {
        {B, C3}, {B1, B}, {B1, B2}, {B1, C4}, {B1, E1}, {B2, C1}, {B2, C2}, {B2, E1}, {C3, C},
        {E1, E}, {S, C1}, {S, C3},  {S, C4},  {DT, G},  {C1, E1}, {C2, E1}, {B, C},   {B, E}};
    return csNodes[v];
}

// The two branch conditions use the same card tests as create_internal_nodes, so a column entry is
// left out when its branch has collapsed. The voltage entries of those branches are unconditional;
// both of their rows are then the same node.
bool mextram::holds(et_condition c) {
    switch (c) {
    case evAlways:
        return true;
    case evSelfHeating:
        return is_selfheating();
    case evSelfHeatingRcblx:
        return is_selfheating() && card_value(evMod_rcblx) > 0.0;
    case evSelfHeatingRcbli:
        return is_selfheating() && card_value(evMod_rcbli) > 0.0;
    }
    return false;
}

// Connects the cells to the matrix and sorts the returned stamps into the lists that the
// multiplicity steps use. It copies the overlap capacitances from the element values, so the area
// must already be applied to them.
vd::all_true_return mextram::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/) {
    for (std::uint64_t k = 0; k < csNodeCount; ++k) {
        n_[k] = static_cast<std::uint32_t>(node(k));
    }
    // Turns the ground marker into index 0; without this the marker 0xff would be read far outside
    // n_.
    auto index = [&](std::uint8_t slot) -> std::uint64_t { return slot == G ? 0 : n_[slot]; };
    // The linear entries point at cells of their own: the base scales them by m once.
    cells_[cell_cbco] = es_[esCBCO].v;
    cells_[cell_cbeo] = es_[esCBEO].v;
    nonlinear_lists& own = own_lists();
    for (reservation const& r : reservations()) {
        if (!holds(r.condition)) {
            continue;
        }
        // The solver keeps this address and reads the cell after each evaluation, so the device
        // must not move in memory once its stamps are reserved.
        double* value = &cells_[r.cell];
        if (r.form == evPair) {
            voltaic::solver::rhs_pair* p =
                store.get_rhs_pair(index(r.a), index(r.b), value, r.kind);
            // The store may return no pair, and then there is nothing to track. Static pairs hold
            // currents and the others hold charges; they are kept apart so that an evaluation
            // without charges can scale the currents alone.
            if (p != nullptr) {
                (r.kind == nonlinear_static ? own.rhs_pairs : own.charge_rhs_pairs).push_back(p);
            }
            continue;
        }
        auto const [x, y] = volt_nodes(r.volt);
        voltaic::solver::stamp* s = nullptr;
        if (r.form == evQuartet) {
            s = store.get_quartet(index(r.a), index(r.b), index(x), index(y), value, r.kind);
        } else if (r.form == evRow) {
            s = store.get_row_doublet(index(r.a), index(x), index(y), value, r.kind);
        } else {
            // The column is the thermal node itself, so the two nodes looked up from the voltage
            // are not used.
            s = store.get_col_doublet(index(r.a), index(r.b), index(DT), value, r.kind);
        }
        if (s == nullptr) {
            continue;
        }
        // The kind decides when a value is scaled: linear ones once during set-up, nonlinear ones
        // after each evaluation. The parallel_gmin entries match no branch and so join none of
        // these lists.
        if (r.kind == linear_static || r.kind == linear_dynamic) {
            linear_stamps.push_back(s);
        } else if (r.kind == nonlinear_static) {
            own.nl_static_stamps.push_back(s);
        } else if (r.kind == nonlinear_dynamic) {
            own.nl_dynamic_stamps.push_back(s);
        }
    }
    fix_stamps();
    // Must come after the loop, which fills the list of linear stamps that this step scales.
    apply_multiplicity_linear();
    return vd::all_true_return(true);
}

// Evaluates without charges and therefore scales the static derivatives and the currents but no
// charge values. The scaling is done in place and relies on evaluate_dcq having just written
// values for a single device; with m = 3 a current of 2 mA becomes 6 mA, and scaling it a second
// time would give 18 mA.
void mextram::evaluate_dc(double* x, vd::device_input const& input) {
    evaluate_dcq(false, x, input);
    double const m = inst_values_[evM];
    if (m != 1.0) {
        for (double* v : lists().nl_static_values) {
            *v *= m;
        }
        for (double* v : lists().rhs_values) {
            *v *= m;
        }
    }
}

void mextram::evaluate_all(double* x, vd::device_input const& input) {
    evaluate_dcq(true, x, input);
    apply_multiplicity_all();
}

// Runs the same full evaluation as evaluate_all, charges and derivatives included; the two differ
// in the multiplicity step that follows.
void mextram::evaluate_rhs(double* x, vd::device_input const& input) {
    evaluate_dcq(true, x, input);
    apply_multiplicity_rhs();
}

// Moves each current and charge to first order along the solution change dx, without evaluating
// the model again. The contributions of all controlling voltages add up in the target cell: a
// derivative of 0.04 S and a voltage change of 1 mV add 40 uA.
void mextram::update_dmu(double* dx) {
    bool const heat = is_selfheating();
    bool const rcblx = card_value(evMod_rcblx) > 0.0;
    bool const rcbli = card_value(evMod_rcbli) > 0.0;
    auto change = [&](et_volt v) {
        // Handled before volt_nodes, because the second node of vT is the ground marker and at()
        // would throw on it. Without self-heating there is no dt node, so the change is zero.
        if (v == vT) {
            return heat ? dx[node_indices.at(csDT)] : 0.0;
        }
        auto const [a, b] = volt_nodes(v);
        return dx[node_indices.at(a)] - dx[node_indices.at(b)];
    };
    for (reservation const& r : reservations()) {
        // The voltage entries of the two buried-layer branches pass holds() even when the branch
        // has collapsed, so the branch currents are excluded here by their target.
        if (r.target == cellNone || r.form == evPair || !holds(r.condition) ||
            (r.target == cell_I_RCBLX && !rcblx) || (r.target == cell_I_RCBLI && !rcbli)) {
            continue;
        }
        cells_[r.target] += cells_[r.cell] * change(r.volt);
    }
}

// Bit 0 of the status records that the last evaluation limited a voltage. The cells then belong to
// the limited voltages and not to the solver's solution, so the iteration must not be accepted as
// converged. Flags are added to what other devices may have reported and none is cleared.
void mextram::update_status(vd::device_output& out) {
    if ((status_ & 1U) != 0) {
        out.flags |= vd::device_output::evLimited | vd::device_output::evNonConvergence;
        out.limited_ids.insert(get_id());
        out.valid = true;
    }
}

// Clears the stored branch voltages, including the temperature rise in vT, and leaves those of
// vSC3 and vSC4 as they are.
void mextram::reset_state() {
    for (std::size_t k = 0; k < csBranchVoltages; ++k) {
        if (k != vSC3 && k != vSC4) {
            ob_[k] = 0.0;
        }
    }
}

// Records the given initial voltages between the pins; a value that was not given leaves no trace,
// so the default of 0 is not forced on the circuit.
void mextram::get_initial_conditions(voltaic::solver::initial_values& values) {
    auto record = [&](std::uint64_t id, std::uint64_t p, std::uint64_t n, char const* name) {
        if ((given_ & (1U << id)) == 0) {
            return;
        }
        double const v = inst_values_[id];
        // Stored conditions are keyed with the larger node index first, so the sign must follow
        // before values are compared. With the base at 3, the emitter at 5 and icvbe = 0.7, the
        // key is (5, 3) and the value to compare is -0.7.
        double const oriented = p >= n ? v : -v;
        voltaic::solver::node_pair const key{std::max(p, n), std::min(p, n), p >= n ? 1.0 : -1.0};
        auto const found = values.voltages.find(key);
        // A repeated condition with an equal value is silent and a different one is reported. In
        // both cases the value is then passed on, with the nodes in their original order and the
        // sign as given.
        if (found != values.voltages.end() && values.warn_repeated &&
            found->second.value != oriented) {
            voltaic::glWarning.do_named_packet("DEVICE-35", std::string(name), v,
                                               std::string(csType), name_for_messages());
        }
        values.set_ic_voltage(p, n, v);
    };
    record(evIcvbe, node(csB), node(csE), "icvbe");
    record(evIcvce, node(csC), node(csE), "icvce");
}

// For a pin, adds the internal nodes that its series resistances separate from it. When c3 or c4
// is merged, its index simply occurs again. The substrate has no internal node and adds nothing.
void mextram::get_shorted_cap_nodes(voltaic::solver::capacitance_node& cap,
                                    std::uint64_t position) {
    if (position == csC) {
        for (std::uint64_t s : {csC1, csC2, csC3, csC4}) {
            cap.nodes.insert(node_indices.at(s));
        }
    } else if (position == csB) {
        cap.nodes.insert(node_indices.at(csB1));
        cap.nodes.insert(node_indices.at(csB2));
    } else if (position == csE) {
        cap.nodes.insert(node_indices.at(csE1));
    }
}

void mextram::dst_device(double* /*x*/, vd::device_input const& /*input*/,
                         std::uint64_t /*selector*/) {}

// Prints suspicious cell values and changes nothing in the device.
void mextram::debug_check_eval_state(vd::device_input const& input) {
    bool reported = false;
    auto test = [&](char const* label, double v) {
        double const a = std::fabs(v);
        // A NaN needs its own test because the size comparisons are false for it, and the
        // comparison with the largest double catches infinities. An exact zero is accepted, while
        // a tiny value such as 1e-22 is reported.
        if (std::isnan(v) || a > std::numeric_limits<double>::max() ||
            (v != 0.0 && (a > 1e6 || a < 1e-21))) {
            std::cout << label << ": " << v << std::endl;
            reported = true;
        }
    };
    bool const heat = is_selfheating();
    bool const rcblx = card_value(evMod_rcblx) > 0.0;
    bool const rcbli = card_value(evMod_rcbli) > 0.0;
    // The cells of a collapsed branch describe no current in the circuit, so their values are not
    // worth reporting.
    auto skip = [&](et_cell c) {
        bool const x = c == cell_dRCblx_dVbc3 || c == cell_dRCblx_dVb1c4 ||
                       c == cell_dRCblx_dVb1b || c == cell_I_RCBLX || c == cell_dRCblx_dVT;
        bool const i = c == cell_dRCbli_dVb2c1 || c == cell_dRCbli_dVb1c4 ||
                       c == cell_dRCbli_dVb1b2 || c == cell_I_RCBLI || c == cell_dRCbli_dVT;
        return (x && !rcblx) || (i && !rcbli);
    };
    // The thermal cells and the temperature derivatives of the currents.
    if (heat) {
        // The loops here and below run over ranges of cell ids, so they depend on the order in
        // mextram_cells.h: a cell inserted between two of the end points is tested with that
        // group.
        for (std::uint32_t c = cell_dRTH_dVT; c <= cell_dXISUB_dVT; ++c) {
            if (!skip(static_cast<et_cell>(c))) {
                test(csLabels[c], cells_[c]);
            }
        }
    }
    for (std::uint32_t c = cell_dRCC_dVc3c; c <= cell_I_XISUB; ++c) {
        if (!skip(static_cast<et_cell>(c))) {
            test(csLabels[c], cells_[c]);
        }
    }
    if (input.analysis_kind == 7 && input.phase == 2) {
        // Without integration coefficients the factor is 0, so the products below are exactly zero
        // and pass the test.
        double const ag = input.integration_coeffs != nullptr ? input.integration_coeffs[0] : 0.0;
        auto charge = [&](std::uint32_t c) {
            // A charge is tested as it stands, while a capacitance is first multiplied by the
            // coefficient to give the conductance it contributes: 1e-15 F with a coefficient of
            // 1e12 per second gives 1e-3 S. The label's prefix tells the two apart.
            bool const is_charge = std::string_view(csLabels[c]).rfind("RHS_Q", 0) == 0;
            test(csLabels[c], is_charge ? cells_[c] : cells_[c] * ag);
        };
        if (heat) {
            for (std::uint32_t c = cell_dQBC_dVT; c <= cell_dQTS_dVT; ++c) {
                charge(c);
            }
        }
        test("ES(CBCO)", cells_[cell_cbco] * ag);
        test("ES(CBEO)", cells_[cell_cbeo] * ag);
        for (std::uint32_t c = cell_dQBC_dVb2c1; c <= cell_Q_QTS; ++c) {
            charge(c);
        }
    }
    // The device's name follows its values, so a device with nothing to report prints nothing. The
    // limit flag shows whether the values came from limited voltages.
    if (reported) {
        std::cout << (get_name().empty() ? std::string_view(gc::id::csBadName) : get_name())
                  << ": Limit = " << (limited() ? 1 : 0) << std::endl;
        std::cout << "===================================" << std::endl;
    }
}

} // namespace voltaic::plugin::device
