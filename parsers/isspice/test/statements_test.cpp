// Statement trees: passive elements, sources, B elements, control, analysis and output
// statements, and the forms that are syntax errors.
#include "support/isspice_support.h"

#include <gtest/gtest.h>

namespace {

using isspice_testing::check_rows;

// Parses short IsSpice texts and compares the resulting tree, the messages and the success flag
// with a table. Each row gives the input, the tree, the expected message, the flag and a note;
// check_rows does the parsing and comparing, and the tests share no state in this file. A tree is
// written as Kind:value{children}, with siblings in order, so moving a node changes the result
// even if its content stays the same. Message and flag are separate: a PARSER-4 can accompany
// success, and a failed parse can still leave a tree.
TEST(isspice_statements, passive_elements) {
    // A value after R= or C= is taken as text to the end of the statement, with blanks removed and
    // letters in lower case. So R=1K*2 TC=0.1 becomes the single expression 1k*2tc=0.1, while the
    // positional 1k leaves TC=1m 2m to be read as tc1 and tc2. The C= text also picks the device:
    // 1p*V(1) reads a voltage and gives a nonlinear_capacitor with charge 0 and an equation, but
    // 1P IC=0 stays a plain capacitor. INDUCT= captures no text and gives a number. A caret in an
    // expression is rewritten, so 2^3 becomes 2**3.
    check_rows({
        {"R1 1 2 R=V(3)*2 ; gain\n",
         "Instance:r1{Pin{StringValue:1} Pin{StringValue:2} NamedValue:r{ExpressionValue:v(3)*2} "
         "InstanceMaster:resistor InstanceMasterType:device}",
         "", true, "R= takes the rest of the line, the comment cut off"},
        {"R1 1 2 R=1K*2 TC=0.1\n",
         "Instance:r1{Pin{StringValue:1} Pin{StringValue:2} "
         "NamedValue:r{ExpressionValue:1k*2tc=0.1} InstanceMaster:resistor "
         "InstanceMasterType:device}",
         "", true, "the rest of the statement, other parameters included"},
        {"R1 1 2 R = {a\n+ *2}\n",
         "Instance:r1{Pin{StringValue:1} Pin{StringValue:2} NamedValue:r{ExpressionValue:a*2} "
         "InstanceMaster:resistor InstanceMasterType:device}",
         "", true, "continued on a + line"},
        {"RLOAD 1 2 RESIST=10K\n",
         "Instance:rload{Pin{StringValue:1} Pin{StringValue:2} NamedValue:r{ExpressionValue:10k} "
         "InstanceMaster:resistor InstanceMasterType:device}",
         "", true, "RESIST= is R="},
        {"R1 1 2 R=\n", "", "PARSER-4 missing value", false, "R= with nothing after it"},
        {"R1 1 2 rval/gmin\n",
         "Instance:r1{Pin{StringValue:1} Pin{StringValue:2} NamedValue:r{ExpressionValue:rval} "
         "InstanceMaster:resistor InstanceMasterType:device}",
         "", true, "an identifier value loses its /gmin"},
        {"R1 1 2 1k TC=1m 2m\n",
         "Instance:r1{Pin{StringValue:1} Pin{StringValue:2} NamedValue:r{DoubleValue:1k} "
         "NamedValue:tc1{DoubleValue:1m} NamedValue:tc2{DoubleValue:2m} InstanceMaster:resistor "
         "InstanceMasterType:device}",
         "", true, "TC with two values"},
        {"R1 1 2 1k TEMP=50\n", "", "PARSER-2", false, "TEMP is no constant resistor's"},
        {"C1 1 2 C=1P IC=0\n",
         "Instance:c1{Pin{StringValue:1} Pin{StringValue:2} NamedValue:c{ExpressionValue:1pic=0} "
         "InstanceMaster:capacitor InstanceMasterType:device}",
         "", true, "IC is part of the C= text"},
        {"C1 1 2 C=1p*V(1)\n",
         "Instance:c1{Pin{StringValue:1} Pin{StringValue:2} NamedValue:charge{IntegerValue:0} "
         "SpecialFunction:equation{NamedValue:equation{ExpressionValue:1p*v(1)}} "
         "InstanceMaster:nonlinear_capacitor InstanceMasterType:device}",
         "", true, "a C= text that reads a voltage is a charge equation"},
        {"L1 1 2 INDUCT=1U\n",
         "Instance:l1{Pin{StringValue:1} Pin{StringValue:2} NamedValue:l{DoubleValue:1u} "
         "InstanceMaster:inductor InstanceMasterType:device}",
         "", true, "INDUCT= is L="},
        {"K1 L1 L2 0.99\n",
         "Instance:k1{NamedValue:l1{StringValue:l1} NamedValue:l2{StringValue:l2} "
         "NamedValue:k{DoubleValue:0.99} InstanceMaster:mutual_inductor "
         "InstanceMasterType:device}",
         "", true, "a coupling names its inductors"},
        {"P1 {2^3}\n", "NamedValue:p1{ExpressionValue:2**3}", "", true, "a parameter element"},
        {"R1#2 1 2 1k\n", "", "PARSER-2", false, "R1#2 is an identifier, no resistor"},
    });
}

// Settings given twice are not merged: "5 DC 3" leaves two dc nodes, 5 then 3, and SIN(0 1 1k)
// FREQ=2k leaves two freq nodes, so code that walks the tree meets both in input order. Keywords
// count only once both pins are read, which is why DC can name a node. E1 c 0 a 0 0.5 2 becomes
// the equation 0.5+2*v(a,0), which gives 2.5 when that voltage is 1. The POLY dimension is 2^64-1;
// with two control nodes per dimension the total exceeds 64 bits, so it must be refused before any
// control is read.
TEST(isspice_statements, sources_and_b_elements) {
    // PWL names encode the repeat blocks. The number after r and b counts blocks in the order they
    // open, and the prefix shows what encloses them: two blocks in a row give r0b0_r1b1 and
    // r0b0_r2b2, while a second block inside the first gives r0b0_r1b1_r2b2. The bare block name
    // holds the repeat count, with -1 for FOREVER. Points are numbered from 000 within their
    // block, as a _t and _v pair, so a wrong counter would merge points of different blocks.
    // Points outside a repeat sit directly under r0b0.
    check_rows({
        {"V1 1 0 5 DC 3 AC 1 90\n",
         "Instance:v1{Pin{StringValue:1} Pin{StringValue:0} InstanceMaster:vsource "
         "InstanceMasterType:device NamedValue:dc{IntegerValue:5} NamedValue:dc{IntegerValue:3} "
         "NamedValue:acmag{IntegerValue:1} NamedValue:acphase{IntegerValue:90}}",
         "", true, "bare value, DC and AC"},
        {"I1 0 out PULSE I1=0 I2=1m TD=0\n",
         "Instance:i1{Pin{StringValue:0} Pin{StringValue:out} InstanceMaster:isource "
         "InstanceMasterType:device SpecialFunction:pulse{NamedValue:v1{IntegerValue:0} "
         "NamedValue:v2{DoubleValue:1m} NamedValue:td{IntegerValue:0}}}",
         "", true, "the current keywords of a pulse name its levels"},
        {"V1 a 0 PWL REPEAT FOR 2 0 0 ENDREPEAT REPEAT FOR 3 1 1 ENDREPEAT\n",
         "Instance:v1{Pin{StringValue:a} Pin{StringValue:0} InstanceMaster:vsource "
         "InstanceMasterType:device SpecialFunction:pspice_pwl_waveform{"
         "NamedValue:r0b0_r1b1{IntegerValue:2} NamedValue:r0b0_r1b1_t000{IntegerValue:0} "
         "NamedValue:r0b0_r1b1_v000{IntegerValue:0} NamedValue:r0b0_r2b2{IntegerValue:3} "
         "NamedValue:r0b0_r2b2_t000{IntegerValue:1} NamedValue:r0b0_r2b2_v000{IntegerValue:1}}}",
         "", true, "repeat blocks one after the other"},
        {"V1 a 0 PWL REPEAT FOREVER 0 0 REPEAT FOR 2 1 1 ENDREPEAT ENDREPEAT\n",
         "Instance:v1{Pin{StringValue:a} Pin{StringValue:0} InstanceMaster:vsource "
         "InstanceMasterType:device SpecialFunction:pspice_pwl_waveform{"
         "NamedValue:r0b0_r1b1{IntegerValue:-1} NamedValue:r0b0_r1b1_t000{IntegerValue:0} "
         "NamedValue:r0b0_r1b1_v000{IntegerValue:0} NamedValue:r0b0_r1b1_r2b2{IntegerValue:2} "
         "NamedValue:r0b0_r1b1_r2b2_t000{IntegerValue:1} "
         "NamedValue:r0b0_r1b1_r2b2_v000{IntegerValue:1}}}",
         "", true, "a block nested in an endless one"},
        {"V1 a 0 PWL TIME_SCALE_FACTOR=2 VALUE_SCALE_FACTOR=3 (0 0) (1 1)\n",
         "Instance:v1{Pin{StringValue:a} Pin{StringValue:0} InstanceMaster:vsource "
         "InstanceMasterType:device SpecialFunction:pspice_pwl_waveform{"
         "NamedValue:xscale{IntegerValue:2} NamedValue:yscale{IntegerValue:3} "
         "NamedValue:r0b0_t000{IntegerValue:0} NamedValue:r0b0_v000{IntegerValue:0} "
         "NamedValue:r0b0_t001{IntegerValue:1} NamedValue:r0b0_v001{IntegerValue:1}}}",
         "", true, "scales, then points in parentheses"},
        {"V1 a 0 SIN(0 1 1k) FREQ=2k\n",
         "Instance:v1{Pin{StringValue:a} Pin{StringValue:0} InstanceMaster:vsource "
         "InstanceMasterType:device SpecialFunction:sin{NamedValue:vo{IntegerValue:0} "
         "NamedValue:va{IntegerValue:1} NamedValue:freq{DoubleValue:1k} "
         "NamedValue:freq{DoubleValue:2k}}}",
         "", true, "positional values, then a keyword given again"},
        {"V1 DC 0 5\n",
         "Instance:v1{Pin{StringValue:dc} Pin{StringValue:0} InstanceMaster:vsource "
         "InstanceMasterType:device NamedValue:dc{IntegerValue:5}}",
         "", true, "a node named DC before the pins are complete"},
        {"B1 1 0 V=v(2)*2 ; note\nR1 1 0 1\n",
         "Instance:b1{Pin{StringValue:1} Pin{StringValue:0} "
         "SpecialFunction:equation{NamedValue:equation{ExpressionValue:v(2)*2}} "
         "InstanceMaster:nonlinear_vcvs InstanceMasterType:device} "
         "Instance:r1{Pin{StringValue:1} Pin{StringValue:0} NamedValue:r{IntegerValue:1} "
         "InstanceMaster:resistor InstanceMasterType:device}",
         "", true, "V= to the end of the line, then the next statement"},
        {"B1 1 0 V=v(2)*2\n* note\nR1 1 0 1\n",
         "Instance:b1{Pin{StringValue:1} Pin{StringValue:0} "
         "SpecialFunction:equation{NamedValue:equation{ExpressionValue:v(2)*2}} "
         "InstanceMaster:nonlinear_vcvs InstanceMasterType:device} "
         "Instance:r1{Pin{StringValue:1} Pin{StringValue:0} NamedValue:r{IntegerValue:1} "
         "InstanceMaster:resistor InstanceMasterType:device}",
         "", true, "a comment line ends the value"},
        {"B2 a b I = {x +\n+ 1}\n",
         "Instance:b2{Pin{StringValue:a} Pin{StringValue:b} "
         "SpecialFunction:equation{NamedValue:equation{ExpressionValue:x+1}} "
         "InstanceMaster:nonlinear_vccs InstanceMasterType:device}",
         "", true, "I= over a continuation line"},
        {"E1 c 0 a 0 0.5 2\n",
         "Instance:e1{Pin{StringValue:c} Pin{StringValue:0} "
         "SpecialFunction:equation{NamedValue:equation{ExpressionValue:0.5+2*v(a,0)}} "
         "InstanceMaster:nonlinear_vcvs InstanceMasterType:device}",
         "", true, "offset and gain of a controlled source"},
        {"E1 a 0 POLY(18446744073709551615) c d 1\n",
         "Instance:e1{Pin{StringValue:a} Pin{StringValue:0} SpecialFunction:poly{"
         "NamedValue:dimension{IntegerValue:18446744073709551615}} InstanceMaster:nonlinear_vcvs "
         "InstanceMasterType:device}",
         "PARSER-4 The dimension 18446744073709551615 of POLY needs more control fields than a "
         "count holds.",
         false, "a dimension no count of controls holds"},
    });
}

// Options are renamed on the way into the tree: ABSTOL becomes iabstol, VNTOL becomes vabstol, and
// ITL4, METHOD and TRES move under analysis::transient. A flag without a value, such as NOPAGE,
// gets 1. Numbers keep their written text in lower case, so 1MEG stays 1meg and is not multiplied
// out; a suffix, point or exponent makes a DoubleValue, and plain digits an IntegerValue. Where
// the error falls decides what remains: .TEMP 27 leaves no node, but .OP 1 is complete before the
// stray 1, so Analysis:op stays although the parse fails.
TEST(isspice_statements, control_and_analyses) {
    // .TRAN values are assigned by position alone: 1N 100N 0 1N 0 1P fill tstep, tstop, tstart,
    // tmax, tshift and tmin. The 5 has no slot and is dropped without a message, and UIC is still
    // recognised after it. The sweeps order their numbers differently: .AC DEC 10 1 1MEG puts the
    // point count first, .DC VIN 0 5 0.1 puts the step last. Section names are lower-cased, so
    // .SECTION Fast is closed by .ENDSECTION fast, whereas a quoted include path must keep its
    // case because file systems may distinguish it. The include rows expect an empty
    // NetlistContainer, so they check the statement and not the content of a file.
    check_rows({
        {".OPTIONS RELTOL=1E-3 ABSTOL=1p VNTOL=1u NOPAGE\n",
         "NetlistContainer{Option:reltol{DoubleValue:1e-3} Option:iabstol{DoubleValue:1p} "
         "Option:vabstol{DoubleValue:1u} Option:nopage{IntegerValue:1}}",
         "", true, "the tolerances by the simulator's names"},
        {".OPTIONS ITL4=50 METHOD=GEAR TRES=1n\n",
         "NetlistContainer{Option:analysis::transient::maxiters{IntegerValue:50} "
         "Option:analysis::transient::method{StringValue:gear} "
         "Option:analysis::transient::tres{DoubleValue:1n}}",
         "", true, "the transient settings"},
        {".NODESET V(1)=2.5 V(out)=0\n",
         "Nodeset{NamedValue:1{DoubleValue:2.5} NamedValue:out{IntegerValue:0}}", "", true,
         "node values"},
        {".PARAM a=3 b={a^2}\n",
         "NetlistContainer{NamedValue:a{IntegerValue:3} NamedValue:b{ExpressionValue:a**2}}", "",
         true, "parameters"},
        {".TEMP 27\n", "", "PARSER-2", false, "no temperature statement"},
        {".SECTION Fast\nR1 a b 1\n.ENDSECTION fast\n",
         "SectionContainer:fast{Instance:r1{Pin{StringValue:a} Pin{StringValue:b} "
         "NamedValue:r{IntegerValue:1} InstanceMaster:resistor InstanceMasterType:device}}",
         "", true, "a section holds its statements"},
        {".INCLUDE \"My Lib.lib\" SECTION fast NOPRINT\n",
         "IncludeContainer:My Lib.lib{NetlistContainer NamedValue:section{StringValue:fast} "
         "NamedValue:noprint{IntegerValue:1}}",
         "", true, "a quoted file name keeps its case and blank"},
        {".LIB models.lib\n", "IncludeContainer:models.lib{NetlistContainer}", "", true,
         ".LIB reads as .INCLUDE"},
        {".FUNC F(X,Y) {X*Y^2}\n",
         "Function:f{FunctionArg:x FunctionArg:y FunctionExpression:x*y**2}", "", true,
         "a user function"},
        {".OP\n", "Analysis:op", "", true, "the operating point"},
        {".OP 1\n", "Analysis:op", "PARSER-2", false,
         "nothing may follow .OP: the statement stays, the rest of the line is an error"},
        {".TRAN 1N 100N 0 1N 0 1P 5 UIC\n",
         "Analysis:transient{NamedValue:tstep{DoubleValue:1n} NamedValue:tstop{DoubleValue:100n} "
         "NamedValue:tstart{IntegerValue:0} NamedValue:tmax{DoubleValue:1n} "
         "NamedValue:tshift{IntegerValue:0} NamedValue:tmin{DoubleValue:1p} "
         "NamedValue:uic{IntegerValue:1}}",
         "", true, "six times, the seventh dropped, then UIC"},
        {".AC DEC 10 1 1MEG\n",
         "Analysis:ac{Sweep{SweepVarType:freq NamedValue:type{StringValue:decade} "
         "NamedValue:np{IntegerValue:10} NamedValue:start{IntegerValue:1} "
         "NamedValue:stop{DoubleValue:1meg}}}",
         "", true, "a decade sweep"},
        {".DC VIN 0 5 0.1\n",
         "Analysis:dc{Sweep{SweepVar:vin NamedValue:type{StringValue:linear} "
         "NamedValue:start{IntegerValue:0} NamedValue:stop{IntegerValue:5} "
         "NamedValue:step{DoubleValue:0.1}}}",
         "", true, "a source sweep"},
    });
}

// What a second argument means depends on the variable: VDB(A,B) stores b as diff, V(A,TA) sets
// timeavg to 1, and I(A,B) keeps b under modifiers. A current through an X instance changes type,
// so I(X1) becomes xi with changed_to_xi set, while I(VIN) stays i; @X1[P] becomes xp in the same
// way. Colon names are turned round, from V(A:B:C) to c.b.a. The analysis comes from the
// statement: *#SAVE and *#ALIAS apply to all, *#VIEW and .PRINT name theirs, and .PROBE stands for
// transient.
TEST(isspice_statements, outputs) {
    // A directive counts only at the start of a line and as a whole word, so "*#savex" and a
    // "*#view" inside a comment leave neither a node nor a message. The rows also separate
    // warnings from errors. *#SAVE TA gives an empty container and a PARSER-4 but succeeds, while
    // *#SAVE with nothing after it fails. Inside a subcircuit *#SAVE keeps its node and only
    // warns; .PRINT there is a syntax error, yet reading resumes on the next line, so .ENDS still
    // closes the subcircuit and its pins remain in the tree. Commas belong inside a variable's
    // parentheses, not between variables.
    check_rows({
        {".PRINT TRAN V(OUT) I(X1) VDB(A,B)\n",
         "NetlistContainer{Output{NamedValue:anal{StringValue:transient} "
         "NamedValue:match{StringValue:out} NamedValue:type{StringValue:v}} "
         "Output{NamedValue:anal{StringValue:transient} NamedValue:match{StringValue:x1} "
         "NamedValue:changed_to_xi{IntegerValue:1} NamedValue:type{StringValue:xi}} "
         "Output{NamedValue:anal{StringValue:transient} NamedValue:match{StringValue:a} "
         "NamedValue:diff{StringValue:b} NamedValue:type{StringValue:vdb}}}",
         "", true, "voltages, an instance current, a difference"},
        {"*#SAVE V(1) I(VIN)\n",
         "NetlistContainer{Output{NamedValue:anal{StringValue:all} "
         "NamedValue:match{StringValue:1} NamedValue:type{StringValue:v}} "
         "Output{NamedValue:anal{StringValue:all} NamedValue:match{StringValue:vin} "
         "NamedValue:type{StringValue:i}}}",
         "", true, "saved for every analysis"},
        {"*#ALIAS VO V(3)\n",
         "NetlistContainer{Output{NamedValue:anal{StringValue:all} "
         "NamedValue:alias{StringValue:vo} "
         "NamedValue:match{StringValue:3} NamedValue:type{StringValue:v}}}",
         "", true, "an alias"},
        {"*#ALIAS VO V(OUT)\n",
         "NetlistContainer{Output{NamedValue:anal{StringValue:all} "
         "NamedValue:alias{StringValue:vo} "
         "NamedValue:match{StringValue:out} NamedValue:type{StringValue:v}}}",
         "", true, "an alias of a named node"},
        {"*#VIEW TRAN VO=V(1)*2 ; note\n",
         "NetlistContainer{Output{NamedValue:anal{StringValue:transient} "
         "NamedValue:alias{StringValue:vo} NamedValue:expr{ExpressionValue:v(1)*2}}}",
         "", true, "a view: its name and expression"},
        {".PROBE\n",
         "NetlistContainer{Output{NamedValue:anal{StringValue:transient} "
         "NamedValue:type{StringValue:v} NamedValue:matchtype{StringValue:hier_start}} "
         "Output{NamedValue:anal{StringValue:transient} NamedValue:type{StringValue:i} "
         "NamedValue:matchtype{StringValue:hier_start}}}",
         "", true, "every voltage and current"},
        {".PROBE/CSDF V(A,TA) I(A,B)\n",
         "NetlistContainer{Output{NamedValue:anal{StringValue:transient} "
         "NamedValue:match{StringValue:a} NamedValue:timeavg{IntegerValue:1} "
         "NamedValue:type{StringValue:v}} Output{NamedValue:anal{StringValue:transient} "
         "NamedValue:match{StringValue:a} NamedValue:type{StringValue:i} "
         "NamedValue:modifiers{StringValue:b}}}",
         "", true, "time average and other modifiers"},
        {".PRINT AC @X1[P] I(ALLX) V(A:B:C)\n",
         "NetlistContainer{Output{NamedValue:anal{StringValue:ac} NamedValue:match{StringValue:x1} "
         "NamedValue:changed_to_xp{IntegerValue:1} NamedValue:type{StringValue:xp}} "
         "Output{NamedValue:anal{StringValue:ac} NamedValue:type{StringValue:xi}} "
         "Output{NamedValue:anal{StringValue:ac} NamedValue:match{StringValue:c.b.a} "
         "NamedValue:type{StringValue:v}}}",
         "", true, "the bracket form, every instance, a name with colons"},
        {"*#SAVE TA\n", "NetlistContainer", "PARSER-4 Ignoring alias name in ouput signals.", true,
         "a bare word: only a warning"},
        {".PROBE V(1), I(R1)\n", "", "PARSER-2", false, "variables are separated by blanks"},
        {"*#SAVE\n", "", "PARSER-2", false, "a save line needs a variable"},
        {"* text mentioning *#view v(1)\n", "", "", true, "not a directive: a comment"},
        {"*#savex v(1)\n", "", "", true, "another word: a comment"},
        {"R1 1 2 10\n*#SAVE V(1)\n",
         "Instance:r1{Pin{StringValue:1} Pin{StringValue:2} NamedValue:r{IntegerValue:10} "
         "InstanceMaster:resistor InstanceMasterType:device} "
         "NetlistContainer{Output{NamedValue:anal{StringValue:all} "
         "NamedValue:match{StringValue:1} NamedValue:type{StringValue:v}}}",
         "", true, "a directive after a statement"},
        {"R1 1 2 10\n* plain\n*#SAVE V(1)\n",
         "Instance:r1{Pin{StringValue:1} Pin{StringValue:2} NamedValue:r{IntegerValue:10} "
         "InstanceMaster:resistor InstanceMasterType:device} "
         "NetlistContainer{Output{NamedValue:anal{StringValue:all} "
         "NamedValue:match{StringValue:1} NamedValue:type{StringValue:v}}}",
         "", true, "a directive after a comment line"},
        {".SUBCKT AMP IN OUT\n*#SAVE V(IN)\nR1 IN OUT 1k\n.ENDS\n",
         "Subcircuit:amp{Pin{StringValue:in} Pin{StringValue:out} "
         "NetlistContainer{Output{NamedValue:anal{StringValue:all} "
         "NamedValue:match{StringValue:in} NamedValue:type{StringValue:v}}} "
         "Instance:r1{Pin{StringValue:in} Pin{StringValue:out} NamedValue:r{DoubleValue:1k} "
         "InstanceMaster:resistor InstanceMasterType:device}}",
         "PARSER-4 *#SAVE inside a subcircuit saves no signal; save the node from the top "
         "level by its hierarchical name.",
         true, "a save line in a subcircuit keeps its container there, with a warning"},
        {".SUBCKT AMP IN OUT\n.PRINT TRAN V(IN)\n.ENDS\n",
         "Subcircuit:amp{Pin{StringValue:in} Pin{StringValue:out}}", "PARSER-2", false,
         "no print line in a subcircuit: the line is an error, the subcircuit goes on"},
    });
}

} // namespace
