// The Mextram transistor kind: what it tells the device registry (groups, parameter tables,
// pins, the card preprocessor and the model selection by area), its parameter access and its
// part in the circuit's set-up (substrate, internal nodes, topology).
#include "voltaic/devpack_mextram/mextram.h"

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

#include <limits>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;

std::string const mextram::csModelTypeStr[2] = {"npn", "pnp"};

namespace {

constexpr double csNone = std::numeric_limits<double>::quiet_NaN();

struct model_row {
    char const* name;
    double n;
    double p;
    double lo;
    double hi;
    char const* unit;
    char const* description;
};

#define MEXTRAM_MODEL_ROW(name, n, p, lo, hi, unit, description)                                   \
    {#name, n, p, lo, hi, unit, description},
constexpr model_row csModelRows[] = {
#include "voltaic/devpack_mextram/mextram_model_rows.h"
};
#undef MEXTRAM_MODEL_ROW
static_assert(std::size(csModelRows) + 1 == mextram::evModelCount);

void declare_instance_table() {
    gc::parameter_table_easy_init table = gc::devices::add_instance_parameters(mextram::csType);
    table("area", mextram::evArea).def(1.0).range_lower('[', 0.0);
    table("temp", mextram::evTemp).def(-300.0).range_lower('[', -300.0).unit("deg C");
    table("trise", mextram::evTrise).def(0.0).unit("deg C");
    table("icvbe", mextram::evIcvbe).def(0.0);
    table("icvce", mextram::evIcvce).def(0.0);
    table("m", mextram::evM).def(1.0).range_lower('[', 1.0).description("Multiplicity factor");
    // "noise" takes any integer: preprocessing resets a value other than 0 or 1 to 1 with a
    // warning instead of failing the netlist.
    table("noise", mextram::evNoise).def(1);
    table("heat", mextram::evHeat).def(1).range(0, 1);
    table("off", mextram::evOff).def(0).range(0, 1);
    table.finish_parameter();
    table.alias("mult", "area").alias("tref", "temp").alias("dta", "trise").alias("mi", "m");
    table.finish();
}

void declare_model_table() {
    gc::parameter_table_easy_init table = gc::devices::add_model_parameters(mextram::csType);
    table("level", mextram::evModLevel)
        .def(std::string("504v11"), std::string("504v11"))
        .description("Bipolar Level");
    std::uint64_t id = mextram::evModLevel + 1;
    for (model_row const& row : csModelRows) {
        table(row.name, id++).def(row.n, row.p);
        bool const has_lo = row.lo == row.lo; // csNone is a NaN
        bool const has_hi = row.hi == row.hi;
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

mextram::mextram() : vd::device(6, 59, 22, 18, 8) {}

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
    gc::devices::register_model_preprocessor<mextram_model_preprocessor>(csType);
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
std::int32_t mextram::get_num_nodes() {
    return 4;
}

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

double mextram::get_value(std::uint64_t id) {
    return inst_values_.at(id);
}
std::int32_t mextram::get_value_int(std::uint64_t id) {
    return inst_int_values_.at(id);
}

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

void mextram::set_value(std::uint64_t id, double value, bool mark) {
    if (mark) {
        if (id >= evRealCount) {
            throw_bit_out_of_range("bitset::set", id, evRealCount);
        }
        given_ |= 1U << id;
    }
    inst_values_.at(id) = value;
}

void mextram::set_value(std::uint64_t id, std::int32_t value, bool mark) {
    if (mark) {
        if (id >= evIntCount) {
            throw_bit_out_of_range("bitset::set", id, evIntCount);
        }
        given_int_ |= 1U << id;
    }
    inst_int_values_.at(id) = value;
}

bool mextram::is_selfheating() {
    return card_value(evMod_rth) > 0.0 && inst_int_values_[evHeat] > 0;
}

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
    if (pin_nodes.size() >= 4 && pin_nodes[csS] != nullptr) {
        return;
    }
    // An unconnected substrate is the global ground.
    gc::id const ground = circuit.get_names().get_map(gc::id::evNet).add_name("0");
    gc::node* node = circuit.get_nodes().add_node(ground);
    while (pin_nodes.size() < 4) {
        pin_nodes.push_back(nullptr);
        node_indices.push_back(0);
    }
    pin_nodes[csS] = node;
    node_indices.set(csS, node->get_index());
}

void mextram::create_internal_nodes(gc::flattened* circuit) {
    auto internal = [&](std::uint64_t slot, char const* name) {
        find_node(name, get_name(), slot, circuit, false);
        set_node_type(slot, gc::node::evInternal);
    };
    auto share = [&](std::uint64_t slot, std::uint64_t from) {
        pin_nodes.at(slot) = pin_nodes.at(from);
        node_indices.set(slot, node_indices.at(from));
    };
    internal(csE1, "e1");
    internal(csC1, "c1");
    internal(csC2, "c2");
    internal(csB1, "b1");
    internal(csB2, "b2");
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

void mextram::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check) {
    add_conducting_pair(check, node_id(csC), node_id(csB));
    add_conducting_pair(check, node_id(csB), node_id(csE));
    add_conducting_pair(check, node_id(csE), node_id(csC));
}

} // namespace voltaic::plugin::device
