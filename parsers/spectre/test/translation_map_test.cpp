// The translation table: its counts by target, and the lookups the translators make.
#include "support/spectre_support.h"

#include "spectre_driver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace {

using granite_parser_implementation::spectre_driver;

// The table maps a key such as "pulse" to an inner map from parameter name to target. Totals guard
// against entries lost or added by accident: 48 + 8 + 1 + 2 + 92 + 4 = 155. Whoever changes the
// table must update the total and the count for the kind of target.
TEST(spectre_translation_map, counts) {
    // A reference and not a copy, because the address is compared with the builder's result
    // further down.
    auto const& table = spectre_driver::csTransMap;
    EXPECT_EQ(table.size(), 14U);
    std::map<std::string, int> by_target;
    std::size_t entries = 0;
    for (auto const& [key, inner] : table) {
        entries += inner.size();
        // A target is either an action, marked by the prefix voltaic::, or a new parameter name.
        // Calling rfind with position 0 tests for the prefix. Actions are counted one by one,
        // while the new names are counted together under "name".
        for (auto const& [name, target] : inner)
            ++by_target[target.rfind("voltaic::", 0) == 0 ? target : "name"];
    }
    EXPECT_EQ(entries, 155U);
    EXPECT_EQ(by_target, (std::map<std::string, int>{{"name", 48},
                                                     {"voltaic::check_value", 8},
                                                     {"voltaic::ignore", 1},
                                                     {"voltaic::ignore_silent", 2},
                                                     {"voltaic::not_support", 92},
                                                     {"voltaic::skip", 4}}));
    // Calling the builder again must hand back the same object, and the size check after it shows
    // that nothing was added to it.
    EXPECT_EQ(spectre_driver::init_translation_map(), &table) << "one table";
    EXPECT_EQ(table.size(), 14U) << "a second build changes nothing";
}

// The flag tells whether an entry was found; if not, the name comes back unchanged, so the caller
// can use the text but must look at the flag to tell the cases apart. A key looked up under its
// own name gives the function's name: sine gives sin, bit gives pbit. pulse has no such entry and
// keeps its name.
TEST(spectre_translation_map, lookups) {
    using result = std::pair<bool, std::string>;
    // Keys match exactly: "Pulse" finds nothing, and neither does "sin", which is a target and not
    // a key. Similar keys have separate entries: logslope is refused for vccs but unknown for
    // vcvs.
    struct row {
        char const* key;
        char const* name;
        result expected;
    } const rows[] = {
        {"pulse", "delay", {true, "td"}},
        {"bit", "delay", {true, "td"}},
        {"sine", "ampl", {true, "va"}},
        {"sine", "foo", {false, "foo"}},
        {"pwl", "pwl", {true, "pwl_waveform"}},
        {"sine", "sine", {true, "sin"}},
        {"bit", "bit", {true, "pbit"}},
        {"pulse", "pulse", {false, "pulse"}},
        {"exp", "exp", {false, "exp"}},
        {"Pulse", "delay", {false, "delay"}},
        {"resistor", "r", {false, "r"}},
        {"sin", "ampl", {false, "ampl"}},
        {"pulse", "type", {false, "type"}},
        {"port", "type", {false, "type"}},
        {"port", "mag", {true, "acmag"}},
        {"vcvs", "type", {true, "voltaic::check_value"}},
        {"pcccs", "type", {true, "voltaic::check_value"}},
        {"vccs", "gm", {true, "coeff"}},
        {"vccs", "logslope", {true, "voltaic::not_support"}},
        {"vcvs", "logslope", {false, "logslope"}},
        {"pccvs", "mprobes", {true, "voltaic::not_support"}},
        {"pvcvs", "mprobes", {false, "mprobes"}},
        {"pvcvs", "coeffs", {true, "voltaic::skip"}},
        {"pwl", "allbrkpts", {true, "voltaic::ignore"}},
        {"pwl", "wave", {true, "voltaic::ignore_silent"}},
    };
    for (auto const& r : rows)
        EXPECT_EQ(spectre_driver::translate_param(r.key, r.name), r.expected)
            << r.key << " " << r.name;
    // These 14 keys are the whole table, as the count above requires. exp is among them although
    // looking up exp under exp finds nothing: having an entry for the key does not mean that each
    // name has one.
    for (char const* key : {"pulse", "pwl", "sine", "exp", "bit", "port", "vcvs", "vccs", "ccvs",
                            "cccs", "pvcvs", "pvccs", "pccvs", "pcccs"})
        EXPECT_TRUE(spectre_driver::has_translate_entry(key)) << key;
    // dc is a valid source type without an entry here, so a missing key is a normal answer and not
    // an error.
    for (char const* key : {"dc", "sin", "resistor", "Pulse", ""})
        EXPECT_FALSE(spectre_driver::has_translate_entry(key)) << key;
}

} // namespace

namespace {

// For a port, names are replaced from the table, such as mag by acmag, and the unknown foo is
// dropped silently. The resistor has no table, so its parameters pass through. The last two rows
// show that the translation also goes down into subcircuits and conditional bodies, not just the
// top level.
TEST(spectre_translation, ports_and_resistors) {
    spectre_testing::check_rows({
        {"p1 (a 0) port num=1 r=50 mag=1 phase=90 foo=3 type=dc\n",
         "Instance:p1{Pin{StringValue:a} Pin{StringValue:0} NamedValue:num{IntegerValue:1} "
         "NamedValue:r{IntegerValue:50} NamedValue:acmag{IntegerValue:1} "
         "NamedValue:acphase{IntegerValue:90} InstanceMaster:port InstanceMasterType:discover "
         "NamedValue:granite::unit{StringValue:m}}",
         "", true, "port names; an unknown parameter and type=dc leave without message"},
        {"p1 (a 0) port type=sine\n",
         "Instance:p1{Pin{StringValue:a} Pin{StringValue:0} InstanceMaster:port "
         "InstanceMasterType:discover NamedValue:granite::unit{StringValue:m}}",
         "PARSER-4 port type sine is not supported yet!", true, "another port type warns"},
        {"r1 (a b) resistor r=1k tc1=1m\n",
         "Instance:r1{Pin{StringValue:a} Pin{StringValue:b} NamedValue:r{DoubleValue:1k} "
         "NamedValue:tc1{DoubleValue:1m} InstanceMaster:resistor InstanceMasterType:discover "
         "NamedValue:granite::unit{StringValue:m}}",
         "", true, "a resistor passes unchanged"},
        {"subckt s (a)\np1 (a 0) port mag=2\nends\n",
         "Subcircuit:s{Pin{StringValue:a} Instance:p1{Pin{StringValue:a} Pin{StringValue:0} "
         "NamedValue:acmag{IntegerValue:2} InstanceMaster:port InstanceMasterType:discover "
         "NamedValue:granite::unit{StringValue:m}}}",
         "", true, "an instance in a subcircuit is translated too"},
        {"if (c) {\np1 (a 0) port mag=2\n}\n",
         "Conditional:(c){ConditionalTrue{Instance:p1{Pin{StringValue:a} Pin{StringValue:0} "
         "NamedValue:acmag{IntegerValue:2} InstanceMaster:port InstanceMasterType:discover "
         "NamedValue:granite::unit{StringValue:m}}}}",
         "", true, "and in a conditional body"},
    });
}

TEST(spectre_translation, child_parameters_and_vectors) {
    // The wave has three elements on purpose: an odd number shows what happens when the last pair
    // is incomplete.
    auto const r = spectre_testing::parse_statements("v1 (a 0) vsource wave=[1 2.5 x] dc=3\n");
    ASSERT_TRUE(r.ok);
    granite::ast::node const* instance = (*r.root)[0];
    // One match is enough: foo is missing, but dc is there. A caller that needs several parameters
    // at once cannot rely on a single call.
    EXPECT_TRUE(spectre_driver::has_child_params(instance, {"foo", "dc"}));
    EXPECT_FALSE(spectre_driver::has_child_params(instance, {"foo"}));
    EXPECT_EQ(spectre_driver::get_child_param(instance, "dc"), "3");
    // A missing parameter gives an empty string, so has_child_params is the way to ask whether it
    // exists.
    EXPECT_EQ(spectre_driver::get_child_param(instance, "foo"), "");
    // The two pins are children 0 and 1, and the parameters follow in the order they were written,
    // which makes wave child 2.
    granite::ast::node const* wave = (*instance)[2];
    granite::ast::node pairs;
    // Two different prefixes deal the elements out in turn, and the number goes up after each
    // pair: 1 is t0, 2.5 is v0, x is t1. There is no v1, and no value is made up for it.
    spectre_driver::extract_vector_data(wave, &pairs, "t", "v", 0);
    EXPECT_EQ(dialect_testing::one_line_children(pairs),
              "NamedValue:t0{IntegerValue:1} NamedValue:v0{DoubleValue:2.5} "
              "NamedValue:t1{StringButMightBeExpressionValue:x}");
    // With the same prefix twice the number goes up after each element instead, giving p0, p1 and
    // p2. Otherwise two children would share a name.
    granite::ast::node numbered;
    spectre_driver::extract_vector_data(wave, &numbered, "p", "p", 0);
    EXPECT_EQ(dialect_testing::one_line_children(numbered),
              "NamedValue:p0{IntegerValue:1} NamedValue:p1{DoubleValue:2.5} "
              "NamedValue:p2{StringButMightBeExpressionValue:x}");
    granite::ast::node controls;
    // The last argument is the first number to use. The wave has now been read three times, so
    // extracting must leave it as it was.
    spectre_driver::extract_vector_data(wave, &controls, "ctrl", "ctrl", 1);
    // The 16 characters are exactly the length of "NamedValue:ctrl1", so only the first name is
    // compared.
    EXPECT_EQ(dialect_testing::one_line_children(controls).substr(0, 16), "NamedValue:ctrl1");
}

} // namespace
