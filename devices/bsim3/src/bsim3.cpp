// The BSIM3 kind: what it tells the device registry (shared sets, groups, parameter tables,
// pins, card preprocessor and the model selection by width and length), its parameter access,
// nodes, topology hooks and the entries it reserves.
#include "voltaic/devpack_bsim3/bsim3.h"
#include "voltaic/devpack_bsim3/bsim3_model_ids.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/capacitance_node.h>
#include <voltaic/circuit/initial_values.h>
#include <voltaic/circuit/stamp.h>
#include <voltaic/circuit/stamp_id.h>
#include <voltaic/circuit/stamps.h>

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
#include <string>
#include <tuple>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;

// Registers the transistor kind and supplies what an instance needs before it can be evaluated:
// parameter values, node slots and matrix entries. init_device fills the tables that belong to the
// kind; the other methods work on one instance. allocate_nodes makes the slots,
// create_internal_nodes fills positions 4 and 5 or merges them with their pins, and get_stamp then
// hands the solver the addresses of the device's own members, so an instance has to stay where it
// is in memory after stamping. create_internal_nodes and get_stamp both test rsh times the squares
// against 0, and the two tests must agree.
std::string const bsim3::csModelTypeStr[2] = {"nmos", "pmos"};

namespace {

// The largest single-precision float: "no limit" for the validity ranges and binning bounds.
constexpr double csNoLimit = 3.4028234663852886e38;

// The model parameters whose defaults are not 0 for both polarities.
struct model_default {
    // The id also travels with the row in declare_model_table, where the same struct holds the
    // complete row of each parameter.
    std::uint64_t id;
    // The n and p columns go to def() in this order. They differ where the sign or the carrier
    // matters: vth0 is 0.7 for n and -0.7 for p, u0 is 0.067 against 0.025.
    double n;
    double p;
};

// The order of the rows is free, because declare_model_table places each by its id; of two rows
// with one id the later would win. The table is constexpr, so a misspelled name stops the build.
constexpr model_default csModelDefaults[] = {
    {bsim3_mid("level"), 8.0, 8.0},
    {bsim3_mid("tox"), 1.5e-8, 1.5e-8},
    {bsim3_mid("xj"), 1.5e-7, 1.5e-7},
    {bsim3_mid("nch"), 1.7e17, 1.7e17},
    {bsim3_mid("nsub"), 6e16, 6e16},
    {bsim3_mid("vth0"), 0.7, -0.7},
    {bsim3_mid("k3"), 80.0, 80.0},
    {bsim3_mid("w0"), 2.5e-6, 2.5e-6},
    {bsim3_mid("nlx"), 1.74e-7, 1.74e-7},
    {bsim3_mid("dvt0"), 2.2, 2.2},
    {bsim3_mid("dvt1"), 0.53, 0.53},
    {bsim3_mid("dvt2"), -0.032, -0.032},
    {bsim3_mid("vbm"), -3.0, -3.0},
    {bsim3_mid("u0"), 0.067, 0.025},
    {bsim3_mid("ua"), 2.25e-9, 2.25e-9},
    {bsim3_mid("ub"), 5.87e-19, 5.87e-19},
    {bsim3_mid("uc"), -4.65e-11, -4.65e-11},
    {bsim3_mid("vsat"), 80000.0, 80000.0},
    {bsim3_mid("a0"), 1.0, 1.0},
    {bsim3_mid("keta"), -0.047, -0.047},
    {bsim3_mid("a2"), 1.0, 1.0},
    {bsim3_mid("wr"), 1.0, 1.0},
    {bsim3_mid("voff"), -0.08, -0.08},
    {bsim3_mid("nfactor"), 1.0, 1.0},
    {bsim3_mid("eta0"), 0.08, 0.08},
    {bsim3_mid("etab"), -0.07, -0.07},
    {bsim3_mid("cdsc"), 0.00024, 0.00024},
    {bsim3_mid("pclm"), 1.3, 1.3},
    {bsim3_mid("pdiblc1"), 0.39, 0.39},
    {bsim3_mid("pdiblc2"), 0.0086, 0.0086},
    {bsim3_mid("drout"), 0.56, 0.56},
    {bsim3_mid("pscbe1"), 4.24e8, 4.24e8},
    {bsim3_mid("pscbe2"), 1e-5, 1e-5},
    {bsim3_mid("delta"), 0.01, 0.01},
    {bsim3_mid("beta0"), 30.0, 30.0},
    {bsim3_mid("pb"), 1.0, 1.0},
    {bsim3_mid("pbsw"), 1.0, 1.0},
    {bsim3_mid("js"), 0.0001, 0.0001},
    {bsim3_mid("cj"), 0.0005, 0.0005},
    {bsim3_mid("mj"), 0.5, 0.5},
    {bsim3_mid("mjsw"), 0.33, 0.33},
    {bsim3_mid("cjsw"), 5e-10, 5e-10},
    {bsim3_mid("ckappa"), 0.6, 0.6},
    {bsim3_mid("clc"), 1e-7, 1e-7},
    {bsim3_mid("cle"), 0.6, 0.6},
    {bsim3_mid("elm"), 5.0, 5.0},
    {bsim3_mid("wln"), 1.0, 1.0},
    {bsim3_mid("wwn"), 1.0, 1.0},
    {bsim3_mid("lln"), 1.0, 1.0},
    {bsim3_mid("lwn"), 1.0, 1.0},
    {bsim3_mid("ute"), -1.5, -1.5},
    {bsim3_mid("kt1"), -0.11, -0.11},
    {bsim3_mid("kt2"), 0.022, 0.022},
    {bsim3_mid("ua1"), 4.31e-9, 4.31e-9},
    {bsim3_mid("ub1"), -7.61e-18, -7.61e-18},
    {bsim3_mid("uc1"), -5.6e-11, -5.6e-11},
    {bsim3_mid("at"), 33000.0, 33000.0},
    {bsim3_mid("lmax"), csNoLimit, csNoLimit},
    {bsim3_mid("wmax"), csNoLimit, csNoLimit},
    {bsim3_mid("xt"), 1.55e-7, 1.55e-7},
    {bsim3_mid("dvt1w"), 5.3e6, 5.3e6},
    {bsim3_mid("dvt2w"), -0.032, -0.032},
    {bsim3_mid("noia"), 1e20, 9.9e18},
    {bsim3_mid("noib"), 50000.0, 2400.0},
    {bsim3_mid("noic"), -1.4e-12, 1.4e-12},
    {bsim3_mid("em"), 4.1e7, 4.1e7},
    {bsim3_mid("ef"), 1.0, 1.0},
    {bsim3_mid("af"), 1.0, 1.0},
    {bsim3_mid("mobmod"), 1.0, 1.0},
    {bsim3_mid("capmod"), 2.0, 2.0},
    {bsim3_mid("noimod"), 1.0, 1.0},
    {bsim3_mid("binunit"), 1.0, 1.0},
    {bsim3_mid("tempmin"), -csNoLimit, -csNoLimit},
    {bsim3_mid("tempmax"), csNoLimit, csNoLimit},
    {bsim3_mid("vbsmax"), -csNoLimit, csNoLimit},
    {bsim3_mid("vbdmax"), -csNoLimit, csNoLimit},
    {bsim3_mid("vgsmax"), csNoLimit, csNoLimit},
    {bsim3_mid("vdsmax"), csNoLimit, -csNoLimit},
    {bsim3_mid("vgbmax"), csNoLimit, csNoLimit},
    {bsim3_mid("nj"), 1.0, 1.0},
    {bsim3_mid("xti"), 3.0, 3.0},
    {bsim3_mid("vfbcv"), -1.0, -1.0},
    {bsim3_mid("version"), 3.1, 3.1},
    {bsim3_mid("acde"), 1.0, 1.0},
    {bsim3_mid("moin"), 15.0, 15.0},
    {bsim3_mid("noff"), 1.0, 1.0},
    {bsim3_mid("nlev"), 1.0, 1.0},
    {bsim3_mid("b"), 1.0, 1.0},
    {bsim3_mid("t_abs"), -300.0, -300.0},
};

// The model table's names in id order.
std::string model_name(std::uint64_t id) {
    // The inverse of bsim3_mid: the three blocks are told apart by their start ids, tested in
    // rising order.
    if (id < csBsim3BinStart) {
        return std::string(csBsim3CoreNames[id]);
    }
    if (id < csBsim3LateStart) {
        // Within the binned block the quotient picks the prefix and the remainder the base. Id 264
        // gives k = 264 - 109 = 155; 155 / 76 = 2 is 'p' and 155 % 76 = 3 is "vth0", hence
        // "pvth0".
        std::uint64_t const k = id - csBsim3BinStart;
        static char const csPrefix[3] = {'l', 'w', 'p'};
        // The base becomes a std::string first because a char cannot be added to a string_view.
        return csPrefix[k / csBsim3BinBases.size()] +
               std::string(csBsim3BinBases[k % csBsim3BinBases.size()]);
    }
    // Id 375 gives 375 - 337 = 38, which is "version".
    return std::string(csBsim3LateNames[id - csBsim3LateStart]);
}

// Builds a complete row for every id first and declares them afterwards, so that the names go in
// by rising id whatever the order of csModelDefaults.
void declare_model_table() {
    std::array<model_default, csBsim3ModelCount> rows{};
    for (std::uint64_t id = 0; id < csBsim3ModelCount; ++id) {
        // Every row needs its own id here; a row left value-initialized would declare its
        // parameter under id 0.
        rows[id] = {id, 0.0, 0.0};
    }
    for (model_default const& d : csModelDefaults) {
        // Replaces the zero row. Parameters not listed, such as rsh or wmin, keep 0 for both
        // polarities.
        rows[d.id] = d;
    }
    gc::parameter_table_easy_init table = gc::devices::add_model_parameters(bsim3::csType);
    for (model_default const& row : rows) {
        table(model_name(row.id), row.id).def(row.n, row.p);
        if (row.id == bsim3_mid("level") || row.id == bsim3_mid("tox") ||
            row.id == bsim3_mid("version")) {
            table.range_lower('[', 0.0);
        } else if (row.id == bsim3_mid("t_abs")) {
            // The bound equals the default, -300 C. That is below absolute zero, so the default
            // cannot be mistaken for a real temperature.
            table.range_lower('[', -300.0);
        }
        if (row.id == bsim3_mid("t_abs") || row.id == bsim3_mid("t_rel_global")) {
            table.unit("C");
        }
    }
    table.alias("t_measured", "tnom").alias("vtho", "vth0").finish();
}

void declare_instance_table() {
    gc::parameter_table_easy_init table = gc::devices::add_instance_parameters(bsim3::csType);
    // The default of w and l is 1 micrometre whatever the netlist's unit, because
    // set_instance_unit scales given values and leaves defaults alone.
    table("w", bsim3::evW).def(1.0).range_lower('[', 0.0);
    table("l", bsim3::evL).def(1.0).range_lower('[', 0.0);
    table("ad", bsim3::evAd).def(0.0).range_lower('[', 0.0);
    table("as", bsim3::evAs).def(0.0).range_lower('[', 0.0);
    table("asd", bsim3::evAsd).def(0.0).range_lower('[', 0.0);
    table("ass", bsim3::evAss).def(0.0).range_lower('[', 0.0);
    // With the default of 0 squares, rsh times squares is 0 and the internal node coincides with
    // its pin, even on a card that gives rsh.
    table("rdd", bsim3::evRdd).def(0.0);
    table("rss", bsim3::evRss).def(0.0);
    table("icvds", bsim3::evIcvds).def(0.0);
    table("icvgs", bsim3::evIcvgs).def(0.0);
    table("icvbs", bsim3::evIcvbs).def(0.0);
    // As with t_abs, -300 C lies below absolute zero and so stands apart from any real device
    // temperature.
    table("temp", bsim3::evTemp).def(-300.0).range_lower('[', -300.0).unit("C");
    table("trise", bsim3::evTrise).def(0.0).range_lower('[', -300.0).unit("C");
    // Integer parameters have their own numbering from 0: evNoise and evW are both 0. An id
    // therefore means something only together with its kind, and these rows use integer literals
    // where the real ones use doubles.
    table("esdmod", bsim3::evEsdmod).def(0).range(0, 1);
    table("nqsmod", bsim3::evNqsmod).def(0).range(0, 1);
    table("acnqsmod", bsim3::evAcnqsmod).def(0).range(0, 1);
    table("noise", bsim3::evNoise).def(1).range(0, 1);
    table("off", bsim3::evOff).def(0).range(0, 1);
    table("m", bsim3::evM).def(1.0).range_lower('[', 1.0).description("Multiplicity factor");
    table.alias("pd", "asd")
        .alias("ps", "ass")
        .alias("nrd", "rdd")
        .alias("nrs", "rss")
        .alias("mi", "m")
        .finish();
}

void declare_pins(gc::device_info::manifest& m) {
    gc::device_info::pin_table_easy_init pins(m.pins);
    // The first tuple fixes the element type and the braced ones convert to it. The indices must
    // stay equal to csD, csG, csS and csB, by which the rest of the code finds the pins.
    for (auto const& [name, text, index] :
         {std::tuple{"d", "drain", 0}, {"g", "gate", 1}, {"s", "source", 2}, {"b", "bulk", 3}}) {
        pins(name);
        pins.pending().description = text;
        pins.pending().index = static_cast<std::uint32_t>(index);
    }
    pins.finish_pin();
}

} // namespace

// The key has to cover every input of bsim3_shared_param::preprocess that can differ between
// devices of one card. Areas, squares and m are absent because the set does not depend on them; an
// instance parameter that the set starts to use must be added here, or devices with different
// values would share one set.
bsim3_key_factory::bsim3_key_factory() {
    // trise separates devices too: a set is computed at one device temperature.
    optional_ = {"w", "l", "temp", "trise"};
    // A device that states no temperature of its own still depends on the circuit's, so this part
    // of the key is not optional.
    required_ = {"granite::temp"};
}

bsim3_key_factory::~bsim3_key_factory() = default;

// Declared here by hand; the definitions must keep exactly these parameter types, or the calls in
// init_device fail to link.
void declare_bsim3_real_outputs(gc::device_info::output_parameter_table& table);
void declare_bsim3_complex_outputs(gc::device_info::output_parameter_table& table);

bsim3::bsim3() : vd::device(3, 17, 11, 2, 3) {}

bsim3::~bsim3() = default;

void bsim3::init_device() {
    gc::devices::register_device<bsim3>(csType);
    gc::devices::register_shared_param<bsim3_key_factory, bsim3_shared_param>(csType);
    for (char const* group : {"nonlinear", "dynamic", "noisy", "check_pnjunc"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    declare_model_table();
    declare_instance_table();
    // Bound by reference, so that the assignments below change the registered manifest and not a
    // copy.
    gc::device_info::manifest& m = gc::device_info::manifest::lookup(csType);
    m.display_name = "BSIM3 MOSFET";
    declare_pins(m);
    m.default_current_pin = "d";
    declare_bsim3_real_outputs(m.real_outputs);
    declare_bsim3_complex_outputs(m.complex_outputs);
    gc::devices::register_model_preprocessor<bsim3_model_preprocessor>(csType);
    // A card without bounds takes wmin 0 and wmax csNoLimit from the model table, and likewise for
    // l, so it covers every size.
    gc::devices::add_mselect_match_param(csType, "w", "wmin", "wmax");
    gc::devices::add_mselect_match_param(csType, "l", "lmin", "lmax");
}

// ---- parameter access ------------------------------------------------------------------------

std::uint64_t bsim3::get_self_size() const {
    // Counts the object alone; the heap storage of nqs_data, acnqs_values and netlist_values is
    // not included.
    return sizeof(bsim3);
}
std::string bsim3::get_sweep_units() const {
    return "width";
}
double bsim3::get_multiplicity() {
    return real_values[evM];
}
void bsim3::set_multiplicity(double m) {
    real_values[evM] = m;
}
std::int32_t bsim3::get_num_nodes() {
    // The netlist pins only. The node arrays are longer, with csNodeCount slots, because they also
    // hold d', s' and the spare position.
    return 4;
}

void bsim3::allocate_nodes() {
    // Appends null slots, so the position constants are valid only if both arrays start out empty;
    // a second call would add seven more. It must run before create_internal_nodes, which reads
    // and fills these positions.
    pin_nodes.insert(pin_nodes.end(), csNodeCount, nullptr);
    node_indices.insert(node_indices.end(), csNodeCount, 0);
}

gc::parameter_table const* bsim3::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}
gc::parameter_table const* bsim3::get_model_table() {
    return &gc::devices::get_model_parameter_table(csType);
}

std::pair<bool, bool> bsim3::reset_instance_parameters(gc::flattened& circuit) {
    std::pair<bool, bool> const result = vd::device::reset_instance_parameters(circuit);
    // Comes after the base call because the key of the shared set is built from w, l, temp and
    // trise, which are among the instance parameters being reset.
    reset_shared_param(circuit);
    return result;
}

double bsim3::get_value(std::uint64_t id) {
    return real_values.get(id);
}

double bsim3::get_netlist_value(std::uint64_t id) {
    auto const found = netlist_values.find(id);
    // Without a record the stored value is also the netlist's. That is the case for parameters
    // without a unit of length, and for all of them when the unit is a micrometre, since
    // set_instance_unit then returns before recording.
    return found != netlist_values.end() ? found->second : get_value(id);
}

std::int32_t bsim3::get_value_int(std::uint64_t id) {
    return int_values.get(id);
}

bool bsim3::is_given(std::uint64_t id) {
    return real_values.is_given(id);
}

bool bsim3::is_given_int(std::uint64_t id) {
    return int_values.is_given(id);
}

void bsim3::set_value(std::uint64_t id, double value, bool mark) {
    real_values.set(id, value, mark);
}

void bsim3::set_value(std::uint64_t id, std::int32_t value, bool mark) {
    int_values.set(id, value, mark);
}

std::string const& bsim3::get_model_type_string() {
    gc::model const* c = model_card();
    // A device without a card counts as p-type here, the same choice as in check_pnjunc.
    return c != nullptr && c->get_polarity() == gc::model::evNType ? csModelTypeStr[0]
                                                                   : csModelTypeStr[1];
}

std::string bsim3::name_for_messages() const {
    return std::string(get_name());
}

// Lengths scale to micrometres by the unit, areas by its square. The square counts rdd and
// rss are numbers, not areas: they stay as given (their netlist value is the same).
void bsim3::set_instance_unit(double unit) {
    // The values are in micrometres already, so nothing is scaled or recorded.
    if (unit == 1e-6) {
        return;
    }
    // For a netlist in metres unit is 1 and f is 1e6: a width of 2e-6 becomes 2, and an area of
    // 1e-12 is multiplied by 1e12 and becomes 1.
    double const f = unit * 1e6;
    // emplace keeps an entry that exists, so the first recorded value stands. The scaling has no
    // such guard: a second call would multiply the given values again.
    auto record = [&](std::uint64_t id, double v) { netlist_values.emplace(id, v); };
    auto scale = [&](std::uint64_t id, double factor) {
        double const v = get_value(id);
        if (is_given(id)) {
            // The value is read before it is overwritten, since the record needs the unscaled one.
            // No mark is requested because the parameter is already given.
            set_value(id, v * factor, false);
            record(id, v);
        } else {
            // A default is in micrometres and stays as it is; it is converted back for the record,
            // so that with f = 1e6 the default width of 1 reads as 1e-6.
            record(id, v / factor);
        }
    };
    for (std::uint64_t id : {evW, evL, evAsd, evAss}) {
        scale(id, f);
    }
    for (std::uint64_t id : {evAd, evAs}) {
        scale(id, f * f);
    }
    for (std::uint64_t id : {evRdd, evRss}) {
        record(id, get_value(id));
    }
}

// ---- nodes and topology ------------------------------------------------------------------------

void bsim3::create_internal_nodes(gc::flattened* circuit) {
    double const rsh = card(bsim3_mid("rsh"));
    // Fills one internal position from its pin, either with a node of its own or with the pin's
    // node.
    auto internal = [&](std::uint64_t position, std::uint64_t pin, double squares,
                        char const* name) {
        // A resistance of 0 would need an infinite conductance, so no separate node is made then.
        // A node made here is tied to its pin by the conductance entry that get_stamp reserves
        // under the same condition; 10 ohms per square and 2 squares give 20, and the node exists.
        if (rsh * squares > 0.0) {
            find_node(name, get_name(), position, circuit, false);
            // The slot can still be null after find_node, and then there is no node to mark.
            if (pin_nodes.at(position) != nullptr) {
                set_node_type(position, gc::node::evInternal);
            }
            return;
        }
        // Pointer and index must be copied together. Entries for the internal node then fall on
        // the pin's own row and column.
        pin_nodes.at(position) = pin_nodes.at(pin);
        node_indices.set(position, node_indices.at(pin));
    };
    internal(csDi, csD, real_values[evRdd], "d");
    internal(csSi, csS, real_values[evRss], "s");
}

// The channel and both junctions conduct at DC; the gate does not.
void bsim3::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check) {
    gc::id const d = node_id(csD);
    gc::id const s = node_id(csS);
    gc::id const b = node_id(csB);
    // These pairs name the outer pins. The series resistances conduct too, so a separate internal
    // node does not change which pins are connected.
    add_conducting_pair(check, d, s);
    add_conducting_pair(check, d, b);
    add_conducting_pair(check, s, b);
}

void bsim3::check_pnjunc(std::map<gc::id, double>& junctions) {
    auto const bulk = junctions.find(node_id(csB));
    // Looked up with find so that the map gains no entry. Without a value for the bulk neither
    // junction can be judged, and a missing source or drain skips its own junction only.
    if (bulk == junctions.end()) {
        return;
    }
    gc::model const* c = model_card();
    // The bulk is the anode of both junctions in an n-channel device and the cathode in a
    // p-channel one. With the sign, forward bias is a positive product in both: a p-type with bulk
    // 0 and source 1.8 gives (0 - 1.8) * -1 = 1.8 and is reported, while equal potentials are not.
    double const sign = c != nullptr && c->get_polarity() == gc::model::evNType ? 1.0 : -1.0;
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

void bsim3::get_initial_conditions(voltaic::solver::initial_values& values) {
    auto record = [&](std::uint64_t id, std::uint64_t a) {
        // A condition given as 0 is passed on, whereas the default 0 is not; hence the test of the
        // given mark and not of the value. The voltages are taken against the outer source pin,
        // not s'.
        if (is_given(id)) {
            values.set_ic_voltage(node(a), node(csS), real_values[id]);
        }
    };
    record(evIcvds, csD);
    record(evIcvgs, csG);
    record(evIcvbs, csB);
}

void bsim3::get_shorted_cap_nodes(voltaic::solver::capacitance_node& cap, std::uint64_t position) {
    // A series resistance may separate the pin from the node where the capacitances attach, so
    // that node is added as well. Where the two are merged it is the pin's own index. Gate and
    // bulk have no internal node.
    if (position == csD) {
        cap.nodes.insert(node_indices.at(csDi));
    } else if (position == csS) {
        cap.nodes.insert(node_indices.at(csSi));
    }
}

// ---- stamps ------------------------------------------------------------------------------------

vd::all_true_return bsim3::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/) {
    using namespace voltaic::stamp_id;
    std::uint64_t const d = node(csD);
    std::uint64_t const g = node(csG);
    std::uint64_t const s = node(csS);
    std::uint64_t const b = node(csB);
    std::uint64_t const di = node(csDi);
    std::uint64_t const si = node(csSi);
    // The same order as `intrinsic` below: g, b, d', s'.
    bias_nodes = {static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(b),
                  static_cast<std::uint32_t>(di), static_cast<std::uint32_t>(si)};
    nonlinear_lists& own = own_lists();
    // A second stamping must not keep the first one's entries: the multiplicity pass scales
    // every listed slot, and the entries of a released store are gone.
    own.nl_static_stamps.clear();
    own.nl_dynamic_stamps.clear();
    own.freq_stamps.clear();
    own.rhs_pairs.clear();
    own.charge_rhs_pairs.clear();
    linear_stamps.clear();
    // The store may return null for an entry; such entries are left out of the lists, so that
    // later passes need no test.
    auto keep = [](auto& list, auto* entry) {
        if (entry != nullptr) {
            list.push_back(entry);
        }
    };
    double const rsh = card(bsim3_mid("rsh"));
    // The condition of create_internal_nodes for the drain node. If the two differed, d' would
    // either have no path to its pin or be joined to itself.
    if (rsh * real_values[evRdd] > 0.0) {
        if (auto* e = store.get_quartet(d, di, d, di, &drainConductance, linear_static)) {
            linear_stamps.push_back(e);
        }
    }
    if (rsh * real_values[evRss] > 0.0) {
        if (auto* e = store.get_quartet(s, si, s, si, &sourceConductance, linear_static)) {
            linear_stamps.push_back(e);
        }
    }
    parGmin = 1.0;
    // The returned entry is dropped on purpose: it goes into none of the lists, so passes over
    // them leave parGmin alone.
    static_cast<void>(store.get_quartet(di, si, di, si, &parGmin, parallel_gmin));
    // An instance value of 0, whether given or default, defers to the card; the instance can
    // switch the model on but not off.
    if (int_values[evAcnqsmod] > 0 ||
        (int_values[evAcnqsmod] <= 0 && card(bsim3_mid("acnqsmod")) > 0.0)) {
        nqs_data.resize(15, 0.0);
        // Sized before any address is taken, because the entries below keep pointers to the
        // elements and a later growth would leave them dangling. Stamping again resizes to the
        // same 38 and moves nothing.
        acnqs_values.resize(38, 0.0);
        own.freq_stamps.reserve(38);
        struct at {
            std::uint64_t row, column;
            std::size_t element;
        };
        // The element numbers, not the order of the rows, tie an entry to its place in
        // acnqs_values. Together the rows use 0 to 21 once each.
        at const fixed[] = {{g, g, 0},    {g, b, 1},    {g, di, 2},  {g, si, 3},  {d, d, 4},
                            {d, di, 5},   {b, g, 8},    {b, b, 9},   {b, di, 10}, {b, si, 11},
                            {s, s, 6},    {s, si, 7},   {di, g, 12}, {di, d, 13}, {di, b, 14},
                            {di, di, 15}, {di, si, 16}, {si, g, 17}, {si, s, 18}, {si, b, 19},
                            {si, di, 20}, {si, si, 21}};
        for (at const& e : fixed) {
            keep(own.freq_stamps,
                 store.get_singleton(e.row, e.column, &acnqs_values[e.element], freq_static));
        }
        std::uint64_t const intrinsic[4] = {g, b, di, si};
        // The dynamic block follows the 22 fixed elements, row by row over four nodes: row b and
        // column d' give 22 + 1 * 4 + 2 = 28, and the last is 37.
        std::size_t element = 22;
        for (std::uint64_t r : intrinsic) {
            for (std::uint64_t c : intrinsic) {
                // The index advances even if the store returns null, so the remaining entries keep
                // their places.
                keep(own.freq_stamps,
                     store.get_singleton(r, c, &acnqs_values[element++], freq_dynamic));
            }
        }
    }
    // A quartet carries slot times (V(c1) - V(c2)) from r1 to r2. Any kind other than
    // nonlinear_static would be filed as dynamic, so these helpers are for the two nonlinear kinds
    // only.
    auto quartet = [&](std::uint64_t r1, std::uint64_t r2, std::uint64_t c1, std::uint64_t c2,
                       double* slot, et_kind kind) {
        voltaic::solver::stamp* e = store.get_quartet(r1, r2, c1, c2, slot, kind);
        keep(kind == nonlinear_static ? own.nl_static_stamps : own.nl_dynamic_stamps, e);
    };
    auto pair = [&](std::uint64_t p, std::uint64_t q, double* slot, et_kind kind) {
        keep(kind == nonlinear_static ? own.rhs_pairs : own.charge_rhs_pairs,
             store.get_rhs_pair(p, q, slot, kind));
    };
    // Every entry from here on has s' as its second row. The source's current and charge therefore
    // need no slots: they are the negative sum of the others, and the total stays zero.
    quartet(b, si, g, b, &gs_BG, nonlinear_static);
    quartet(b, si, b, si, &gbbs, nonlinear_static);
    quartet(b, si, b, di, &gbbd, nonlinear_static);
    quartet(di, si, di, si, &gdds, nonlinear_static);
    // The column difference is g minus d', so gdgd is the derivative by that voltage and not by
    // vgs; the DC code has to split its derivatives accordingly.
    quartet(di, si, g, di, &gdgd, nonlinear_static);
    quartet(di, si, b, di, &gdbd, nonlinear_static);
    pair(di, si, &iD, nonlinear_static);
    pair(b, si, &iB, nonlinear_static);
    // Nine capacitances, one for each of three charges and three voltage differences.
    quartet(g, si, g, si, &cggs, nonlinear_dynamic);
    quartet(g, si, g, di, &cggd, nonlinear_dynamic);
    quartet(g, si, g, b, &cggb, nonlinear_dynamic);
    quartet(b, si, b, si, &cbbs, nonlinear_dynamic);
    quartet(b, si, b, di, &cbbd, nonlinear_dynamic);
    // The column difference starts at the charge's own node: here it is b minus g, the opposite
    // sense of cggb, which uses g minus b. Exchanging the two nodes would flip the sign of the
    // capacitance.
    quartet(b, si, b, g, &cbbg, nonlinear_dynamic);
    quartet(di, si, di, si, &cdds, nonlinear_dynamic);
    quartet(di, si, di, b, &cddb, nonlinear_dynamic);
    quartet(di, si, di, g, &cddg, nonlinear_dynamic);
    pair(g, si, &qgate, nonlinear_dynamic);
    pair(b, si, &qbTot, nonlinear_dynamic);
    pair(di, si, &qdTot, nonlinear_dynamic);
    fix_stamps();
    flags |= evPartialCapable;
    flags &= ~static_cast<std::uint32_t>(evAlwaysEvaluate);
    // Follows the filling of linear_stamps; a conductance entry added after this call would miss
    // the multiplicity.
    apply_multiplicity_linear();
    return vd::all_true_return(true);
}

} // namespace voltaic::plugin::device
