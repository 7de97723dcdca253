// Instances, models, parameter statements and subcircuits, each as the tree it gives.
#include "support/spectre_support.h"

#include <gtest/gtest.h>

namespace {

// The unit child that instances carry after their master type. It starts with a blank so that it
// can follow another child directly, while R_AB has none at either end. Rows spell out the
// complete tree, so the order of the children counts as well as their values.
#define UNIT " NamedValue:granite::unit{StringValue:m}"
#define R_AB "Pin{StringValue:a} Pin{StringValue:b}"

// The last name before the parameters is the master and the names before it are pins: "R1 a b
// resistor" has pins a and b, "X1 top" has none. Control words in the master's place give other
// nodes: IgnoreNode for an analysis or info, and one Option per parameter for options.
TEST(spectre_statements, instances) {
    // For analogmodel the form of modelname decides the node. The quoted "mydev" gives
    // InstanceMaster, the bare mydev gives InstanceMasterAlias, and modelname itself stays among
    // the parameters in both cases.
    spectre_testing::check_rows({
        {"R1 (a b) resistor r=1k\n",
         "Instance:R1{" R_AB " NamedValue:r{DoubleValue:1k} InstanceMaster:resistor "
         "InstanceMasterType:discover" UNIT "}",
         "", true, "pins in parentheses and a parameter"},
        {"R1 a b resistor\n",
         "Instance:R1{" R_AB " InstanceMaster:resistor InstanceMasterType:discover" UNIT "}", "",
         true, "pins without parentheses, no parameter"},
        {"X1 top\n", "Instance:X1{InstanceMaster:top InstanceMasterType:discover" UNIT "}", "",
         true, "no pins"},
        {"t1 tran stop=1u\n", "IgnoreNode:tran", "", true,
         "an analysis with parameters: no warning"},
        {"d1 dc\n", "IgnoreNode:dc", "PARSER-4 Analysis statements are not supported.", true,
         "an analysis without parameters warns"},
        {"o1 options reltol=1e-4 gmin=1e-12\n",
         "Option:reltol{DoubleValue:1e-4} Option:gmin{DoubleValue:1e-12}", "", true,
         "options become options of the body"},
        {"o1 options\n", "", "", true, "options without parameters: nothing"},
        {"i1 info what=models\n", "IgnoreNode:info", "", true, "another control word"},
        {"a1 (p n) analogmodel modelname=\"mydev\" x=1\n",
         "Instance:a1{Pin{StringValue:p} Pin{StringValue:n} "
         "NamedValue:modelname{StringValue:mydev} "
         "NamedValue:x{IntegerValue:1} InstanceMaster:mydev InstanceMasterType:discover" UNIT "}",
         "", true, "an analog model named by a string"},
        {"a1 (p n) analogmodel modelname=mydev\n",
         "Instance:a1{Pin{StringValue:p} Pin{StringValue:n} "
         "NamedValue:modelname{StringButMightBeExpressionValue:mydev} InstanceMasterAlias:mydev "
         "InstanceMasterType:discover" UNIT "}",
         "", true, "an analog model named by a name: an alias"},
        {"s1 (a b) dc x=1\n", "IgnoreNode:dc{NamedValue:granite::unit{StringValue:m}}", "", true,
         "an analysis with pins gets the unit"},
        {"sw1 sweep param=t start=1 stop=2\n{\nR9 (a b) resistor\n}\n", "IgnoreNode:sweep", "",
         true, "the braced body of an analysis is read and dropped"},
    });
}

// A type parameter is kept as a named value and also copied into ModelType. A binned model m
// becomes a ModelSelect that lists m_bin_1 and m_bin_2, followed by those models.
TEST(spectre_statements, models) {
    // The position of ModelMaster differs between the two forms: it is the first child of a plain
    // model but comes after the parameters of a bin. Code that reads it by index would work for
    // only one of them.
    spectre_testing::check_rows({
        {"model d1 diode is=1e-14 n=1\n",
         "Model:d1{ModelMaster:diode NamedValue:is{DoubleValue:1e-14} "
         "NamedValue:n{IntegerValue:1}}",
         "", true, "a plain model"},
        {"model d1 diode\n", "Model:d1{ModelMaster:diode}", "", true, "without parameters"},
        {"model n1 bsim3 type=n\n",
         "Model:n1{ModelMaster:bsim3 NamedValue:type{StringButMightBeExpressionValue:n} "
         "ModelType:n}",
         "", true, "the type parameter gives the model type"},
        {"model m bsim3 {\n1: lmin=1u lmax=2u\n2: lmin=2u lmax=4u\n}\n",
         "ModelSelect:m{StringValue:m_bin_1 StringValue:m_bin_2} "
         "Model:m_bin_1{NamedValue:lmin{DoubleValue:1u} NamedValue:lmax{DoubleValue:2u} "
         "ModelMaster:bsim3} Model:m_bin_2{NamedValue:lmin{DoubleValue:2u} "
         "NamedValue:lmax{DoubleValue:4u} ModelMaster:bsim3}",
         "", true, "a binned model: the selection, then one model per bin"},
    });
}

// A name without a value is treated according to where it stands. In a top-level parameters
// statement b is dropped with a warning. In a subcircuit r2 is kept with the marker expression
// __spectre_no_default__+1, so the parameter stays known although it has no default.
TEST(spectre_statements, parameters_and_subcircuits) {
    // In the last row the parenthesis of R1 is never closed. That statement leaves no node, but R2
    // after it is still read into the same subcircuit; the parse as a whole reports failure
    // although it returns a usable tree.
    spectre_testing::check_rows({
        {"parameters a=1 b\n", "NamedValue:a{IntegerValue:1}",
         "PARSER-4 Invalid parameter (a name without a value), "
         "ignoring parameter: b",
         true, "a bare name is ignored with a warning"},
        {"parameters\n+ a=1 b=2\n", "NamedValue:a{IntegerValue:1} NamedValue:b{IntegerValue:2}", "",
         true, "continued on the next line"},
        {"subckt rdiv (a b m)\nparameters r1=1k r2\nR1 (a m) resistor r=r1\nends rdiv\n",
         "Subcircuit:rdiv{Pin{StringValue:a} Pin{StringValue:b} Pin{StringValue:m} "
         "NamedValue:r1{DoubleValue:1k} NamedValue:r2{ExpressionValue:__spectre_no_default__+1} "
         "Instance:R1{Pin{StringValue:a} Pin{StringValue:m} "
         "NamedValue:r{StringButMightBeExpressionValue:r1} InstanceMaster:resistor "
         "InstanceMasterType:discover" UNIT "}}",
         "", true, "a subcircuit: pins, parameters without defaults, body"},
        {"subckt s1 a b\nends other\n", "Subcircuit:s1{Pin{StringValue:a} Pin{StringValue:b}}", "",
         true, "the name after ends is not compared"},
        {"inline subckt s2\nends\n", "Subcircuit:s2", "", true, "an inline subcircuit"},
        {"subckt s3 (a)\nR1 (a\nR2 (a b) resistor\nends\n",
         "Subcircuit:s3{Pin{StringValue:a} Instance:R2{" R_AB
         " InstanceMaster:resistor InstanceMasterType:discover" UNIT "}}",
         "PARSER-2", false, "a subcircuit body resumes after a faulty line"},
    });
}

} // namespace
