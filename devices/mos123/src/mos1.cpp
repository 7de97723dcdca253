// The level 1 MOSFET kind: what it tells the device registry (groups, parameter tables, pins
// and the model selection by width and length) and its parameter access.
#include "voltaic/devpack_mos123/mos1.h"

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

// The order is fixed: get_model_type_string takes entry 0 for an N-type card and entry 1
// otherwise.
std::string const mos1::csModelTypeStr[2] = {"nmos", "pmos"};

mos1_model_extra::~mos1_model_extra() = default;

namespace {

// The largest single-precision float: "no limit" for the validity ranges.
constexpr double csNoLimit = 3.4028234663852886e38;
// A marker compared exactly by declare_model_table, which then sets no lower bound. A row needs
// this very constant to be unbounded; another large negative number would be registered as a real
// limit.
constexpr double csAny = -std::numeric_limits<double>::max();

// One row of the model table: name, id, default (the same for both polarities) and the lower
// bound of a range closed below (csAny: none).
struct model_row {
    char const* name;
    mos1::et_model id;
    double value;
    double lower;
};

// In id order.
constexpr model_row csModelRows[] = {
    {"level", mos1::evModLevel, 1.0, 0.0},
    {"vto", mos1::evModVto, 0.0, csAny},
    {"kp", mos1::evModKp, 2e-5, 0.0},
    {"gamma", mos1::evModGamma, 0.0, csAny},
    {"phi", mos1::evModPhi, 0.6, 0.0},
    {"lambda", mos1::evModLambda, 0.0, csAny},
    {"rd", mos1::evModRd, 0.0, 0.0},
    {"rs", mos1::evModRs, 0.0, 0.0},
    {"cbd", mos1::evModCbd, 0.0, 0.0},
    {"cbs", mos1::evModCbs, 0.0, 0.0},
    {"is", mos1::evModIs, 1e-14, 0.0},
    {"pb", mos1::evModPb, 0.8, 0.0},
    {"cgso", mos1::evModCgso, 0.0, 0.0},
    {"cgdo", mos1::evModCgdo, 0.0, 0.0},
    {"cgbo", mos1::evModCgbo, 0.0, 0.0},
    {"rsh", mos1::evModRsh, 0.0, 0.0},
    {"cj", mos1::evModCj, 0.0, 0.0},
    {"mj", mos1::evModMj, 0.5, 0.0},
    {"cjsw", mos1::evModCjsw, 0.0, 0.0},
    {"mjsw", mos1::evModMjsw, 0.33, 0.0},
    {"js", mos1::evModJs, 0.0, 0.0},
    {"tox", mos1::evModTox, 1e-7, 0.0},
    {"nsub", mos1::evModNsub, 0.0, 0.0},
    {"nss", mos1::evModNss, 0.0, 0.0},
    {"nfs", mos1::evModNfs, 0.0, 0.0},
    {"tpg", mos1::evModTpg, 1.0, csAny},
    {"xj", mos1::evModXj, 0.0, 0.0},
    {"ld", mos1::evModLd, 0.0, 0.0},
    {"uo", mos1::evModUo, 600.0, 0.0},
    {"vmax", mos1::evModVmax, 0.0, 0.0},
    {"kf", mos1::evModKf, 0.0, 0.0},
    {"af", mos1::evModAf, 1.0, 0.0},
    {"fc", mos1::evModFc, 0.5, 0.0},
    {"tnom", mos1::evModTnom, 27.0, csAny},
    {"wmin", mos1::evModWmin, 0.0, 0.0},
    {"wmax", mos1::evModWmax, csNoLimit, 0.0},
    {"lmin", mos1::evModLmin, 0.0, 0.0},
    {"lmax", mos1::evModLmax, csNoLimit, 0.0},
    {"nlev", mos1::evModNlev, 2.0, csAny},
    {"gdsnoi", mos1::evModGdsnoi, 1.0, csAny},
    {"tempmin", mos1::evModTempmin, -csNoLimit, csAny},
    {"tempmax", mos1::evModTempmax, csNoLimit, 0.0},
    {"t_abs", mos1::evModTAbs, -300.0, -300.0},
    {"t_rel_global", mos1::evModTRelGlobal, 0.0, csAny},
    {"imelt", mos1::evModImelt, 1.0, 0.0},
    {"rmin", mos1::evModRmin, 1e-6, 0.0},
};
// Compares only the number of rows with the enumeration. Two swapped rows or a repeated id still
// compile, so the order and the ids have to be kept right by hand.
static_assert(std::size(csModelRows) == mos1::evModelCount);

void declare_model_table() {
    gc::parameter_table_easy_init table = gc::devices::add_model_parameters(mos1::csType);
    for (model_row const& row : csModelRows) {
        table(row.name, row.id).def(row.value, row.value);
        // The table builder works on the parameter opened last, so the bound and the unit below
        // belong to this row. For example "kp" gets the default 2e-5 and the closed lower bound 0,
        // while "vto" gets the default 0 and no bound.
        if (row.lower != csAny) {
            table.range_lower('[', row.lower);
        }
        if (row.id == mos1::evModTAbs || row.id == mos1::evModTRelGlobal) {
            table.unit("C");
        }
    }
    table.alias("t_measured", "tnom").alias("minr", "rmin").finish();
}

// The defaults are already in internal units: set_instance_unit scales only values that were
// given, so a default changed here must be the final number and not one in netlist units.
void declare_instance_table() {
    gc::parameter_table_easy_init table = gc::devices::add_instance_parameters(mos1::csType);
    table("w", mos1::evW).def(1e-4).range_lower('[', 0.0);
    table("l", mos1::evL).def(1e-4).range_lower('[', 0.0);
    table("ad", mos1::evAd).def(0.0).range_lower('[', 0.0);
    table("as", mos1::evAs).def(0.0).range_lower('[', 0.0);
    table("asd", mos1::evAsd).def(0.0).range_lower('[', 0.0);
    table("ass", mos1::evAss).def(0.0).range_lower('[', 0.0);
    table("rdd", mos1::evRdd).def(0.0);
    table("rss", mos1::evRss).def(0.0);
    table("icvds", mos1::evIcvds).def(0.0);
    table("icvgs", mos1::evIcvgs).def(0.0);
    table("icvbs", mos1::evIcvbs).def(0.0);
    table("temp", mos1::evTemp).def(-300.0).range_lower('[', -300.0).unit("C");
    table("trise", mos1::evTrise).def(0.0).range_lower('[', -300.0).unit("C");
    table("noise", mos1::evNoise).def(1).range(0, 1);
    table("off", mos1::evOff).def(0).range(0, 1);
    // The range is closed at 1, so 1 is allowed and 0.5 lies outside it. set_multiplicity writes
    // the same entry without consulting this range.
    table("m", mos1::evM).def(1.0).range_lower('[', 1.0).description("Multiplicity factor");
    table.alias("pd", "asd")
        .alias("ps", "ass")
        .alias("nrd", "rdd")
        .alias("nrs", "rss")
        .alias("mi", "m")
        .finish();
}

// The four outer pins take the indices 0 to 3, in agreement with the count get_num_nodes returns.
// The internal drain and source are not pins and do not appear here.
void declare_pins(gc::device_info::manifest& m) {
    gc::device_info::pin_table_easy_init pins(m.pins);
    for (auto const& [name, text, index] :
         {std::tuple{"d", "drain", 0}, {"g", "gate", 1}, {"s", "source", 2}, {"b", "bulk", 3}}) {
        pins(name);
        pins.pending().description = text;
        pins.pending().index = static_cast<std::uint32_t>(index);
    }
    pins.finish_pin();
}

} // namespace

// Declared outside the unnamed namespace to have external linkage; inside it, the call in
// init_device would name a local function without a definition.
void declare_mos1_outputs(gc::device_info::manifest& m);

mos1::mos1() : vd::device(3, 8, 14, 3, 5) {}

mos1::~mos1() = default;

// An exception thrown on the way is caught by the plug-in entry, which reports it and returns 0;
// the levels that follow are then not registered.
void mos1::init_device() {
    gc::devices::register_device<mos1>(csType);
    // "non-analytical": the restart record carries the state of the last evaluation.
    for (char const* group : {"nonlinear", "dynamic", "noisy", "check_pnjunc", "accept_dcpoint",
                              "accept_timepoint", "non-analytical"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    declare_model_table();
    declare_instance_table();
    // Held by reference because the pins and the outputs are added to the registry's own manifest;
    // a copy would lose them.
    gc::device_info::manifest& m = gc::device_info::manifest::lookup(csType);
    m.display_name = "MOS1 MOSFET";
    declare_pins(m);
    declare_mos1_outputs(m);
    gc::devices::register_model_preprocessor<mos1_model_preprocessor>(csType);
    // The strings must match names in the instance and model tables. With the default bounds, 0
    // and csNoLimit, a card that sets no limits does not narrow the choice by width or length in
    // practice.
    gc::devices::add_mselect_match_param(csType, "w", "wmin", "wmax");
    gc::devices::add_mselect_match_param(csType, "l", "lmin", "lmax");
}

// ---- parameter access ------------------------------------------------------------------------

std::uint64_t mos1::get_self_size() const {
    // The size of the object itself; heap storage held by its containers is not counted.
    return sizeof(mos1);
}
std::string mos1::get_sweep_units() const {
    return "width";
}
double mos1::get_multiplicity() {
    return inst_values[evM];
}
// Leaves the given mask alone, so is_given(evM) still tells whether the parameter was marked as
// given. The evaluations read the entry afresh each time, but the linear stamps are scaled in
// get_stamp only.
void mos1::set_multiplicity(double m) {
    inst_values[evM] = m;
}
// Counts the outer pins only; allocate_nodes reserves room for the internal nodes as well.
std::int32_t mos1::get_num_nodes() {
    return 4;
}

// Must run before create_internal_nodes, which fills the slots by position through a checked
// access. The slots are appended, so a second call would lengthen both lists.
void mos1::allocate_nodes() {
    pin_nodes.insert(pin_nodes.end(), csNodeCount, nullptr);
    node_indices.insert(node_indices.end(), csNodeCount, 0);
}

gc::parameter_table const* mos1::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}
gc::parameter_table const* mos1::get_model_table() {
    return &gc::devices::get_model_parameter_table(csType);
}

double mos1::get_value(std::uint64_t id) {
    return inst_values.at(id);
}

// Only entries recorded by set_instance_unit have a mask bit; the others read back as they are
// stored. With a unit of 1e-6 and w given as 10, get_value returns 1e-5 and this returns 10. The
// range test comes first so that the shift is never made with an id outside the mask.
double mos1::get_netlist_value(std::uint64_t id) {
    if (id < evRealCount && ((netlist_mask >> id) & 1U) != 0) {
        return netlist_values[id];
    }
    return get_value(id);
}

std::int32_t mos1::get_value_int(std::uint64_t id) {
    return inst_int_values.at(id);
}

// The range is tested before the shift, since shifting by the width of the type or more is
// undefined. A bad id throws instead of reading as "not given".
bool mos1::is_given(std::uint64_t id) {
    if (id >= evRealCount) {
        throw_bit_out_of_range("bitset::test", id, evRealCount);
    }
    return ((given >> id) & 1U) != 0;
}

bool mos1::is_given_int(std::uint64_t id) {
    if (id >= evIntCount) {
        throw_bit_out_of_range("bitset::test", id, evIntCount);
    }
    return ((given_int >> id) & 1U) != 0;
}

// With mark set, a bad id throws before the mask or the value changes. Without it the value is
// stored but does not count as given, so set_instance_unit will not scale it and
// get_initial_conditions will not pass it on. No call clears a bit once set.
void mos1::set_value(std::uint64_t id, double value, bool mark) {
    if (mark) {
        if (id >= evRealCount) {
            throw_bit_out_of_range("bitset::set", id, evRealCount);
        }
        given |= 1U << id;
    }
    inst_values.at(id) = value;
}

// Integer parameters have their own array, mask and id numbering. The type of the value picks the
// overload: set_value(evW, 1, true) would land here and write an integer entry, so real parameters
// need 1.0.
void mos1::set_value(std::uint64_t id, std::int32_t value, bool mark) {
    if (mark) {
        if (id >= evIntCount) {
            throw_bit_out_of_range("bitset::set", id, evIntCount);
        }
        given_int |= 1U << id;
    }
    inst_int_values.at(id) = value;
}

// Without a model card the answer is "pmos"; check_pnjunc falls back to the same polarity.
std::string const& mos1::get_model_type_string() {
    gc::model const* card = model_card();
    return card != nullptr && card->get_polarity() == gc::model::evNType ? csModelTypeStr[0]
                                                                         : csModelTypeStr[1];
}

std::string mos1::name_for_messages() const {
    return std::string(get_name());
}

// ---- set-up ----------------------------------------------------------------------------------

// Lengths scale by the unit, areas by its square. The square counts rdd and rss are numbers,
// not lengths: they stay as given. The netlist value of each scaled entry is recorded at every
// call, so a value refilled by a parameter change reads back as the netlist gave it.
void mos1::set_instance_unit(double unit) {
    // Nothing is recorded for a unit of 1, because the stored and the netlist value are then equal
    // and get_netlist_value can fall back to the stored one.
    if (unit == 1.0) {
        return;
    }
    // A given value is in netlist units and is multiplied; a default is already in internal units
    // and stays, with its netlist value worked out by division. With a unit of 1e-6, a given w of
    // 10 becomes 1e-5, while the default 1e-4 stays and reads back as 100. Each call multiplies
    // again, so given values must be refilled between calls, and the unit must not be 0.
    auto scale = [&](std::uint64_t id, double factor) {
        double const v = inst_values[id];
        if ((given & (1U << id)) != 0) {
            inst_values[id] = v * factor;
            netlist_values[id] = v;
        } else {
            netlist_values[id] = v / factor;
        }
        netlist_mask |= 1U << id;
    };
    // asd and ass, also reachable as "pd" and "ps", scale as lengths, unlike ad and as.
    for (std::uint64_t id : {evW, evL, evAsd, evAss}) {
        scale(id, unit);
    }
    // With a unit of 1e-6 the factor is 1e-12, so a given ad of 5 becomes 5e-12.
    for (std::uint64_t id : {evAd, evAs}) {
        scale(id, unit * unit);
    }
}

// The evNoRd and evNoRs flags must be settled before this runs and stay the same until get_stamp,
// which tests them again to decide on the series conductances.
void mos1::create_internal_nodes(gc::flattened* circuit) {
    auto internal = [&](std::uint64_t position, std::uint64_t pin, bool shorted, char const* name) {
        // Without a series resistance the internal position shares the node and index of its pin,
        // so later code can use csDi and csSi without asking whether a separate node exists.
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
}

// The channel and both junctions conduct at DC; the gate does not, so a node reached only
// through gates has no DC path.
void mos1::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check) {
    // The outer pins are enough: each internal node is either the pin itself or tied to it by a
    // series conductance.
    gc::id const d = node_id(csD);
    gc::id const s = node_id(csS);
    gc::id const b = node_id(csB);
    add_conducting_pair(check, s, d);
    add_conducting_pair(check, b, d);
    add_conducting_pair(check, s, b);
}

// Warns when a bulk junction is forward biased. A node that is absent from the map is skipped, and
// equal voltages do not warn. For a P-type device with the bulk at 1.8 and the source at 2.0, the
// test gives (1.8 - 2.0) * -1 = 0.2 and the warning is issued.
void mos1::check_pnjunc(std::map<gc::id, double>& junctions) {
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

// Ties the matrix and right-hand-side entries to the addresses of the device's members. The
// evaluations then only write these members and scale them through the lists, so a new member
// takes part only if it gets an entry here.
vd::all_true_return mos1::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/) {
    using namespace voltaic::stamp_id;
    std::uint64_t const d = node(csD);
    std::uint64_t const g = node(csG);
    std::uint64_t const s = node(csS);
    std::uint64_t const b = node(csB);
    // Apart from the series conductances, the entries use the internal drain and source. The order
    // gate, bulk, drain, source in bias_nodes below is fixed, because evaluate_dc passes the
    // elements on by position.
    std::uint64_t const di = node(csDi);
    std::uint64_t const si = node(csSi);
    // The node list keeps its indices in 32 bits.
    bias_nodes = {static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(b),
                  static_cast<std::uint32_t>(di), static_cast<std::uint32_t>(si)};
    nonlinear_lists& own = own_lists();
    // A second stamping must not keep the first one's entries (the multiplicity pass reads
    // every listed slot).
    own.nl_static_stamps.clear();
    own.nl_dynamic_stamps.clear();
    own.rhs_pairs.clear();
    own.charge_rhs_pairs.clear();
    linear_stamps.clear();
    // The store may hand back no entry; leaving nulls out lets the later passes follow each listed
    // pointer without a test.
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
            // Linear entries go to a list of their own because their values are not rewritten at
            // each evaluation: they are scaled once, at the end of this method, and scaling them
            // again would compound the factor.
            keep(own.nl_dynamic_stamps, entry);
        } else if (kind == linear_static && entry != nullptr) {
            linear_stamps.push_back(entry);
        }
    };
    auto row = [&](std::uint64_t r, std::uint64_t c1, std::uint64_t c2, double* slot,
                   et_kind kind) {
        voltaic::solver::stamp* entry = store.get_row_doublet(r, c1, c2, slot, kind);
        // Any kind other than nonlinear_static is filed as dynamic, here and in the pair helper,
        // so neither may be used for linear entries.
        keep(kind == nonlinear_static ? own.nl_static_stamps : own.nl_dynamic_stamps, entry);
    };
    auto pair = [&](std::uint64_t p, std::uint64_t q, double* slot, et_kind kind) {
        voltaic::solver::rhs_pair* entry = store.get_rhs_pair(p, q, slot, kind);
        keep(kind == nonlinear_static ? own.rhs_pairs : own.charge_rhs_pairs, entry);
    };
    // With the resistance absent, di and d are the same node, and a conductance between them would
    // only cancel itself.
    if ((state_flags & evNoRd) == 0) {
        quartet(d, di, d, di, &gdpr, linear_static);
    }
    if ((state_flags & evNoRs) == 0) {
        quartet(s, si, s, si, &gspr, linear_static);
    }
    // Deliberately kept out of the lists, so the scaling at the end of evaluate_dc and
    // evaluate_all does not touch gmin_weight.
    static_cast<void>(store.get_quartet(di, si, di, si, &gmin_weight, parallel_gmin));
    quartet(b, di, b, di, &dgbd, nonlinear_static);
    quartet(b, si, b, si, &dgbs, nonlinear_static);
    // The drain row takes gm and gmbs against di and the source row takes them against si. The two
    // rows therefore need different drain-to-source terms, which is why gds and gsd are separate
    // slots.
    row(di, di, si, &gds, nonlinear_static);
    row(si, si, di, &gsd, nonlinear_static);
    row(di, g, di, &gm, nonlinear_static);
    row(si, si, g, &gm, nonlinear_static);
    row(di, b, di, &gmbs, nonlinear_static);
    row(si, si, b, &gmbs, nonlinear_static);
    pair(di, si, &ids, nonlinear_static);
    pair(b, si, &dibs, nonlinear_static);
    pair(b, di, &dibd, nonlinear_static);
    // dcbs shares its matrix positions with cbsi below, and dcbd holds the bulk-drain junction;
    // both stay apart from the channel terms because evaluate_all computes them separately.
    quartet(b, si, b, si, &dcbs, nonlinear_dynamic);
    quartet(b, di, b, di, &dcbd, nonlinear_dynamic);
    // The source row of the channel charge is minus the sum of the others: it is the second
    // row of each quartet, so csg, csd and csbi need no entries of their own.
    quartet(g, si, g, si, &cgs, nonlinear_dynamic);
    quartet(g, si, g, di, &cgd, nonlinear_dynamic);
    quartet(g, si, g, b, &cgb, nonlinear_dynamic);
    quartet(b, si, b, g, &cbg, nonlinear_dynamic);
    quartet(b, si, b, di, &cbdi, nonlinear_dynamic);
    quartet(b, si, b, si, &cbsi, nonlinear_dynamic);
    quartet(di, si, di, si, &cds, nonlinear_dynamic);
    quartet(di, si, di, g, &cdg, nonlinear_dynamic);
    quartet(di, si, di, b, &cdbi, nonlinear_dynamic);
    // All three charges return at si, so the source receives minus their sum. The junction charges
    // need no pairs: evaluate_all puts qbs and qbd into qb_channel and takes qbd off qd_node. With
    // qbd = 2 and nothing else, the bulk gets 2, the drain -2 and the source 0.
    pair(b, si, &qb_channel, nonlinear_dynamic);
    pair(g, si, &qg, nonlinear_dynamic);
    pair(di, si, &qd_node, nonlinear_dynamic);
    // These two calls come after the last entry has been listed; one added below them would miss
    // the linear multiplicity.
    fix_stamps();
    apply_multiplicity_linear();
    return vd::all_true_return(true);
}

// The initial voltages as given, on the pins (no polarity change).
void mos1::get_initial_conditions(voltaic::solver::initial_values& values) {
    // Only given voltages are passed on. An icvds given as 0 is an initial condition of 0, while
    // one left at its default of 0 imposes nothing.
    auto record = [&](std::uint64_t id, std::uint64_t a) {
        if ((given & (1U << id)) != 0) {
            values.set_ic_voltage(node(a), node(csS), inst_values[id]);
        }
    };
    record(evIcvds, csD);
    record(evIcvgs, csG);
    record(evIcvbs, csB);
}

// Adds the internal node behind the drain or source pin. Gate and bulk have none, so nothing is
// added for them; with a shorted resistance the index inserted is that of the pin itself.
void mos1::get_shorted_cap_nodes(voltaic::solver::capacitance_node& cap, std::uint64_t position) {
    if (position == csD) {
        cap.nodes.insert(node_indices.at(csDi));
    } else if (position == csS) {
        cap.nodes.insert(node_indices.at(csSi));
    }
}

// The values are told apart by position alone, so a reader depends on this order. Removing an
// entry without reducing the array size still compiles and leaves a zero at the end.
std::array<double, 31> mos1::derived_values() const {
    return {tk,
            tkp,
            tphi,
            tvbi,
            tuo,
            vcrit_s,
            vcrit_d,
            czbs,
            czbssw,
            czbd,
            czbdsw,
            tdepcap,
            tbulkpot,
            f2s,
            f3s,
            f4s,
            f2d,
            f3d,
            f4d,
            leff,
            is_s,
            is_d,
            tcbd,
            tcbs,
            tcj,
            tcjsw,
            gdpr,
            gspr,
            bd_junction.v_lin,
            bd_junction.i_lin,
            bs_junction.v_lin};
}

// Holds what the last evaluation left, with the multiplicity already applied to slots that have a
// listed entry. csg, csd, csbi, qbs and qbd have none: with m = 2, cgs is the doubled value and
// csg that of one device.
std::array<double, 31> mos1::slot_values() const {
    return {gdpr, gspr, dgbd, dgbs, gds, gsd,  gm,      gmbs,       ids,        dibs, dibd,
            dcbs, dcbd, cgs,  cgd,  cgb, cbsi, cbdi,    cbg,        cds,        cdg,  cdbi,
            csg,  csd,  csbi, qbs,  qbd, qg,   qd_node, qb_channel, gmin_weight};
}

} // namespace voltaic::plugin::device
