// The bipolar transistor kind: what it tells the device registry (groups, parameter tables,
// pins, the card preprocessor and the model selection by area), its parameter access, and its
// part in the circuit's set-up (substrate, internal nodes, topology, stamps, initial
// conditions).
#include "voltaic/devpack_bjt/bjt.h"

#include <voltaic/circuit/capacitance_node.h>
#include <voltaic/circuit/initial_values.h>
#include <voltaic/circuit/stamp.h>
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

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;
using namespace voltaic::stamp_id;

// Index 0 is the n-type name and index 1 the p-type name; get_model_type_string picks by these
// positions and hands out references into the array.
std::string const bjt::csModelTypeStr[2] = {"npn", "pnp"};

bjt_model_extra::~bjt_model_extra() = default;

namespace {

constexpr double csLargest = std::numeric_limits<double>::max();

// The bracket passed to range_lower decides whether the bound itself is legal. '(' keeps an area
// of 0 out, while '[' lets m be exactly 1 and lets temp sit on its bound of -300, which is also
// its default.
void declare_instance_table() {
    gc::parameter_table_easy_init table = gc::devices::add_instance_parameters(bjt::csType);
    table("area", bjt::evArea).def(1.0, 1.0).range_lower('(', 0.0);
    // The 0 here is not an initial condition by itself. get_initial_conditions looks at the given
    // bit, so an omitted icvbe or icvce sets nothing, while an explicit 0 does.
    table("icvbe", bjt::evIcvbe).def(0.0);
    table("icvce", bjt::evIcvce).def(0.0);
    table("temp", bjt::evTemp).def(-300.0, -300.0).range_lower('[', -300.0).unit("C");
    table("trise", bjt::evTrise).def(0.0, 0.0).unit("C");
    table("m", bjt::evM).def(1.0, 1.0).range_lower('[', 1.0).description("Multiplicity factor");
    table("noise", bjt::evNoise).def(1, 1).range(0, 1);
    table("off", bjt::evOff).def(0).range(0, 1);
    table.alias("dtemp", "trise").alias("mi", "m").finish();
}

// One row of the model table: name, id, the n- and p-type defaults, and the lower bound of a
// range closed below (none: the whole double range).
struct model_row {
    char const* name;
    bjt::et_model id;
    double n;
    double p;
    double lower;
};

// Sentinel for a row without a lower bound. It is compared exactly in declare_model_table, and a
// row that carries it gets no range_lower call at all.
constexpr double csAny = -csLargest;

// In id order; the proxy rbm follows rb's declaration rules.
constexpr model_row csModelRows[] = {
    {"level", bjt::evModLevel, 0.0, 0.0, csAny},
    {"bf", bjt::evModBf, 100.0, 100.0, 0.0},
    {"br", bjt::evModBr, 1.0, 1.0, 0.0},
    {"rb", bjt::evModRb, 0.0, 0.0, csAny},
    {"rc", bjt::evModRc, 0.0, 0.0, csAny},
    {"re", bjt::evModRe, 0.0, 0.0, csAny},
    {"ccs", bjt::evModCcs, 0.0, 0.0, csAny},
    {"tf", bjt::evModTf, 0.0, 0.0, csAny},
    {"tr", bjt::evModTr, 0.0, 0.0, csAny},
    {"cje", bjt::evModCje, 0.0, 0.0, csAny},
    {"cjc", bjt::evModCjc, 0.0, 0.0, csAny},
    {"is", bjt::evModIs, 1e-16, 1e-16, 0.0},
    {"ics", bjt::evModIcs, 2e-14, 2e-14, 0.0},
    {"ne", bjt::evModNe, 1.5, 1.5, 0.0},
    {"nc", bjt::evModNc, 2.0, 2.0, 0.0},
    {"vje", bjt::evModVje, 0.75, 0.75, 0.0},
    {"vjc", bjt::evModVjc, 0.75, 0.75, 0.0},
    {"mje", bjt::evModMje, 0.33, 0.33, 0.0},
    {"mjc", bjt::evModMjc, 0.33, 0.33, 0.0},
    {"va", bjt::evModVa, 0.0, 0.0, csAny},
    {"eg", bjt::evModEg, 1.11, 1.11, 0.0},
    {"ae", bjt::evModAe, 0.0, 0.0, csAny},
    {"be", bjt::evModBe, 0.0, 0.0, csAny},
    {"ce", bjt::evModCe, 0.0, 0.0, csAny},
    {"ac", bjt::evModAc, 0.0, 0.0, csAny},
    {"bc", bjt::evModBc, 0.0, 0.0, csAny},
    {"cc", bjt::evModCc, 0.0, 0.0, csAny},
    {"ielo", bjt::evModIelo, 1e-5, 1e-5, 0.0},
    {"iehi", bjt::evModIehi, 0.01, 0.01, 0.0},
    {"iclo", bjt::evModIclo, 1e-5, 1e-5, 0.0},
    {"ichi", bjt::evModIchi, 0.01, 0.01, 0.0},
    {"var", bjt::evModVar, 0.0, 0.0, csAny},
    {"ikf", bjt::evModIkf, 0.0, 0.0, csAny},
    {"c2", bjt::evModC2, 0.0, 0.0, csAny},
    {"ikr", bjt::evModIkr, 0.0, 0.0, csAny},
    {"c4", bjt::evModC4, 0.0, 0.0, csAny},
    {"xti", bjt::evModXti, 3.0, 3.0, 0.0},
    {"kf", bjt::evModKf, 0.0, 0.0, csAny},
    {"af", bjt::evModAf, 1.0, 1.0, 0.0},
    {"fc", bjt::evModFc, 0.5, 0.5, 0.0},
    {"nf", bjt::evModNf, 1.0, 1.0, 0.0},
    {"ise", bjt::evModIse, 0.0, 0.0, csAny},
    {"nr", bjt::evModNr, 1.0, 1.0, 0.0},
    {"isc", bjt::evModIsc, 0.0, 0.0, csAny},
    {"irb", bjt::evModIrb, 0.0, 0.0, csAny},
    {"rbm", bjt::evModRbm, 0.0, 0.0, csAny},
    {"xtf", bjt::evModXtf, 0.0, 0.0, csAny},
    {"vtf", bjt::evModVtf, 0.0, 0.0, csAny},
    {"itf", bjt::evModItf, 0.0, 0.0, csAny},
    {"ptf", bjt::evModPtf, 0.0, 0.0, csAny},
    {"xcjc", bjt::evModXcjc, 1.0, 1.0, 0.0},
    {"vjs", bjt::evModVjs, 0.75, 0.75, 0.0},
    {"mjs", bjt::evModMjs, 0.0, 0.0, csAny},
    {"xtb", bjt::evModXtb, 0.0, 0.0, csAny},
    {"tceg1", bjt::evModTceg1, 0.0, 0.0, csAny},
    {"tceg2", bjt::evModTceg2, 0.0, 0.0, csAny},
    {"ies", bjt::evModIes, 1e-14, 1e-14, 0.0},
    {"rct", bjt::evModRct, 0.0, 0.0, csAny},
    {"ret", bjt::evModRet, 0.0, 0.0, csAny},
    {"rbt", bjt::evModRbt, 0.0, 0.0, csAny},
    {"rbmt", bjt::evModRbmt, 0.0, 0.0, csAny},
    {"ikt", bjt::evModIkt, 0.0, 0.0, csAny},
    {"tft", bjt::evModTft, 0.0, 0.0, csAny},
    {"vtft", bjt::evModVtft, 0.0, 0.0, csAny},
    {"itft", bjt::evModItft, 0.0, 0.0, csAny},
    {"xtft", bjt::evModXtft, 0.0, 0.0, csAny},
    {"lateral", bjt::evModLateral, 0.0, 0.0, csAny},
    {"tnom", bjt::evModTnom, 27.0, 27.0, csAny},
    {"areamin", bjt::evModAreamin, 0.0, 0.0, 0.0},
    {"areamax", bjt::evModAreamax, 1e30, 1e30, 0.0},
    {"tempmin", bjt::evModTempmin, -1e30, -1e30, csAny},
    {"tempmax", bjt::evModTempmax, 1e30, 1e30, csAny},
    {"vebmax", bjt::evModVebmax, 1e30, -1e30, csAny},
    {"vcbmax", bjt::evModVcbmax, 1e30, -1e30, csAny},
    {"vcemax", bjt::evModVcemax, 1e30, -1e30, csAny},
    {"vscmax", bjt::evModVscmax, -1e30, 1e30, csAny},
    {"iss", bjt::evModIss, 0.0, 0.0, csAny},
    {"ns", bjt::evModNs, 1.0, 1.0, 0.0},
    {"areakf", bjt::evModAreakf, 0.0, 0.0, csAny},
    {"t_abs", bjt::evModTAbs, -300.0, -300.0, -300.0},
    {"t_rel_global", bjt::evModTRelGlobal, 0.0, 0.0, csAny},
    {"quasimod", bjt::evModQuasimod, 0.0, 0.0, 0.0},
    {"cn", bjt::evModCn, 2.42, 2.4, csAny},
    {"d", bjt::evModD, 0.87, 0.52, csAny},
    {"gamma", bjt::evModGamma, 1e-11, 1e-11, csAny},
    {"nk", bjt::evModNk, 0.5, 0.5, csAny},
    {"qco", bjt::evModQco, 0.0, 0.0, csAny},
    {"rco", bjt::evModRco, 0.0, 0.0, csAny},
    {"vg", bjt::evModVg, 1.206, 1.206, csAny},
    {"vo", bjt::evModVo, 10.0, 10.0, csAny},
    {"xcjc2", bjt::evModXcjc2, 1.0, 1.0, 0.0},
    {"xcjs", bjt::evModXcjs, 1.0, 1.0, 0.0},
    {"rmin", bjt::evModRmin, 1e-6, 0.0, 0.0},
};
// This compares lengths only: a forgotten or surplus row stops the build, but two swapped rows, or
// one id listed twice in place of another, still compile. Check id and order by hand when adding a
// parameter.
static_assert(std::size(csModelRows) == bjt::evModelCount);

// Each row opens a table entry by name and id, and the calls after it refine that same entry. The
// first default is for n-type and the second for p-type, so vebmax starts at 1e30 on an n-type
// card and at -1e30 on a p-type one.
void declare_model_table() {
    gc::parameter_table_easy_init table = gc::devices::add_model_parameters(bjt::csType);
    for (model_row const& row : csModelRows) {
        table(row.name, row.id);
        if (row.id == bjt::evModRmin) {
            table.def(row.n); // the one parameter with a single default: p-type 0
        } else {
            table.def(row.n, row.p);
        }
        if (row.id == bjt::evModRbm) {
            table.proxy("rb");
        }
        // These four are limited on both sides, and this test comes first, so the lower bound of 0
        // in their rows is not used. A value of 1.2 for xcjc is outside the range, whereas bf,
        // with only a closed lower bound of 0, may take any value from 0 up.
        bool const unit_interval = row.id == bjt::evModXcjc || row.id == bjt::evModXcjc2 ||
                                   row.id == bjt::evModXcjs || row.id == bjt::evModQuasimod;
        if (unit_interval) {
            table.range(0.0, 1.0);
        } else if (row.lower != csAny) {
            table.range_lower('[', row.lower);
        }
        if (row.id == bjt::evModTAbs || row.id == bjt::evModTRelGlobal) {
            table.unit("C");
        }
    }
    // Each call gives the new name first and the declared row second. Beware of the close
    // spellings: vaf leads to va, but vb leads to var. The aliases follow the loop so that the
    // names they refer to are already declared, and finish ends the chain.
    table.alias("minr", "rmin")
        .alias("t_measured", "tnom")
        .alias("cjs", "ccs")
        .alias("cbs", "ccs")
        .alias("pe", "vje")
        .alias("pc", "vjc")
        .alias("me", "mje")
        .alias("mc", "mjc")
        .alias("vaf", "va")
        .alias("vb", "var")
        .alias("ik", "ikf")
        .alias("pt", "xti")
        .alias("ps", "vjs")
        .alias("ms", "mjs")
        .alias("vbemax", "vebmax")
        .finish();
}

// Each pins call opens a pending entry, and the lines below it fill in that entry, so a
// description or index placed before its pins call would land on the previous pin.
void declare_pins(gc::device_info::manifest& m) {
    gc::device_info::pin_table_easy_init pins(m.pins);
    pins("c");
    pins.pending().description = "collector";
    pins.pending().index = 0;
    pins("b");
    pins.pending().description = "base";
    pins.pending().index = 1;
    pins("e");
    pins.pending().description = "emitter";
    pins.pending().index = 2;
    pins("s");
    pins.pending().description = "substrate";
    pins.pending().index = 3;
    // The earlier pins have no closing call of their own; the last one is closed here. A further
    // pin has to be declared above this line.
    pins.finish_pin();
    m.default_current_pin = "c";
}

} // namespace

// Declared outside the unnamed namespace on purpose: inside it, this would name a different
// function, local to this source file and without a body.
void declare_bjt_outputs(gc::device_info::manifest& m);

bjt::bjt() : vd::device(2, 8, 6, 4, 5) {}

// Registers the kind under csType first; the groups, tables, manifest entry and model selection
// that follow all refer to that same key. The tables are declared before the selection rule, which
// names area, areamin and areamax.
void bjt::init_device() {
    gc::devices::register_device<bjt>(csType);
    voltaic::devices::ac_evaluation::note<bjt>(csType);
    // "initial_value": the engine collects icvbe and icvce only from that group; at its
    // accepted points a transistor keeps the evaluated state for the restart record.
    for (char const* group :
         {"nonlinear", "dynamic", "noisy", "initial_value", "accept_timepoint", "non-analytical"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    declare_instance_table();
    declare_model_table();
    gc::device_info::manifest& m = gc::device_info::manifest::lookup(csType);
    m.display_name = "BIPOLAR JUNCTION TRANSISTOR";
    declare_pins(m);
    declare_bjt_outputs(m);
    gc::devices::register_model_preprocessor<bjt_model_preprocessor>(csType);
    // Ties the instance's area to the areamin to areamax window of a card. With the defaults of 0
    // and 1e30, a card that sets neither bound takes an area of 2, while a card with areamax 1
    // does not.
    gc::devices::add_mselect_match_param(csType, "area", "areamin", "areamax");
}

// ---- parameter access ------------------------------------------------------------------------

std::uint64_t bjt::get_self_size() const {
    return sizeof(bjt);
}
std::string bjt::get_sweep_units() const {
    return "area";
}
double bjt::get_multiplicity() {
    return inst_values[evM];
}
// Writes the value alone. Unlike set_value with mark, it leaves the given bit of m as it was and
// applies no range check.
void bjt::set_multiplicity(double m) {
    inst_values[evM] = m;
}
// Counts the pins only. The node lists are longer, since allocate_nodes also makes room for the
// internal base, collector and emitter.
std::int32_t bjt::get_num_nodes() {
    return 4;
}

// Both lists grow by the same count, so a position means the same node in each. The entries are
// appended, not resized to a total, so a second call would lengthen the lists again. A null
// pointer marks a position without a node, which extra_setup relies on for the substrate.
void bjt::allocate_nodes() {
    pin_nodes.insert(pin_nodes.end(), csNodeCount, nullptr);
    node_indices.insert(node_indices.end(), csNodeCount, 0);
}

gc::parameter_table const* bjt::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}
gc::parameter_table const* bjt::get_model_table() {
    return &gc::devices::get_model_parameter_table(csType);
}

double bjt::get_value(std::uint64_t id) {
    return inst_values.at(id);
}
std::int32_t bjt::get_value_int(std::uint64_t id) {
    return inst_int_values.at(id);
}

// The bound is tested before the shift because shifting by the width of the word or more is
// undefined in C++.
bool bjt::is_given(std::uint64_t id) {
    if (id >= evRealCount) {
        throw_bit_out_of_range("bitset::test", id, evRealCount);
    }
    return ((given >> id) & 1U) != 0;
}

bool bjt::is_given_int(std::uint64_t id) {
    if (id >= evIntCount) {
        throw_bit_out_of_range("bitset::test", id, evIntCount);
    }
    return ((given_int >> id) & 1U) != 0;
}

// With mark set, the id is checked before the bit is changed, so a bad id throws and leaves the
// given word untouched. Without mark the value changes but the bit stays as it is; it is not
// cleared, so a parameter once given remains given.
void bjt::set_value(std::uint64_t id, double value, bool mark) {
    if (mark) {
        if (id >= evRealCount) {
            throw_bit_out_of_range("bitset::set", id, evRealCount);
        }
        given |= 1U << id;
    }
    inst_values.at(id) = value;
}

void bjt::set_value(std::uint64_t id, std::int32_t value, bool mark) {
    if (mark) {
        if (id >= evIntCount) {
            throw_bit_out_of_range("bitset::set", id, evIntCount);
        }
        given_int |= 1U << id;
    }
    inst_int_values.at(id) = value;
}

// The && binds tighter than the ?:, so a device without a model card falls into the second branch
// and reports "pnp", just as a p-type card does.
std::string const& bjt::get_model_type_string() {
    gc::model const* card = model_card();
    return card != nullptr && card->get_polarity() == gc::model::evNType ? csModelTypeStr[0]
                                                                         : csModelTypeStr[1];
}

std::string bjt::name_for_messages() const {
    return std::string(get_name());
}

// ---- set-up ----------------------------------------------------------------------------------

void bjt::extra_setup(gc::expansion::device const& /*expanded*/, granite::status& /*status*/,
                      gc::flattened& circuit) {
    // The size is tested before the index, because the list may still be shorter than the four
    // pins. A substrate that already has a node is left alone.
    if (pin_nodes.size() >= 4 && pin_nodes[csS] != nullptr) {
        return;
    }
    // An unconnected substrate is the global ground.
    gc::id const ground = circuit.get_names().get_map(gc::id::evNet).add_name("0");
    gc::node* node = circuit.get_nodes().add_node(ground);
    // Pads both lists in step, so that the substrate position exists in each before the pointer
    // and the index are written to it.
    while (pin_nodes.size() < 4) {
        pin_nodes.push_back(nullptr);
        node_indices.push_back(0);
    }
    pin_nodes[csS] = node;
    node_indices.set(csS, node->get_index());
}

// Decides which of the base, collector and emitter get a node behind their series resistance. It
// reads rb_t and the evNoRc and evNoRe flags, so these must be settled before the call. get_stamp
// repeats the same three tests and must stay in agreement with them.
void bjt::create_internal_nodes(gc::flattened* circuit) {
    if (card_value(evModLateral) > 0.0) {
        state_flags |= evLateral;
    }
    auto internal = [&](std::uint64_t position, std::uint64_t pin, bool created, char const* name) {
        // Without a resistance the internal position takes over the pin's node and index. With
        // rb_t at 0, for example, bi equals b in get_stamp, and the junction stamps written for bi
        // land directly on the base pin, with no special case there.
        if (!created) {
            pin_nodes.at(position) = pin_nodes.at(pin);
            node_indices.set(position, node_indices.at(pin));
            return;
        }
        find_node(name, get_name(), position, circuit, false);
        if (pin_nodes.at(position) != nullptr) {
            set_node_type(position, gc::node::evInternal);
        }
    };
    internal(csBi, csB, rb_t != 0.0, "b");
    internal(csCi, csC, (state_flags & evNoRc) == 0, "c");
    internal(csEi, csE, (state_flags & evNoRe) == 0, "e");
}

// Links the collector, base and emitter pins with each other. No pair names the substrate, so this
// transistor does not count as a conducting path for the substrate net.
void bjt::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check) {
    add_conducting_pair(check, node_id(csC), node_id(csB));
    add_conducting_pair(check, node_id(csE), node_id(csB));
    add_conducting_pair(check, node_id(csE), node_id(csC));
}

// Reserves the transistor's matrix and right-hand-side entries. The store receives addresses of
// members such as gx, gm and qbe, not their values, so the object must keep its place in memory
// while the stamps are in use. The internal nodes must exist already, since their indices are read
// first.
vd::all_true_return bjt::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/) {
    std::uint64_t const c = node(csC);
    std::uint64_t const b = node(csB);
    std::uint64_t const e = node(csE);
    std::uint64_t const s = node(csS);
    std::uint64_t const bi = node(csBi);
    std::uint64_t const ci = node(csCi);
    std::uint64_t const ei = node(csEi);
    n_c_ = static_cast<std::uint32_t>(c);
    n_b_ = static_cast<std::uint32_t>(b);
    n_e_ = static_cast<std::uint32_t>(e);
    n_s_ = static_cast<std::uint32_t>(s);
    n_bi_ = static_cast<std::uint32_t>(bi);
    n_ci_ = static_cast<std::uint32_t>(ci);
    n_ei_ = static_cast<std::uint32_t>(ei);
    nonlinear_lists& own = own_lists();
    // The store can return null for an entry, and the lists hold only real ones, so code that
    // walks them needs no null test.
    auto keep = [](auto& list, auto* entry) {
        if (entry != nullptr) {
            list.push_back(entry);
        }
    };
    // A conductance x-y, a transconductance into x->y controlled by u-w, and a pair x->y.
    auto conductance = [&](std::uint64_t x, std::uint64_t y, double* slot, et_kind kind) {
        // A conductance is the case where the controlling pair equals the driven pair. By the
        // usual nodal rule, 0.01 S between x and y gives +0.01 at (x,x) and (y,y) and -0.01 at
        // (x,y) and (y,x).
        voltaic::solver::stamp* entry = store.get_quartet(x, y, x, y, slot, kind);
        if (kind == nonlinear_static) {
            keep(own.nl_static_stamps, entry);
        } else if (kind == nonlinear_dynamic) {
            keep(own.nl_dynamic_stamps, entry);
        } else if (kind == linear_static) {
            // Linear entries go to linear_stamps and not to the lists in own. A kind other than
            // the three tested here would still be requested from the store but recorded in none
            // of the lists.
            if (entry != nullptr) {
                linear_stamps.push_back(entry);
            }
        }
    };
    auto trans = [&](std::uint64_t x, std::uint64_t y, std::uint64_t u, std::uint64_t w,
                     double* slot, et_kind kind) {
        voltaic::solver::stamp* entry = store.get_quartet(x, y, u, w, slot, kind);
        if (kind == nonlinear_static) {
            keep(own.nl_static_stamps, entry);
        } else if (kind == nonlinear_dynamic) {
            keep(own.nl_dynamic_stamps, entry);
        } else {
            // Takes every kind that is not one of the two nonlinear ones; in this function those
            // are the two excess phase entries.
            keep(own.freq_stamps, entry);
        }
    };
    auto pair = [&](std::uint64_t x, std::uint64_t y, double* slot, et_kind kind) {
        voltaic::solver::rhs_pair* entry = store.get_rhs_pair(x, y, slot, kind);
        keep(kind == nonlinear_static ? own.rhs_pairs : own.charge_rhs_pairs, entry);
    };
    // Gmin across both junctions. The two calls share the slot one, and the returned entries are
    // dropped, so these stamps appear in none of the device's lists.
    static_cast<void>(store.get_quartet(bi, ci, bi, ci, &one, parallel_gmin));
    static_cast<void>(store.get_quartet(bi, ei, bi, ei, &one, parallel_gmin));
    // Without a base resistance b and bi are one node and there is no branch to stamp. The branch
    // current also depends on both junction voltages, hence the two transconductances beside gx,
    // and hence the nonlinear kind where grc and gre are linear.
    if (rb_t != 0.0) {
        conductance(b, bi, &gx, nonlinear_static);
        trans(b, bi, bi, ci, &irbi_vbci, nonlinear_static);
        trans(b, bi, bi, ei, &irbi_vbei, nonlinear_static);
        pair(b, bi, &cbb, nonlinear_static);
    }
    if ((state_flags & evNoRc) == 0) {
        conductance(c, ci, &grc, linear_static);
    }
    if ((state_flags & evNoRe) == 0) {
        conductance(e, ei, &gre, linear_static);
    }
    // The substrate junction sits between the substrate and the internal base in a lateral device,
    // and between the internal collector and the substrate otherwise. The static and the charge
    // part must both make this choice, or they would load different nodes.
    bool const lateral_device = lateral();
    if (lateral_device) {
        conductance(s, bi, &gs, nonlinear_static);
        pair(s, bi, &cs, nonlinear_static);
    } else {
        conductance(ci, s, &gs, nonlinear_static);
        pair(ci, s, &cs, nonlinear_static);
    }
    trans(ci, ei, bi, ei, &gm, nonlinear_static);
    conductance(ci, ei, &go, nonlinear_static);
    conductance(bi, ei, &gpi, nonlinear_static);
    conductance(bi, ci, &gmu, nonlinear_static);
    pair(ci, ei, &cc, nonlinear_static);
    pair(bi, ei, &cb, nonlinear_static);
    if (lateral_device) {
        conductance(s, bi, &capcs, nonlinear_dynamic);
        // The charge pair runs from bi to s, while the static pair cs runs from s to bi; the other
        // branch reverses its pair in the same way. Exchanging the two nodes flips the sign of the
        // contribution, so the order has to fit the sign of qcs.
        pair(bi, s, &qcs, nonlinear_dynamic);
    } else {
        conductance(ci, s, &capcs, nonlinear_dynamic);
        pair(s, ci, &qcs, nonlinear_dynamic);
        // At exactly 1.0, the default of xcjs, no entry is made between the collector pin and the
        // substrate. A value of 0.8 adds capcxs and qcxs there, next to capcs on the internal
        // collector.
        if (xcjs_ != 1.0) {
            conductance(c, s, &capcxs, nonlinear_dynamic);
            pair(s, c, &qcxs, nonlinear_dynamic);
        }
    }
    conductance(bi, ei, &capbe, nonlinear_dynamic);
    conductance(bi, ci, &capbc, nonlinear_dynamic);
    // The outer base-collector capacitance starts at the base pin, ahead of the base resistance.
    // If b and bi coincide and outer is ci, it falls on the same nodes as capbc and the two add
    // up.
    std::uint64_t const outer = outer_bc_on_pins() ? c : ci;
    conductance(b, outer, &capbx, nonlinear_dynamic);
    pair(b, outer, &qbx, nonlinear_dynamic);
    // The base-emitter charge also varies with the base-collector voltage. This cross term couples
    // the two, which capbe alone cannot do.
    trans(bi, ei, bi, ci, &geqcb, nonlinear_dynamic);
    pair(bi, ei, &qbe, nonlinear_dynamic);
    pair(bi, ci, &qbc, nonlinear_dynamic);
    if (excess_phase != 0.0) {
        // The slots are cleared before they are handed over, so the entries start from zero and
        // not from values of an earlier set-up.
        gm_excess_im = 0.0;
        gm_excess_re = 0.0;
        // Both node pairs are reversed compared with the next line. The two sign changes cancel,
        // so the two calls reach the same matrix positions with the same signs: plus at (ci,bi)
        // and (ei,ei), minus at (ci,ei) and (ei,bi).
        trans(ei, ci, ei, bi, &gm_excess_im, freq_dynamic);
        trans(ci, ei, bi, ei, &gm_excess_re, freq_static);
    }
    fix_stamps();
    apply_multiplicity_linear();
    return vd::all_true_return(true);
}

// The voltages are set between the outer pins, not the internal nodes, so any drop across the
// series resistances is included in them.
void bjt::get_initial_conditions(voltaic::solver::initial_values& values) {
    if ((given & (1U << evIcvbe)) != 0) {
        values.set_ic_voltage(node(csB), node(csE), inst_values[evIcvbe]);
    }
    if ((given & (1U << evIcvce)) != 0) {
        values.set_ic_voltage(node(csC), node(csE), inst_values[evIcvce]);
    }
}

// Adds the node on the far side of a pin's series resistance. If that node was never created, the
// index inserted is the pin's own. The substrate and the internal positions add nothing.
void bjt::get_shorted_cap_nodes(voltaic::solver::capacitance_node& cap, std::uint64_t position) {
    if (position == csC) {
        cap.nodes.insert(node_indices.at(csCi));
    } else if (position == csB) {
        cap.nodes.insert(node_indices.at(csBi));
    } else if (position == csE) {
        cap.nodes.insert(node_indices.at(csEi));
    }
}

void bjt::dst_device(double* /*x*/, vd::device_input const& /*input*/, std::uint64_t /*selector*/) {
}

// The values are matched to the fields of slots by position. Fields of the same type can be
// swapped without a compile error, so a change of order must be made in both places.
bjt::slots bjt::values() const {
    return {cc,    cb,    gpi,   gm,    gmu,    go,    gx,  irbi_vbei, irbi_vbci, cbb, cs,  gs,
            capbe, capbc, capbx, capcs, capcxs, geqcb, qbe, qbc,       qbx,       qcs, qcxs};
}

// A snapshot read by position: tk is element 0, is_t is element 14 and init_vbe_ is element 31.
// The list fills all 32 places; if one were removed, the rest would move up and the last would
// silently become 0. gx is also a stamp slot, so its entry depends on when the snapshot is taken.
std::array<double, 32> bjt::derived_values() const {
    return {tk,
            vt,
            vcrit,
            eg_t,
            grc_one,
            gre_one,
            rb_t,
            rbm_t,
            inv_ikf_t,
            tf_t,
            excess_phase,
            inv_vtf_t,
            itf_t,
            xtf_t,
            is_t,
            bf_t,
            br_t,
            ise_t,
            isc_t,
            iss_t,
            vje_t,
            vjc_t,
            vjs_t,
            cje_t,
            cjc_t,
            cjs_t,
            f1c_t,
            kf_eff,
            f1e_t,
            gx,
            inst_values[evTemp],
            init_vbe_};
}

} // namespace voltaic::plugin::device
