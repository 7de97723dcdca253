// .HDL, .EXPAND and .LOAD.
#include "support/statement_table.h"

#include <gtest/gtest.h>

namespace {

using voltaic3_testing::check_rows;

// Runs one table of .hdl, .expand and .load lines through check_rows, each with the tree it must
// give in a compact notation and a reason. A .hdl line with a file name gives an HdlFile node
// holding its flags, while keyword forms give Hdl or a node of their own. .load has no node type
// of its own: it yields HdlFile too, so whoever changes that node has to consider both statements.
// Order counts in the expected trees, as children follow the order in which they were written.
TEST(HdlStatements, Forms) {
    // Case handling differs by item: file names and macro names keep their case, while wrapper
    // names, instance patterns, masters and option names are lowered. Global and paired supplies
    // share a node type and differ in their children, plain strings against named values. Two
    // .expand spellings, supplies_high and user_supply_map_high, end in the same node. In the
    // .load rows, debug becomes the option -G and is kept twice when written twice; force is added
    // last, and is absent in the row with usecache, which leaves no node itself.
    check_rows({
        {".hdl \"Amp.va\" force=yes alias=a1 orig=o1 is_digital=no\n",
         "HdlFile:Amp.va{NamedValue:force{BooleanValue:yes} NamedValue:alias{StringValue:a1} "
         "NamedValue:orig{StringValue:o1} NamedValue:is_digital{StringValue:no}}",
         "", true, "a quoted file name and its flags"},
        {".hdl amp.va options=\"-O2 -g\"\n",
         "HdlFile:amp.va{NamedValue:options{StringValue:-O2 -g}}", "", true,
         "compiler options of a file"},
        {".hdl global_supplies_high vdd vdd2 supplies_low vss=gnd\n",
         "Hdl{HdlSupplies:high{StringValue:vdd StringValue:vdd2} "
         "HdlSupplies:low{NamedValue:vss{StringValue:gnd}}}",
         "", true, "global supplies and supply pairs"},
        {".hdl digital_wrapper W default_supply_high vdd default_supply_low vss supplies_high "
         "vdd=v1 "
         "global_supplies_low g\n",
         "Hdl{HdlDigitalWrapper:w HdlSupplies:default_high{StringValue:vdd} "
         "HdlSupplies:default_low{StringValue:vss} "
         "HdlSupplies:high{NamedValue:vdd{StringValue:v1}} HdlSupplies:low{StringValue:g}}",
         "", true, "wrapper and default supplies"},
        {".hdl inst=X1.* name=n1\n",
         "Hdl{NamedValue:inst{StringValue:x1.*} NamedValue:name{StringValue:n1}}", "", true,
         "an instance pattern lower-cased"},
        {".hdl connect_module cm1 1 type=e2l\n",
         "HdlConnectModule{NamedValue:cm1{IntegerValue:1} "
         "NamedValue:type{StringButMightBeExpressionValue:e2l}}",
         "", true, "connect module pairs"},
        {".hdl search /usr/lib/va\n", "HdlSearch:/usr/lib/va", "", true, "a search directory"},
        {".hdl search_map type=va alias=x orig=y\n",
         "HdlSearchMap{NamedValue:type{StringValue:va} NamedValue:alias{StringValue:x} "
         "NamedValue:orig{StringValue:y}}",
         "", true, "a search map"},
        {".hdl options Opt1=\"-a\" opt2=\"-b c\"\n",
         "HdlOptions{NamedValue:opt1{StringValue:-a} NamedValue:opt2{StringValue:-b c}}", "", true,
         "option names lower-cased, parameters unquoted"},
        {".hdl macros DEBUG WIDTH=8\n",
         "HdlMacros{NamedValue:DEBUG{StringValue} NamedValue:WIDTH{StringValue:8}}", "", true,
         "macros keep their case"},
        {".hdl include_dir inc\n", "HdlIncludeDir:inc", "", true, "an include directory"},
        {".expand\n", "Expand", "", true, "no parameters"},
        {".expand master=A newmaster=B inst=X1.* search=lib1 lib2\n",
         "Expand{NamedValue:master{StringValue:a} NamedValue:newmaster{StringValue:b} "
         "NamedValue:inst{StringValue:x1.*} ExpandSearch{StringValue:lib1 StringValue:lib2}}",
         "", true, "masters, pattern and search list"},
        {".expand supplies_high={vdd=1.8}\n",
         "Expand{ExpandUserSupplyMapHigh{NamedValue:vdd{DoubleValue:1.8}}}", "", true,
         "supplies_high is the user supply map"},
        {".expand user_supply_map_high={vdd=1.8}\n",
         "Expand{ExpandUserSupplyMapHigh{NamedValue:vdd{DoubleValue:1.8}}}", "", true,
         "the same node"},
        {".expand supplies_low={vss=0} user_supply_map_low={gnd=0}\n",
         "Expand{ExpandUserSupplyMapLow{NamedValue:vss{IntegerValue:0}} "
         "ExpandUserSupplyMapLow{NamedValue:gnd{IntegerValue:0}}}",
         "", true, "low maps"},
        {".expand user_supplies_high={1.8 3.3} user_supplies_low={0}\n",
         "Expand{ExpandUserSuppliesHigh{DoubleValue:1.8 DoubleValue:3.3} "
         "ExpandUserSuppliesLow{IntegerValue:0}}",
         "", true, "supply lists"},
        {".load amp.va\n", "HdlFile:amp.va{NamedValue:force{BooleanValue:y}}", "", true,
         "only a file name: force"},
        {".load usecache amp.va debug\n", "HdlFile:amp.va{NamedValue:options{StringValue:-G}}", "",
         true, "flags before and after the name"},
        {".load debug $HOME/A.va debug\n",
         "HdlFile:$HOME/A.va{NamedValue:options{StringValue:-G} NamedValue:options{StringValue:-G} "
         "NamedValue:force{BooleanValue:y}}",
         "", true, "two debug flags; the name is not expanded"},
    });
}

} // namespace
