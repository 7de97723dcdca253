// The whole chain from a native netlist to the flattened circuit, compared with the circuit's
// text report. Each golden text was checked by hand against the netlist: the nets each device
// reaches, the multiplicities and the parameter values the expressions give.
#include <hco2fco_testing/chain.h>

#include <ast2hco_testing/conversion.h>

#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/circuit/hierarchical/initial_conditions.h>
#include <granite/language/id.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct golden_case {
    char const* name;
    char const* netlist;
    bool failed;
    std::vector<std::string> ids; // sent during the expansion
    char const* report;
    // The circuit's initial conditions and node sets (the report does not show them).
    char const* conditions = "";
    std::vector<std::string> conversion_ids = {}; // sent while the netlist was converted
};

// "ic <kind> <language> <scope>" and "nodeset <analysis> <language> <scope>" lines.
std::string conditions_of(granite::circuit::flattened& circuit) {
    std::ostringstream os;
    for (auto const& [kind, by_language] : circuit.get_initial_conditions()) {
        for (auto const& [language, values] : by_language) {
            os << "ic " << kind << " " << language << " " << values << "\n";
        }
    }
    for (auto const& [analysis, by_language] : circuit.get_nodesets()) {
        for (auto const& [language, values] : by_language) {
            os << "nodeset '" << analysis << "' " << language << " " << values << "\n";
        }
    }
    return os.str();
}

class chain : public testing::TestWithParam<golden_case> {};

TEST_P(chain, gives_the_golden_report) {
    golden_case const& c = GetParam();
    hco2fco_testing::expansion const r = hco2fco_testing::expand_native(c.netlist);
    ASSERT_NE(r.circuit, nullptr) << testing::PrintToString(r.converted.lines());
    EXPECT_EQ(r.converted.ids(), c.conversion_ids) << testing::PrintToString(r.converted.lines());
    EXPECT_EQ(r.failed, c.failed) << testing::PrintToString(r.lines());
    EXPECT_EQ(r.ids(), c.ids) << testing::PrintToString(r.lines());
    EXPECT_EQ(r.report(), c.report);
    EXPECT_EQ(conditions_of(*r.circuit), c.conditions);
}

std::vector<golden_case> const csCases = {
    {"nested_subcircuits_with_multiplicity",
     "title\n"
     ".subckt inner a b\n"
     "r1 a b 1k\n"
     ".ends\n"
     ".subckt outer p q\n"
     "x1 p mid inner m=2\n"
     "r2 mid q 2k\n"
     ".ends\n"
     "xo in 0 outer\n"
     "r0 in 0 10\n"
     ".end\n",
     false,
     {},
     // Three devices of three pins each (the resistor's bulk pin defaults to ground); x1's
     // multiplicity 2 under xo's 1; r=10, 2k and 1k; xo.x1.r1 from in to xo.mid.
     "num devices:     3\n"
     "num nets:        3\n"
     "num connections: 9\n"
     "\n\n"
     "Devices\n=======\n"
     "r0 model= r=10\n"
     "xo.r2 model= r=2000\n"
     "xo.x1.r1 model= r=1000\n"
     "\n"
     "Subcircuits\n===========\n"
     " {params[],funcs[],parent[{params[],funcs[],parent[]}]}\n"
     "xo "
     "{params[granite::multiplicity=1],funcs[],parent[{params[],funcs[],parent[{params[],funcs[],"
     "parent[]}]}]}\n"
     "xo.x1 {params[granite::inst_multiplicity=2,granite::multiplicity=#granite::multiplicity*"
     "granite::inst_multiplicity#->(2)],funcs[],parent[{params[granite::multiplicity=1],funcs[],"
     "parent[{params[],funcs[],parent[{params[],funcs[],parent[]}]}]}]}\n"
     "\n"
     "Devices Connections\n===================\n"
     "r0 .b(0) .n(0) .p(in)\n"
     "xo.r2 .b(0) .n(0) .p(xo.mid)\n"
     "xo.x1.r1 .b(0) .n(xo.mid) .p(in)\n"
     "\n"
     "Net Connections\n===============\n"
     "0 .b(r0) .b(xo.r2) .b(xo.x1.r1) .n(r0) .n(xo.r2)\n"
     "in .p(r0) .p(xo.x1.r1)\n"
     "xo.mid .n(xo.x1.r1) .p(xo.r2)\n"
     "\n"},
    {"nested_model_with_expression_parameters",
     "title\n"
     ".subckt amp d g s v=0.5\n"
     ".model nch nmos level=1 vto={v} kp=3e-5\n"
     "m1 d g s s nch w=2 l=1\n"
     ".ends\n"
     "x1 a b 0 amp v=0.3\n"
     "x2 a c 0 amp\n"
     ".end\n",
     false,
     {},
     // One derived card per instance, vto following each instance's v (0.3 given, 0.5 the
     // default), kp from the card and tox the table's default; the bulk is tied to the source,
     // so each transistor has three nets of its own and shares 0 and a.
     "num devices:     2\n"
     "num nets:        4\n"
     "num connections: 8\n"
     "\n\n"
     "Devices\n=======\n"
     "x1.m1 model=inst(x1)sub(amp)mod(nch) granite::unit=um l=1 w=2 card(kp=3e-05 tox=1e-08 "
     "vto=0.3)\n"
     "x2.m1 model=inst(x2)sub(amp)mod(nch) granite::unit=um l=1 w=2 card(kp=3e-05 tox=1e-08 "
     "vto=0.5)\n"
     "\n"
     "Subcircuits\n===========\n"
     " {params[],funcs[],parent[{params[],funcs[],parent[]}]}\n"
     "x1 {params[granite::multiplicity=1,v=0.3],funcs[],parent[{params[],funcs[],parent[{params[],"
     "funcs[],parent[]}]}]}\n"
     "x2 {params[granite::multiplicity=1,v=0.5],funcs[],parent[{params[],funcs[],parent[{params[],"
     "funcs[],parent[]}]}]}\n"
     "\n"
     "Devices Connections\n===================\n"
     "x1.m1 .b(0) .d(a) .g(b) .s(0)\n"
     "x2.m1 .b(0) .d(a) .g(c) .s(0)\n"
     "\n"
     "Net Connections\n===============\n"
     "0 .b(x1.m1) .b(x2.m1) .s(x1.m1) .s(x2.m1)\n"
     "a .d(x1.m1) .d(x2.m1)\n"
     "b .g(x1.m1)\n"
     "c .g(x2.m1)\n"
     "\n"},
    {"model_selection",
     "title\n"
     ".model m1 nmos level=1 wmin=0 wmax=1 vto=0.4\n"
     ".model m2 nmos level=1 wmin=1 wmax=10 vto=0.6\n"
     ".mselect nsel m1 m2\n"
     "ma d g 0 0 nsel w=0.5\n"
     "mb d g 0 0 nsel w=2\n"
     ".end\n",
     false,
     {},
     // w=0.5 lies in m1's bin [0, 1] only, w=2 in m2's [1, 10] only: each device names the card
     // of its bin, with that card's vto and the table's defaults for kp and tox.
     "num devices:     2\n"
     "num nets:        3\n"
     "num connections: 8\n"
     "\n\n"
     "Devices\n=======\n"
     "ma model=mod(m1) granite::unit=um w=0.5 card(kp=2e-05 tox=1e-08 vto=0.4)\n"
     "mb model=mod(m2) granite::unit=um w=2 card(kp=2e-05 tox=1e-08 vto=0.6)\n"
     "\n"
     "Subcircuits\n===========\n"
     " {params[],funcs[],parent[{params[],funcs[],parent[]}]}\n"
     "\n"
     "Devices Connections\n===================\n"
     "ma .b(0) .d(d) .g(g) .s(0)\n"
     "mb .b(0) .d(d) .g(g) .s(0)\n"
     "\n"
     "Net Connections\n===============\n"
     "0 .b(ma) .b(mb) .s(ma) .s(mb)\n"
     "d .d(ma) .d(mb)\n"
     "g .g(ma) .g(mb)\n"
     "\n"},
    {"duplicate_model_card",
     "title\n"
     ".model nch nmos level=1 vto=0.4\n"
     ".model nch nmos level=1 vto=0.9\n"
     "m1 d g 0 0 nch\n"
     "m2 d g 0 0 nch\n"
     ".end\n",
     false,
     {},
     // The second definition is refused while converting; both devices then fire the one
     // card, whose second arrival the walker ignores: vto=0.4 for both.
     "num devices:     2\n"
     "num nets:        3\n"
     "num connections: 8\n"
     "\n\n"
     "Devices\n=======\n"
     "m1 model=mod(nch) granite::unit=um card(kp=2e-05 tox=1e-08 vto=0.4)\n"
     "m2 model=mod(nch) granite::unit=um card(kp=2e-05 tox=1e-08 vto=0.4)\n"
     "\n"
     "Subcircuits\n===========\n"
     " {params[],funcs[],parent[{params[],funcs[],parent[]}]}\n"
     "\n"
     "Devices Connections\n===================\n"
     "m1 .b(0) .d(d) .g(g) .s(0)\n"
     "m2 .b(0) .d(d) .g(g) .s(0)\n"
     "\n"
     "Net Connections\n===============\n"
     "0 .b(m1) .b(m2) .s(m1) .s(m2)\n"
     "d .d(m1) .d(m2)\n"
     "g .g(m1) .g(m2)\n"
     "\n",
     "",
     {"HCO-3.2"}},
    {"unregistered_type",
     "title\n"
     ".model dm d is=1e-14\n"
     "r1 a 0 1k\n"
     "d1 a 0 dm\n"
     ".end\n",
     true,
     {"EXPANDER-1", "EXPANDER-30"},
     // No diode class and no fallback: d1 is reported and left out (its card, of a type
     // without a table, quietly too); r1 alone remains, on a and 0.
     "num devices:     1\n"
     "num nets:        2\n"
     "num connections: 3\n"
     "\n\n"
     "Devices\n=======\n"
     "r1 model= r=1000\n"
     "\n"
     "Subcircuits\n===========\n"
     " {params[],funcs[],parent[{params[],funcs[],parent[]}]}\n"
     "\n"
     "Devices Connections\n===================\n"
     "r1 .b(0) .n(0) .p(a)\n"
     "\n"
     "Net Connections\n===============\n"
     "0 .b(r1) .n(r1)\n"
     "a .p(r1)\n"
     "\n"},
};

INSTANTIATE_TEST_SUITE_P(netlists, chain, testing::ValuesIn(csCases),
                         [](testing::TestParamInfo<golden_case> const& p) {
                             return std::string(p.param.name);
                         });

// The native dialect takes .IC and .NODESET at the top level only, so the subcircuit's own
// values are given through the database: each instance of cell gets them on its own node mid,
// beside the top level's value on in.
TEST(chain_conditions, values_inside_a_subcircuit_reach_each_instance) {
    ast2hco_testing::conversion converted = ast2hco_testing::convert_native("title\n"
                                                                            ".subckt cell a b\n"
                                                                            "r1 a mid 1k\n"
                                                                            "r2 mid b 1k\n"
                                                                            ".ends\n"
                                                                            "x1 in 0 cell\n"
                                                                            "x2 in 0 cell\n"
                                                                            ".ic v(in)=1\n"
                                                                            ".nodeset v(in)=0.75\n"
                                                                            ".end\n");
    ASSERT_TRUE(converted.database) << testing::PrintToString(converted.lines());
    ASSERT_TRUE(converted.ids().empty()) << testing::PrintToString(converted.lines());
    granite::circuit::hierarchy::subcircuit& cell =
        *converted.database->subcircuits.at(converted.database->get_subcircuit_nested_name("cell"));
    cell.body
        .init_conditions[granite::circuit::initial_conditions::evVoltage]
                        [granite::language::evIdVoltaic3]
        .set_param("mid", 0.5, false);
    cell.body.node_sets["granite::all_analyses"][granite::language::evIdVoltaic3].set_param(
        "mid", 0.25, false);
    hco2fco_testing::expansion const r = hco2fco_testing::expand_database(*converted.database);
    ASSERT_NE(r.circuit, nullptr);
    EXPECT_FALSE(r.failed) << testing::PrintToString(r.lines());
    // Two resistors per instance, r1 from in to the instance's mid, r2 from there to ground.
    EXPECT_EQ(
        r.report(),
        "num devices:     4\n"
        "num nets:        4\n"
        "num connections: 12\n"
        "\n\n"
        "Devices\n=======\n"
        "x1.r1 model= r=1000\n"
        "x1.r2 model= r=1000\n"
        "x2.r1 model= r=1000\n"
        "x2.r2 model= r=1000\n"
        "\n"
        "Subcircuits\n===========\n"
        " {params[],funcs[],parent[{params[],funcs[],parent[]}]}\n"
        "x1 {params[granite::multiplicity=1],funcs[],parent[{params[],funcs[],parent[{params[],"
        "funcs[],parent[]}]}]}\n"
        "x2 {params[granite::multiplicity=1],funcs[],parent[{params[],funcs[],parent[{params[],"
        "funcs[],parent[]}]}]}\n"
        "\n"
        "Devices Connections\n===================\n"
        "x1.r1 .b(0) .n(x1.mid) .p(in)\n"
        "x1.r2 .b(0) .n(0) .p(x1.mid)\n"
        "x2.r1 .b(0) .n(x2.mid) .p(in)\n"
        "x2.r2 .b(0) .n(0) .p(x2.mid)\n"
        "\n"
        "Net Connections\n===============\n"
        "0 .b(x1.r1) .b(x1.r2) .b(x2.r1) .b(x2.r2) .n(x1.r2) .n(x2.r2)\n"
        "in .p(x1.r1) .p(x2.r1)\n"
        "x1.mid .n(x1.r1) .p(x1.r2)\n"
        "x2.mid .n(x2.r1) .p(x2.r2)\n"
        "\n");
    // Voltages (kind 0) and node sets of the native dialect (1), every name prefixed by its
    // instance path, the top level's own value beside them.
    EXPECT_EQ(conditions_of(*r.circuit),
              "ic 0 1 {params[in=1,x1.mid=0.5,x2.mid=0.5],funcs[],parent[]}\n"
              "nodeset 'granite::all_analyses' 1 {params[in=0.75,x1.mid=0.25,x2.mid=0.25],funcs[],"
              "parent[]}\n");
}

} // namespace

namespace {

// Masters used inside themselves, directly and through another: the walker sizes its tables
// from the definitions before the walk, and that count must stop at the cycles as the expander
// does (each such instance is refused as a device), with the devices beside the cycles kept.
TEST(chain_sizes, masters_used_inside_themselves_end_in_the_expanders_refusal) {
    hco2fco_testing::register_test_devices();
    hco2fco_testing::expansion const r = hco2fco_testing::expand_native("title\n"
                                                                        ".subckt a p q\n"
                                                                        "r1 p m 1k\n"
                                                                        "x1 m q a\n"
                                                                        ".ends\n"
                                                                        ".subckt b p q\n"
                                                                        "x2 p q c\n"
                                                                        ".ends\n"
                                                                        ".subckt c p q\n"
                                                                        "x3 p q b\n"
                                                                        "r3 p q 2k\n"
                                                                        ".ends\n"
                                                                        "xa n1 0 a\n"
                                                                        "xb n1 0 b\n"
                                                                        "r0 n1 0 10\n"
                                                                        ".end\n");
    ASSERT_NE(r.circuit, nullptr) << testing::PrintToString(r.converted.lines());
    EXPECT_TRUE(r.failed);
    std::vector<std::string> const ids = r.ids();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "EXPANDER-15"), 2)
        << testing::PrintToString(r.lines());
    std::string const report = r.report();
    for (char const* device : {"r0 ", "xa.r1 ", "xb.x2.r3 "}) {
        EXPECT_NE(report.find(std::string("\n") + device), std::string::npos) << device << "\n"
                                                                              << report;
    }
}

} // namespace

namespace {

// The walker sizes the pin forest before the walk from the instances it will expand. A device
// gets the pins its kind declares even where the instance leaves an optional one open (tied
// to ground), so the count must take those in: a forest sized short regrows its vertices and
// its index once the walk passes the count, and one sized long keeps room it never fills.
TEST(chain_sizes, the_pin_forest_is_sized_for_the_pins_the_devices_get) {
    hco2fco_testing::register_test_devices();
    std::string text = "title\n";
    // Resistors leave their bulk pin open: two pins written, three made.
    for (int k = 0; k < 3000; ++k) {
        text += "r" + std::to_string(k) + " n" + std::to_string(k) + " n" + std::to_string(k + 1) +
                " 1k\n";
    }
    text += "c0 n3000 0 1p\n";
    text += ".end\n";
    hco2fco_testing::expansion const r = hco2fco_testing::expand_native(text);
    ASSERT_NE(r.circuit, nullptr) << testing::PrintToString(r.converted.lines());
    ASSERT_FALSE(r.failed) << testing::PrintToString(r.lines());
    granite::circuit::pins const& made = r.circuit->get_pins();
    std::vector<granite::circuit::id> const ids = made.get_ids();
    // What a forest reserved for exactly these vertices holds, keyed as the circuit's.
    granite::circuit::pins exact;
    exact.key_by_ordinals();
    exact.reserve(ids.size());
    for (granite::circuit::id const& pin : ids) {
        exact.add_vertex(pin);
    }
    EXPECT_EQ(ids.size(), 3U * 3000U + 2U);
    EXPECT_EQ(made.get_mem_usage(), exact.get_mem_usage()) << ids.size() << " pins";
}

} // namespace
