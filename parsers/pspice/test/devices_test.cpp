// Switches, controlled sources, semiconductor devices, transmission lines, IBIS buffers and the
// digital lines that are refused: the instance trees, the keywords each line takes, the state
// a line leaves for the next (pins_complete, the control fields of a POLY dimension).
#include "support/pspice_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pspice_testing::check_rows;
using pspice_testing::parse_statements;

// Covers S lines, which take four pins, and W lines, which take two pins and then the name of the
// controlling source, stored as vctrl. The model name becomes the InstanceMaster, and no
// InstanceMasterType follows, unlike the built-in masters of the controlled sources below.
TEST(pspice_devices, switches) {
    // A row holds the input, the expected tree, the expected messages, the expected result and the
    // reason for the case. A false result does not imply an empty tree: in "SMOD ON" the switch is
    // already complete at SMOD, so it stays while ON gives PARSER-2. Without a model no instance
    // is complete, and the tree is empty.
    check_rows({
        {"S1 1 2 3 4 SMOD\n",
         "Instance:s1{Pin{StringValue:1} Pin{StringValue:2} Pin{StringValue:3} "
         "Pin{StringValue:4} InstanceMaster:smod}",
         "", true, "four pins and the model, no master type"},
        {"W1 1 2 VC WMOD\n",
         "Instance:w1{Pin{StringValue:1} Pin{StringValue:2} NamedValue:vctrl{StringValue:vc} "
         "InstanceMaster:wmod}",
         "", true, "the controlling source"},
        {"S1 1 2 3 4 SMOD ON\n",
         "Instance:s1{Pin{StringValue:1} Pin{StringValue:2} Pin{StringValue:3} "
         "Pin{StringValue:4} InstanceMaster:smod}",
         "PARSER-2", false, "the line ends with the model: the switch stays, the rest is an error"},
        {"S1 1 2 3 4\n", "", "PARSER-3", false, "no model"},
        {"S1 1 2 3 4 %SMOD%\n", "", "PARSER-3", false, "no model alias"},
        {"W1 (1 2) VC WMOD\n", "", "PARSER-2", false, "no parenthesised pins"},
    });
}

// The letter decides how the control is read. G and E take four pins, the last two being the
// controlling nodes; F and H take two pins and a source name kept as vctrl. The gain is stored as
// coeff, and the masters are vccs, vcvs, cccs and ccvs, each with the type "device". Parentheses
// around the pins are accepted on F but are a syntax error on G.
TEST(pspice_devices, linear_controlled_sources) {
    // The value form decides the node type: 2M gives the double 2m, 5 an integer, and GM a string
    // that might be an expression. TRANSFORMER has n1 and n2 and no coeff, and VALUE= has only the
    // two output pins, with an equation function and the master nonlinear_vcvs. For ERROR={X} the
    // warning leaves the result true, and the tree still holds an error entry whose value is 0
    // instead of X.
    check_rows({
        {"G1 OUT 0 IN 0 2M\n",
         "Instance:g1{Pin{StringValue:out} Pin{StringValue:0} Pin{StringValue:in} "
         "Pin{StringValue:0} NamedValue:coeff{DoubleValue:2m} InstanceMaster:vccs "
         "InstanceMasterType:device}",
         "", true, "a transconductance"},
        {"E1 A B C D 2 M=3 IC=1 MI=2\n",
         "Instance:e1{Pin{StringValue:a} Pin{StringValue:b} Pin{StringValue:c} "
         "Pin{StringValue:d} NamedValue:coeff{IntegerValue:2} NamedValue:m{IntegerValue:3} "
         "NamedValue:ic{IntegerValue:1} NamedValue:mi{IntegerValue:2} InstanceMaster:vcvs "
         "InstanceMasterType:device}",
         "", true, "a gain and its parameters"},
        {"F1 (A B) VX 5\n",
         "Instance:f1{Pin{StringValue:a} Pin{StringValue:b} NamedValue:vctrl{StringValue:vx} "
         "NamedValue:coeff{IntegerValue:5} InstanceMaster:cccs InstanceMasterType:device}",
         "", true, "a current gain, pins in parentheses"},
        {"H1 A B VX 1K\n",
         "Instance:h1{Pin{StringValue:a} Pin{StringValue:b} NamedValue:vctrl{StringValue:vx} "
         "NamedValue:coeff{DoubleValue:1k} InstanceMaster:ccvs InstanceMasterType:device}",
         "", true, "a transresistance"},
        {"G1 A B C D GM\n",
         "Instance:g1{Pin{StringValue:a} Pin{StringValue:b} Pin{StringValue:c} "
         "Pin{StringValue:d} NamedValue:coeff{StringButMightBeExpressionValue:gm} "
         "InstanceMaster:vccs InstanceMasterType:device}",
         "", true, "a gain by name"},
        {"E1 A B TRANSFORMER C D N1=100 N2=10\n",
         "Instance:e1{Pin{StringValue:a} Pin{StringValue:b} Pin{StringValue:c} "
         "Pin{StringValue:d} NamedValue:n1{IntegerValue:100} NamedValue:n2{IntegerValue:10} "
         "InstanceMaster:transformer InstanceMasterType:device}",
         "", true, "a transformer"},
        {"E1 A B VALUE={V(C)*2}\n",
         "Instance:e1{Pin{StringValue:a} Pin{StringValue:b} SpecialFunction:equation{"
         "NamedValue:equation{ExpressionValue:v(c)*2}} InstanceMaster:nonlinear_vcvs "
         "InstanceMasterType:device}",
         "", true, "a function"},
        {"G1 A B C D 1 ERROR={X}\n",
         "Instance:g1{Pin{StringValue:a} Pin{StringValue:b} Pin{StringValue:c} "
         "Pin{StringValue:d} NamedValue:coeff{IntegerValue:1} "
         "NamedValue:error{ExpressionValue:0} InstanceMaster:vccs InstanceMasterType:device}",
         "PARSER-4  ERROR Function is not supported.", true, "ERROR is dropped with a warning"},
        {"E1 A B TRANSFORMER C D IC=1\n", "", "PARSER-2", false, "no IC on a transformer"},
        {"G1 (A B) C D 1\n", "", "PARSER-2", false, "no parentheses on G and E"},
        {"G1 A B C D\n", "", "PARSER-2", false, "no gain"},
        {"F1 A B VX\n", "", "PARSER-2", false, "no gain"},
    });
}

// State set by one line must not leak into the next, even when the first line fails halfway. Two
// kinds are covered: how many control fields a POLY dimension takes (one source name on H and F, a
// node pair on E) and whether the scanner treats words as keywords, which depends on the pins
// being complete.
TEST(pspice_devices, control_fields_follow_the_line) {
    // Two dimensions take two nodes each, so "a 0 c 0" fills ctrl1p to ctrl2n and the remaining "0
    // 1 1" become p0 to p2, giving num_coeff 3. With the one-name setting of an H line left over,
    // the controls would end after "a 0" and "c 0 0 1 1" would be left for the coefficients.
    std::string const e1 = "Instance:e1{Pin{StringValue:b} Pin{StringValue:0} SpecialFunction:poly{"
                           "NamedValue:dimension{IntegerValue:2} NamedValue:ctrl1p{StringValue:a} "
                           "NamedValue:ctrl1n{StringValue:0} NamedValue:ctrl2p{StringValue:c} "
                           "NamedValue:ctrl2n{StringValue:0} NamedValue:p0{IntegerValue:0} "
                           "NamedValue:p1{IntegerValue:1} NamedValue:p2{IntegerValue:1} "
                           "NamedValue:num_coeff{IntegerValue:3}} InstanceMaster:nonlinear_vcvs "
                           "InstanceMasterType:device}";
    // Here a dimension takes one name: VX and VY fill ctrl1 and ctrl2, without the p and n
    // suffixes, and "0 1 1" are again the three coefficients.
    std::string const h1 = "Instance:h1{Pin{StringValue:a} Pin{StringValue:b} SpecialFunction:poly{"
                           "NamedValue:dimension{IntegerValue:2} NamedValue:ctrl1{StringValue:vx} "
                           "NamedValue:ctrl2{StringValue:vy} NamedValue:p0{IntegerValue:0} "
                           "NamedValue:p1{IntegerValue:1} NamedValue:p2{IntegerValue:1} "
                           "NamedValue:num_coeff{IntegerValue:3}} InstanceMaster:nonlinear_ccvs "
                           "InstanceMasterType:device}";
    // These rows carry no messages and no result flag, since only the tree left by the later line
    // matters. In all but the first row the line before it is faulty on purpose, by an empty "M="
    // or a stray OFF.
    struct row {
        std::string text;
        std::string tree;
        char const* why;
    } const rows[] = {
        {"H1 A B POLY(2) VX VY 0 1 1\nE1 b 0 POLY(2) a 0 c 0 0 1 1\n", h1 + " " + e1,
         "one controlling source a dimension on H, two nodes again on E"},
        {"F1 A B VX M=\nE1 b 0 POLY(2) a 0 c 0 0 1 1\n", e1,
         "after a faulty F line the E line still reads node pairs"},
        {"M1 D G S B NMOD OFF\nE1 b 0 POLY(2) a 0 c 0 0 1 1\n", e1,
         "a dropped MOSFET line does not make the next line's words keywords"},
        {".SUBCKT S A\nF1 A B VX M=\nE1 b 0 POLY(2) a 0 c 0 0 1 1\n.ENDS\n",
         "Subcircuit:s{Pin{StringValue:a} " + e1 + "}",
         "also after a faulty line in a subcircuit body"},
        {"G1 a b c d 1 M=\nD1 dc ac DMOD\n",
         "Instance:d1{Pin{StringValue:dc} Pin{StringValue:ac} InstanceMaster:dmod}",
         "after a faulty G line, DC and AC before the pins are names"},
    };
    // Both lines of a row go through a single parse_statements call, so any state the first one
    // leaves is still there when the second is read. Splitting them into separate calls would
    // defeat the test.
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        auto const parsed = parse_statements(r.text);
        // A faulty line adds no node, so in those rows the tree is that of the following line
        // alone. Where both lines are good, their instances are joined by one space, as in h1 + "
        // " + e1.
        EXPECT_EQ(dialect_testing::one_line_children(*parsed.root), r.tree);
    }
}

// Words that stay syntax errors: HEAT, W and DC on a resistor, "&" at a line end outside a
// bit pattern.
TEST(pspice_devices, kept_syntax_errors) {
    // Every row expects PARSER-2 and an empty tree, so the whole line is lost and not just the
    // word at fault. The refusals depend on the element: W is accepted on a MOSFET, and L on a
    // resistor is kept with a warning. In the last row M=2 is a valid parameter of an E line; what
    // fails is the "&" before the "+" continuation.
    check_rows({
        {"R1 a b 1k HEAT=1\n", "", "PARSER-2", false, "HEAT on a resistor"},
        {"R1 a b 1k W=1u\n", "", "PARSER-2", false, "W on a resistor"},
        {"R1 a b DC=1\n", "", "PARSER-2", false, "DC on a resistor"},
        {"R1 a b POLY(1) c d 0 1 HEAT=1\n", "", "PARSER-2", false, "also after a function"},
        {"E1 a 0 b 0 2 &\n+ M=2\n", "", "PARSER-2", false, "& continues only a bit pattern"},
    });
}

// Q and J lines take a variable number of pins, so the model is found by position: the last name
// of the run is the model and the names before it are pins. "C B E QMOD" has three pins, "C B E S
// QMOD" four. In "C B E QMOD AREA 2" the run ends with AREA, so qmod turns into the fourth pin,
// area into the master and 2 into the area value. A number before the model, as in "C B E 0 QMOD",
// is a pin; after it, it is the area.
TEST(pspice_devices, semiconductors) {
    // Diodes have exactly two pins, so a name after the model is not taken for another pin: AVAL
    // becomes the area. Areas are not merged; "2 AREA=3" yields two area entries in source order.
    // A MOSFET needs exactly four pins, takes no positional value, and closes with a granite::unit
    // entry of m after any parameters. OFF is read as a name on a JFET, but is an error after a
    // bipolar, diode or MOSFET model.
    check_rows({
        {"Q1 C B E QMOD\n",
         "Instance:q1{Pin{StringValue:c} Pin{StringValue:b} Pin{StringValue:e} "
         "InstanceMaster:qmod}",
         "", true, "three pins"},
        {"Q1 C B E S QMOD\n",
         "Instance:q1{Pin{StringValue:c} Pin{StringValue:b} Pin{StringValue:e} "
         "Pin{StringValue:s} InstanceMaster:qmod}",
         "", true, "a substrate pin"},
        {"Q1 C B E QMOD 3\n",
         "Instance:q1{Pin{StringValue:c} Pin{StringValue:b} Pin{StringValue:e} "
         "InstanceMaster:qmod NamedValue:area{IntegerValue:3}}",
         "", true, "a positional area"},
        {"Q1 C B E 0 QMOD\n",
         "Instance:q1{Pin{StringValue:c} Pin{StringValue:b} Pin{StringValue:e} "
         "Pin{StringValue:0} InstanceMaster:qmod}",
         "", true, "a number is always a pin"},
        {"Q1 C B E QMOD AREA 2\n",
         "Instance:q1{Pin{StringValue:c} Pin{StringValue:b} Pin{StringValue:e} "
         "Pin{StringValue:qmod} InstanceMaster:area NamedValue:area{IntegerValue:2}}",
         "", true, "AREA without = is a name"},
        {"Q1 C B OFF QMOD\n",
         "Instance:q1{Pin{StringValue:c} Pin{StringValue:b} Pin{StringValue:off} "
         "InstanceMaster:qmod}",
         "", true, "OFF among the pins is a pin"},
        {"Q1 (C B E) QMOD (2) M=2\n",
         "Instance:q1{Pin{StringValue:c} Pin{StringValue:b} Pin{StringValue:e} "
         "InstanceMaster:qmod NamedValue:area{IntegerValue:2} NamedValue:m{IntegerValue:2}}",
         "", true, "parenthesised pins and area"},
        {"D1 A K DMOD\n", "Instance:d1{Pin{StringValue:a} Pin{StringValue:k} InstanceMaster:dmod}",
         "", true, "a diode"},
        {"D3 A K DMOD 2 AREA=3 M=4\n",
         "Instance:d3{Pin{StringValue:a} Pin{StringValue:k} InstanceMaster:dmod "
         "NamedValue:area{IntegerValue:2} NamedValue:area{IntegerValue:3} "
         "NamedValue:m{IntegerValue:4}}",
         "", true, "both areas kept, the positional one first"},
        {"D1 A K DMOD AVAL\n",
         "Instance:d1{Pin{StringValue:a} Pin{StringValue:k} InstanceMaster:dmod "
         "NamedValue:area{StringButMightBeExpressionValue:aval}}",
         "", true, "a diode's area by name"},
        {"D1 A K %DALIAS% 2\n",
         "Instance:d1{Pin{StringValue:a} Pin{StringValue:k} InstanceMasterAlias:dalias "
         "NamedValue:area{IntegerValue:2}}",
         "", true, "a model alias"},
        {"J1 D G S JMOD 2\n",
         "Instance:j1{Pin{StringValue:d} Pin{StringValue:g} Pin{StringValue:s} "
         "InstanceMaster:jmod NamedValue:area{IntegerValue:2}}",
         "", true, "a JFET"},
        {"J1 D G S JMOD OFF\n",
         "Instance:j1{Pin{StringValue:d} Pin{StringValue:g} Pin{StringValue:s} "
         "Pin{StringValue:jmod} InstanceMaster:off}",
         "", true, "OFF after a JFET's model reads a fourth pin"},
        {"M1 D G S B NMOD L=1U W=2U AD=1p PS=3u NRD=1 M=2\n",
         "Instance:m1{Pin{StringValue:d} Pin{StringValue:g} Pin{StringValue:s} "
         "Pin{StringValue:b} InstanceMaster:nmod NamedValue:l{DoubleValue:1u} "
         "NamedValue:w{DoubleValue:2u} NamedValue:ad{DoubleValue:1p} "
         "NamedValue:ps{DoubleValue:3u} NamedValue:nrd{IntegerValue:1} "
         "NamedValue:m{IntegerValue:2} NamedValue:granite::unit{StringValue:m}}",
         "", true, "a MOSFET ends with its unit mark"},
        {"M2 (D G S B) %NM%\n",
         "Instance:m2{Pin{StringValue:d} Pin{StringValue:g} Pin{StringValue:s} "
         "Pin{StringValue:b} InstanceMasterAlias:nm NamedValue:granite::unit{StringValue:m}}",
         "", true, "also without parameters"},
        {"Q1 C B E QMOD OFF\n", "", "PARSER-3", false, "no OFF after a bipolar model"},
        {"D1 A K DMOD OFF\n", "", "PARSER-3", false, "no OFF on a diode"},
        {"M1 D G S B NMOD OFF\n", "", "PARSER-2", false, "no OFF on a MOSFET"},
        {"M1 D G S B NMOD 2\n", "", "PARSER-2", false, "no positional value on a MOSFET"},
        {"D1 A K DMOD IC=0.6\n", "", "PARSER-3", false, "no initial condition"},
        {"Q1 C B E QMOD TEMP=30\n", "", "PARSER-3", false, "no temperature"},
        {"M1 D G S NMOD\n", "", "PARSER-3", false, "three MOSFET pins"},
        {"D1 A DMOD\n", "", "PARSER-3", false, "one diode pin"},
        {"Q1 C B QMOD\n", "", "PARSER-2", false, "two bipolar pins"},
    });
}

// The word after the four pins selects one of two layouts. With parameters or nothing, the master
// is the built-in tline of type "device" and comes after the parameters. With a model name, that
// name is the master, has no type, and comes before the parameters. A bare number straight after
// the pins is refused, since a positional length is only read after a model.
TEST(pspice_devices, transmission_lines) {
    // Z0 and ZO are both stored as zo. The IC list is split in order into icv1, ici1, icv2 and
    // ici2, so "IC=1 2m 0 0" sets ici1 to 2m, and a list of two values is an error. A length may
    // be given once: after "tmod 0.5" the line is complete, so it stays in the tree with len 0.5
    // while LEN=1 gives PARSER-2 and a false result.
    check_rows({
        {"T1 a 0 b 0 Z0=50 TD=1n\n",
         "Instance:t1{Pin{StringValue:a} Pin{StringValue:0} Pin{StringValue:b} "
         "Pin{StringValue:0} NamedValue:zo{IntegerValue:50} NamedValue:td{DoubleValue:1n} "
         "InstanceMaster:tline InstanceMasterType:device}",
         "", true, "a lossless line"},
        {"T1 a 0 b 0 ZO=50 F=1g NL=0.25 IC=1 2m 0 0\n",
         "Instance:t1{Pin{StringValue:a} Pin{StringValue:0} Pin{StringValue:b} "
         "Pin{StringValue:0} NamedValue:zo{IntegerValue:50} NamedValue:f{DoubleValue:1g} "
         "NamedValue:nl{DoubleValue:0.25} NamedValue:icv1{IntegerValue:1} "
         "NamedValue:ici1{DoubleValue:2m} NamedValue:icv2{IntegerValue:0} "
         "NamedValue:ici2{IntegerValue:0} InstanceMaster:tline InstanceMasterType:device}",
         "", true, "ZO, frequency, length and the four initial values"},
        {"T1 (a 0 b 0)\n",
         "Instance:t1{Pin{StringValue:a} Pin{StringValue:0} Pin{StringValue:b} "
         "Pin{StringValue:0} InstanceMaster:tline InstanceMasterType:device}",
         "", true, "no parameter"},
        {"T1 a 0 b 0 tmod\n",
         "Instance:t1{Pin{StringValue:a} Pin{StringValue:0} Pin{StringValue:b} "
         "Pin{StringValue:0} InstanceMaster:tmod}",
         "", true, "a model"},
        {"T1 a 0 b 0 tmod 0.5\nT2 a 0 b 0 tmod LEN=0.5 R=1\n",
         "Instance:t1{Pin{StringValue:a} Pin{StringValue:0} Pin{StringValue:b} "
         "Pin{StringValue:0} InstanceMaster:tmod NamedValue:len{DoubleValue:0.5}} "
         "Instance:t2{Pin{StringValue:a} Pin{StringValue:0} Pin{StringValue:b} "
         "Pin{StringValue:0} InstanceMaster:tmod NamedValue:len{DoubleValue:0.5} "
         "NamedValue:r{IntegerValue:1}}",
         "", true, "a length by position or by keyword"},
        {"T1 a 0 b 0 tmod 0.5 LEN=1\n",
         "Instance:t1{Pin{StringValue:a} Pin{StringValue:0} Pin{StringValue:b} "
         "Pin{StringValue:0} InstanceMaster:tmod NamedValue:len{DoubleValue:0.5}}",
         "PARSER-2", false, "the line stays; the rest is an error"},
        {"T1 a 0 b 0 50\n", "", "PARSER-2", false, "a value without a model"},
        {"T1 a 0 b 0 IC=1 2\n", "", "PARSER-2", false, "IC needs four values"},
        {"T1 a 0 b\n", "", "PARSER-2", false, "three pins of a line"},
    });
}

// The nets of a B line are bare StringValue nodes, not Pin nodes as on other devices. A bus is
// expanded in the order written, so d[1:0] gives d[1] and then d[0], which already makes two nets.
TEST(pspice_devices, ibis_buffers) {
    // Some keywords are stored under another name: TYP as type, RAMP_FWF as ramp_fwp and RAMP_RWF
    // as ramp_rwp. Settings such as INTERPOL must be integers yet are stored as strings, while
    // C_COM_PC and FWF_TUNE stay doubles. Values are lower-cased except the file name, where case
    // can matter to the file system.
    check_rows({
        {"B1 IN OUT VDD GND FILE='Drv.ibs' MODEL=DRV50 TYP=MIN\n",
         "Instance:b1{StringValue:in StringValue:out StringValue:vdd StringValue:gnd "
         "NamedValue:file{StringValue:Drv.ibs} NamedValue:model{StringValue:drv50} "
         "NamedValue:type{StringValue:min} InstanceMaster:ibis InstanceMasterType:device}",
         "", true, "the file keeps its case"},
        {"B2 d[1:0] FILE=x.ibs BUFFER=B1 POWER=On INTERPOL=2 RAMP_FWF=1 RAMP_RWF=0 "
         "C_COM_PC=1p FWF_TUNE=0.1\n",
         "Instance:b2{StringValue:d[1] StringValue:d[0] NamedValue:file{StringValue:x.ibs} "
         "NamedValue:buffer{StringValue:b1} NamedValue:power{StringValue:on} "
         "NamedValue:interpol{StringValue:2} NamedValue:ramp_fwp{StringValue:1} "
         "NamedValue:ramp_rwp{StringValue:0} NamedValue:c_com_pc{DoubleValue:1p} "
         "NamedValue:fwf_tune{DoubleValue:0.1} InstanceMaster:ibis InstanceMasterType:device}",
         "", true, "a bus, the integer settings as texts"},
        {"B1 A B C\n", "", "PARSER-2", false, "too few nets: no parameter"},
        {"B1 A B INTERPOL=x\n", "", "PARSER-3", false, "a name where an integer is needed"},
    });
}

// Digital lines that are well formed are recognised and then refused: each leaves an
// IgnoreNode:digital in the tree and its own PARSER-4 message, and the result is false. The parse
// goes on afterwards, so U, N and O lines in a row give three nodes and three messages.
TEST(pspice_devices, digital_lines_are_refused) {
    // Malformed digital lines are ordinary syntax errors without an IgnoreNode. The blank before
    // the parenthesis counts: "NAND (2)" is read as a gate, "NAND(2)" fails with PARSER-3.
    check_rows({
        {"U1 NAND (2) a b\n", "IgnoreNode:digital", "PARSER-4 Digital device(U) is not supported.",
         false, "a gate"},
        {"U1 INV a b\nN1 a b c din dgtlnet=x io_std\nO1 a b dout\n",
         "IgnoreNode:digital IgnoreNode:digital IgnoreNode:digital",
         "PARSER-4 Digital device(U) is not supported.; PARSER-4 Digital input device(N) is not "
         "supported.; PARSER-4 Digital output device(O) is not supported.",
         false, "each line reported"},
        {"U1 NAND(2) a b\n", "", "PARSER-3", false, "the type against its parenthesis"},
        {"N1 a\n", "", "PARSER-2", false, "an input device needs a name after its pins"},
    });
}

} // namespace
