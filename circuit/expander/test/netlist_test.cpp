// The walk over databases converted from native netlists: the event sequence, circular and
// unknown masters, and the master kinds an instance statement declares.
#include "expander_testing/listener.h"

#include <ast2hco_testing/conversion.h>
#include <granite/circuit/hierarchical/hierarchical.h>

#include <gtest/gtest.h>

namespace {

using expander_testing::listener;
using expander_testing::message_capture;
using granite::circuit::expander;
namespace expansion = granite::circuit::expansion;

TEST(netlist, events_of_a_subcircuit_instance) {
    // The default of w is 1 and x1 passes 3, so r1 gets 3 * 2 = 6.
    auto const converted = ast2hco_testing::convert_native(
        "title\n.subckt amp in out w=1\nr1 in mid {w*2}\n.ends\nx1 n1 n2 amp w=3\n.end\n");
    // This refers to the database inside the conversion result, which has to outlive the expanders
    // using it.
    auto& db = ast2hco_testing::database(converted);
    expander ex(db);
    listener events(ex);
    message_capture messages;
    ASSERT_FALSE(ex.expand_hierarchy()) << testing::PrintToString(messages.lines());
    // The kinds are compared as raw numbers, so this fails both when events change order and when
    // the enumerators are renumbered.
    EXPECT_EQ(events.kinds(), (std::vector<int>{17, 0, 12, 12, 0, 1, 13, 18}));
    EXPECT_EQ(events.keys(expander::evNet), (std::vector<std::string>{"x1.in=n1", "x1.out=n2"}));
    // Only the connection through port "in" is listed: r1 ends on the internal net mid, and
    // nothing in amp uses "out".
    EXPECT_EQ(events.keys(expander::evHierPin), (std::vector<std::string>{"x1,in / x1.r1,p"}));
    auto const* r1 = dynamic_cast<expansion::full_device const*>(events.device("x1.r1"));
    ASSERT_NE(r1, nullptr);
    ASSERT_GE(r1->pins.size(), 2U) << "an optional third pin of the dialect goes to 0";
    EXPECT_EQ(r1->pins[0].node, "n1");
    EXPECT_EQ(r1->pins[1].node, "x1.mid");
    EXPECT_DOUBLE_EQ(r1->parameters.get_double("r"), 6.0);

    // A global instance override of the subcircuit parameter reaches the device.
    db.global_instance_override_scope.set_param("x1.w", 5.0, false);
    // A second expander walks the changed database from the start. The override wins over w=3 on
    // the instance line: 5 * 2 = 10.
    expander overridden(db);
    listener more(overridden);
    ASSERT_FALSE(overridden.expand_hierarchy());
    EXPECT_DOUBLE_EQ(dynamic_cast<expansion::full_device const&>(*more.device("x1.r1"))
                         .parameters.get_double("r"),
                     10.0);
}

TEST(netlist, multiplicity_from_instance_lines) {
    auto const converted = ast2hco_testing::convert_native(
        "title\n.subckt inner a\nr1 a 0 1k\n.ends\n.subckt outer a\nx2 a inner m=2\n.ends\n"
        "x1 n outer m=4\n.end\n");
    expander ex(ast2hco_testing::database(converted));
    listener events(ex);
    ASSERT_FALSE(ex.expand_hierarchy());
    EXPECT_DOUBLE_EQ(events.subcircuit("x1")->parameters.get_double("granite::multiplicity"), 4.0);
    // Multiplicities multiply down the hierarchy: m=2 on x2 inside x1 with m=4 gives 8.
    EXPECT_DOUBLE_EQ(events.subcircuit("x1.x2")->parameters.get_double("granite::multiplicity"),
                     8.0);
}

TEST(netlist, circular_and_unknown_masters) {
    // loop1 instantiates itself and zz is defined nowhere. The walk must end on its own and carry
    // on past the first error, so that x2 is reached too.
    auto const converted = ast2hco_testing::convert_native(
        "title\n.subckt loop1 a\nx9 a loop1\n.ends\nx1 n loop1\nx2 n zz\n.end\n");
    expander ex(ast2hco_testing::database(converted));
    listener events(ex);
    message_capture messages;
    EXPECT_TRUE(ex.expand_hierarchy());
    EXPECT_EQ(messages.ids(),
              (std::vector<std::string>{"EXPANDER-15", "EXPANDER-27", "EXPANDER-27"}));
    // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
    // rest of the location open.
    EXPECT_EQ(messages.seen[0].args.at(1).rfind("t.vlt[", 0), 0U) << "the instance's location";
    EXPECT_EQ(events.keys(expander::evDevice).size(), 2U);
}

// Netlist instances carry master-kind bits: a resistor line is a device without discovery,
// an "A" line looks among HDL items only.
TEST(netlist, statement_kinds_from_netlists) {
    auto const converted = ast2hco_testing::convert_native(
        "title\n.subckt resistor a b\nr9 a b 1\n.ends\n.subckt amp a b\nr8 a b 1\n.ends\n"
        "r1 n1 n2 1k\na1 n1 n2 amp\nx1 n1 n2 amp\n.end\n");
    expander ex(ast2hco_testing::database(converted));
    listener events(ex);
    message_capture messages;
    ex.expand_hierarchy();
    EXPECT_EQ(events.keys(expander::evSubcircuit).size(), 2U)
        << "only x1 enters a subcircuit; r1 stays a device though a subcircuit has its name";
    ASSERT_NE(events.device("r1"), nullptr);
    EXPECT_EQ(events.device("a1"), nullptr) << "an HDL line whose master is no HDL item";
    // x1 reaches the body of amp, so the missing a1 device above is not caused by amp itself being
    // unknown.
    EXPECT_NE(events.device("x1.r8"), nullptr);
}

} // namespace
