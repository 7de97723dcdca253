// Subcircuit definitions (pins, parameter groups, bodies, nesting, errors inside a body),
// instances with and without PARAMS:, and parameter lines.
#include "support/pspice_support.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

namespace {

using pspice_testing::check_rows;
using pspice_testing::parse_statements;

// Complete with its own closing brace, so it can be appended as the last child of a subcircuit,
// which then needs one more brace.
char const* const csResistor = "Instance:r1{Pin{StringValue:in} Pin{StringValue:out} "
                               "NamedValue:r{DoubleValue:1k} InstanceMaster:resistor "
                               "InstanceMasterType:device}";

TEST(pspice_subcircuits, definitions) {
    std::string const amp = std::string("Subcircuit:amp{Pin{StringValue:in} Pin{StringValue:out} "
                                        "NamedValue:gain{IntegerValue:10} ") +
                            csResistor + "}";
    std::string const s1 = "Subcircuit:s1{Pin{StringValue:a} NamedValue:x{IntegerValue:1} "
                           "NamedValue:y{IntegerValue:2}}";
    // The analysis row takes c_str() of a temporary string, which lives until this whole call has
    // ended; moved into a variable of its own, that pointer would dangle. In the same row .TRAN
    // fails the parse, yet the pins and R1 remain in the tree. In the S3 row the body's .PARAM
    // values become direct children of the subcircuit, without the NetlistContainer that a
    // top-level .PARAM gets.
    check_rows({
        {".SUBCKT AMP IN OUT PARAMS: GAIN=10\nR1 IN OUT 1K\n.ENDS AMP\n", amp.c_str(), "", true,
         "pins, parameters, then the body"},
        {".SUBCKT AMP IN OUT PARAMS: GAIN=10\nR1 IN OUT 1K\n.ENDS OTHER\n", amp.c_str(), "", true,
         "any name closes the subcircuit"},
        {".subckt amp in out params : gain=10\nR1 IN OUT 1K\n.ends\n", amp.c_str(), "", true,
         ".ENDS alone, a blank before the colon"},
        {".SUBCKT S1 A PARAMS: X=1 PARAMS: Y=2\n.ENDS\n", s1.c_str(), "", true, "two groups"},
        {".SUBCKT S1 A PARAMS: PARAMS: X=1 Y=2\n.ENDS\n", s1.c_str(), "", true,
         "a doubled keyword is one group"},
        {".SUBCKT S2 A OPTIONAL: DPWR=$G_DPWR TEXT: FILE=ABC\n.ENDS\n",
         "Subcircuit:s2{Pin{StringValue:a} OptionalPin:dpwr{StringValue:$g_dpwr} "
         "NamedValue:file{StringValue:abc}}",
         "", true, "optional pins and text parameters hold plain texts"},
        {".SUBCKT S3 PARAMS: K=1\n.PARAM K2=2 K3={K*3}\n.MODEL DX D\n.FUNC F(X) {X*K}\n"
         ".IC V(a)=1\n.ENDS\n",
         "Subcircuit:s3{NamedValue:k{IntegerValue:1} NamedValue:k2{IntegerValue:2} "
         "NamedValue:k3{ExpressionValue:k*3} Model:dx{ModelMaster:diode} "
         "Function:f{FunctionArg:x FunctionExpression:x*k} "
         "InitialCondition{InitialConditionVoltage{NamedValue:a{IntegerValue:1}}}}",
         "", true, "no pins; a body's .PARAM, model, function and initial condition"},
        {".SUBCKT OUTER A\n.SUBCKT INNER B\nR1 B 0 1\n.ENDS INNER\nX1 A INNER\n.ENDS OUTER\n",
         "Subcircuit:outer{Pin{StringValue:a} Subcircuit:inner{Pin{StringValue:b} "
         "Instance:r1{Pin{StringValue:b} Pin{StringValue:0} NamedValue:r{IntegerValue:1} "
         "InstanceMaster:resistor InstanceMasterType:device}} Instance:x1{Pin{StringValue:a} "
         "InstanceMaster:inner}}",
         "", true, "a nested subcircuit is a child"},
        {".SUBCKT AMP IN OUT\n.TRAN 1n 1u\nR1 IN OUT 1K\n.ENDS\n",
         (std::string("Subcircuit:amp{Pin{StringValue:in} Pin{StringValue:out} ") + csResistor +
          "}")
             .c_str(),
         "PARSER-2", false, "an analysis in a body: one error, the body goes on"},
        {".ENDS\nR2 a b 1\n",
         "Instance:r2{Pin{StringValue:a} Pin{StringValue:b} NamedValue:r{IntegerValue:1} "
         "InstanceMaster:resistor InstanceMasterType:device}",
         "PARSER-2", false, ".ENDS outside a subcircuit"},
        {".SUBCKT AMP IN OUT\nR1 IN OUT 1K\n", "", "PARSER-2", false, "no .ENDS"},
    });
}

TEST(pspice_subcircuits, instances_and_parameter_lines) {
    std::string const x1 = "Instance:x1{Pin{StringValue:a} Pin{StringValue:b} "
                           "InstanceMaster:amp NamedValue:gain{IntegerValue:5}}";
    // The last word before the parameters is the master and the words before it are pins, so A B
    // AMP gives pins a and b, and X2 AMP gives no pin. Braces make G an ExpressionValue; the bare
    // name GVAL cannot be told from a text yet, and its node type says so.
    check_rows({
        {"X1 A B AMP PARAMS: GAIN=5\n", x1.c_str(), "", true, "with PARAMS:"},
        {"X1 A B AMP GAIN=5\n", x1.c_str(), "", true, "without: the same tree"},
        {"X1 A B AMP PARAMS: PARAMS: GAIN=5\n", x1.c_str(), "", true, "a doubled keyword"},
        {"X2 AMP\n", "Instance:x2{InstanceMaster:amp}", "", true, "a master alone"},
        {"X3 AMP G={A*2}\n", "Instance:x3{InstanceMaster:amp NamedValue:g{ExpressionValue:a*2}}",
         "", true, "a master alone with a parameter"},
        {"X4 A B AMP G=GVAL\n",
         "Instance:x4{Pin{StringValue:a} Pin{StringValue:b} InstanceMaster:amp "
         "NamedValue:g{StringButMightBeExpressionValue:gval}}",
         "", true, "a parameter by name might be an expression"},
        {"PGAIN 10\n", "NamedValue:pgain{IntegerValue:10}", "", true, "a parameter line"},
    });
}

// The notice goes to standard output, and the line defines nothing.
TEST(pspice_subcircuits, parameter_lines_with_temperature_coefficients) {
    for (char const* line : {"PGAIN 10 TC=0.1\n", "PGAIN 10 TC=0.1 0.2\n", "PGAIN 10 TC1=0.1\n",
                             "PGAIN 10 TC2=0.1\n"}) {
        SCOPED_TRACE(line);
        std::ostringstream captured;
        // Standard output is redirected for the parse alone. The old buffer must be put back
        // before captured is destroyed, or std::cout would keep a pointer to a dead buffer.
        auto* const previous = std::cout.rdbuf(captured.rdbuf());
        auto const parsed = parse_statements(line);
        std::cout.rdbuf(previous);
        EXPECT_TRUE(parsed.ok);
        // Comparing the whole output proves one notice per line, also for TC=0.1 0.2 with its two
        // coefficients.
        EXPECT_EQ(captured.str(),
                  "Warning: PARAMETER statements with temperature coefficients are not "
                  "supported.\n");
        EXPECT_EQ(dialect_testing::one_line_children(*parsed.root), "NetlistContainer");
    }
}

} // namespace

namespace {

// Statement locations run from the first token to the last field before the line end (over
// continuation lines; a subcircuit to the end of its .ENDS line); transmission lines and
// switches keep none, a table's input keeps its own.
TEST(pspice_subcircuits, locations) {
    auto const parsed = pspice_testing::parse_statements(
        ".MODEL D1 D(IS=1\n+ N=2)\n.SUBCKT A B\nR1 B 0 1\n.ENDS A\nX1 B A P=1\nT1 a 0 b 0 Z0=1\n"
        "S1 1 2 3 4 SM\nE1 a 0 TABLE {V(x)} (1,2)\nQ1 c b e QM 2\n");
    std::string const tree = parsed.tree(true);
    std::string found;
    // Collects each location from its opening bracket through the closing pair, in the order of
    // the printed tree, so the subcircuit comes before the resistor inside it.
    for (std::size_t at = tree.find(" ["); at != std::string::npos; at = tree.find(" [", at + 1))
        found += tree.substr(at + 1, tree.find("]]", at) - at + 1) + " ";
    EXPECT_EQ(found, "[t.cir[1:1-2:6]] [t.cir[3:1-5:8]] [t.cir[4:1-4:9]] [t.cir[6:1-6:11]] "
                     "[t.cir[9:1-9:26]] [t.cir[9:14-9:20]] [t.cir[10:1-10:14]] ");
}

} // namespace
