// Controlled sources: the linear, table and smoothed forms, and their messages.
#include "support/spectre_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how controlled source statements are rewritten into instances, and which messages they
// give on the way. Linear sources keep their master and turn the gain into coeff, while table,
// smoothed and polynomial sources get a nonlinear_ master and a SpecialFunction child that takes
// over the control pins or probes. The tables go through check_rows, which compares the one-line
// tree and the messages, and the macros here shorten the repeated parts of those trees. The last
// test parses faulty statements itself, because it also has to show that reading goes on with the
// following line.
#define UNIT "NamedValue:granite::unit{StringValue:m}"
// ABCD and AB end in a blank because another sibling follows them in the expected trees. UNIT has
// none, so that a closing brace can come directly after it.
#define ABCD "Pin{StringValue:a} Pin{StringValue:b} Pin{StringValue:c} Pin{StringValue:d} "
#define AB "Pin{StringValue:a} Pin{StringValue:b} "

// The gain parameter depends on the source: gain for vcvs, gm for vccs and rm for ccvs all become
// coeff, and probe becomes vctrl. With mprobe present this renaming does not take place, so gain
// stays gain although probe still turns into vctrl.
TEST(spectre_controlled_sources, linear_form) {
    // A type parameter does not reach the tree in either case. Naming the source's own type is
    // silent, while another type gives a warning and still leaves the master as written, so both
    // rows expect the same tree.
    spectre_testing::check_rows({
        {"e1 (a b c d) vcvs gain=2\n",
         "Instance:e1{" ABCD "NamedValue:coeff{IntegerValue:2} InstanceMaster:vcvs "
         "InstanceMasterType:discover " UNIT "}",
         "", true, "the gain as coeff"},
        {"e1 (a b c d) vcvs gain=2 type=vccs\n",
         "Instance:e1{" ABCD "NamedValue:coeff{IntegerValue:2} InstanceMaster:vcvs "
         "InstanceMasterType:discover " UNIT "}",
         "PARSER-4 vcvs type=vccs is not supported yet!", true, "another type is refused"},
        {"e1 (a b c d) vcvs gain=2 type=vcvs\n",
         "Instance:e1{" ABCD "NamedValue:coeff{IntegerValue:2} InstanceMaster:vcvs "
         "InstanceMasterType:discover " UNIT "}",
         "", true, "its own type leaves without message"},
        {"g1 (a b c d) vccs gm=1m td=1n\n",
         "Instance:g1{" ABCD "NamedValue:coeff{DoubleValue:1m} InstanceMaster:vccs "
         "InstanceMasterType:discover " UNIT "}",
         "PARSER-4 parameter td is not supported yet!", true, "a refused parameter"},
        {"h1 (a b) ccvs probe=V1 rm=100\n",
         "Instance:h1{" AB "NamedValue:vctrl{StringValue:V1} NamedValue:coeff{IntegerValue:100} "
         "InstanceMaster:ccvs InstanceMasterType:discover " UNIT "}",
         "", true, "a current-controlled source names its probe"},
        {"f1 (a b) cccs probe=V1 mprobe=V2 gain=2\n",
         "Instance:f1{" AB "NamedValue:vctrl{StringValue:V1} "
         "NamedValue:mprobe{StringButMightBeExpressionValue:V2} NamedValue:gain{IntegerValue:2} "
         "InstanceMaster:cccs InstanceMasterType:discover " UNIT "}",
         "PARSER-4 parameter mprobe is not supported yet!", true,
         "several probes: the instance stays as written"},
    });
}

// A pwl list is read in pairs of control value and output value: [0 0 1 2] gives val1_0=0,
// data_0=0, val1_1=1, data_1=2. The first two pins stay pins, and the other two move into the
// input expression v(c,d); a current-controlled source uses i(V1) instead. Without control pins
// the instance stays, has no table and gives a message.
TEST(spectre_controlled_sources, table_and_smoothed_forms) {
    // A max without pwl selects the smoothed form, whose pwl_smooth node comes after the unit,
    // whereas a table comes before the master. Beside a pwl list the limit is dropped with a
    // warning. The gain name matters here too: vcvs turns gain=3 into coeff, while vccs refuses
    // gain and leaves coeff out.
    spectre_testing::check_rows({
        {"e1 (a b c d) vcvs pwl=[0 0 1 2]\n",
         "Instance:e1{" AB "SpecialFunction:table{NamedValue:input{ExpressionValue:v(c,d)} "
         "NamedValue:val1_0{IntegerValue:0} NamedValue:data_0{IntegerValue:0} "
         "NamedValue:val1_1{IntegerValue:1} NamedValue:data_1{IntegerValue:2}} "
         "InstanceMaster:nonlinear_vcvs InstanceMasterType:discover " UNIT "}",
         "", true, "the table form"},
        {"e1 (a b c d) vcvs pwl=[0 0 1 2] min=0\n",
         "Instance:e1{" AB "SpecialFunction:table{NamedValue:input{ExpressionValue:v(c,d)} "
         "NamedValue:val1_0{IntegerValue:0} NamedValue:data_0{IntegerValue:0} "
         "NamedValue:val1_1{IntegerValue:1} NamedValue:data_1{IntegerValue:2}} "
         "InstanceMaster:nonlinear_vcvs InstanceMasterType:discover " UNIT "}",
         "PARSER-4 min/max/abs cannot be used for pwl source and will be ignored!", true,
         "a limit beside a table"},
        {"e1 (a b) vcvs pwl=[0 0 1 2]\n",
         "Instance:e1{" AB "InstanceMaster:nonlinear_vcvs InstanceMasterType:discover " UNIT "}",
         "PARSER-4 vcvs e1: a table needs two control pins.", true,
         "a table without control pins is reported"},
        {"e1 (a b c d) vcvs max=5 gain=3\n",
         "Instance:e1{" AB "InstanceMaster:nonlinear_vcvs InstanceMasterType:discover " UNIT
         " SpecialFunction:pwl_smooth{NamedValue:dimension{IntegerValue:1} "
         "NamedValue:ctrl1p{StringValue:c} NamedValue:ctrl1n{StringValue:d} "
         "NamedValue:max{IntegerValue:5} NamedValue:coeff{IntegerValue:3}}}",
         "", true, "the smoothed form"},
        {"g1 (a b c d) vccs max=5 gain=3\n",
         "Instance:g1{" AB "InstanceMaster:nonlinear_vccs InstanceMasterType:discover " UNIT
         " SpecialFunction:pwl_smooth{NamedValue:dimension{IntegerValue:1} "
         "NamedValue:ctrl1p{StringValue:c} NamedValue:ctrl1n{StringValue:d} "
         "NamedValue:max{IntegerValue:5}}}",
         "PARSER-4 parameter gain is not supported yet!", true, "gm is the vccs gain"},
        {"f1 (a b) cccs probe=V1 pwl=[0 0 1 1]\n",
         "Instance:f1{" AB "SpecialFunction:table{NamedValue:input{ExpressionValue:i(V1)} "
         "NamedValue:val1_0{IntegerValue:0} NamedValue:data_0{IntegerValue:0} "
         "NamedValue:val1_1{IntegerValue:1} NamedValue:data_1{IntegerValue:1}} "
         "InstanceMaster:nonlinear_cccs InstanceMasterType:discover " UNIT "}",
         "", true, "a current-controlled table"},
        {"h1 (a b) ccvs max=1\n",
         "Instance:h1{" AB "InstanceMaster:nonlinear_ccvs InstanceMasterType:discover " UNIT
         " SpecialFunction:pwl_smooth{NamedValue:dimension{IntegerValue:1} "
         "NamedValue:ctrl1{StringValue} NamedValue:max{IntegerValue:1}}}",
         "", true, "no probe: an empty control"},
    });
}

} // namespace

namespace {

// The pins after the first two are control pins taken in pairs, and their number gives the
// dimension: a b c d makes 2, with ctrl1p, ctrl1n, ctrl2p and ctrl2n. With probes, each probe
// counts as one dimension and is named ctrl1, ctrl2 without p or n. The coefficients become p0, p1
// and so on, and num_coeff holds their count, 3 for [0 1 0.5].
TEST(spectre_controlled_sources, polynomial_forms) {
    // Two refused parameters in one statement give two messages, joined by "; " in the expected
    // text. The refused type=pvccs does not change the master, which stays nonlinear_vcvs.
    spectre_testing::check_rows({
        {"e1 (o1 o2 a b c d) pvcvs coeffs=[0 1 0.5] m=2\n",
         "Instance:e1{Pin{StringValue:o1} Pin{StringValue:o2} SpecialFunction:poly{"
         "NamedValue:dimension{IntegerValue:2} NamedValue:ctrl1p{StringValue:a} "
         "NamedValue:ctrl1n{StringValue:b} NamedValue:ctrl2p{StringValue:c} "
         "NamedValue:ctrl2n{StringValue:d} NamedValue:p0{IntegerValue:0} "
         "NamedValue:p1{IntegerValue:1} NamedValue:p2{DoubleValue:0.5} "
         "NamedValue:num_coeff{IntegerValue:3}} NamedValue:m{IntegerValue:2} "
         "InstanceMaster:nonlinear_vcvs InstanceMasterType:discover " UNIT "}",
         "", true, "two control pairs; a parameter outside the table stays"},
        {"h1 (a b) pccvs probes=[V1 V2] coeffs=[0 1 1]\n",
         "Instance:h1{" AB "SpecialFunction:poly{NamedValue:dimension{IntegerValue:2} "
         "NamedValue:ctrl1{StringButMightBeExpressionValue:V1} "
         "NamedValue:ctrl2{StringButMightBeExpressionValue:V2} NamedValue:p0{IntegerValue:0} "
         "NamedValue:p1{IntegerValue:1} NamedValue:p2{IntegerValue:1} "
         "NamedValue:num_coeff{IntegerValue:3}} InstanceMaster:nonlinear_ccvs "
         "InstanceMasterType:discover " UNIT "}",
         "", true, "probes"},
        {"e1 (o1 o2 a b) pvcvs coeffs=[0 1] gain=2 type=pvccs\n",
         "Instance:e1{Pin{StringValue:o1} Pin{StringValue:o2} SpecialFunction:poly{"
         "NamedValue:dimension{IntegerValue:1} NamedValue:ctrl1p{StringValue:a} "
         "NamedValue:ctrl1n{StringValue:b} NamedValue:p0{IntegerValue:0} "
         "NamedValue:p1{IntegerValue:1} NamedValue:num_coeff{IntegerValue:2}} "
         "InstanceMaster:nonlinear_vcvs InstanceMasterType:discover " UNIT "}",
         "PARSER-4 parameter gain is not supported yet!; PARSER-4 pvcvs type=pvccs is not "
         "supported yet!",
         true, "refused parameters"},
    });
}

// A missing coefficient or probe list is an error: the statement leaves no node and the next
// line is read.
TEST(spectre_controlled_sources, polynomial_errors) {
    struct row {
        char const* line;
        // Compared exactly with the text after the last "| " of the report, so the double blank in
        // the probes message has to stay.
        char const* message;
    } const rows[] = {
        {"e1 (o1 o2 a b) pvcvs\n", "pvcvs coeffs is not found!"},
        {"f1 (a b) pcccs coeffs=[0 1]\n", "pcccs probes=[ ... ]  is not found!"},
        {"f1 (a b) pcccs probes=[V1]\n", "pcccs coeffs=[ ... ] is not found!"},
        {"e1 (o1 o2 a b c) pvcvs coeffs=[0 1]\n",
         "pvcvs e1: its control pins must come in pairs (3 given)."},
    };
    for (auto const& r : rows) {
        // The valid resistor line after the faulty one makes the recovery visible: it must be the
        // line that yields a node.
        auto const result =
            spectre_testing::parse_statements(std::string(r.line) + "R1 (a b) resistor\n");
        EXPECT_FALSE(result.ok) << r.line;
        // ASSERT instead of EXPECT, because messages[0] is indexed below. A failure leaves the
        // whole test, so the remaining rows are not run.
        ASSERT_EQ(result.messages.size(), 1U) << r.line;
        // Severity and code are searched for separately from the text, which leaves the location
        // in between unchecked.
        EXPECT_NE(result.messages[0].find(std::string("granite/parser/error PARSER-4 ")),
                  std::string::npos);
        EXPECT_EQ(result.messages[0].substr(result.messages[0].rfind("| ") + 2), r.message);
        // "Instance:R1{" is exactly 12 characters long. Finding it at the very start shows that no
        // node of the faulty statement comes before the resistor.
        EXPECT_EQ(dialect_testing::one_line_children(*result.root).substr(0, 12), "Instance:R1{")
            << "only the next line's resistor: "
            << dialect_testing::one_line_children(*result.root);
    }
}

} // namespace
