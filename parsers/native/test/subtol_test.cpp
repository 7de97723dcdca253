// .SUBTOL in its current and deprecated forms, and .SUBTAB.
#include "support/statement_table.h"

#include <gtest/gtest.h>

namespace {

using voltaic3_testing::check_rows;

TEST(SubtolStatements, Forms) {
    // A row holds the text, the expected tree, the expected message, the expected result and the
    // reason. The deprecated form adds scope node and turns each name into an anchored pattern,
    // x1.mid becoming ^x1\.mid; the named form adds neither and keeps its written order. With
    // three arguments x1.mid has no tolerance, so the pair before it is dropped too, yet the .temp
    // line after it is still parsed. A .SUBTAB row expects both a message and success, because the
    // statement is reported but kept as an ignored node.
    check_rows({
        {".subtol out 0.01 x1.mid 0.02\n",
         "NetlistContainer{Subtol{NamedValue:scope{StringValue:node} "
         "NamedValue:name{StringValue:^out} "
         "NamedValue:reltol{DoubleValue:0.01}} Subtol{NamedValue:scope{StringValue:node} "
         "NamedValue:name{StringValue:^x1\\.mid} NamedValue:reltol{DoubleValue:0.02}}}",
         "", true, "deprecated pairs: one evSubtol each, dots escaped"},
        {".subtol out 0.01 x1.mid\n.temp 3\n", "NamedValue:granite::temp{IntegerValue:3}",
         "PARSER-4 Invalid number of arguments on deprecated .SUBTOL variation.", false,
         "an odd count leaves nothing of the statement"},
        {".subtol RELTOL=1e-4 SCOPE=x1 NAME=\"X1.*\"\n",
         "Subtol{NamedValue:reltol{DoubleValue:1e-4} NamedValue:scope{StringValue:x1} "
         "NamedValue:name{StringValue:x1.*}}",
         "", true, "named parameters; the pattern lower-cased without quotes"},
        {".subtab inp outp TABLE_DC 3\n",
         "IgnoreNode:subtab{StringValue:inp StringValue:outp NamedValue:table_dc{IntegerValue:3}}",
         "PARSER-4 .SUBTAB statement is not supported at this time.", true,
         "names, then parameters"},
        {".subtab a table_abs 1 table_abs_q 2 table_rel 3 table_dio 4 table_vmax 5 table_wlratio "
         "6\n",
         "IgnoreNode:subtab{StringValue:a NamedValue:table_abs{IntegerValue:1} "
         "NamedValue:table_abs_q{IntegerValue:2} "
         "NamedValue:table_rel{IntegerValue:3} NamedValue:table_dio{IntegerValue:4} "
         "NamedValue:table_vmax{IntegerValue:5} NamedValue:table_wlratio{IntegerValue:6}}",
         "PARSER-4 .SUBTAB statement is not supported at this time.", true,
         "every table parameter"},
    });
}

} // namespace
