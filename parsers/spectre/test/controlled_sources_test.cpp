// Controlled sources: the linear, table and smoothed forms, and their messages.
#include "support/spectre_support.h"

#include <gtest/gtest.h>

namespace {

#define UNIT "NamedValue:granite::unit{StringValue:m}"
#define ABCD "Pin{StringValue:a} Pin{StringValue:b} Pin{StringValue:c} Pin{StringValue:d} "
#define AB "Pin{StringValue:a} Pin{StringValue:b} "

TEST(spectre_controlled_sources, linear_form) {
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

TEST(spectre_controlled_sources, table_and_smoothed_forms) {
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
