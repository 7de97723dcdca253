// The level 3 MOSFET kind: what it tells the device registry (groups, parameter tables, pins
// and the model selection by width and length), its parameter access, its four internal
// nodes, the shunt and the stamps of the intrinsic device at g', b', d' and s'.
#include "voltaic/devpack_mos123/mos3.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/capacitance_node.h>
#include <voltaic/circuit/initial_values.h>
#include <voltaic/circuit/stamp.h>
#include <voltaic/circuit/stamp_id.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/id.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/parameter.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>
#include <granite/circuit/flattened/topology/check.h>

#include <limits>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;

// Tells the registry about the level 3 kind, then prepares single devices for the solver.
// init_device runs for the kind as a whole: it registers the type, its groups, both parameter
// tables, the pins and the size-based model choice. For an instance, allocate_nodes must come
// before create_internal_nodes, and both before get_stamp, which turns node indices into matrix
// and right-hand-side entries. The bits in state_flags decide which series resistances exist and
// must be settled before the internal nodes are made. get_stamp hands the store the address of
// each value slot, so the device has to stay where it is while those stamps are in use; the
// evaluation then only rewrites the slots.
std::string const mos3::csModelTypeStr[2] = {"nmos", "pmos"};

mos3_model_extra::~mos3_model_extra() = default;

namespace {

// The largest single-precision float: "no limit" for the validity ranges.
constexpr double csNoLimit = 3.4028234663852886e38;
// A bound no table entry could mean as a real limit. It is far below -csNoLimit, so the default of
// `tempmin` and this marker cannot be mistaken for each other.
constexpr double csAny = -std::numeric_limits<double>::max();
// Markers of the two entries closed at both ends: `level` (3 only) and `xqc` (0 to 1).
constexpr double csExactlyThree = -1.0;
// Both markers share the `lower` column with real bounds, so a parameter whose true lower bound is
// -1 or -2 cannot be written as a plain row; it would be given the marker's range instead.
constexpr double csUnitRange = -2.0;

// One row of the model table: name, id, default (the same for both polarities) and the lower
// bound of a range closed below (csAny: none).
struct model_row {
    char const* name;
    mos3::et_model id;
    double value;
    // Compared by exact equality in declare_model_table, which works because the rows use the same
    // constants and do no arithmetic on them.
    double lower;
};

// In id order.
constexpr model_row csModelRows[] = {
    {"level", mos3::evModLevel, 3.0, csExactlyThree},
    {"vto", mos3::evModVto, 0.0, csAny},
    {"kp", mos3::evModKp, 2e-05, 0.0},
    {"gamma", mos3::evModGamma, 0.0, csAny},
    {"phi", mos3::evModPhi, 0.6, 0.0},
    {"rd", mos3::evModRd, 0.0, 0.0},
    {"rs", mos3::evModRs, 0.0, 0.0},
    {"cbd", mos3::evModCbd, 0.0, 0.0},
    {"cbs", mos3::evModCbs, 0.0, 0.0},
    {"is", mos3::evModIs, 1e-14, 0.0},
    {"pb", mos3::evModPb, 0.8, 0.0},
    {"cgso", mos3::evModCgso, 0.0, 0.0},
    {"cgdo", mos3::evModCgdo, 0.0, 0.0},
    {"cgbo", mos3::evModCgbo, 0.0, 0.0},
    {"rsh", mos3::evModRsh, 0.0, 0.0},
    {"cj", mos3::evModCj, 0.0, 0.0},
    {"mj", mos3::evModMj, 0.5, 0.0},
    {"cjsw", mos3::evModCjsw, 0.0, 0.0},
    {"mjsw", mos3::evModMjsw, 0.33, 0.0},
    {"js", mos3::evModJs, 0.0, 0.0},
    {"tox", mos3::evModTox, 1e-07, 0.0},
    {"nsub", mos3::evModNsub, 0.0, 0.0},
    {"nss", mos3::evModNss, 0.0, 0.0},
    {"nfs", mos3::evModNfs, 0.0, 0.0},
    {"tpg", mos3::evModTpg, 1.0, csAny},
    {"xj", mos3::evModXj, 0.0, 0.0},
    {"ld", mos3::evModLd, 0.0, 0.0},
    {"uo", mos3::evModUo, 600.0, 0.0},
    {"vmax", mos3::evModVmax, 0.0, 0.0},
    {"kf", mos3::evModKf, 0.0, 0.0},
    {"af", mos3::evModAf, 1.0, 0.0},
    {"fc", mos3::evModFc, 0.5, 0.0},
    {"delta", mos3::evModDelta, 0.0, 0.0},
    {"theta", mos3::evModTheta, 0.0, 0.0},
    {"eta", mos3::evModEta, 0.0, 0.0},
    {"kappa", mos3::evModKappa, 0.2, 0.0},
    {"tnom", mos3::evModTnom, 27.0, csAny},
    {"wmin", mos3::evModWmin, 0.0, 0.0},
    {"wmax", mos3::evModWmax, csNoLimit, 0.0},
    {"lmin", mos3::evModLmin, 0.0, 0.0},
    {"lmax", mos3::evModLmax, csNoLimit, 0.0},
    {"tempmin", mos3::evModTempmin, -csNoLimit, csAny},
    {"tempmax", mos3::evModTempmax, csNoLimit, 0.0},
    {"l", mos3::evModL, 0.0001, 0.0},
    {"w", mos3::evModW, 0.0001, 0.0},
    {"gdsnoi", mos3::evModGdsnoi, 1.0, csAny},
    {"jssw", mos3::evModJssw, 0.0, 0.0},
    {"n", mos3::evModN, 1.0, 0.0},
    {"nlev", mos3::evModNlev, 2.0, csAny},
    {"pbsw", mos3::evModPbsw, 0.8, 0.0},
    {"rb", mos3::evModRb, 0.0, 0.0},
    {"rds", mos3::evModRds, csNoLimit, 0.0},
    {"rg", mos3::evModRg, 0.0, 0.0},
    {"tt", mos3::evModTt, 0.0, 0.0},
    {"xqc", mos3::evModXqc, 1.0, csUnitRange},
    {"wd", mos3::evModWd, 0.0, 0.0},
    {"t_abs", mos3::evModTAbs, -300.0, -300.0},
    {"t_rel_global", mos3::evModTRelGlobal, 0.0, csAny},
    {"imelt", mos3::evModImelt, 1.0, 0.0},
    {"rmin", mos3::evModRmin, 1e-06, 0.0},
};
// Guards the number of rows only. Two swapped rows, or one id used twice in place of another,
// would still compile, so the order has to be kept by hand when a parameter is added.
static_assert(std::size(csModelRows) == mos3::evModelCount);

// Walks the rows and turns `lower` into a range: a marker becomes a range closed at both ends,
// csAny leaves the parameter unbounded, and another value becomes a closed lower bound. For
// example `kp` with 0.0 accepts zero and above, while `vto` accepts negative values too.
void declare_model_table() {
    gc::parameter_table_easy_init table = gc::devices::add_model_parameters(mos3::csType);
    for (model_row const& row : csModelRows) {
        table(row.name, row.id).def(row.value, row.value);
        // The markers have to be tested before the general case, otherwise `level` would get the
        // lower bound -1 instead of being held to 3.
        if (row.lower == csExactlyThree) {
            table.range(3.0, 3.0);
        } else if (row.lower == csUnitRange) {
            table.range(0.0, 1.0);
        } else if (row.lower != csAny) {
            table.range_lower('[', row.lower);
        }
        if (row.id == mos3::evModTAbs || row.id == mos3::evModTRelGlobal) {
            table.unit("C");
        }
    }
    table.alias("t_measured", "tnom").alias("minr", "rmin").finish();
}

// The names accepted on an instance line. `noise` and `off` take integer defaults and a 0 to 1
// range, the other entries are real. The aliases only add second names: `pd` sets the same entry
// as `asd`, and `nrd` the same as `rdd`.
void declare_instance_table() {
    gc::parameter_table_easy_init table = gc::devices::add_instance_parameters(mos3::csType);
    table("w", mos3::evW).def(1e-4).range_lower('[', 0.0);
    table("l", mos3::evL).def(1e-4).range_lower('[', 0.0);
    table("ad", mos3::evAd).def(0.0).range_lower('[', 0.0);
    table("as", mos3::evAs).def(0.0).range_lower('[', 0.0);
    table("asd", mos3::evAsd).def(0.0).range_lower('[', 0.0);
    table("ass", mos3::evAss).def(0.0).range_lower('[', 0.0);
    table("rdd", mos3::evRdd).def(0.0);
    table("rss", mos3::evRss).def(0.0);
    table("rgg", mos3::evRgg).def(0.0);
    table("rbb", mos3::evRbb).def(0.0);
    table("icvds", mos3::evIcvds).def(0.0);
    table("icvgs", mos3::evIcvgs).def(0.0);
    table("icvbs", mos3::evIcvbs).def(0.0);
    // The default of -300 C is also the lowest value allowed and lies below absolute zero, so no
    // physical temperature coincides with it. evaluate_dc reads this entry directly as the device
    // temperature, so a real one must be in place before the first evaluation.
    table("temp", mos3::evTemp).def(-300.0).range_lower('[', -300.0).unit("C");
    table("trise", mos3::evTrise).def(0.0).range_lower('[', -300.0).unit("C");
    table("noise", mos3::evNoise).def(1).range(0, 1);
    table("off", mos3::evOff).def(0).range(0, 1);
    table("m", mos3::evM).def(1.0).range_lower('[', 1.0).description("Multiplicity factor");
    table.alias("pd", "asd")
        .alias("ps", "ass")
        .alias("nrd", "rdd")
        .alias("nrs", "rss")
        .alias("nrg", "rgg")
        .alias("nrb", "rbb")
        .alias("mi", "m")
        .finish();
}

void declare_pins(gc::device_info::manifest& m) {
    gc::device_info::pin_table_easy_init pins(m.pins);
    // Only the first element spells out std::tuple; the braced ones after it take their type from
    // it, so removing that name breaks the deduction.
    for (auto const& [name, text, index] :
         {std::tuple{"d", "drain", 0}, {"g", "gate", 1}, {"s", "source", 2}, {"b", "bulk", 3}}) {
        pins(name);
        pins.pending().description = text;
        pins.pending().index = static_cast<std::uint32_t>(index);
    }
    pins.finish_pin();
}

} // namespace

// Declared outside the unnamed namespace so that the name has external linkage and its definition
// can live in another source file.
void declare_mos3_outputs(gc::device_info::manifest& m);

// The numbers equal the most entries get_stamp requests: 6 linear (five resistances and the gmin
// entry), 8 nonlinear static, 14 nonlinear dynamic, 3 static pairs and 5 charge pairs. Adding a
// stamp there means revisiting the matching number here.
mos3::mos3() : vd::device(6, 8, 14, 3, 5) {}

mos3::~mos3() = default;

void mos3::init_device() {
    // The type is registered first because the groups, tables, manifest entry and model selection
    // that follow are all looked up by csType.
    gc::devices::register_device<mos3>(csType);
    // "non-analytical": the restart record carries the state of the last evaluation.
    for (char const* group : {"nonlinear", "dynamic", "noisy", "check_pnjunc", "accept_dcpoint",
                              "accept_timepoint", "non-analytical"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    declare_model_table();
    declare_instance_table();
    gc::device_info::manifest& m = gc::device_info::manifest::lookup(csType);
    m.display_name = "MOS3 MOSFET";
    declare_pins(m);
    declare_mos3_outputs(m);
    gc::devices::register_model_preprocessor<mos3_model_preprocessor>(csType);
    // Model selection compares the instance size with the range on each card. The defaults, 0 for
    // the minimum and csNoLimit for the maximum, leave a card without ranges open to all sizes.
    gc::devices::add_mselect_match_param(csType, "w", "wmin", "wmax");
    gc::devices::add_mselect_match_param(csType, "l", "lmin", "lmax");
}

// ---- parameter access ------------------------------------------------------------------------

std::uint64_t mos3::get_self_size() const {
    return sizeof(mos3);
}
std::string mos3::get_sweep_units() const {
    return "width";
}
double mos3::get_multiplicity() {
    return inst_values[evM];
}
// Writes the parameter alone and does not mark it as given. evaluate_dc and evaluate_all read it
// afresh on each call, so the nonlinear slots follow at the next evaluation; the linear ones are
// scaled by apply_multiplicity_linear, which get_stamp calls.
void mos3::set_multiplicity(double m) {
    inst_values[evM] = m;
}
// Counts the external pins only; the internal positions are added by allocate_nodes.
std::int32_t mos3::get_num_nodes() {
    return 4;
}

// Appends empty places for the internal nodes after the pins. create_internal_nodes writes them
// through at(), which needs these places to exist already.
void mos3::allocate_nodes() {
    pin_nodes.insert(pin_nodes.end(), csNodeCount, nullptr);
    node_indices.insert(node_indices.end(), csNodeCount, 0);
}

gc::parameter_table const* mos3::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}
gc::parameter_table const* mos3::get_model_table() {
    return &gc::devices::get_model_parameter_table(csType);
}

double mos3::get_value(std::uint64_t id) {
    return inst_values.at(id);
}

// Gives back the number as written in the netlist where set_instance_unit recorded one, otherwise
// the working value. With a unit of 1e-6 and w=10, get_value returns 1e-5 and this returns 10.
double mos3::get_netlist_value(std::uint64_t id) {
    if (id < evRealCount && ((netlist_mask >> id) & 1U) != 0) {
        return netlist_values[id];
    }
    return get_value(id);
}

std::int32_t mos3::get_value_int(std::uint64_t id) {
    return inst_int_values.at(id);
}

// The range test comes first because shifting by the width of the word or more is undefined; an id
// out of range raises an error instead of reading a stray bit.
bool mos3::is_given(std::uint64_t id) {
    if (id >= evRealCount) {
        throw_bit_out_of_range("bitset::test", id, evRealCount);
    }
    return ((given >> id) & 1U) != 0;
}

bool mos3::is_given_int(std::uint64_t id) {
    if (id >= evIntCount) {
        throw_bit_out_of_range("bitset::test", id, evIntCount);
    }
    return ((given_int >> id) & 1U) != 0;
}

// With `mark` the parameter also counts as given, which set_instance_unit and
// get_initial_conditions depend on. Without it the value changes but still reads as a default. A
// bad id with `mark` throws before anything is changed.
void mos3::set_value(std::uint64_t id, double value, bool mark) {
    if (mark) {
        if (id >= evRealCount) {
            throw_bit_out_of_range("bitset::set", id, evRealCount);
        }
        given |= 1U << id;
    }
    inst_values.at(id) = value;
}

void mos3::set_value(std::uint64_t id, std::int32_t value, bool mark) {
    if (mark) {
        if (id >= evIntCount) {
            throw_bit_out_of_range("bitset::set", id, evIntCount);
        }
        given_int |= 1U << id;
    }
    inst_int_values.at(id) = value;
}

// A device without a model card reports "pmos"; check_pnjunc falls to the same polarity in that
// case.
std::string const& mos3::get_model_type_string() {
    gc::model const* card = model_card();
    return card != nullptr && card->get_polarity() == gc::model::evNType ? csModelTypeStr[0]
                                                                         : csModelTypeStr[1];
}

std::string mos3::name_for_messages() const {
    return std::string(get_name());
}

// ---- set-up ----------------------------------------------------------------------------------

// Lengths scale by the unit, areas by its square. The square counts rdd and rss are numbers,
// not lengths: they stay as given. The netlist value of each scaled entry is recorded at every
// call, so a value refilled by a parameter change reads back as the netlist gave it.
void mos3::set_instance_unit(double unit) {
    if (unit == 1.0) {
        return;
    }
    auto scale = [&](std::uint64_t id, double factor) {
        double const v = inst_values[id];
        // Only given values are in netlist units. A default is already in metres, so it stays, and
        // the netlist value is worked back from it: with unit 1e-6 a given w of 10 becomes 1e-5
        // and records 10, while the default 1e-4 stays and records 100.
        if ((given & (1U << id)) != 0) {
            inst_values[id] = v * factor;
            netlist_values[id] = v;
        } else {
            netlist_values[id] = v / factor;
        }
        netlist_mask |= 1U << id;
    };
    for (std::uint64_t id : {evW, evL, evAsd, evAss}) {
        scale(id, unit);
    }
    for (std::uint64_t id : {evAd, evAs}) {
        scale(id, unit * unit);
    }
}

// Gives each terminal either a node of its own behind a series resistance or, where the resistance
// is absent, the pin itself.
void mos3::create_internal_nodes(gc::flattened* circuit) {
    auto internal = [&](std::uint64_t position, std::uint64_t pin, bool shorted, char const* name) {
        // A shorted position copies both the node pointer and the index of its pin, so the stamps
        // can address the internal node without asking which case applies. No new unknown is added
        // to the matrix.
        if (shorted) {
            pin_nodes.at(position) = pin_nodes.at(pin);
            node_indices.set(position, node_indices.at(pin));
            return;
        }
        find_node(name, get_name(), position, circuit, false);
        set_node_type(position, gc::node::evInternal);
    };
    internal(csDi, csD, (state_flags & evNoRd) != 0, "d");
    internal(csSi, csS, (state_flags & evNoRs) != 0, "s");
    internal(csGi, csG, (state_flags & evNoRg) != 0, "g");
    internal(csBi, csB, (state_flags & evNoRb) != 0, "b");
}

// The channel and both junctions conduct at DC; the gate does not, so a node reached only
// through gates has no DC path.
void mos3::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check) {
    gc::id const d = node_id(csD);
    gc::id const s = node_id(csS);
    gc::id const b = node_id(csB);
    add_conducting_pair(check, s, d);
    add_conducting_pair(check, b, d);
    add_conducting_pair(check, s, b);
}

// Warns about bulk junctions that are forward biased at the values in the map. The sign brings
// both polarities to one test: an n-type with bulk 0.7 and source 0 gives 0.7 and warns, and so
// does a p-type with bulk 0 and source 5, which gives 5. Equal values do not warn, and a pin
// absent from the map is skipped.
void mos3::check_pnjunc(std::map<gc::id, double>& junctions) {
    auto const bulk = junctions.find(node_id(csB));
    if (bulk == junctions.end()) {
        return;
    }
    gc::model const* card = model_card();
    double const sign = card != nullptr && card->get_polarity() == gc::model::evNType ? 1.0 : -1.0;
    auto forward = [&](std::uint64_t pin, char const* text) {
        auto const other = junctions.find(node_id(pin));
        if (other != junctions.end() && (bulk->second - other->second) * sign > 0.0) {
            voltaic::glWarning.do_named_packet("TOPOLOGY-55", std::string(text),
                                               name_for_messages());
        }
    };
    forward(csS, "bulk-source");
    forward(csD, "bulk-drain");
}

// The intrinsic device at g', b', d' and s': the transcapacitances as rows (the source row
// too), the junction charges with pairs of their own; the series resistances and the shunt
// as linear quartets where they count.
vd::all_true_return mos3::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/) {
    using namespace voltaic::stamp_id;
    std::uint64_t const d = node(csD);
    std::uint64_t const g = node(csG);
    std::uint64_t const s = node(csS);
    std::uint64_t const b = node(csB);
    std::uint64_t const di = node(csDi);
    std::uint64_t const si = node(csSi);
    std::uint64_t const gi = node(csGi);
    std::uint64_t const bi = node(csBi);
    // The order gate, bulk, drain, source is fixed: get_bias and evaluate_dc read the entries by
    // position.
    bias_nodes = {static_cast<std::uint32_t>(gi), static_cast<std::uint32_t>(bi),
                  static_cast<std::uint32_t>(di), static_cast<std::uint32_t>(si)};
    nonlinear_lists& own = own_lists();
    // The lists are emptied first so that a repeated call rebuilds them instead of adding a second
    // set of entries. Duplicates would make the multiplicity scaling act twice on one slot.
    own.nl_static_stamps.clear();
    own.nl_dynamic_stamps.clear();
    own.rhs_pairs.clear();
    own.charge_rhs_pairs.clear();
    linear_stamps.clear();
    // The store may return no entry, and null pointers must not get into lists that are walked
    // later.
    auto keep = [](auto& list, auto* entry) {
        if (entry != nullptr) {
            list.push_back(entry);
        }
    };
    auto quartet = [&](std::uint64_t r1, std::uint64_t r2, std::uint64_t c1, std::uint64_t c2,
                       double* slot, et_kind kind) {
        voltaic::solver::stamp* entry = store.get_quartet(r1, r2, c1, c2, slot, kind);
        if (kind == nonlinear_static) {
            keep(own.nl_static_stamps, entry);
        } else if (kind == nonlinear_dynamic) {
            keep(own.nl_dynamic_stamps, entry);
        } else if (kind == linear_static && entry != nullptr) {
            linear_stamps.push_back(entry);
        }
    };
    auto row = [&](std::uint64_t r, std::uint64_t c1, std::uint64_t c2, double* slot,
                   et_kind kind) {
        voltaic::solver::stamp* entry = store.get_row_doublet(r, c1, c2, slot, kind);
        keep(kind == nonlinear_static ? own.nl_static_stamps : own.nl_dynamic_stamps, entry);
    };
    auto pair = [&](std::uint64_t p, std::uint64_t q, double* slot, et_kind kind) {
        voltaic::solver::rhs_pair* entry = store.get_rhs_pair(p, q, slot, kind);
        keep(kind == nonlinear_static ? own.rhs_pairs : own.charge_rhs_pairs, entry);
    };
    // These tests use the same flags as create_internal_nodes. For a shorted terminal both ends
    // are one node, so a resistance between them would have no effect and is left out.
    if ((state_flags & evNoRd) == 0) {
        quartet(d, di, d, di, &gdpr, linear_static);
    }
    if ((state_flags & evNoRs) == 0) {
        quartet(s, si, s, si, &gspr, linear_static);
    }
    if ((state_flags & evNoRg) == 0) {
        quartet(g, gi, g, gi, &ggpr, linear_static);
    }
    if ((state_flags & evNoRb) == 0) {
        quartet(b, bi, b, bi, &gbpr, linear_static);
    }
    if ((state_flags & evNoRds) == 0) {
        quartet(di, si, di, si, &gdsr, linear_static);
    }
    // Not added to linear_stamps, unlike the resistances above.
    static_cast<void>(store.get_quartet(di, si, di, si, &gmin_weight, parallel_gmin));
    quartet(bi, di, bi, di, &dgbd, nonlinear_static);
    quartet(bi, si, bi, si, &dgbs, nonlinear_static);
    row(di, di, si, &gds, nonlinear_static);
    row(si, si, di, &gsd, nonlinear_static);
    // gm and gmbs act against the drain in the drain row and against the source in the source row.
    // For the two rows to cancel, the gds slot must equal gsd + gm + gmbs, which is why the
    // channel needs two conductance slots.
    row(di, gi, di, &gm, nonlinear_static);
    row(si, si, gi, &gm, nonlinear_static);
    row(di, bi, di, &gmbs, nonlinear_static);
    row(si, si, bi, &gmbs, nonlinear_static);
    pair(di, si, &ids, nonlinear_static);
    pair(bi, si, &dibs, nonlinear_static);
    pair(bi, di, &dibd, nonlinear_static);
    quartet(bi, si, bi, si, &dcbs, nonlinear_dynamic);
    quartet(bi, di, bi, di, &dcbd, nonlinear_dynamic);
    pair(bi, si, &qbs, nonlinear_dynamic);
    pair(bi, di, &qbd, nonlinear_dynamic);
    row(gi, gi, si, &cgs, nonlinear_dynamic);
    row(gi, gi, di, &cgd, nonlinear_dynamic);
    row(gi, gi, bi, &cgb, nonlinear_dynamic);
    row(bi, bi, gi, &cbg, nonlinear_dynamic);
    row(bi, bi, di, &cbdi, nonlinear_dynamic);
    row(bi, bi, si, &cbsi, nonlinear_dynamic);
    row(di, di, si, &cds, nonlinear_dynamic);
    row(di, di, gi, &cdg, nonlinear_dynamic);
    row(di, di, bi, &cdbi, nonlinear_dynamic);
    row(si, si, gi, &csg, nonlinear_dynamic);
    row(si, si, di, &csd, nonlinear_dynamic);
    row(si, si, bi, &csbi, nonlinear_dynamic);
    // The gate, drain and bulk charges are each paired with the source, which thus receives minus
    // their sum. The source needs no charge slot of its own and the total stays zero.
    pair(bi, si, &qb_channel, nonlinear_dynamic);
    pair(gi, si, &qg, nonlinear_dynamic);
    pair(di, si, &qd_node, nonlinear_dynamic);
    // These two come last because they work on the lists filled above.
    fix_stamps();
    apply_multiplicity_linear();
    return vd::all_true_return(true);
}

// The initial voltages as given, on the pins (no polarity change).
void mos3::get_initial_conditions(voltaic::solver::initial_values& values) {
    auto record = [&](std::uint64_t id, std::uint64_t a) {
        // Only voltages that were given are passed on; a default of 0 must not turn into a forced
        // 0 V.
        if ((given & (1U << id)) != 0) {
            values.set_ic_voltage(node(a), node(csS), inst_values[id]);
        }
    };
    record(evIcvds, csD);
    record(evIcvgs, csG);
    record(evIcvbs, csB);
}

// Reports the node behind the series resistance as belonging to the same pin. If that resistance
// is shorted, the index is the pin's own. The gate and bulk positions add nothing.
void mos3::get_shorted_cap_nodes(voltaic::solver::capacitance_node& cap, std::uint64_t position) {
    if (position == csD) {
        cap.nodes.insert(node_indices.at(csDi));
    } else if (position == csS) {
        cap.nodes.insert(node_indices.at(csSi));
    }
}

// The position of each value is the only thing that identifies it. A list shorter than the array
// size still compiles and leaves zeros at the end, so the size must change together with the
// entries.
std::array<double, 35> mos3::derived_values() const {
    return {tk,    tkp,    tphi,    tvbi,     tuo,         vcrit_s, vcrit_d, czbs, czbssw,
            czbd,  czbdsw, tdepcap, tbulkpot, tbulkpot_sw, f2s,     f3s,     f4s,  f2d,
            f3d,   f4d,    leff,    weff,     is_s,        is_d,    tcbd,    tcbs, tcj,
            tcjsw, tvto,   vfb,     gdpr,     gspr,        ggpr,    gbpr,    gdsr};
}

// The values as stamped, so after an evaluation they include the multiplicity. The same rule on
// order and size holds as for derived_values.
std::array<double, 31> mos3::slot_values() const {
    return {gdpr, gspr, dgbd, dgbs, gds, gsd,  gm,      gmbs,       ids,        dibs, dibd,
            dcbs, dcbd, cgs,  cgd,  cgb, cbsi, cbdi,    cbg,        cds,        cdg,  cdbi,
            csg,  csd,  csbi, qbs,  qbd, qg,   qd_node, qb_channel, gmin_weight};
}

} // namespace voltaic::plugin::device
