// The test library of this project written in the layout of vendor IsSpice libraries (model
// lists continued over "+" lines with ";" comments, subcircuits with PARAMS:, OPTIONAL: and
// TEXT:, two-value and polynomial controlled sources, B sources, code models, an include of a
// section): it reads without a message, with every definition in its tree, and the same with
// CR LF line ends.
#include "support/isspice_support.h"

#include <granite/ast/node.h>
#include <granite/dialect_testing/library_files.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using isspice_testing::parse_statements;

using dialect_testing::with_crlf;

// OSPREY_TEST_SOURCE_DIR has to be defined by the build as the directory that contains data/.
std::string fixture(char const* name) {
    return dialect_testing::read_file(std::string(OSPREY_TEST_SOURCE_DIR) + "/data/" + name);
}

// A text shorter than the head compares unequal and gives false; it does not throw, because
// position 0 is valid even in an empty string.
bool starts_with(std::string const& text, std::string const& head) {
    return text.compare(0, head.size(), head) == 0;
}

// "Type:name" of every definition (the two nodes of a table code model's collector each), with
// its count.
std::map<std::string, int> definitions(granite::ast::node const& root) {
    std::map<std::string, int> out;
    for (auto const* child : root.get_children()) {
        // A container is not counted itself; its direct children are counted in its place. The
        // descent is one level deep, so the contents of a subcircuit do not appear.
        if (child->get_type() == granite::ast::evNetlistContainer) {
            for (auto const* inner : child->get_children())
                ++out[granite::ast::node::type_to_string(inner->get_type()) + ":" +
                      inner->get_value()];
            continue;
        }
        ++out[granite::ast::node::type_to_string(child->get_type()) + ":" + child->get_value()];
    }
    return out;
}

TEST(isspice_library, every_definition_is_read) {
    auto const parsed = parse_statements(fixture("vendor_library.lib"));
    EXPECT_TRUE(parsed.ok);
    // The streamed message is evaluated only when the check fails, and then the list has at least
    // one entry, so front() is valid.
    EXPECT_TRUE(parsed.messages.empty()) << parsed.messages.front();
    // The whole map is compared, so a missing definition, an extra one and one read twice (a count
    // of 2) all fail the test.
    std::map<std::string, int> const expected = {
        {"evModel:d1n_test", 1},
        {"evModel:qn_test", 1},
        {"evModel:qp_test", 1},
        {"evModel:nch", 1},
        {"evModel:pch", 1},
        {"evModel:jn_test", 1},
        {"evModel:rtc", 1},
        {"evModel:cvar", 1},
        {"evModel:swr", 1},
        {"evModel:trl", 1},
        {"evParamset:hys1", 1},
        {"evParamset:lim1", 1},
        {"evParamset:tf1", 1},
        {"evParamset:pwl1", 1},
        {"evModel:pwl_basic_model", 1},
        {"evSubcircuit:opamp_t", 1},
        {"evSubcircuit:div", 1},
        {"evSubcircuit:mix", 1},
        {"evSubcircuit:schmitt", 1},
        {"evIncludeContainer:vendor_corners.lib", 1},
    };
    EXPECT_EQ(definitions(*parsed.root), expected);
}

TEST(isspice_library, continued_lists_and_macromodels) {
    auto const parsed = parse_statements(fixture("vendor_library.lib"));
    // Keyed by the node's value alone, without its type, so a later child with the same value
    // replaces an earlier one. Unlike definitions(), this does not look inside containers. Looking
    // up a name that was not read gives an empty string, so the comparison fails with a readable
    // difference.
    std::map<std::string, std::string> trees;
    for (auto const* child : parsed.root->get_children())
        trees[child->get_value()] = dialect_testing::one_line_tree(*child);
    // The number's form decides its node type: a bare 100 is an IntegerValue, while "100u" and
    // ".4" are DoubleValues. Suffixes stay in the text and are not multiplied out.
    EXPECT_EQ(trees["d1n_test"],
              "Model:d1n_test{ModelMaster:diode NamedValue:is{DoubleValue:2.52n} "
              "NamedValue:rs{DoubleValue:.568} NamedValue:n{DoubleValue:1.752} "
              "NamedValue:cjo{DoubleValue:4p} NamedValue:m{DoubleValue:.4} "
              "NamedValue:vj{DoubleValue:.75} NamedValue:bv{IntegerValue:100} "
              "NamedValue:ibv{DoubleValue:100u} NamedValue:tt{DoubleValue:11.54n}}");
    // Only the beginning of the tree is compared, so parameters further along the list are not
    // checked here.
    EXPECT_TRUE(starts_with(trees["nch"], "Model:nch{ModelMaster:mosfet ModelType:n ModelLevel:3 "
                                          "NamedValue:version{DoubleValue:3.1} "
                                          "NamedValue:chargem{IntegerValue:1} "))
        << trees["nch"];
    EXPECT_TRUE(starts_with(trees["cvar"], "Model:cvar{ModelMaster:nonlinear_capacitor "));
    EXPECT_TRUE(starts_with(trees["swr"], "Model:swr{ModelMaster:vswitch "));
    // Coefficients become one named value per index, with the highest denominator index first: 1,
    // 1.5, 1 are den_coeff_2, den_coeff_1 and den_coeff_0. int_ic instead stays a single named
    // value with two children.
    EXPECT_EQ(trees["tf1"],
              "Paramset:tf1{InstanceMaster:cm_s_xfer NamedValue:num_coeff_0{IntegerValue:1} "
              "NamedValue:den_coeff_2{IntegerValue:1} NamedValue:den_coeff_1{DoubleValue:1.5} "
              "NamedValue:den_coeff_0{IntegerValue:1} NamedValue:int_ic{IntegerValue:0 "
              "IntegerValue:0}}");
    // The order matters in this comparison: required pins, then optional pins, then the
    // parameters, with the text parameter after the numeric ones.
    EXPECT_TRUE(starts_with(
        trees["opamp_t"],
        "Subcircuit:opamp_t{Pin{StringValue:inp} Pin{StringValue:inn} Pin{StringValue:out} "
        "OptionalPin:vcc{StringValue:vcc} OptionalPin:vee{StringValue:vee} "
        "NamedValue:gain{DoubleValue:1e5} NamedValue:rp{DoubleValue:1k} "
        "NamedValue:vendor{StringValue:test} "))
        << trees["opamp_t"];
    // The instance has three pins and gets one inversion entry for each, inv_0 to inv_2, all 0
    // here.
    EXPECT_EQ(trees["schmitt"],
              "Subcircuit:schmitt{Pin{StringValue:in} Pin{StringValue:out} "
              "Instance:a1{Pin{StringValue:in} Pin{StringValue:0} Pin{StringValue:out} "
              "InstanceMaster:hys1 NamedValue:inv_0{IntegerValue:0} "
              "NamedValue:inv_1{IntegerValue:0} NamedValue:inv_2{IntegerValue:0}}}");
    // The section name keeps its upper case, although model and subcircuit names are lower-cased.
    EXPECT_EQ(trees["vendor_corners.lib"],
              "IncludeContainer:vendor_corners.lib{NetlistContainer "
              "NamedValue:section{StringValue:TYP} NamedValue:noprint{IntegerValue:1}}");
}

TEST(isspice_library, crlf_line_ends_give_the_same_tree) {
    // The trace names the file in a failure message, since both files run through the same checks.
    // No tree needs adjusting before the comparison, unlike the title line in the driver's test.
    for (char const* file : {"vendor_library.lib", "vendor_corners.lib"}) {
        SCOPED_TRACE(file);
        auto const lf = parse_statements(fixture(file));
        auto const crlf = parse_statements(with_crlf(fixture(file)));
        EXPECT_TRUE(lf.ok);
        EXPECT_TRUE(crlf.ok);
        EXPECT_TRUE(lf.messages.empty()) << lf.messages.front();
        EXPECT_TRUE(crlf.messages.empty()) << crlf.messages.front();
        EXPECT_EQ(crlf.tree(), lf.tree());
    }
}

// A library cut anywhere (inside a continued list, a subcircuit body, a code-model table)
// reads to its end: it succeeds or reports why, never silently fails.
TEST(isspice_library, a_library_cut_anywhere_is_read_or_reported) {
    std::string const text = fixture("vendor_library.lib");
    // A fixture that came back empty or very short would let the loop pass with little or nothing
    // tested. More than 1000 characters guarantee at least 35 cuts.
    ASSERT_GT(text.size(), 1000U);
    // The cuts fall at 1, 30, 59 and so on. The step is unrelated to the line length, so they land
    // at varying places within lines.
    for (std::size_t cut = 1; cut < text.size(); cut += 29) {
        SCOPED_TRACE(cut);
        auto const parsed = parse_statements(text.substr(0, cut));
        // A cut text may well be invalid, so failure is allowed, but only together with at least
        // one message.
        EXPECT_TRUE(parsed.ok || !parsed.messages.empty());
    }
}

} // namespace
