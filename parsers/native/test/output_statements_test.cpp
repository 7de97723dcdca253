// Parse trees of the output statements: .MEASURE, .FOUR, and the output variables of .PUNCH,
// .MONITOR and .PRINT.
#include "support/tree_brief.h"

#include <granite/ast/info.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using voltaic3_testing::brief;
using voltaic3_testing::check_trees;
using voltaic3_testing::parse_statements;
using voltaic3_testing::statements;

// A braced group is flattened: each name inside gets the group's name as a prefix, so ARGS={a=1
// b=node} gives args_a and args_b at the place of the group. .FOUR builds one measure per signal
// and derives a missing name from the signal text: 'v(b)*2' loses its parentheses and * turns into
// _mult_, which gives fourier_vb_mult_2.
TEST(MeasureFourStatement, Trees) {
    check_trees({
        {".MEASURE Rise_Time TRIG=v1 TD=1n\n", "evMeasure:Rise_Time{trig={maybe:v1} td={dbl:1n}}",
         "the name keeps its case"},
        {".MEASURE m FIND=x ARGS={a=1 b=node} AT=2\n",
         "evMeasure:m{find={maybe:x} args_a={int:1} args_b={maybe:node} at={int:2}}",
         "arguments spliced in source order with their prefix"},
        {".MEASURE m FIND=x ARGS={}\n", "evMeasure:m{find={maybe:x}}", "empty braces add nothing"},
        {".MEASURE m TRIGGER_ON={val=1} TRIGGER_OFF={val=2} TRIGGER_RECURRENCE={n=3}\n",
         "evMeasure:m{trigger_on_val={int:1} trigger_off_val={int:2} trigger_recurrence_n={int:3}}",
         "trigger groups"},
        {".MEASURE m Sel[Idx]=3\n", "evMeasure:m{sel[idx]={int:3}}",
         "bracketed name, both parts lower-cased"},
        {".MEASURE m ANALYSIS=[tran ac]\n", "evMeasure:m{analysis={maybe:tran maybe:ac}}",
         "analysis list"},
        {".FOUR v(a) 'v(b)*2'\n",
         "coll{evMeasure:fourier_va{analysis={str:transient} function={str:fourier} "
         "args_sig={expr:v(a)}} "
         "evMeasure:fourier_vb_mult_2{analysis={str:transient} function={str:fourier} "
         "args_sig={expr:v(b)*2}}}",
         "one measure per signal"},
        {".FOUR h1=v(a) 3\n",
         "coll{evMeasure:h1{analysis={str:transient} function={str:fourier} args_sig={expr:v(a)}} "
         "evMeasure:fourier_3{analysis={str:transient} function={str:fourier} args_sig={expr:3}}}",
         "a named signal keeps its name; a number is a signal too"},
    });
}

// Only the result is checked, so the kind and text of the message are left open.
TEST(MeasureFourStatement, MeasureNeedsAParameter) {
    auto const r = parse_statements(".MEASURE m\n");
    EXPECT_FALSE(r.ok);
}

// Output variables are seen through .PUNCH, which keeps one evOutput per entry.
TEST(OutputVariables, PunchTrees) {
    // Every output starts with its analysis, here always transient, so the rows list only the
    // attributes that follow, in tree order.
    auto out = [](std::string attrs) { return "evOutput{anal={str:transient} " + attrs + "}"; };
    // A current whose last path part starts with x gets type xi: x1.x2 does, x1.r5 stays i.
    // TOPX(sub,2) gives topn 1 and TOP(3) keeps 3, while TOPX(0) has no level left and turns into
    // hier_start without a topn. A signal list such as V(a b) is split into one output per signal,
    // but V(a,b,c) stays one output with b and c as diff.
    check_trees({
        {".PUNCH TRAN V(a) I(r1)\n",
         "coll{" + out("match={str:a} type={str:v}") + " " + out("match={str:r1} type={str:i}") +
             "}",
         "two outputs tagged with the analysis"},
        {".PUNCH TRAN V(a,b,c)\n",
         "coll{" + out("match={str:a} diff={str:b} diff={str:c} type={str:v}") + "}",
         "reference nodes of a voltage"},
        {".PUNCH TRAN I(a,foo) V(a,ta)\n",
         "coll{" + out("match={str:a} type={str:i} modifiers={str:foo}") + " " +
             out("match={str:a} timeavg={int:1} type={str:v}") + "}",
         "modifiers and time average"},
        {".PUNCH TRAN I(x1.x2) I(x1.r5)\n",
         "coll{" + out("match={str:x1.x2} type={str:xi}") + " " +
             out("match={str:x1.r5} type={str:i}") + "}",
         "an instance current becomes xi; the marker is left out without exceptions"},
        {".PUNCH TRAN I(allx) P(allx)\n",
         "coll{" + out("type={str:xi}") + " " + out("type={str:xp}") + "}", "allx: no match"},
        {".PUNCH TRAN I(TOPX(0)) V(TOPX(sub,2)) V(TOP(3))\n",
         "coll{" + out("matchtype={str:hier_start} type={str:xi}") + " " +
             out("match={str:sub} matchtype={str:top} topn={int:1} type={str:v}") + " " +
             out("matchtype={str:top} topn={int:3} type={str:v}") + "}",
         "TOPX counts one level less than TOP"},
        {".PUNCH TRAN V(a b)\n",
         "coll{" + out("match={str:a} type={str:v}") + " " + out("match={str:b} type={str:v}") +
             "}",
         "two signals, two entries"},
        {".PUNCH TRAN SRCNOISE INOISE\n",
         "coll{" + out("type={str:dvnoise} matchtype={str:hier_start}") + " " +
             out("type={str:inoise}") + "}",
         "kinds without signals"},
        {".PUNCH TRAN DV(a)/D(b,c)\n",
         "coll{" + out("type={str:dvd} match={str:a} dvd={str:b} dvdmod={str:c}") + "}",
         "derivative"},
        {".PUNCH TRAN ALL(I(x1)) ALLX(I(r1))\n",
         "coll{" + out("match={str:x1} type={str:i} matchtype={str:hier_start}") + " " +
             out("match={str:r1} type={str:xi} matchtype={str:hier_start}") + "}",
         "ALL undoes xi, ALLX forces it"},
        {".PUNCH AC\n", "coll", "nothing to write: an empty container"},
        {".PUNCH TRAN I, ta foo\n",
         "coll{" + out("timeavg={int:1} type={str:i}") + " " +
             out("type={str:i} modifiers={str:foo}") + "}",
         "words after the comma are modifiers of the kind"},
        {".PUNCH TRAN I(xi)\n", "coll{" + out("match={str:xi} type={str:xi}") + "}",
         "a keyword as the name"},
        {".PUNCH TRAN out=V(a b)\n",
         "coll{" + out("alias={str:out} match={str:a} type={str:v}") + "}",
         "an alias names only the first entry"},
        {".PUNCH TRAN 'v(a)*2'\n", "coll{" + out("expr={expr:v(a)*2}") + "}",
         "an expression output"},
    });
}

// An exception is attached only to outputs of its own type: V(a) goes below the v output, and the
// i output from the same ALL stays without one.
TEST(OutputVariables, PunchWithExceptions) {
    auto const r = parse_statements(".PUNCH TRAN ALL(V I) EXCEPT(V(a))\n");
    ASSERT_TRUE(r.ok);
    for (auto const& m : r.messages)
        ADD_FAILURE() << m;
    // The exception is a child of the output and carries no analysis of its own, but it does take
    // over the hier_start match type.
    EXPECT_EQ(statements(r),
              "coll{evOutput{anal={str:transient} type={str:v} matchtype={str:hier_start} "
              "evOutputExcept{match={str:a} type={str:v} matchtype={str:hier_start}}} "
              "evOutput{anal={str:transient} type={str:i} matchtype={str:hier_start}}}");
    // I(x1) is turned into xi before the exceptions are matched. The exception still has type i,
    // so it finds no partner and is absent from the tree; the changed_to_xi marker is the only
    // trace that EXCEPT was given.
    auto const marked = parse_statements(".PUNCH TRAN I(x1) EXCEPT(I(x1))\n");
    ASSERT_TRUE(marked.ok);
    EXPECT_EQ(
        statements(marked),
        "coll{evOutput{anal={str:transient} match={str:x1} changed_to_xi={int:1} type={str:xi}}}")
        << "the marker stays with exceptions; an exception of kind i does not attach to xi";
}

// The parse succeeds although the statement has no effect: an evIgnoreNode with the statement's
// name takes the place of the outputs, and one warning is fired.
TEST(OutputVariables, MonitorAndPrintAreDroppedWithAWarning) {
    struct warned {
        char const* input;
        char const* tree;
        char const* warning;
    };
    // The element type is spelled out because it cannot be deduced from a list of nested braces.
    for (auto const& c : std::initializer_list<warned>{
             {".MONITOR TRAN V(a) I(b)\n", "evIgnoreNode:monitor",
              ".MONITOR statement is not supported at this time."},
             {".PRINT tran V(a)\n", "evIgnoreNode:print", ".PRINT statement is not supported."},
         }) {
        SCOPED_TRACE(c.input);
        auto const r = parse_statements(c.input);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(statements(r), c.tree);
        ASSERT_EQ(r.messages.size(), 1U);
        // Searched as a part of the message, since the captured text also holds other parts such
        // as the channel and the id.
        EXPECT_NE(r.messages[0].find(c.warning), std::string::npos) << r.messages[0];
    }
    // The output variables are still parsed before the statement is dropped, so an unclosed
    // parenthesis fails the parse instead of ending in the warning.
    EXPECT_FALSE(parse_statements(".PRINT tran V(\n").ok)
        << "malformed output variables stay syntax errors";
}

} // namespace
