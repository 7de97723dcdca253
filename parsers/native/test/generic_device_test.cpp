// N-devices, hardware-description instances and parameter elements: the master lookup through
// the dialect's N-device table with its pin-count checks, module instances and parameters.
#include "support/parse_support.h"

#include <granite/language/base.h>
#include <granite/language/base_easy_init.h>
#include <granite/language/framework.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using voltaic3_testing::parse_statements;

// The error cases fill in expected. Whole trees are joined from std::string pieces at run time, so
// those tests leave it empty and pair the case with a std::string.
struct tree_case {
    char const* input;
    char const* expected;
    char const* why;
};

// A dialect language of known shape: "ps" is a four-pin device, "zz" names a device that no
// language defines.
class GenericDevice : public ::testing::Test {
protected:
    // Shuts the framework down first, so a language registered earlier cannot interfere. The
    // description gets its device and its table of codes before it is registered under the name
    // the parser looks up.
    void SetUp() override {
        granite::language::framework::shutdown();
        granite::language::base description;
        granite::language::base_easy_init init(description);
        init("psdev").pins("d", "g", "s", "b");
        description.register_n_device("ps", "psdev");
        description.register_n_device("zz", "nowhere");
        granite::language::framework::instance().register_language("voltaic3", description);
    }
    void TearDown() override { granite::language::framework::shutdown(); }
};

std::string const pins4 = "  evPin\n    evStringValue \"d\"\n  evPin\n    evStringValue \"g\"\n"
                          "  evPin\n    evStringValue \"s\"\n  evPin\n    evStringValue \"b\"\n";
std::string const unit = "  evNamedValue \"granite::unit\"\n    evStringValue \"um\"\n";

// The code stands between the leading n and the number: `nps1` looks up ps and finds psdev. Four
// names fill its four pins and make psdev the master; a fifth is taken as the model, lower-cased
// from PM to pm. zz has zero pins, so its first name is already the extra one.
TEST_F(GenericDevice, NDeviceTrees) {
    std::pair<tree_case, std::string> const cases[] = {
        {{"nps1 d g s b w=1\n", "", "the pin count fits: the table's device is the master"},
         "evInstance \"nps1\"\n" + pins4 +
             "  evInstanceMaster \"psdev\"\n  evInstanceMasterType \"device\"\n" + unit +
             "  evNamedValue \"w\"\n    evIntegerValue \"1\"\n"},
        {{"nps2 d g s b PM\n", "", "one more name is the model; the unit stays"},
         "evInstance \"nps2\"\n" + pins4 +
             "  evInstanceMaster \"pm\"\n  evInstanceMasterType \"model\"\n" + unit},
        {{"nzz1 mz\n", "", "a device no language knows has no pins: the one name is the model"},
         "evInstance \"nzz1\"\n  evInstanceMaster \"mz\"\n  evInstanceMasterType \"model\"\n" +
             unit},
    };
    for (auto const& [c, expected] : cases) {
        SCOPED_TRACE(c.why);
        auto r = parse_statements(c.input);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.tree(), expected);
        // A message fails the case even when the parse succeeded.
        for (auto const& m : r.messages)
            ADD_FAILURE() << m;
    }
}

// One name beyond the pin count is the limit: ps takes four or five, so six are too many and three
// too few, while for zz two already exceed it. The reported range leaves out the newline: `nps4 d
// g s` has ten characters, hence 1:1-1:10.
TEST_F(GenericDevice, NDeviceErrors) {
    tree_case const cases[] = {
        {"nps3 d g s b pm x\n",
         "granite/parser/error PARSER-4 t.vlt[1:1-1:17] | Too many pins for Nxx device \"ps\"",
         "two names past the pins"},
        {"nps4 d g s\n",
         "granite/parser/error PARSER-4 t.vlt[1:1-1:10] | Not enough pins for Nxx device \"ps\"",
         "three pins for a four-pin device"},
        {"nqq1 a b\n",
         "granite/parser/error PARSER-4 t.vlt[1:1-1:8] | Unknown Nxx device type \"qq\"",
         "a code missing from the table"},
        {"nzz2 a b\n",
         "granite/parser/error PARSER-4 t.vlt[1:1-1:8] | Too many pins for Nxx device \"zz\"",
         "two names for a device without pins"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        auto r = parse_statements(c.input);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.tree(), "");
        // This check has to be fatal because the next one reads element 0. A wrong count therefore
        // also skips the remaining cases.
        ASSERT_EQ(r.messages.size(), 1U);
        EXPECT_EQ(r.messages[0], c.expected);
    }
}

TEST_F(GenericDevice, NDeviceWithoutTheDialectLanguage) {
    // Undoes the registration made in SetUp. The resistor line parses without it, so a single
    // message is expected and r1 is in the tree although ok is false.
    granite::language::framework::shutdown();
    auto r = parse_statements("nps1 d g s b\nr1 a b 1\n");
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.messages.size(), 1U);
    EXPECT_EQ(r.messages[0],
              "granite/parser/error PARSER-4 t.vlt[1:1-1:12] | Invalid language \"voltaic3\"");
    EXPECT_NE(r.tree().find("evInstance \"r1\""), std::string::npos)
        << "the next line is still read";
}

// The last name before the parameters is the module, so a2 with its one name has no pins. SetUp
// registers no mymod, yet the parse succeeds. Unlike the N-devices, these instances carry no unit
// node. A parameter element stands at the top level under its full name, p1.
TEST_F(GenericDevice, HdlInstancesAndParameters) {
    std::pair<tree_case, std::string> const cases[] = {
        {{"a1 x y MyMod p=1\n", "", "pins, module and parameters"},
         "evInstance \"a1\"\n  evPin\n    evStringValue \"x\"\n  evPin\n    evStringValue \"y\"\n"
         "  evInstanceMaster \"mymod\"\n  evInstanceMasterType \"hdl\"\n  evNamedValue \"p\"\n    "
         "evIntegerValue \"1\"\n"},
        {{"a2 mod2\n", "", "without pins the master comes first"},
         "evInstance \"a2\"\n  evInstanceMaster \"mod2\"\n  evInstanceMasterType \"hdl\"\n"},
        {{"p1 5\n", "", "a parameter element"}, "evNamedValue \"p1\"\n  evIntegerValue \"5\"\n"},
        {{"pgain 2k\n", "", "a scaled number is a double"},
         "evNamedValue \"pgain\"\n  evDoubleValue \"2k\"\n"},
    };
    for (auto const& [c, expected] : cases) {
        SCOPED_TRACE(c.why);
        auto r = parse_statements(c.input);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.tree(), expected);
        for (auto const& m : r.messages)
            ADD_FAILURE() << m;
    }
}

// Passing true adds source ranges: the instance shows one, its children and the parameter element
// none. `a1 x m q=1` has ten characters, and its range ends at column 11, where the newline
// stands.
TEST_F(GenericDevice, Locations) {
    auto r = parse_statements("a1 x m q=1\np1 5\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.tree(true),
              "evInstance \"a1\" [t.vlt[1:1-1:11]]\n  evPin\n    evStringValue \"x\"\n"
              "  evInstanceMaster \"m\"\n  evInstanceMasterType \"hdl\"\n  evNamedValue \"q\"\n"
              "    evIntegerValue \"1\"\nevNamedValue \"p1\"\n  evIntegerValue \"5\"\n");
}

} // namespace
