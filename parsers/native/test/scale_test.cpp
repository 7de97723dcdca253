// .SCALE: element and model kinds, factors, selections.
#include "support/parse_support.h"
#include "support/statement_table.h"

#include <gtest/gtest.h>

namespace {

using voltaic3_testing::check_rows;

// Checks the nodes built for .scale statements, mostly through a table of rows for check_rows().
// The kind of thing scaled decides the node: an element letter gives ScaleInstance, or
// ScaleInstanceByModel when models are listed for it, and a model kind such as npn gives
// ScaleModel. Level, factors and selection then follow as children.
TEST(ScaleStatement, Forms) {
    // A default level appears just for some model kinds: 0 for npn, 1 for njf and dm, none for pmh
    // or rm. Selecting all adds no group, a plain list gives GroupInclude, and except gives
    // GroupExclude. Listed names match as prefixes, in lower case, and a bus is spread out: d[0:2]
    // becomes d[0], d[1] and d[2]. The words wcrd, reg and xreg each choose their own selector
    // kind. A letter can be both element and factor, as in "l l 2".
    check_rows({
        {".scale r r 2\n", "ScaleInstance:resistor{NamedValue:r{IntegerValue:2}}", "", true,
         "one factor, no selection"},
        {".scale m level 3 w 1.1 l 0.9\n",
         "ScaleInstance:mosfet{ScaleModelLevel:3 NamedValue:w{DoubleValue:1.1} "
         "NamedValue:l{DoubleValue:0.9}}",
         "", true, "a level comes first; the factor l is the keyword"},
        {".scale m w 2 models nch pch\n",
         "ScaleInstanceByModel:mosfet{NamedValue:w{IntegerValue:2} "
         "GroupInclude{SelectorStartsWith:nch SelectorStartsWith:pch}}",
         "", true, "elements chosen by their models"},
        {".scale npn is 2\n",
         "ScaleModel:bjt{ScaleModelType:n ScaleModelLevel:0 NamedValue:is{IntegerValue:2}}", "",
         true, "the bipolar default level is 0"},
        {".scale njf beta 2\n",
         "ScaleModel:jfet{ScaleModelType:n ScaleModelLevel:1 NamedValue:beta{IntegerValue:2}}", "",
         true, "the JFET default level is 1"},
        {".scale nmos level 54 vth0 1.1\n",
         "ScaleModel:mosfet{ScaleModelType:n ScaleModelLevel:54 NamedValue:vth0{DoubleValue:1.1}}",
         "", true, "a level given for a MOS model"},
        {".scale pmh vth0 1.1\n",
         "ScaleModel:mosfet{ScaleModelType:p NamedValue:vth0{DoubleValue:1.1}}", "", true,
         "no default level for MOS models"},
        {".scale dm is 2 models all\n",
         "ScaleModel:diode{ScaleModelLevel:1 NamedValue:is{IntegerValue:2}}", "", true,
         "all models add no group"},
        {".scale rm r 2\n", "ScaleModel:resistor{NamedValue:r{IntegerValue:2}}", "", true,
         "resistor models have neither polarity nor level"},
        {".scale c c 2 all elements\n", "ScaleInstance:capacitor{NamedValue:c{IntegerValue:2}}", "",
         true, "ALL ELEMENTS adds no group"},
        {".scale c c 2 elements all\n", "ScaleInstance:capacitor{NamedValue:c{IntegerValue:2}}", "",
         true, "ELEMENTS ALL adds no group"},
        {".scale r mi 2 all elements except r1 r2\n",
         "ScaleInstance:resistor{NamedValue:mi{IntegerValue:2} "
         "GroupExclude{SelectorStartsWith:r1 SelectorStartsWith:r2}}",
         "", true, "all but the listed; mi is a generic factor"},
        {".scale l l 2 except (L1)\n",
         "ScaleInstance:inductor{NamedValue:l{IntegerValue:2} GroupExclude{SelectorStartsWith:l1}}",
         "", true, "a parenthesised list, names lower-cased"},
        {".scale d d 2 elements d[0:2]\n",
         "ScaleInstance:diode{NamedValue:d{IntegerValue:2} "
         "GroupInclude{SelectorStartsWith:d[0] SelectorStartsWith:d[1] SelectorStartsWith:d[2]}}",
         "", true, "a bus stands for its members"},
        {".scale q q 2 elements wcrd({Q1*}) reg({q.*}) xreg({x+})\n",
         "ScaleInstance:bjt{NamedValue:q{IntegerValue:2} GroupInclude{SelectorWildcard:q1* "
         "SelectorRegexPosixBasic:q.* SelectorRegexPosixExtended:x+}}",
         "", true, "patterns are prepared and lower-cased"},
        {".scale j level 2 j 3\n",
         "ScaleInstance:jfet{ScaleModelLevel:2 NamedValue:j{IntegerValue:3}}", "", true,
         "a JFET level"},
        {".scale r\n", "", "PARSER-2", false, "factors are required"},
    });
}

TEST(ScaleStatement, Location) {
    auto r = voltaic3_testing::parse_statements(".scale r r 2\n");
    // A failed parse ends the test here, before the tree is read.
    ASSERT_TRUE(r.ok);
    // Only the first line of the dump is compared, the node with its location. The statement has
    // 12 characters, and the end column 13 is one past the last.
    EXPECT_EQ(r.tree(true).substr(0, r.tree(true).find('\n')),
              "evScaleInstance \"resistor\" [t.vlt[1:1-1:13]]");
}

} // namespace
