// The second bipolar family: what it tells the device registry (groups, parameter tables,
// pins, the card preprocessor and the model selection by area), its parameter access, and its
// part in the circuit's set-up (substrate, internal nodes, topology, stamps, initial
// conditions).
#include "voltaic/devpack_bjt1/bjt1.h"

#include "bjt1_tables.h"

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

#include <iterator>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;
using namespace voltaic::stamp_id;

// Registers the device type once per program and then wires each transistor into the circuit.
// init_device fills the registry with groups, parameter tables, pins and outputs, all keyed by
// csType. For one instance, extra_setup makes sure the substrate has a node, create_internal_nodes
// splits off or merges the inner base, collector and emitter, and get_stamp turns the resulting
// seven positions into matrix and right-hand-side entries. The steps share pin_nodes and
// node_indices, which must stay parallel, and the same resistance tests decide both the inner
// nodes and their stamps, so those values have to be known before the nodes are made.
std::string const bjt1::csModelTypeStr[2] = {"npn", "pnp"};

namespace {

// Each call on the table opens a parameter, and the def, range and unit calls chained to it
// describe that one. The ids are those under which get_value and set_value later find the number.
void declare_instance_table() {
    gc::parameter_table_easy_init table = gc::devices::add_instance_parameters(bjt1::csType);
    // An area of 0 would leave a transistor without any current: the bound is open.
    table("area", bjt1::evArea).def(1.0, 1.0).range_lower('(', 0.0);
    // These two carry no range, since a starting voltage may have either sign. Their default of 0
    // is not imposed on the circuit: get_initial_conditions looks at the given bit, not at the
    // value.
    table("icvbe", bjt1::evIcvbe).def(0.0);
    table("icvce", bjt1::evIcvce).def(0.0);
    // The default equals the lower bound and lies below absolute zero (-273.15 C), so it cannot
    // collide with a temperature a user could really mean.
    table("temp", bjt1::evTemp).def(-300.0, -300.0).range_lower('[', -300.0).unit("C");
    table("trise", bjt1::evTrise).def(0.0, 0.0).unit("C");
    // The bound is closed, so exactly 1 is accepted while 0.5 lies outside the range.
    table("m", bjt1::evM).def(1.0, 1.0).range_lower('[', 1.0).description("Multiplicity factor");
    table("noise", bjt1::evNoise).def(1, 1).range(0, 1);
    table("off", bjt1::evOff).def(0).range(0, 1);
    // The first name is the alternative spelling, the second the parameter declared above, so
    // dtemp=10 and trise=10 reach the same id.
    table.alias("dtemp", "trise").alias("mi", "m").finish();
}

// How a model parameter's range is declared.
enum et_span : std::uint8_t {
    csFromZero,          // [0, +max]
    csAnyValue,          // the whole double range
    csUnitSpan,          // [-1, 1]
    csFromAbsoluteLimit, // [-300, +max]
    csText,              // a text: no range
};

// One row yields one declaration in declare_model_table. The two numbers go to def as its first
// and second default, and span selects the range call. For a csText row the numbers are ignored:
// strct carries 0.0 twice, yet gets two texts as its defaults.
struct model_row {
    char const* name;
    bjt1::et_model id;
    double n;
    double p;
    et_span span;
};

// In id order.
constexpr model_row csModelRows[] = {
    {"level", bjt1::evModLevel, 1.0, 1.0, csFromZero},
    {"bf", bjt1::evModBf, 100.0, 100.0, csFromZero},
    {"br", bjt1::evModBr, 1.0, 1.0, csFromZero},
    {"rb", bjt1::evModRb, 0.0, 0.0, csFromZero},
    {"rc", bjt1::evModRc, 0.0, 0.0, csFromZero},
    {"re", bjt1::evModRe, 0.0, 0.0, csFromZero},
    {"cjs", bjt1::evModCjs, 0.0, 0.0, csFromZero},
    {"tf", bjt1::evModTf, 0.0, 0.0, csFromZero},
    {"tr", bjt1::evModTr, 0.0, 0.0, csFromZero},
    {"cje", bjt1::evModCje, 1e-15, 1e-15, csFromZero},
    {"cjc", bjt1::evModCjc, 1e-15, 1e-15, csFromZero},
    {"is", bjt1::evModIs, 1e-16, 1e-16, csFromZero},
    {"iss", bjt1::evModIss, 0.0, 0.0, csFromZero},
    {"ne", bjt1::evModNe, 1.5, 1.5, csFromZero},
    {"nc", bjt1::evModNc, 2.0, 2.0, csFromZero},
    {"vje", bjt1::evModVje, 0.75, 0.75, csFromZero},
    {"vjc", bjt1::evModVjc, 0.75, 0.75, csFromZero},
    {"mje", bjt1::evModMje, 0.33, 0.33, csFromZero},
    {"mjc", bjt1::evModMjc, 0.33, 0.33, csFromZero},
    {"vaf", bjt1::evModVaf, 0.0, 0.0, csFromZero},
    {"eg", bjt1::evModEg, 1.11, 1.11, csFromZero},
    {"ns", bjt1::evModNs, 1.0, 1.0, csFromZero},
    {"nkf", bjt1::evModNkf, 0.5, 0.5, csFromZero},
    {"tlev", bjt1::evModTlev, 0.0, 0.0, csFromZero},
    {"tlevc", bjt1::evModTlevc, 0.0, 0.0, csFromZero},
    {"tvaf1", bjt1::evModTvaf1, 0.0, 0.0, csAnyValue},
    {"tvaf2", bjt1::evModTvaf2, 0.0, 0.0, csAnyValue},
    {"ielo", bjt1::evModIelo, 1e-05, 1e-05, csFromZero},
    {"iehi", bjt1::evModIehi, 0.01, 0.01, csFromZero},
    {"iclo", bjt1::evModIclo, 1e-05, 1e-05, csFromZero},
    {"ichi", bjt1::evModIchi, 0.01, 0.01, csFromZero},
    {"var", bjt1::evModVar, 0.0, 0.0, csFromZero},
    {"ikf", bjt1::evModIkf, 0.0, 0.0, csFromZero},
    {"ibe", bjt1::evModIbe, 0.0, 0.0, csFromZero},
    {"ikr", bjt1::evModIkr, 0.0, 0.0, csFromZero},
    {"ibc", bjt1::evModIbc, 0.0, 0.0, csFromZero},
    {"xti", bjt1::evModXti, 3.0, 3.0, csFromZero},
    {"kf", bjt1::evModKf, 0.0, 0.0, csFromZero},
    {"af", bjt1::evModAf, 1.0, 1.0, csFromZero},
    {"fc", bjt1::evModFc, 0.5, 0.5, csFromZero},
    {"nf", bjt1::evModNf, 1.0, 1.0, csFromZero},
    {"ise", bjt1::evModIse, 0.0, 0.0, csFromZero},
    {"nr", bjt1::evModNr, 1.0, 1.0, csFromZero},
    {"isc", bjt1::evModIsc, 0.0, 0.0, csFromZero},
    {"irb", bjt1::evModIrb, 0.0, 0.0, csFromZero},
    {"rbm", bjt1::evModRbm, 0.0, 0.0, csFromZero},
    {"xtf", bjt1::evModXtf, 0.0, 0.0, csFromZero},
    {"vtf", bjt1::evModVtf, 0.0, 0.0, csFromZero},
    {"itf", bjt1::evModItf, 0.0, 0.0, csFromZero},
    {"ptf", bjt1::evModPtf, 0.0, 0.0, csFromZero},
    {"xcjc", bjt1::evModXcjc, 1.0, 1.0, csFromZero},
    {"vjs", bjt1::evModVjs, 0.75, 0.75, csFromZero},
    {"mjs", bjt1::evModMjs, 0.0, 0.0, csFromZero},
    {"xtb", bjt1::evModXtb, 0.0, 0.0, csAnyValue},
    {"gap1", bjt1::evModGap1, 0.000702, 0.000702, csAnyValue},
    {"gap2", bjt1::evModGap2, 1108.0, 1108.0, csAnyValue},
    {"trc", bjt1::evModTrc, 0.0, 0.0, csAnyValue},
    {"tre", bjt1::evModTre, 0.0, 0.0, csAnyValue},
    {"trb", bjt1::evModTrb, 0.0, 0.0, csAnyValue},
    {"trm", bjt1::evModTrm, 0.0, 0.0, csAnyValue},
    {"ikt", bjt1::evModIkt, 0.0, 0.0, csAnyValue},
    {"tft", bjt1::evModTft, 0.0, 0.0, csAnyValue},
    {"tvtf1", bjt1::evModTvtf1, 0.0, 0.0, csAnyValue},
    {"titf1", bjt1::evModTitf1, 0.0, 0.0, csAnyValue},
    {"txtf1", bjt1::evModTxtf1, 0.0, 0.0, csAnyValue},
    {"tvtf2", bjt1::evModTvtf2, 0.0, 0.0, csAnyValue},
    {"titf2", bjt1::evModTitf2, 0.0, 0.0, csAnyValue},
    {"txtf2", bjt1::evModTxtf2, 0.0, 0.0, csAnyValue},
    {"strct", bjt1::evModStrct, 0.0, 0.0, csText},
    {"subs", bjt1::evModSubs, 1.0, 0.0, csUnitSpan},
    {"tnom", bjt1::evModTnom, 27.0, 27.0, csAnyValue},
    {"areamin", bjt1::evModAreamin, 0.0, 0.0, csFromZero},
    {"areamax", bjt1::evModAreamax, 1e+30, 1e+30, csFromZero},
    {"tempmin", bjt1::evModTempmin, -1e+30, -1e+30, csAnyValue},
    {"tempmax", bjt1::evModTempmax, 1e+30, 1e+30, csAnyValue},
    {"vebmax", bjt1::evModVebmax, 1e+30, -1e+30, csAnyValue},
    {"vcbmax", bjt1::evModVcbmax, 1e+30, -1e+30, csAnyValue},
    {"vcemax", bjt1::evModVcemax, 1e+30, -1e+30, csAnyValue},
    {"vscmax", bjt1::evModVscmax, -1e+30, 1e+30, csAnyValue},
    {"tnc1", bjt1::evModTnc1, 0.0, 0.0, csAnyValue},
    {"tnc2", bjt1::evModTnc2, 0.0, 0.0, csAnyValue},
    {"tne1", bjt1::evModTne1, 0.0, 0.0, csAnyValue},
    {"tne2", bjt1::evModTne2, 0.0, 0.0, csAnyValue},
    {"tnf1", bjt1::evModTnf1, 0.0, 0.0, csAnyValue},
    {"tnf2", bjt1::evModTnf2, 0.0, 0.0, csAnyValue},
    {"tnr1", bjt1::evModTnr1, 0.0, 0.0, csAnyValue},
    {"tnr2", bjt1::evModTnr2, 0.0, 0.0, csAnyValue},
    {"tns1", bjt1::evModTns1, 0.0, 0.0, csAnyValue},
    {"tns2", bjt1::evModTns2, 0.0, 0.0, csAnyValue},
    {"tvar1", bjt1::evModTvar1, 0.0, 0.0, csAnyValue},
    {"tvar2", bjt1::evModTvar2, 0.0, 0.0, csAnyValue},
    {"ctc", bjt1::evModCtc, 0.0, 0.0, csAnyValue},
    {"cte", bjt1::evModCte, 0.0, 0.0, csAnyValue},
    {"cts", bjt1::evModCts, 0.0, 0.0, csAnyValue},
    {"tvjc", bjt1::evModTvjc, 0.0, 0.0, csAnyValue},
    {"tvje", bjt1::evModTvje, 0.0, 0.0, csAnyValue},
    {"tvjs", bjt1::evModTvjs, 0.0, 0.0, csAnyValue},
    {"tbf1", bjt1::evModTbf1, 0.0, 0.0, csAnyValue},
    {"tbf2", bjt1::evModTbf2, 0.0, 0.0, csAnyValue},
    {"tbr1", bjt1::evModTbr1, 0.0, 0.0, csAnyValue},
    {"tbr2", bjt1::evModTbr2, 0.0, 0.0, csAnyValue},
    {"tikf2", bjt1::evModTikf2, 0.0, 0.0, csAnyValue},
    {"tikr1", bjt1::evModTikr1, 0.0, 0.0, csAnyValue},
    {"tikr2", bjt1::evModTikr2, 0.0, 0.0, csAnyValue},
    {"tirb1", bjt1::evModTirb1, 0.0, 0.0, csAnyValue},
    {"tirb2", bjt1::evModTirb2, 0.0, 0.0, csAnyValue},
    {"tisc1", bjt1::evModTisc1, 0.0, 0.0, csAnyValue},
    {"tisc2", bjt1::evModTisc2, 0.0, 0.0, csAnyValue},
    {"tis1", bjt1::evModTis1, 0.0, 0.0, csAnyValue},
    {"tis2", bjt1::evModTis2, 0.0, 0.0, csAnyValue},
    {"tise1", bjt1::evModTise1, 0.0, 0.0, csAnyValue},
    {"tise2", bjt1::evModTise2, 0.0, 0.0, csAnyValue},
    {"tiss1", bjt1::evModTiss1, 0.0, 0.0, csAnyValue},
    {"tiss2", bjt1::evModTiss2, 0.0, 0.0, csAnyValue},
    {"tmjc1", bjt1::evModTmjc1, 0.0, 0.0, csAnyValue},
    {"tmjc2", bjt1::evModTmjc2, 0.0, 0.0, csAnyValue},
    {"tmje1", bjt1::evModTmje1, 0.0, 0.0, csAnyValue},
    {"tmje2", bjt1::evModTmje2, 0.0, 0.0, csAnyValue},
    {"tmjs1", bjt1::evModTmjs1, 0.0, 0.0, csAnyValue},
    {"tmjs2", bjt1::evModTmjs2, 0.0, 0.0, csAnyValue},
    {"trb2", bjt1::evModTrb2, 0.0, 0.0, csAnyValue},
    {"trc2", bjt1::evModTrc2, 0.0, 0.0, csAnyValue},
    {"tre2", bjt1::evModTre2, 0.0, 0.0, csAnyValue},
    {"trm2", bjt1::evModTrm2, 0.0, 0.0, csAnyValue},
    {"ttf2", bjt1::evModTtf2, 0.0, 0.0, csAnyValue},
    {"ttr1", bjt1::evModTtr1, 0.0, 0.0, csAnyValue},
    {"ttr2", bjt1::evModTtr2, 0.0, 0.0, csAnyValue},
    {"dcap", bjt1::evModDcap, 2.0, 2.0, csFromZero},
    {"lvltemp", bjt1::evModLvltemp, 0.0, 0.0, csFromZero},
    {"t_abs", bjt1::evModTAbs, -300.0, -300.0, csFromAbsoluteLimit},
    {"t_rel_global", bjt1::evModTRelGlobal, 0.0, 0.0, csAnyValue},
};
// Compares the count alone: a forgotten or surplus row stops the build, but two swapped rows still
// pass. Whoever adds an id to et_model must add its row at the matching place.
static_assert(std::size(csModelRows) == bjt1::evModelCount);

// Walks the rows and translates each span into the matching default and range calls, then adds the
// alternative names.
void declare_model_table() {
    gc::parameter_table_easy_init table = gc::devices::add_model_parameters(bjt1::csType);
    for (model_row const& row : csModelRows) {
        // Opens the parameter that the def, range and unit calls in the switch below then
        // complete, so it has to come first in each turn of the loop.
        table(row.name, row.id);
        // There is no default case: a new et_span value without its own case would leave its rows
        // declared by name and id, but without a default or a range.
        switch (row.span) {
        case csText:
            table.def(std::string("vertical"), std::string("lateral"));
            break;
        case csFromZero:
            table.def(row.n, row.p).range_lower('[', 0.0);
            break;
        // Example: subs has the defaults 1.0 and 0.0. The first keeps the vertical wiring, while
        // the second is below 1.0 and so makes create_internal_nodes set the lateral flag.
        case csUnitSpan:
            table.def(row.n, row.p).range(-1.0, 1.0);
            break;
        case csFromAbsoluteLimit:
            table.def(row.n, row.p).range_lower('[', -300.0).unit("C");
            break;
        case csAnyValue:
            table.def(row.n, row.p);
            // The one parameter of this span that gets a unit. Testing the id here avoids a
            // separate span for a single row.
            if (row.id == bjt1::evModTRelGlobal) {
                table.unit("C");
            }
            break;
        }
    }
    // Each second name is one of the rows, so the aliases follow the loop. Several spellings may
    // share a target: ccs and csub both set cjs, t_measured and tref both set tnom. Some give a
    // first-order coefficient a name that pairs with its second-order row, such as tikf1 for ikt
    // beside tikf2.
    table.alias("t_measured", "tnom")
        .alias("ccs", "cjs")
        .alias("csub", "cjs")
        .alias("pe", "vje")
        .alias("pc", "vjc")
        .alias("me", "mje")
        .alias("mc", "mjc")
        .alias("va", "vaf")
        .alias("vb", "var")
        .alias("ik", "ikf")
        .alias("pt", "xti")
        .alias("c2", "ise")
        .alias("c4", "isc")
        .alias("ps", "vjs")
        .alias("ms", "mjs")
        .alias("trc1", "trc")
        .alias("tre1", "tre")
        .alias("trb1", "trb")
        .alias("trm1", "trm")
        .alias("tikf1", "ikt")
        .alias("ttf1", "tft")
        .alias("itft", "titf1")
        .alias("tref", "tnom")
        .alias("vbemax", "vebmax")
        .finish();
}

// pending() is the pin opened by the latest call with a name, so each description and index must
// be written before the next pin is opened. The indices 0 to 3 give the order collector, base,
// emitter, substrate.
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
    pins.finish_pin();
    // Must be the name of one of the pins declared above. The collector is the pin taken when a
    // current is asked for without naming one.
    m.default_current_pin = "c";
}

} // namespace

bjt1::bjt1() : vd::device(4, 10, 8, 4, 4) {}

bjt1::~bjt1() = default;

// Static set-up for the whole type, not for one transistor. Every call passes csType or works on
// the manifest found under it, so that key is what ties the tables, outputs and groups together.
void bjt1::init_device() {
    gc::devices::register_device<bjt1>(csType);
    voltaic::devices::ac_evaluation::note<bjt1>(csType);
    // "initial_value": the engine collects icvbe and icvce only from that group.
    for (char const* group : {"nonlinear", "dynamic", "noisy", "initial_value"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    declare_instance_table();
    declare_model_table();
    // Held by reference, because the pins, the display name and both output tables are written
    // through it. Into a copy they would be lost to the registry.
    gc::device_info::manifest& m = gc::device_info::manifest::lookup(csType);
    m.display_name = "BIPOLAR JUNCTION TRANSISTOR";
    declare_pins(m);
    declare_bjt1_real_outputs(m.real_outputs);
    declare_bjt1_complex_outputs(m.complex_outputs);
    gc::devices::register_model_preprocessor<bjt1_model_preprocessor>(csType);
    // Lets several cards share a model name, each for its own span of area. With the row defaults
    // 0.0 and 1e+30, a card that sets neither limit covers the ordinary areas. With one card up to
    // 2 and another from 2 on, an instance of area 1.5 belongs to the first.
    gc::devices::add_mselect_match_param(csType, "area", "areamin", "areamax");
}

// ---- parameter access ------------------------------------------------------------------------

std::uint64_t bjt1::get_self_size() const {
    // Counts the object itself; heap memory held by its containers, such as the node lists, is not
    // included.
    return sizeof(bjt1);
}
std::string bjt1::get_sweep_units() const {
    return "area";
}
double bjt1::get_multiplicity() {
    return inst_values[evM];
}
// Stores the number without setting its given bit and without testing the bound of 1 declared in
// the table. It does not revisit the linear stamps that get_stamp has already passed through
// apply_multiplicity_linear.
void bjt1::set_multiplicity(double m) {
    inst_values[evM] = m;
}
// Constant even when the netlist names three nets, because extra_setup supplies the substrate in
// that case. Internal nodes are not counted.
std::int32_t bjt1::get_num_nodes() {
    return 4;
}

// Grows both lists by the same number of empty places, so a position means the same node in
// either. The null pointers and zero indices are placeholders to be filled by the later set-up
// steps.
void bjt1::allocate_nodes() {
    pin_nodes.insert(pin_nodes.end(), csNodeCount, nullptr);
    node_indices.insert(node_indices.end(), csNodeCount, 0);
}

// Points at the table kept by the registry for the type. It is shared by the devices of that type,
// and the caller must not delete it.
gc::parameter_table const* bjt1::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}
gc::parameter_table const* bjt1::get_model_table() {
    return &gc::devices::get_model_parameter_table(csType);
}

double bjt1::get_value(std::uint64_t id) {
    return inst_values.at(id);
}
std::int32_t bjt1::get_value_int(std::uint64_t id) {
    return inst_int_values.at(id);
}

// The bound is tested before the shift, because shifting by the width of the type or more is
// undefined in C++. Example: with bits 0 and 2 set the mask is 5, so id 2 gives 5 >> 2 = 1 and
// true, while id 1 gives 2, whose lowest bit is 0, and false.
bool bjt1::is_given(std::uint64_t id) {
    if (id >= evRealCount) {
        throw_bit_out_of_range("bitset::test", id, evRealCount);
    }
    return ((given >> id) & 1U) != 0;
}

// Real and integer parameters have separate masks and separate id ranges, so the same number names
// a different parameter here than in is_given.
bool bjt1::is_given_int(std::uint64_t id) {
    if (id >= evIntCount) {
        throw_bit_out_of_range("bitset::test", id, evIntCount);
    }
    return ((given_int >> id) & 1U) != 0;
}

// With mark the parameter also counts as given by the user, which get_initial_conditions relies
// on. Without it the value changes but still counts as unset. The id is checked before the bit is
// set, so a bad marked id leaves both mask and value untouched.
void bjt1::set_value(std::uint64_t id, double value, bool mark) {
    if (mark) {
        if (id >= evRealCount) {
            throw_bit_out_of_range("bitset::set", id, evRealCount);
        }
        // Builds the mask from a 32-bit 1U, so real parameter ids have to stay below 32. Example:
        // id 3 sets bit value 8.
        given |= 1U << id;
    }
    inst_values.at(id) = value;
}

// The type of the value selects the overload: a plain literal such as 1 lands here, in the integer
// array, while 1.0 goes to the real one. The caller must therefore match the literal to the kind
// of id.
void bjt1::set_value(std::uint64_t id, std::int32_t value, bool mark) {
    if (mark) {
        if (id >= evIntCount) {
            throw_bit_out_of_range("bitset::set", id, evIntCount);
        }
        given_int |= 1U << id;
    }
    inst_int_values.at(id) = value;
}

// The && binds tighter than the ?:, so the first text needs both a card and N polarity. A device
// without a card is reported with the second text, as is one of the other polarity.
std::string const& bjt1::get_model_type_string() {
    gc::model const* card = model_card();
    return card != nullptr && card->get_polarity() == gc::model::evNType ? csModelTypeStr[0]
                                                                         : csModelTypeStr[1];
}

std::string bjt1::name_for_messages() const {
    return std::string(get_name());
}

// ---- set-up ----------------------------------------------------------------------------------

void bjt1::extra_setup(gc::expansion::device const& /*expanded*/, granite::status& /*status*/,
                       gc::flattened& circuit) {
    // The size test has to come first, since a device given three nets has no substrate entry to
    // read. A substrate the user connected is left as it is.
    if (pin_nodes.size() >= 4 && pin_nodes[csS] != nullptr) {
        return;
    }
    // An unconnected substrate is the global ground.
    gc::id const ground = circuit.get_names().get_map(gc::id::evNet).add_name("0");
    // Adds the net named 0 to the name map and asks the circuit for the node under that id, so
    // every transistor without a substrate net refers to the same name.
    gc::node* node = circuit.get_nodes().add_node(ground);
    // Pads both lists together up to the substrate place. With three nets one turn is enough; with
    // four places and a null substrate the loop does nothing and only the entry below is filled.
    while (pin_nodes.size() < 4) {
        pin_nodes.push_back(nullptr);
        node_indices.push_back(0);
    }
    pin_nodes[csS] = node;
    node_indices.set(csS, node->get_index());
}

// Gives the inner base, collector and emitter nodes of their own only where a resistance separates
// them from the pin. Requires rb_t, grc and gre to be computed already, and the three pins to be
// connected.
void bjt1::create_internal_nodes(gc::flattened* circuit) {
    // subs 0 or -1: the substrate junction sits on the internal base.
    if (card_value(evModSubs) < 1.0) {
        status |= evLateral;
    }
    // Fills one inner position. Without a resistance it becomes a second name for the pin, with
    // pointer and index copied together. The rest of the device can then use the inner positions
    // unconditionally, and a voltage between pin and inner node is exactly zero.
    auto internal = [&](std::uint64_t position, std::uint64_t pin, bool created, char const* name) {
        if (!created) {
            pin_nodes.at(position) = pin_nodes.at(pin);
            node_indices.set(position, node_indices.at(pin));
            return;
        }
        find_node(name, get_name(), position, circuit, false);
        // find_node may leave the place empty, so the type is set only on a node that is really
        // there.
        if (pin_nodes.at(position) != nullptr) {
            set_node_type(position, gc::node::evInternal);
        }
    };
    // The conditions must agree with those in get_stamp. A node created here without its resistor
    // stamped there would lose its link to the pin. Example: rb 0 makes the inner base the base
    // pin, so no series element is needed.
    internal(csBi, csB, rb_t != 0.0, "b");
    internal(csCi, csC, grc != 0.0, "c");
    internal(csEi, csE, gre != 0.0, "e");
}

// Reports the three pairs among collector, base and emitter as conducting. The substrate is in
// none of them, so this device does not vouch for a path from a net that hangs on its substrate
// alone.
void bjt1::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check) {
    add_conducting_pair(check, node_id(csC), node_id(csB));
    add_conducting_pair(check, node_id(csE), node_id(csB));
    add_conducting_pair(check, node_id(csE), node_id(csC));
}

// Registers each matrix and right-hand-side entry with the address of the member that holds its
// value, so later evaluations just write the members. The device must therefore keep its address
// as long as the entries are in use. Needs the final node indices from create_internal_nodes.
vd::all_true_return bjt1::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/) {
    std::uint64_t const c = node(csC);
    std::uint64_t const b = node(csB);
    std::uint64_t const e = node(csE);
    std::uint64_t const s = node(csS);
    std::uint64_t const bi = node(csBi);
    std::uint64_t const ci = node(csCi);
    std::uint64_t const ei = node(csEi);
    // Narrower copies of the indices kept in the object, so they have to be taken again if the
    // nodes are ever renumbered.
    n_c_ = static_cast<std::uint32_t>(c);
    n_b_ = static_cast<std::uint32_t>(b);
    n_e_ = static_cast<std::uint32_t>(e);
    n_s_ = static_cast<std::uint32_t>(s);
    n_bi_ = static_cast<std::uint32_t>(bi);
    n_ci_ = static_cast<std::uint32_t>(ci);
    n_ei_ = static_cast<std::uint32_t>(ei);
    nonlinear_lists& own = own_lists();
    // The store may return no entry, and a null is left out, so code walking the lists need not
    // test for it.
    auto keep = [](auto& list, auto* entry) {
        if (entry != nullptr) {
            list.push_back(entry);
        }
    };
    // A quartet (x, y; u, w) of a kind, filed in the device's list of that kind.
    auto quartet = [&](std::uint64_t x, std::uint64_t y, std::uint64_t u, std::uint64_t w,
                       double* slot, et_kind kind) {
        voltaic::solver::stamp* entry = store.get_quartet(x, y, u, w, slot, kind);
        // The kind decides both how the store treats the entry and which list holds it. The two
        // frequency kinds used further down have no case of their own and fall to the default,
        // into freq_stamps.
        switch (kind) {
        case nonlinear_static:
            keep(own.nl_static_stamps, entry);
            break;
        case nonlinear_dynamic:
            keep(own.nl_dynamic_stamps, entry);
            break;
        case linear_static:
            if (entry != nullptr) {
                linear_stamps.push_back(entry);
            }
            break;
        default:
            keep(own.freq_stamps, entry);
            break;
        }
    };
    // Only two kinds of pair are expected: the static one goes with the currents, and anything
    // else is filed with the charges.
    auto pair = [&](std::uint64_t x, std::uint64_t y, double* slot, et_kind kind) {
        voltaic::solver::rhs_pair* entry = store.get_rhs_pair(x, y, slot, kind);
        keep(kind == nonlinear_static ? own.rhs_pairs : own.charge_rhs_pairs, entry);
    };
    // A unit conductance across the base-collector and base-emitter junctions for the gmin
    // entries. The returned entries are dropped, so they appear in none of the device's own lists.
    static_cast<void>(store.get_quartet(bi, ci, bi, ci, &one, parallel_gmin));
    static_cast<void>(store.get_quartet(bi, ei, bi, ei, &one, parallel_gmin));
    // The base resistance varies with the bias, so besides its conductance gx the current from b
    // to bi has derivatives by both junction voltages and a right-hand-side part. The collector
    // and emitter resistances below are constant and need a single linear entry each.
    if (rb_t != 0.0) {
        quartet(b, bi, b, bi, &gx, nonlinear_static);
        quartet(b, bi, bi, ci, &g_rb_bc, nonlinear_static);
        quartet(b, bi, bi, ei, &g_rb_be, nonlinear_static);
        pair(b, bi, &i_rb, nonlinear_static);
    }
    if (grc != 0.0) {
        quartet(c, ci, c, ci, &grc, linear_static);
    }
    if (gre != 0.0) {
        quartet(e, ei, e, ei, &gre, linear_static);
    }
    bool const lateral_device = lateral();
    // The substrate junction ends on the inner base when lateral and on the inner collector
    // otherwise. The same choice is repeated for its capacitance below and in complex_currents,
    // and the three have to agree.
    if (lateral_device) {
        quartet(s, bi, s, bi, &gsub, nonlinear_static);
        pair(s, bi, &isub, nonlinear_static);
    } else {
        quartet(ci, s, ci, s, &gsub, nonlinear_static);
        pair(ci, s, &isub, nonlinear_static);
    }
    // The first two nodes carry the current and the last two control it: gm drives a current from
    // ci to ei by the voltage between bi and ei. Where both pairs are equal, as for gpi, the entry
    // is an ordinary conductance.
    quartet(ci, ei, bi, ei, &gm, nonlinear_static);
    quartet(bi, ei, bi, ei, &gpi, nonlinear_static);
    quartet(bi, ci, bi, ci, &gmu, nonlinear_static);
    quartet(ci, ei, ci, ei, &go, nonlinear_static);
    pair(ci, ei, &cc, nonlinear_static);
    pair(bi, ei, &cb, nonlinear_static);
    if (lateral_device) {
        quartet(s, bi, s, bi, &capcs, nonlinear_dynamic);
        // The nodes stand in the opposite order to the isub pair above, as they do in the vertical
        // branch. The sign of qcs depends on this, so swapping them would reverse the substrate
        // charge current.
        pair(bi, s, &qcs, nonlinear_dynamic);
    } else {
        quartet(ci, s, ci, s, &capcs, nonlinear_dynamic);
        pair(s, ci, &qcs, nonlinear_dynamic);
    }
    quartet(bi, ei, bi, ei, &capbe, nonlinear_dynamic);
    quartet(bi, ci, bi, ci, &capbc, nonlinear_dynamic);
    // This part of the base-collector capacitance starts at the base pin, not at the inner base,
    // and so bypasses the base resistance. Its charge qbx below uses the same two nodes.
    quartet(b, ci, b, ci, &capbx, nonlinear_dynamic);
    // A transcapacitance: the charge between base and emitter also changes with the base-collector
    // voltage, so the controlling pair differs from the pair that carries the current.
    quartet(bi, ei, bi, ci, &geqcb, nonlinear_dynamic);
    pair(bi, ei, &qbe, nonlinear_dynamic);
    pair(bi, ci, &qbc, nonlinear_dynamic);
    pair(b, ci, &qbx, nonlinear_dynamic);
    // Both entries are cleared first so that no value from an earlier analysis is picked up.
    // Reversing both node pairs in the first quartet cancels out, so it describes the same
    // controlled current from ci to ei as the second.
    if (excess_phase != 0.0) {
        phase_g_im = 0.0;
        phase_g_re = 0.0;
        quartet(ei, ci, ei, bi, &phase_g_im, freq_dynamic);
        quartet(ci, ei, bi, ei, &phase_g_re, freq_static);
    }
    // Both calls come after the last registration, when the device's lists hold every entry of
    // this set-up.
    fix_stamps();
    apply_multiplicity_linear();
    return vd::all_true_return(true);
}

// Imposes just the voltages marked as given: icvbe=0 in the netlist fixes 0 V, while the untouched
// default 0 imposes nothing. The values apply between the outer pins, so they include any drop
// across the series resistances.
void bjt1::get_initial_conditions(voltaic::solver::initial_values& values) {
    if ((given & (1U << evIcvbe)) != 0) {
        values.set_ic_voltage(node(csB), node(csE), inst_values[evIcvbe]);
    }
    if ((given & (1U << evIcvce)) != 0) {
        values.set_ic_voltage(node(csC), node(csE), inst_values[evIcvce]);
    }
}

// For a pin with an inner counterpart, adds that inner node, so that capacitance behind the series
// resistance is counted with the pin. Where the two were merged this is the pin's own index. The
// substrate has no inner node and adds nothing.
void bjt1::get_shorted_cap_nodes(voltaic::solver::capacitance_node& cap, std::uint64_t position) {
    if (position == csC) {
        cap.nodes.insert(node_indices.at(csCi));
    } else if (position == csB) {
        cap.nodes.insert(node_indices.at(csBi));
    } else if (position == csE) {
        cap.nodes.insert(node_indices.at(csEi));
    }
}

void bjt1::dst_device(double* /*x*/, vd::device_input const& /*input*/,
                      std::uint64_t /*selector*/) {}

// Filled by position, so the order here must follow the members of slots. Exchanging two
// neighbours of the same type would still compile and silently mix up their values.
bjt1::slots bjt1::values() const {
    return {cc,      cb,   gpi,  gm,   gmu,   go,         gx,        g_rb_be,
            g_rb_bc, i_rb, isub, gsub, capbe, capbc,      capbx,     capcs,
            geqcb,   qbe,  qbc,  qbx,  qcs,   phase_g_re, phase_g_im};
}

// Positional like values(): a member added to working needs its entry at the same place in this
// list.
bjt1::working bjt1::derived() const {
    return {tk,     vt,        vcrit,     eg_t,  grc,      gre,          rb_t,      rbm_t,
            irb_t,  inv_ikf_t, inv_ikr_t, tf_t,  tr_t,     excess_phase, inv_vtf_t, itf_t,
            xtf_t,  inv_vaf_t, inv_var_t, is_t,  ise_t,    isc_t,        iss_t,     ibe_t,
            ibc_t,  bf_t,      br_t,      nf_t,  nr_t,     ne_t,         nc_t,      ns_t,
            mje_t,  mjc_t,     mjs_t,     vje_t, vjc_t,    vjs_t,        cje_t,     cjc_t,
            cjs_t,  f1e,       f2e,       f3e,   f1c,      f2c,          f3c,       fc_vje,
            fc_vjc, kf,        nkf,       xcjc,  dcap_mode};
}

} // namespace voltaic::plugin::device
