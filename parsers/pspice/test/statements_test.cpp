// Control, output and analysis statements: their trees, the renamed options, the statements
// read and reported as not supported, and the forms that are syntax errors.
#include "support/pspice_support.h"

#include <gtest/gtest.h>

namespace {

using pspice_testing::check_rows;

// Each row gives the source text, the expected tree on one line, the expected messages, whether
// the parse succeeds, and a label. Messages and success are separate: the PARSER-4 row still
// succeeds, while the PARSER-2 and PARSER-3 rows fail. A failed parse can still leave a tree, as
// the .optimize row shows: its error ends with the line, and R1 on the next line is read as usual.
// Numbers keep their written form, apart from case: 5 is an IntegerValue, while 0.2, 1p and 1e-13
// are DoubleValues.
TEST(pspice_statements, control) {
    // The renaming of options hangs on the equals sign: ABSTOL=1p becomes iabstol, but ABSTOL 1p
    // stays abstol, so both rows are needed to pin the rule. An include's parameters come after
    // its inner NetlistContainer, and a repeated SECTION is kept twice. In the nested section row
    // the second .SECTION is an error and ends the open one, so neither .ENDSECTION has a section
    // to close: 1 + 2 gives the three PARSER-2 codes. The names in .SECTION Fast and .ENDSECTION
    // FAST differ only in case, and the container is named fast.
    check_rows({
        {".FUNC f(x,y) {x + Y}\n", "Function:f{FunctionArg:x FunctionArg:y FunctionExpression:x+y}",
         "", true, "a user function, its body normalised"},
        {".FUNC F (X) {X}\n", "Function:f{FunctionArg:x FunctionExpression:x}", "", true,
         "name and parenthesis apart"},
        {".IC V(1)=5 V(OUT)=0.2\n",
         "InitialCondition{InitialConditionVoltage{NamedValue:1{IntegerValue:5} "
         "NamedValue:out{DoubleValue:0.2}}}",
         "", true, "node values"},
        {".IC 1 5\n", "InitialCondition{InitialConditionVoltage{NamedValue:1{IntegerValue:5}}}", "",
         true, "a node without V()"},
        {".INCLUDE models.lib\n", "IncludeContainer:models.lib{NetlistContainer}", "", true,
         "the include's target (no parse task: nothing is registered)"},
        {".LIB models.lib\n", "IncludeContainer:models.lib{NetlistContainer}", "", true,
         ".LIB reads as .INCLUDE"},
        {".INCLUDE DSN models.lib\n", "IncludeContainer:models.lib{NetlistContainer}", "", true,
         "DSN changes nothing"},
        {".INCLUDE lib.txt SECTION fast SECTION slow NOPRINT\n",
         "IncludeContainer:lib.txt{NetlistContainer NamedValue:section{StringValue:fast} "
         "NamedValue:section{StringValue:slow} NamedValue:noprint{IntegerValue:1}}",
         "", true, "the parameters follow the target"},
        {".PARAM a=1 b={a*2}\n",
         "NetlistContainer{NamedValue:a{IntegerValue:1} NamedValue:b{ExpressionValue:a*2}}", "",
         true, "parameters"},
        {".PARAM VALUE=3\n", "NetlistContainer{NamedValue:value{IntegerValue:3}}", "", true,
         "VALUE names the parameter value"},
        {".PARAM\n", "NetlistContainer", "", true, "no parameter"},
        {".OPTIONS ABSTOL=1p VNTOL=1u ITL4=50 PIVTOL=1e-13\n",
         "NetlistContainer{Option:iabstol{DoubleValue:1p} Option:vabstol{DoubleValue:1u} "
         "Option:maxiters{IntegerValue:50} Option:pivabs{DoubleValue:1e-13}}",
         "", true, "options written with = take their native names"},
        {".OPTIONS ABSTOL 1p\n", "NetlistContainer{Option:abstol{DoubleValue:1p}}", "", true,
         "without = no renaming"},
        {".OPTIONS NOPAGE METHOD=GEAR\n",
         "NetlistContainer{Option:nopage{IntegerValue:1} Option:method{StringValue:gear}}", "",
         true, "a flag is 1, a word a text"},
        {".TEMP 27\n", "NamedValue:granite::temp{IntegerValue:27}", "", true, "the temperature"},
        {".TEMP 0 27\n", "", "PARSER-3", false, "one temperature only"},
        {".EXTERNAL INPUT a b\n", "Control:external",
         "PARSER-4 .EXTERNAL statement is not supported.", true, "read and dropped"},
        {".SECTION Fast\nR1 a b 1\n.ENDSECTION FAST\n",
         "SectionContainer:fast{Instance:r1{Pin{StringValue:a} Pin{StringValue:b} "
         "NamedValue:r{IntegerValue:1} InstanceMaster:resistor InstanceMasterType:device}}",
         "", true, "a section holds its statements"},
        {".SECTION a\n.SECTION b\n.ENDSECTION\n.ENDSECTION\n", "", "PARSER-2; PARSER-2; PARSER-2",
         false, "sections do not nest: the unfinished section goes, each .ENDSECTION is an error"},
        {".optimize 1\nR1 a b 1\n",
         "Instance:r1{Pin{StringValue:a} Pin{StringValue:b} NamedValue:r{IntegerValue:1} "
         "InstanceMaster:resistor InstanceMasterType:device}",
         "PARSER-2", false, "an unknown statement is one error and the next line is read"},
    });
}

TEST(pspice_statements, outputs) {
    // The blank in VM (2) matters: without it the same item is a PARSER-2 error. Inside the
    // parentheses, words such as d, v, w, noise and vdb must be taken as plain names, or a node
    // called like an output kind could not be probed. Wildcards give no match but a matchtype:
    // hier_start for V(*), top with topn 0 for V(ALIAS(*)). A bare .PROBE expands to two such
    // Outputs, v before i. For D(Q1) an IgnoreNode takes the place of the type while the Output
    // itself stays; .PRINT and .PLOT leave just an IgnoreNode, and all three still succeed.
    check_rows({
        {".PROBE V(out)\n",
         "NetlistContainer{Output{NamedValue:anal{StringValue:all} NamedValue:type{StringValue:v} "
         "NamedValue:match{StringValue:out}}}",
         "", true, "a voltage for every analysis"},
        {".PROBE V(A,B) I(R1)\n",
         "NetlistContainer{Output{NamedValue:anal{StringValue:all} NamedValue:type{StringValue:v} "
         "NamedValue:match{StringValue:a} NamedValue:diff{StringValue:b}} "
         "Output{NamedValue:anal{StringValue:all} NamedValue:type{StringValue:i} "
         "NamedValue:match{StringValue:r1}}}",
         "", true, "a difference and a current"},
        {".PROBE V((out)) W(R1) N(3) NOISE(X) VM (2)\n",
         "NetlistContainer{Output{NamedValue:anal{StringValue:all} NamedValue:type{StringValue:v} "
         "NamedValue:match{StringValue:out}} Output{NamedValue:anal{StringValue:all} "
         "NamedValue:type{StringValue:p} NamedValue:match{StringValue:r1}} "
         "Output{NamedValue:anal{StringValue:all} NamedValue:type{StringValue:v} "
         "NamedValue:match{StringValue:3}} Output{NamedValue:anal{StringValue:all} "
         "NamedValue:type{StringValue:onoise} NamedValue:match{StringValue:x}} "
         "Output{NamedValue:anal{StringValue:all} NamedValue:type{StringValue:vm} "
         "NamedValue:match{StringValue:2}}}",
         "", true, "the output kinds"},
        {".PROBE VM(2)\n", "", "PARSER-2", false, "a kind touching its parenthesis is a call name"},
        {".PROBE V(d) V(N,v) I(W) V((noise)) V(i,(vdb)) I(vp) V(idb)\n",
         "NetlistContainer{Output{NamedValue:anal{StringValue:all} NamedValue:type{StringValue:v} "
         "NamedValue:match{StringValue:d}} Output{NamedValue:anal{StringValue:all} "
         "NamedValue:type{StringValue:v} NamedValue:match{StringValue:n} "
         "NamedValue:diff{StringValue:v}} Output{NamedValue:anal{StringValue:all} "
         "NamedValue:type{StringValue:i} NamedValue:match{StringValue:w}} "
         "Output{NamedValue:anal{StringValue:all} NamedValue:type{StringValue:v} "
         "NamedValue:match{StringValue:noise}} Output{NamedValue:anal{StringValue:all} "
         "NamedValue:type{StringValue:v} NamedValue:match{StringValue:i} "
         "NamedValue:diff{StringValue:vdb}} Output{NamedValue:anal{StringValue:all} "
         "NamedValue:type{StringValue:i} NamedValue:match{StringValue:vp}} "
         "Output{NamedValue:anal{StringValue:all} NamedValue:type{StringValue:v} "
         "NamedValue:match{StringValue:idb}}}",
         "", true, "nodes and devices named like the output kinds (a drain node d)"},
        {".PROBE V(*) V(ALIAS(*))\n",
         "NetlistContainer{Output{NamedValue:anal{StringValue:all} NamedValue:type{StringValue:v} "
         "NamedValue:matchtype{StringValue:hier_start}} Output{NamedValue:anal{StringValue:all} "
         "NamedValue:type{StringValue:v} NamedValue:matchtype{StringValue:top} "
         "NamedValue:topn{IntegerValue:0}}}",
         "", true, "every voltage, and the top level's"},
        {".PROBE D(Q1)\n",
         "NetlistContainer{Output{NamedValue:anal{StringValue:all} IgnoreNode:d "
         "NamedValue:match{StringValue:q1}}}",
         "PARSER-4 Probing digital data is not supported.", true, "digital data"},
        {".PROBE\n",
         "NetlistContainer{Output{NamedValue:anal{StringValue:all} NamedValue:type{StringValue:v} "
         "NamedValue:matchtype{StringValue:hier_start}} Output{NamedValue:anal{StringValue:all} "
         "NamedValue:type{StringValue:i} NamedValue:matchtype{StringValue:hier_start}}}",
         "", true, "alone: all voltages, then all currents"},
        {".PRINT TRAN V(1)\n", "IgnoreNode:print", "PARSER-4 .PRINT statement is not supported.",
         true, "dropped with a warning"},
        {".PLOT AC V(1)\n", "IgnoreNode:plot", "PARSER-4 .PLOT statement is not supported.", true,
         "dropped with a warning"},
    });
}

TEST(pspice_statements, analyses) {
    // The dropped schedule still uses up the tmax position, so 1p and 1f land on tshift and tmin;
    // were the position skipped, 1p would become tmax. One LIN covers both sweeps of the nested
    // row, and a sweep without any type word is linear too. FOO 3 has one value where a sweep has
    // three, and ends as a plain named value after the sweeps. The RDINIT file adds a
    // NetlistContainer holding both the name and an IncludeContainer without children, while other
    // .OP parameters sit directly under the analysis. For .NOISE only the node name is kept:
    // V(out) and V((out)) both give outp out.
    check_rows({
        {".TRAN 1n 100n 0 1n UIC\n",
         "Analysis:transient{NamedValue:tstep{DoubleValue:1n} NamedValue:tstop{DoubleValue:100n} "
         "NamedValue:tstart{IntegerValue:0} NamedValue:tmax{DoubleValue:1n} "
         "NamedValue:uic{IntegerValue:1}}",
         "", true, "values by position, then UIC"},
        {".TRAN 1n 100n 0 1n SKIPBP\n",
         "Analysis:transient{NamedValue:tstep{DoubleValue:1n} NamedValue:tstop{DoubleValue:100n} "
         "NamedValue:tstart{IntegerValue:0} NamedValue:tmax{DoubleValue:1n} "
         "NamedValue:uic{IntegerValue:1}}",
         "", true, "SKIPBP is UIC"},
        {".TRAN UIC\n", "Analysis:transient{NamedValue:uic{IntegerValue:1}}", "", true,
         "no values"},
        {".TRAN 1n 10n 0 {schedule(0,1n)} 1p 1f\n",
         "Analysis:transient{NamedValue:tstep{DoubleValue:1n} NamedValue:tstop{DoubleValue:10n} "
         "NamedValue:tstart{IntegerValue:0} NamedValue:tshift{DoubleValue:1p} "
         "NamedValue:tmin{DoubleValue:1f}}",
         "PARSER-4 In .TRAN Statement, tmax=schedule is not supported.", true,
         "a schedule for tmax is dropped"},
        {".DC V1 0 5 0.1\n",
         "Analysis:dc{Sweep{SweepVar:v1 NamedValue:type{StringValue:linear} "
         "NamedValue:start{IntegerValue:0} NamedValue:stop{IntegerValue:5} "
         "NamedValue:step{DoubleValue:0.1}}}",
         "", true, "a linear sweep"},
        {".DC LIN V1 0 5 0.1 V2 0 1 0.5 FOO 3\n",
         "Analysis:dc{Sweep{SweepVar:v1 NamedValue:type{StringValue:linear} "
         "NamedValue:start{IntegerValue:0} NamedValue:stop{IntegerValue:5} "
         "NamedValue:step{DoubleValue:0.1}} Sweep{SweepVar:v2 NamedValue:type{StringValue:linear} "
         "NamedValue:start{IntegerValue:0} NamedValue:stop{IntegerValue:1} "
         "NamedValue:step{DoubleValue:0.5}} NamedValue:foo{IntegerValue:3}}",
         "", true, "nested sweeps, then an option"},
        {".DC V1 0 5\n", "", "PARSER-2", false, "a sweep needs three values"},
        {".AC DEC 10 1 1G 5\n",
         "Analysis:ac{Sweep{SweepVarType:freq NamedValue:type{StringValue:decade} "
         "NamedValue:np{IntegerValue:10} NamedValue:start{IntegerValue:1} "
         "NamedValue:stop{DoubleValue:1g}}}",
         "", true, "the first three values; the fourth is dropped"},
        {".AC OCTA 10 1\n",
         "Analysis:ac{Sweep{SweepVarType:freq NamedValue:type{StringValue:octave} "
         "NamedValue:np{IntegerValue:10} NamedValue:start{IntegerValue:1}}}",
         "", true, "an abbreviation; fewer values"},
        {".OP\n", "Analysis:op", "", true, "alone"},
        {".OP INITERROR WARN ACCURACY High\n",
         "Analysis:op{NamedValue:initerror{StringValue:warn} "
         "NamedValue:accuracy{StringValue:high}}",
         "", true, "its parameters"},
        {".OP RDINIT missing.ic\n",
         "Analysis:op{NetlistContainer{NamedValue:rdinit{StringValue:missing.ic} "
         "IncludeContainer:missing.ic}}",
         "", true, "an initial-value file that does not exist is only noted"},
        {".NOISE V(out) VIN\n",
         "Analysis:noise{NamedValue:outp{StringValue:out} NamedValue:insrc{StringValue:vin}}", "",
         true, "output node and input source"},
        {".NOISE V((out)) VIN\n",
         "Analysis:noise{NamedValue:outp{StringValue:out} NamedValue:insrc{StringValue:vin}}", "",
         true, "the node in double parentheses"},
        {".SENS V(1)\n", "IgnoreNode:sens", "PARSER-4 .SENS statement is not supported.", true,
         "dropped with a warning"},
        {".AUTOCONVERGE RELTOL=1e-3\n", "IgnoreNode:autoconverge",
         "PARSER-4 .AUTOCONVERGE statement is not supported.", true, "dropped with a warning"},
        {".RESTART old.rst tran\n", "IgnoreNode:restart",
         "PARSER-4 .RESTART statement is not supported.", true, "dropped with a warning"},
    });
}

} // namespace
