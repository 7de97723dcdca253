// The level 2 MOSFET kind: what it tells the device registry (groups, parameter tables, pins
// and the model selection by width and length) and its stamps. Parameter access, nodes,
// topology and initial conditions are the level 1 record's.
#include "voltaic/devpack_mos123/mos2.h"

#include <voltaic/circuit/stamp.h>
#include <voltaic/circuit/stamp_id.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/parameter.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>

#include <limits>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;

// Index 0 is n-type and index 1 is p-type; get_model_type_string relies on this order.
std::string const mos2::csModelTypeStr[2] = {"nmos", "pmos"};

mos2_model_extra::~mos2_model_extra() = default;

namespace {

constexpr double csNoLimit = 3.4028234663852886e38;
// A marker for a row without a lower bound. declare_model_table compares it with !=, which is
// exact because the rows hold this same constant.
constexpr double csAny = -std::numeric_limits<double>::max();

// One model parameter: its name, its id, its default and its inclusive lower bound.
struct model_row {
    char const* name;
    mos2::et_model id;
    double value;
    double lower;
};

// In id order.
constexpr model_row csModelRows[] = {
    {"level", mos2::evModLevel, 2.0, 0.0},
    {"vto", mos2::evModVto, 0.0, csAny},
    {"kp", mos2::evModKp, 2e-5, 0.0},
    {"gamma", mos2::evModGamma, 0.0, csAny},
    {"phi", mos2::evModPhi, 0.6, 0.0},
    {"lambda", mos2::evModLambda, 0.0, csAny},
    {"rd", mos2::evModRd, 0.0, 0.0},
    {"rs", mos2::evModRs, 0.0, 0.0},
    {"cbd", mos2::evModCbd, 0.0, 0.0},
    {"cbs", mos2::evModCbs, 0.0, 0.0},
    {"is", mos2::evModIs, 1e-14, 0.0},
    {"pb", mos2::evModPb, 0.8, 0.0},
    {"cgso", mos2::evModCgso, 0.0, 0.0},
    {"cgdo", mos2::evModCgdo, 0.0, 0.0},
    {"cgbo", mos2::evModCgbo, 0.0, 0.0},
    {"rsh", mos2::evModRsh, 0.0, 0.0},
    {"cj", mos2::evModCj, 0.0, 0.0},
    {"mj", mos2::evModMj, 0.5, 0.0},
    {"cjsw", mos2::evModCjsw, 0.0, 0.0},
    {"mjsw", mos2::evModMjsw, 0.33, 0.0},
    {"js", mos2::evModJs, 0.0, 0.0},
    {"tox", mos2::evModTox, 1e-7, 0.0},
    {"nsub", mos2::evModNsub, 0.0, 0.0},
    {"nss", mos2::evModNss, 0.0, 0.0},
    {"nfs", mos2::evModNfs, 0.0, 0.0},
    {"tpg", mos2::evModTpg, 1.0, csAny},
    {"xj", mos2::evModXj, 0.0, 0.0},
    {"ld", mos2::evModLd, 0.0, 0.0},
    {"uo", mos2::evModUo, 600.0, 0.0},
    {"ucrit", mos2::evModUcrit, 1e4, 0.0},
    {"uexp", mos2::evModUexp, 0.0, 0.0},
    {"vmax", mos2::evModVmax, 0.0, 0.0},
    {"neff", mos2::evModNeff, 1.0, 0.0},
    {"kf", mos2::evModKf, 0.0, 0.0},
    {"af", mos2::evModAf, 1.0, 0.0},
    {"fc", mos2::evModFc, 0.5, 0.0},
    {"delta", mos2::evModDelta, 0.0, 0.0},
    {"tnom", mos2::evModTnom, 27.0, csAny},
    {"wmin", mos2::evModWmin, 0.0, 0.0},
    {"wmax", mos2::evModWmax, csNoLimit, 0.0},
    {"lmin", mos2::evModLmin, 0.0, 0.0},
    {"lmax", mos2::evModLmax, csNoLimit, 0.0},
    {"nlev", mos2::evModNlev, 2.0, csAny},
    {"gdsnoi", mos2::evModGdsnoi, 1.0, csAny},
    {"tempmin", mos2::evModTempmin, -csNoLimit, csAny},
    {"tempmax", mos2::evModTempmax, csNoLimit, 0.0},
    {"t_abs", mos2::evModTAbs, -300.0, -300.0},
    {"t_rel_global", mos2::evModTRelGlobal, 0.0, csAny},
    {"imelt", mos2::evModImelt, 1.0, 0.0},
    {"rmin", mos2::evModRmin, 1e-6, 0.0},
};
// Catches a missing or extra row at build time, but not a swapped one. Each row carries its own
// id, so a swap would not change which default belongs to which parameter.
static_assert(std::size(csModelRows) == mos2::evModelCount);

void declare_model_table() {
    gc::parameter_table_easy_init table = gc::devices::add_model_parameters(mos2::csType);
    for (model_row const& row : csModelRows) {
        table(row.name, row.id).def(row.value, row.value);
        // The bracket makes the bound inclusive, so kp = 0 passes. Rows marked csAny, such as vto
        // and gamma, get no bound because either sign is legal.
        if (row.lower != csAny) {
            table.range_lower('[', row.lower);
        }
        if (row.id == mos2::evModTAbs || row.id == mos2::evModTRelGlobal) {
            table.unit("C");
        }
    }
    // The new name comes first and the existing entry second, so both targets must already have
    // been declared by the loop.
    table.alias("t_measured", "tnom").alias("minr", "rmin").finish();
}

// The instance entries are level 1's.
void declare_instance_table() {
    gc::parameter_table_easy_init table = gc::devices::add_instance_parameters(mos2::csType);
    table("w", mos2::evW).def(1e-4).range_lower('[', 0.0);
    table("l", mos2::evL).def(1e-4).range_lower('[', 0.0);
    table("ad", mos2::evAd).def(0.0).range_lower('[', 0.0);
    table("as", mos2::evAs).def(0.0).range_lower('[', 0.0);
    table("asd", mos2::evAsd).def(0.0).range_lower('[', 0.0);
    table("ass", mos2::evAss).def(0.0).range_lower('[', 0.0);
    table("rdd", mos2::evRdd).def(0.0);
    table("rss", mos2::evRss).def(0.0);
    table("icvds", mos2::evIcvds).def(0.0);
    table("icvgs", mos2::evIcvgs).def(0.0);
    table("icvbs", mos2::evIcvbs).def(0.0);
    // -300 C lies below absolute zero, so the default cannot be confused with a temperature a
    // circuit could have. It is also the lowest value the range accepts.
    table("temp", mos2::evTemp).def(-300.0).range_lower('[', -300.0).unit("C");
    table("trise", mos2::evTrise).def(0.0).range_lower('[', -300.0).unit("C");
    table("noise", mos2::evNoise).def(1).range(0, 1);
    table("off", mos2::evOff).def(0).range(0, 1);
    table("m", mos2::evM).def(1.0).range_lower('[', 1.0).description("Multiplicity factor");
    table.alias("pd", "asd")
        .alias("ps", "ass")
        .alias("nrd", "rdd")
        .alias("nrs", "rss")
        .alias("mi", "m")
        .finish();
}

// Only the four outer terminals are pins. The inner drain and source nodes, csDi and csSi, are
// left out, as they exist only for the series resistances. Opening a pin by name makes it the
// pending one, so its description and index have to be filled in before the next name; finish_pin
// closes the table.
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

void declare_mos2_outputs(gc::device_info::manifest& m);

mos2::mos2() = default;

mos2::~mos2() = default;

// The type is registered first, because the groups, tables, manifest and model preprocessor are
// all attached to csType. The width and length matches at the end refer by name to entries that
// the two tables declare, so a renamed parameter has to be changed here too.
void mos2::init_device() {
    gc::devices::register_device<mos2>(csType);
    // "non-analytical": the restart record carries the state of the last evaluation.
    for (char const* group : {"nonlinear", "dynamic", "noisy", "check_pnjunc", "accept_dcpoint",
                              "accept_timepoint", "non-analytical"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    declare_model_table();
    declare_instance_table();
    gc::device_info::manifest& m = gc::device_info::manifest::lookup(csType);
    m.display_name = "MOS2 MOSFET";
    declare_pins(m);
    declare_mos2_outputs(m);
    gc::devices::register_model_preprocessor<mos2_model_preprocessor>(csType);
    // A card fits when the instance's w lies between its wmin and wmax, and likewise for l. With
    // the table defaults of 0 and 3.4e38 a card without limits covers every ordinary size.
    gc::devices::add_mselect_match_param(csType, "w", "wmin", "wmax");
    gc::devices::add_mselect_match_param(csType, "l", "lmin", "lmax");
}

// Counts the record alone; the memory held by its stamp lists is not included.
std::uint64_t mos2::get_self_size() const {
    return sizeof(mos2);
}

gc::parameter_table const* mos2::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}
gc::parameter_table const* mos2::get_model_table() {
    return &gc::devices::get_model_parameter_table(csType);
}

// Anything but an n-type card gives "pmos", including a device with no card. The reference is to a
// static string and stays valid.
std::string const& mos2::get_model_type_string() {
    gc::model const* card = model_card();
    return card != nullptr && card->get_polarity() == gc::model::evNType ? csModelTypeStr[0]
                                                                         : csModelTypeStr[1];
}

// Level 1's entries, except that the twelve transcapacitances are stamped as rows (the source
// row too) and the junction charges have pairs of their own.
vd::all_true_return mos2::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/) {
    using namespace voltaic::stamp_id;
    std::uint64_t const d = node(csD);
    std::uint64_t const g = node(csG);
    std::uint64_t const s = node(csS);
    std::uint64_t const b = node(csB);
    std::uint64_t const di = node(csDi);
    std::uint64_t const si = node(csSi);
    // The order is gate, bulk, inner drain, inner source; code that reads bias_nodes by index
    // depends on it.
    bias_nodes = {static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(b),
                  static_cast<std::uint32_t>(di), static_cast<std::uint32_t>(si)};
    // The lists hold pointers to entries of the store, so they are emptied first. Otherwise a
    // second call would keep entries from the earlier set-up and add the new ones beside them.
    nonlinear_lists& own = own_lists();
    own.nl_static_stamps.clear();
    own.nl_dynamic_stamps.clear();
    own.rhs_pairs.clear();
    own.charge_rhs_pairs.clear();
    linear_stamps.clear();
    // Null entries are dropped here, so code that walks the lists needs no null test.
    auto keep = [](auto& list, auto* entry) {
        if (entry != nullptr) {
            list.push_back(entry);
        }
    };
    // The kind decides which list gets the entry: static and dynamic nonlinear entries are kept
    // apart, and linear ones go to linear_stamps.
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
    // Tests for one kind only, so whatever is not nonlinear_static lands in the dynamic list. The
    // calls below pass just the two nonlinear kinds; a linear row would need a branch of its own.
    // The pair helper works the same way.
    auto row = [&](std::uint64_t r, std::uint64_t c1, std::uint64_t c2, double* slot,
                   et_kind kind) {
        voltaic::solver::stamp* entry = store.get_row_doublet(r, c1, c2, slot, kind);
        keep(kind == nonlinear_static ? own.nl_static_stamps : own.nl_dynamic_stamps, entry);
    };
    auto pair = [&](std::uint64_t p, std::uint64_t q, double* slot, et_kind kind) {
        voltaic::solver::rhs_pair* entry = store.get_rhs_pair(p, q, slot, kind);
        keep(kind == nonlinear_static ? own.rhs_pairs : own.charge_rhs_pairs, entry);
    };
    // With the bit set the inner node is the pin itself, so there is no resistance to stamp
    // between them. The source side follows the same rule.
    if ((state_flags & evNoRd) == 0) {
        quartet(d, di, d, di, &gdpr, linear_static);
    }
    if ((state_flags & evNoRs) == 0) {
        quartet(s, si, s, si, &gspr, linear_static);
    }
    // The entry is deliberately in none of the lists. Its value is the fixed weight gmin_weight,
    // not a result of the model evaluation.
    static_cast<void>(store.get_quartet(di, si, di, si, &gmin_weight, parallel_gmin));
    quartet(b, di, b, di, &dgbd, nonlinear_static);
    quartet(b, si, b, si, &dgbs, nonlinear_static);
    // Each row is a conductance times the difference of its two column voltages. The gate and bulk
    // terms of the drain row are taken against the inner drain, so gds has to include gm and gmbs,
    // while gsd is the plain output conductance. With an output conductance of 1, gm = 10 and gmbs
    // = 2, gds is 13 and gsd is 1; the inner drain column then sums to 13 - 10 - 2 - 1 = 0, and
    // the current leaving one end enters the other.
    row(di, di, si, &gds, nonlinear_static);
    row(si, si, di, &gsd, nonlinear_static);
    row(di, g, di, &gm, nonlinear_static);
    row(si, si, g, &gm, nonlinear_static);
    row(di, b, di, &gmbs, nonlinear_static);
    row(si, si, b, &gmbs, nonlinear_static);
    pair(di, si, &ids, nonlinear_static);
    pair(b, si, &dibs, nonlinear_static);
    pair(b, di, &dibd, nonlinear_static);
    // The junction capacitances join just two nodes, so a symmetric quartet is enough. The channel
    // capacitances below are not reciprocal (cgd and cdg may differ) and need separate rows.
    quartet(b, si, b, si, &dcbs, nonlinear_dynamic);
    quartet(b, di, b, di, &dcbd, nonlinear_dynamic);
    pair(b, si, &qbs, nonlinear_dynamic);
    pair(b, di, &qbd, nonlinear_dynamic);
    // Three entries per node, each against one of the other three nodes, so shifting all voltages
    // together adds no current. For charge to be conserved the columns must balance as well: in
    // the gate column cgs + cgd + cgb has to equal cbg + cdg + csg. A change to one capacitance in
    // the evaluation therefore needs a matching change in the others.
    row(g, g, si, &cgs, nonlinear_dynamic);
    row(g, g, di, &cgd, nonlinear_dynamic);
    row(g, g, b, &cgb, nonlinear_dynamic);
    row(b, b, g, &cbg, nonlinear_dynamic);
    row(b, b, di, &cbdi, nonlinear_dynamic);
    row(b, b, si, &cbsi, nonlinear_dynamic);
    row(di, di, si, &cds, nonlinear_dynamic);
    row(di, di, g, &cdg, nonlinear_dynamic);
    row(di, di, b, &cdbi, nonlinear_dynamic);
    row(si, si, g, &csg, nonlinear_dynamic);
    row(si, si, di, &csd, nonlinear_dynamic);
    row(si, si, b, &csbi, nonlinear_dynamic);
    // The bulk, gate and drain charges are each paired with the inner source, which thereby
    // receives minus their sum. No source charge is stamped, and the four always add up to zero.
    pair(b, si, &qb_channel, nonlinear_dynamic);
    pair(g, si, &qg, nonlinear_dynamic);
    pair(di, si, &qd_node, nonlinear_dynamic);
    // These two calls come last, when the lists are complete. An entry added after them would miss
    // the multiplicity step.
    fix_stamps();
    apply_multiplicity_linear();
    return vd::all_true_return(true);
}

} // namespace voltaic::plugin::device
