// .MONTECARLO, .MONTECARLO_VAR, .MISMATCH, .MISMATCH_PARAM and .MSELECT.
#include "support/parse_support.h"
#include "support/statement_table.h"

#include <gtest/gtest.h>

namespace {

using voltaic3_testing::check_rows;

// A row holds the input, the expected tree, the expected message id (empty for none), the expected
// result and the reason. Numbers in brackets are joined into one string, so runs=[1 5 9] gives
// "1,5,9", and the entries of .mselect are strings too, even the number 3. Rejected rows expect an
// empty tree.
TEST(MonteCarloStatements, Forms) {
    check_rows({
        {".montecarlo Runs=[1 5 9] Seed 3\n",
         "LoopMonteCarlo{NamedValue:runs{StringValue:1,5,9} NamedValue:seed{IntegerValue:3}}", "",
         true, "runs joined by commas, a generic parameter lower-cased"},
        {".mc runs=[]\n", "LoopMonteCarlo{NamedValue:runs{StringValue}}", "", true,
         "empty run brackets give an empty text; .MC is the same statement"},
        {".mc state=\"St.dat\" derived_vars=d.txt\n",
         "LoopMonteCarlo{NamedValue:state{StringValue:\"St.dat\"} "
         "NamedValue:derived_vars{StringValue:d.txt}}",
         "", true, "file names are kept as scanned, quotes included"},
        {".mc\n", "", "PARSER-3", false, "at least one parameter"},
        {".montecarlo_var Vth0 dist gauss sigma 0.1\n",
         "LoopMonteCarloVar:vth0{NamedValue:dist{StringButMightBeExpressionValue:gauss} "
         "NamedValue:sigma{DoubleValue:0.1}}",
         "", true, "the variable name is lower-cased"},
        {".mc_var v1\n", "", "PARSER-3", false, "a variable needs parameters"},
        {".mismatch M1 Gauss\n", "Mismatch{NamedValue:m1{StringValue:gauss}}", "", true,
         "one entry, both lower-cased"},
        {".mismatch_param DEV1 Vth {0.1*2}\n",
         "MismatchParam:dev1{NamedValue:vth{ExpressionValue:0.1*2}}", "", true,
         "both names lower-cased"},
        {".mselect sel models A b 3\n",
         "ModelSelect:sel{StringValue:a StringValue:b StringValue:3}", "", true,
         "with the keyword"},
        {".mselect SEL a b c\n", "ModelSelect:sel{StringValue:a StringValue:b StringValue:c}", "",
         true, "without the keyword"},
    });
}

// The statement has 20 characters, so the end column, one past the last name, is 21.
TEST(MonteCarloStatements, LocationEndsAtLastName) {
    auto r = voltaic3_testing::parse_statements(".mselect sel a b ccc\n");
    ASSERT_TRUE(r.ok);
    // Cuts the tree at its first line break, because only the line of the statement node carries
    // the location checked here.
    EXPECT_EQ(r.tree(true).substr(0, r.tree(true).find('\n')),
              "evModelSelect \"sel\" [t.vlt[1:1-1:21]]");
}

// Statements before the first .end are direct children of the root, next to the title. The ones
// after .rerun go into the change container behind its type node.
TEST(MonteCarloStatements, RerunBlock) {
    auto r = voltaic3_testing::parse_netlist(
        "t\n.temp 1\n.end\n.rerun\n.mismatch m gauss\n.mselect s a b\n.end\n");
    for (auto const& m : r.messages)
        ADD_FAILURE() << m;
    // Asserted after the loop above, so a failed parse still reports its messages before the test
    // stops.
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(voltaic3_testing::one_line_children(*r.root),
              "Title:t NamedValue:granite::temp{IntegerValue:1} ChangeContainer{ChangeTypeRerun "
              "Mismatch{NamedValue:m{StringValue:gauss}} "
              "ModelSelect:s{StringValue:a StringValue:b}}");
}

} // namespace
