// Resistor, capacitor, inductor and coupling lines: the instance trees, the value forms, the
// model references and the parameter keywords each element takes.
#include "support/pspice_support.h"

#include <gtest/gtest.h>

namespace {

using pspice_testing::check_rows;

// What follows a bare name decides its role. Alone, as in "R1 a b rval", it is the resistance,
// stored as an expression under the built-in master resistor. Followed by a value, as in "rmod
// 2k", it is the model: it becomes the master, stands before r and has no master type. R=rval
// gives a different node type from plain rval, so the two spellings are not interchangeable in the
// tree.
TEST(pspice_elements, resistors) {
    // TC takes one or two values and is split into tc1 and tc2, so "TC=0.01 0.002" gives the same
    // tree as TC1= and TC2=. Repeated parameters are not merged: two L= entries give two nodes and
    // two PARSER-17 warnings, and the result stays true.
    check_rows({
        {"R1 a b 1k\n",
         "Instance:r1{Pin{StringValue:a} Pin{StringValue:b} NamedValue:r{DoubleValue:1k} "
         "InstanceMaster:resistor InstanceMasterType:device}",
         "", true, "a plain value"},
        {"R1 (a b) 1k\n",
         "Instance:r1{Pin{StringValue:a} Pin{StringValue:b} NamedValue:r{DoubleValue:1k} "
         "InstanceMaster:resistor InstanceMasterType:device}",
         "", true, "pins in parentheses leave no trace"},
        {"R1 a b rval\n",
         "Instance:r1{Pin{StringValue:a} Pin{StringValue:b} NamedValue:r{ExpressionValue:rval} "
         "InstanceMaster:resistor InstanceMasterType:device}",
         "", true, "a bare identifier alone is the value, as an expression"},
        {"R1 a b R=rval\n",
         "Instance:r1{Pin{StringValue:a} Pin{StringValue:b} "
         "NamedValue:r{StringButMightBeExpressionValue:rval} InstanceMaster:resistor "
         "InstanceMasterType:device}",
         "", true, "R= takes an identifier that might be an expression"},
        {"R1 a b rmod 2k TC=0.01\n",
         "Instance:r1{Pin{StringValue:a} Pin{StringValue:b} InstanceMaster:rmod "
         "NamedValue:r{DoubleValue:2k} NamedValue:tc1{DoubleValue:0.01}}",
         "", true, "a model name before the value: the model is the master, no master type"},
        {"R1 a b 1k TC=0.01 0.002\n",
         "Instance:r1{Pin{StringValue:a} Pin{StringValue:b} NamedValue:r{DoubleValue:1k} "
         "NamedValue:tc1{DoubleValue:0.01} NamedValue:tc2{DoubleValue:0.002} "
         "InstanceMaster:resistor InstanceMasterType:device}",
         "", true, "TC with two values"},
        {"R1 a b 1k TC1=0.01 TC2=0.002\n",
         "Instance:r1{Pin{StringValue:a} Pin{StringValue:b} NamedValue:r{DoubleValue:1k} "
         "NamedValue:tc1{DoubleValue:0.01} NamedValue:tc2{DoubleValue:0.002} "
         "InstanceMaster:resistor InstanceMasterType:device}",
         "", true, "TC1 and TC2 give the same"},
        {"R1 a b 1k L=2u L=3u\n",
         "Instance:r1{Pin{StringValue:a} Pin{StringValue:b} NamedValue:r{DoubleValue:1k} "
         "NamedValue:l{DoubleValue:2u} NamedValue:l{DoubleValue:3u} InstanceMaster:resistor "
         "InstanceMasterType:device}",
         "PARSER-17; PARSER-17", true, "L= is kept and warned about, each time"},
        {"R1 a b 1k TEMP=27\n", "", "PARSER-2", false, "TEMP only after a special function"},
        {"R1 a b\n", "", "PARSER-2", false, "a value is needed"},
        {"R1 a b rval 1 2\n", "", "PARSER-2", false, "a bare identifier stands alone"},
    });
}

// The first letter of a name before the value matters here. One starting with p or P is stored as
// the expression pparam under the built-in master, and the value then comes after the master:
// "pvar 1p" gives pparam, capacitor, device, c. Any other name, such as cmod, is itself the master
// without a type.
TEST(pspice_elements, capacitors_and_inductors) {
    // Keywords differ by element. IC is taken by both, TC only by the capacitor, where it splits
    // into tc1 and tc2 as on a resistor; writing TC1= directly works on a resistor but is PARSER-3
    // here.
    check_rows({
        {"C1 a b pvar 1p\n",
         "Instance:c1{Pin{StringValue:a} Pin{StringValue:b} "
         "NamedValue:pparam{ExpressionValue:pvar} "
         "InstanceMaster:capacitor InstanceMasterType:device NamedValue:c{DoubleValue:1p}}",
         "", true, "a model name starting with p is a parameter expression"},
        {"C1 a b cmod 1p IC=1\n",
         "Instance:c1{Pin{StringValue:a} Pin{StringValue:b} InstanceMaster:cmod "
         "NamedValue:c{DoubleValue:1p} NamedValue:ic{IntegerValue:1}}",
         "", true, "another model name is the master"},
        {"C1 a b C=1p TC=1 2\n",
         "Instance:c1{Pin{StringValue:a} Pin{StringValue:b} NamedValue:c{DoubleValue:1p} "
         "NamedValue:tc1{IntegerValue:1} NamedValue:tc2{IntegerValue:2} InstanceMaster:capacitor "
         "InstanceMasterType:device}",
         "", true, "C= and TC"},
        {"C1 a b 1p TC1=1\n", "", "PARSER-3", false, "TC1 is not a capacitor parameter"},
        {"L1 a b 10u IC=1m\n",
         "Instance:l1{Pin{StringValue:a} Pin{StringValue:b} NamedValue:l{DoubleValue:10u} "
         "NamedValue:ic{DoubleValue:1m} InstanceMaster:inductor InstanceMasterType:device}",
         "", true, "an inductor with its initial current"},
        {"L1 a b Pl 1u\n",
         "Instance:l1{Pin{StringValue:a} Pin{StringValue:b} NamedValue:pparam{ExpressionValue:pl} "
         "InstanceMaster:inductor InstanceMasterType:device NamedValue:l{DoubleValue:1u}}",
         "", true, "an upper-case P too"},
        {"L1 a b 1u TC=1\n", "", "PARSER-3", false, "TC is not an inductor parameter"},
    });
}

// A K line connects no nodes, so its instance has no Pin: the two inductor names are stored as the
// strings l1 and l2. Exactly two are accepted, and a third name in the place of the coupling value
// is PARSER-3. A plain value is stored as k, whereas COUPLING= is stored as coupling, so code that
// reads the tree has to look for both names.
TEST(pspice_elements, couplings) {
    check_rows({
        {"K1 L1 L2 0.99\n",
         "Instance:k1{NamedValue:l1{StringValue:l1} NamedValue:l2{StringValue:l2} "
         "NamedValue:k{DoubleValue:0.99} InstanceMaster:mutual_inductor InstanceMasterType:device}",
         "", true, "two inductors and the coupling, no pins"},
        {"K1 L1 L2 COUPLING=0.99\n",
         "Instance:k1{NamedValue:l1{StringValue:l1} NamedValue:l2{StringValue:l2} "
         "NamedValue:coupling{DoubleValue:0.99} InstanceMaster:mutual_inductor "
         "InstanceMasterType:device}",
         "", true, "COUPLING= keeps its name"},
        {"K1 L1 L2 L3 0.99\n", "", "PARSER-3", false, "three inductors"},
    });
}

} // namespace
