// Parse trees of .IC, .NODESET, .FORCE and .INITIAL.
#include "support/tree_brief.h"

#include <granite/ast/info.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using voltaic3_testing::brief;
using voltaic3_testing::check_trees;
using voltaic3_testing::parse_statements;
using voltaic3_testing::statements;

// In the short form, int and dbl values keep their source text, so 1m stays 1m. The .FORCE row
// shows the grouping: a and b fall into a voltage group without a keyword, IND opens a current
// group for l1, and NODE opens a second voltage group for c instead of going back to the first, so
// source order is kept.
TEST(InitialConditionStatements, Trees) {
    check_trees({
        {".IC V(A)=1 b 2.5\n",
         "evInitialCondition{evInitialConditionVoltage{a={int:1} b={dbl:2.5}}}",
         "V() and bare names give the same pairs, lower-cased"},
        {".NODESET\n", "evNodeset", "no pair: an empty node set"},
        {".NODESET V(x)=0.5 V(Y)='v0'\n", "evNodeset{x={dbl:0.5} y={expr:v0}}",
         "pairs directly under the set"},
        {".FORCE a 1 b 2 IND l1 1m NODE c 3\n",
         "evInitialCondition{evInitialConditionVoltage{a={int:1} b={int:2}} "
         "evInitialConditionCurrent{l1={dbl:1m}} evInitialConditionVoltage{c={int:3}}}",
         "a keyword starts a group, pairs without one extend it"},
        {".FORCE INTERNAL x.n1 0\n", "evInitialCondition{evInitialConditionVoltage{x.n1={int:0}}}",
         "internal gives a voltage group"},
        {".INITIAL TR NODE a 1 INTERNAL b 2 c 3\n",
         "evNodeset{evNodesetAnalysis:transient a={int:1} b={int:2} c={int:3}}",
         "analysis kind, then the pairs; node and internal leave no trace"},
        {".INITIAL op node a 1\n.INITIAL DC NODE b 0\n",
         "evNodeset{evNodesetAnalysis:op a={int:1}}\nevNodeset{evNodesetAnalysis:dc b={int:0}}",
         "op and dc"},
    });
}

// The end column is one past the last character. The 8 characters of .NODESET give 1:1-1:9, ending
// at the keyword as there is no pair, and the 7 characters of ".IC a 1" give 2:1-2:8.
TEST(InitialConditionStatements, LocationRunsToTheLastPair) {
    auto const r = parse_statements(".NODESET\n.IC a 1\n");
    ASSERT_TRUE(r.ok);
    // These asserts guard the indexing and the pointer dereferences below.
    ASSERT_EQ(r.root->get_children().size(), 2U);
    ASSERT_NE((*r.root)[0]->get_parser_info(), nullptr);
    ASSERT_NE((*r.root)[1]->get_parser_info(), nullptr);
    EXPECT_EQ((*r.root)[0]->get_parser_info()->format_info(), "t.vlt[1:1-1:9]");
    EXPECT_EQ((*r.root)[1]->get_parser_info()->format_info(), "t.vlt[2:1-2:8]");
}

TEST(InitialConditionStatements, MissingPairsAreSyntaxErrors) {
    for (char const* input :
         {".IC\n", ".FORCE\n", ".FORCE IND\n", ".INITIAL TR a 1\n", ".INITIAL NODE a 1\n"}) {
        SCOPED_TRACE(input);
        auto const r = parse_statements(input);
        EXPECT_FALSE(r.ok);
        // The assert guards front(). Below, rfind with position 0 is a prefix test, and the blank
        // after the id keeps PARSER-2 from matching a longer number such as PARSER-28.
        ASSERT_FALSE(r.messages.empty());
        // A syntax error (PARSER-2, or PARSER-3 with the expected tokens), not an action's error.
        EXPECT_TRUE(r.messages.front().rfind("granite/parser/error PARSER-2 ", 0) == 0 ||
                    r.messages.front().rfind("granite/parser/error PARSER-3 ", 0) == 0)
            << r.messages.front();
    }
}

// Both statements stand after .rerun, so they must land inside the change container and not beside
// the title and R1.
TEST(InitialConditionStatements, AcceptedInRerunBlocks) {
    auto const r = voltaic3_testing::parse_netlist(
        "t\nR1 a b 1\n.end\n.rerun\n.ic a 1\n.nodeset v(b) 2\n.end\n");
    EXPECT_TRUE(r.ok);
    for (auto const& m : r.messages)
        ADD_FAILURE() << m;
    // Guards back() below; the rerun block is the last child because it is the last thing in the
    // text.
    ASSERT_TRUE(r.root && r.root->has_children());
    auto const& rerun = *r.root->get_children().back();
    EXPECT_EQ(brief(rerun), "evChangeContainer{evChangeTypeRerun "
                            "evInitialCondition{evInitialConditionVoltage{a={int:1}}} "
                            "evNodeset{b={int:2}}}");
}

} // namespace
