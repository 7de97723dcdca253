// Control statements: unsupported statements, the language switches, includes without a parse
// task, ahdl includes and statistics blocks.
#include "support/spectre_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// Runs control statements of a Spectre netlist through the parser and compares the outcome with
// literal expectations. The first three tests hand tables to check_rows, where a row pairs source
// text with the expected tree, printed on one line, and the expected message text. An unsupported
// statement is thus pinned down twice: by the IgnoreNode it leaves in the tree and by its warning.
// The last test reads a whole fixture file through parse_netlist and checks the full list of
// warnings in order, but only fragments of the tree.
TEST(spectre_control, unsupported_statements) {
    // The arguments of an unsupported statement are dropped: "ic out=0 vdd!=1.8" leaves a bare
    // IgnoreNode:ic. The simulator row differs, since it keeps lang as a child and expects an
    // empty message.
    spectre_testing::check_rows({
        {"global 0 vdd!\n", "IgnoreNode:global", "PARSER-4 global statement is not supported.",
         true, "global"},
        {"nodeset a=1\n", "IgnoreNode:nodeset", "PARSER-4 nodeset statement is not supported.",
         true, "nodeset"},
        {"ic out=0 vdd!=1.8\n", "IgnoreNode:ic", "PARSER-4 ic statement is not supported.", true,
         "ic"},
        {"save a b:1\n", "IgnoreNode:save", "PARSER-4 save statement is not supported.", true,
         "save"},
        {"print x\n", "IgnoreNode:print", "PARSER-4 print statement is not supported.", true,
         "print"},
        {"simulator lang=spectre\n", "IgnoreNode:simulator{NamedValue:lang{StringValue:spectre}}",
         "", true, "the switch back to this dialect"},
    });
}

TEST(spectre_control, includes_without_a_task) {
    // With no task to load the file, the container holds an empty NetlistContainer, followed by
    // the section if one was given. The -master option of ahdl_include ends up as the alias of the
    // HdlFile node.
    spectre_testing::check_rows({
        {"include \"models.scs\" section=tt\n",
         "IncludeContainer:models.scs{NetlistContainer NamedValue:section{StringValue:tt}}", "",
         true, "an include with a section: nothing registered without a task"},
        {"pspice_include \"m.lib\"\n", "IncludeContainer:m.lib{NetlistContainer}", "", true,
         "a PSpice include"},
        {"ahdl_include \"dev.va\" -master mydev\n",
         "HdlFile:dev.va{NamedValue:alias{StringValue:mydev}}", "", true, "an ahdl include"},
    });
}

TEST(spectre_control, statistics) {
    // The inner blocks stay nested as IgnoreNodes, but only the outer statistics block warns. The
    // varied names a and b do not reach the tree; dist and std do.
    spectre_testing::check_rows({
        {"statistics {\nprocess {\nvary a dist=gauss std=1\n}\nmismatch {\nvary b dist=gauss "
         "std=2\n}\n}\n",
         "IgnoreNode:statistics{IgnoreNode:process{IgnoreNode:vary{NamedValue:dist{"
         "StringButMightBeExpressionValue:gauss} NamedValue:std{IntegerValue:1}}} "
         "IgnoreNode:mismatch{IgnoreNode:vary{NamedValue:dist{StringButMightBeExpressionValue:"
         "gauss} NamedValue:std{IntegerValue:2}}}}",
         "PARSER-4 statistics block is not supported.", true, "a statistics block"},
    });
}

} // namespace

namespace {

// The fixture of every statement family reads without an error; only the unsupported
// statements, the analysis without parameters and the statistics block warn.
TEST(spectre_control, the_statement_fixture) {
    std::ifstream in(std::string(SPECTRE_TEST_DATA) + "/statements.scs");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened also gives an empty text, so the test stops here instead of
    // comparing an empty parse.
    ASSERT_FALSE(text.empty());
    auto const r = spectre_testing::parse_netlist(text);
    EXPECT_TRUE(r.ok);
    std::string joined;
    // Keeps only the text after the last "| " of a message, so codes and locations in the fixture
    // can change without breaking the comparison.
    for (auto const& m : r.messages)
        joined += m.substr(m.rfind("| ") + 2) + "; ";
    // The joined string fixes the order and the number of the warnings, so a statement added to
    // the fixture that warns must be added here at its place.
    EXPECT_EQ(joined, "Analysis statements are not supported.; global statement is not supported.; "
                      "ic statement is not supported.; save statement is not supported.; "
                      "statistics block is not supported.; ");
    std::string const tree = dialect_testing::one_line_children(*r.root);
    // A fragment may match at any depth. Those ending in an open brace check only the start of a
    // node, not its content.
    for (char const* part :
         {"ModelSelect:pch{StringValue:pch_bin_1 StringValue:pch_bin_2}", "Subcircuit:inv{",
          "Function:half_of{FunctionArg:a FunctionExpression:a/2}", "SectionContainer:tt{",
          "Conditional:(vdd>1.5){", "Option:reltol{DoubleValue:1e-4}",
          "IncludeContainer:models.scs{NetlistContainer NamedValue:section{StringValue:tt}}",
          "HdlFile:dev.va{NamedValue:alias{StringValue:mydev}}", "NamedValue:l0{DoubleValue:0.18u}",
          "NamedValue:half{ExpressionValue:vdd/2}"})
        EXPECT_NE(tree.find(part), std::string::npos) << part << "\n" << tree;
}

} // namespace
