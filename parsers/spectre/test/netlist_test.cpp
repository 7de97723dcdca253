// The netlist frame: title and body, libraries and sections, conditionals and their bodies,
// unclosed bodies and deep nests.
#include "support/spectre_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dialect_testing::one_line_children;
using spectre_testing::parse_netlist;
using spectre_testing::parse_statements;

// Starts with a blank because it is appended after another child in the expected trees. The
// resistors of this file carry it as their last child.
std::string const unit = " NamedValue:granite::unit{StringValue:m}";

TEST(spectre_netlist, title_and_body) {
    auto const empty = parse_netlist("");
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(one_line_children(*empty.root), "NetlistContainer")
        << "an empty input: an empty body";
    auto const blank = parse_netlist("\n");
    EXPECT_EQ(one_line_children(*blank.root), "Title NetlistContainer")
        << "an empty first line: an empty title";

    // The first line is taken whole as the title, blank included, and is not read as a statement.
    // The lines after it go into the NetlistContainer.
    auto const titled = parse_netlist("My circuit\nR1 (a b) resistor r=1k\n");
    EXPECT_TRUE(titled.ok);
    EXPECT_EQ(one_line_children(*titled.root),
              "Title:My circuit NetlistContainer{Instance:R1{Pin{StringValue:a} Pin{StringValue:b} "
              "NamedValue:r{DoubleValue:1k} InstanceMaster:resistor InstanceMasterType:discover" +
                  unit + "}}");

    auto const include = parse_netlist("", true);
    EXPECT_EQ(one_line_children(*include.root), "NetlistContainer") << "an include: no title";
}

TEST(spectre_netlist, library_with_two_sections) {
    // The library itself leaves no node: its sections appear directly as siblings. The name after
    // endsection is optional, and the two sections cover both spellings.
    auto const r = parse_statements("library lib\nsection tt\nR1 (a b) resistor\nendsection tt\n"
                                    "section ff\nR2 (a b) resistor\nendsection\n"
                                    "endlibrary lib\n");
    EXPECT_TRUE(r.ok) << r.messages.size();
    EXPECT_EQ(one_line_children(*r.root),
              "SectionContainer:tt{Instance:R1{Pin{StringValue:a} Pin{StringValue:b} "
              "InstanceMaster:resistor InstanceMasterType:discover" +
                  unit +
                  "}} SectionContainer:ff{Instance:R2{Pin{StringValue:a} Pin{StringValue:b} "
                  "InstanceMaster:resistor InstanceMasterType:discover" +
                  unit + "}}");
}

TEST(spectre_netlist, conditionals) {
    std::string const r1 = "Instance:R1{Pin{StringValue:a} Pin{StringValue:b} "
                           "InstanceMaster:resistor InstanceMasterType:discover" +
                           unit + "}";
    std::string const r2 = "Instance:R2{Pin{StringValue:a} Pin{StringValue:b} "
                           "InstanceMaster:resistor InstanceMasterType:discover" +
                           unit + "}";
    // An else-if has no node type of its own. It becomes a second Conditional inside the
    // ConditionalFalse of the first, and the final else belongs to that inner one.
    auto const chain = parse_statements("if (a==1) {\nR1 (a b) resistor\n} else if (a==2) {\n"
                                        "R2 (a b) resistor\n} else {\nR1 (a b) resistor\n}\n");
    EXPECT_TRUE(chain.ok);
    EXPECT_EQ(one_line_children(*chain.root),
              "Conditional:(a==1){ConditionalTrue{" + r1 +
                  "} ConditionalFalse{Conditional:(a==2){ConditionalTrue{" + r2 +
                  "} ConditionalFalse{" + r1 + "}}}}");

    // A body of two statements keeps both as siblings.
    auto const two = parse_statements("if (c) {\nR1 (a b) resistor\nR2 (a b) resistor\n}\n");
    EXPECT_TRUE(two.ok);
    // Without an else there is no ConditionalFalse at all, not an empty one.
    EXPECT_EQ(one_line_children(*two.root),
              "Conditional:(c){ConditionalTrue{" + r1 + " " + r2 + "}}");

    // A body on the line after the condition, one statement without braces.
    auto const plain = parse_statements("if (c)\nR1 (a b) resistor\n");
    EXPECT_TRUE(plain.ok);
    EXPECT_EQ(one_line_children(*plain.root), "Conditional:(c){ConditionalTrue{" + r1 + "}}");
}

TEST(spectre_netlist, an_unclosed_body_is_one_error) {
    // R0 is complete before the open body starts, yet it is missing from the tree as well. This
    // differs from a fault within one line, after which the parser recovers and the following
    // statements are kept.
    auto const r = parse_statements("R0 (x y) resistor\nif (c) {\nR1 (a b) resistor\n");
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.messages.size(), 1U);
    EXPECT_NE(r.messages[0].find("end-of-file"), std::string::npos) << r.messages[0];
    EXPECT_FALSE(r.root->has_children()) << "nothing of an abandoned parse is appended";
}

// A deep nest parses and its tree is freed without exhausting the stack.
TEST(spectre_netlist, deep_nests) {
    // Deep enough that a parser or a destructor taking a stack frame or more per level would be at
    // risk of running out of stack.
    int const depth = 100000;
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "if (c) {\n";
    text += "R1 (a b) resistor\n";
    for (int i = 0; i < depth; ++i)
        text += "}\n";
    auto const r = parse_statements(text);
    EXPECT_TRUE(r.ok);
    // Walks down in a loop, so the check itself needs no recursion at this depth.
    granite::ast::node const* at = r.root.get();
    int levels = 0;
    // Each source level is two nodes, a Conditional and the ConditionalTrue below it. The walk
    // ends at the innermost ConditionalTrue, whose only child is the resistor instance.
    while (at->has_children() && at->get_children().size() == 1 &&
           ((*at)[0]->get_type() == granite::ast::evConditional ||
            (*at)[0]->get_type() == granite::ast::evConditionalTrue)) {
        at = (*at)[0];
        // Only the Conditional of each pair is counted, so levels equals the number of if
        // statements and not twice that.
        levels += at->get_type() == granite::ast::evConditional ? 1 : 0;
    }
    EXPECT_EQ(levels, depth);
}

} // namespace
