// Control statements: unsupported statements, the language switches, includes without a parse
// task, ahdl includes and statistics blocks.
#include "support/spectre_support.h"

#include <gtest/gtest.h>

namespace {

TEST(spectre_control, unsupported_statements) {
    spectre_testing::check_rows({
        {"global 0 vdd!\n", "IgnoreNode:global", "PARSER-4 global statement is not supported.",
         true, "global"},
        {"nodeset a=1\n", "IgnoreNode:nodeset", "PARSER-4 nodeset statement is not supported.",
         true, "nodeset"},
        {"ic out=0 vdd!=1.8\n", "IgnoreNode:ic", "PARSER-4 ic statement is not supported.", true,
         "ic"},
        {"save a b:1\n", "IgnoreNode:save", "PARSER-4 save statement is not supported.", true,
         "save"},
        {"print x\n", "IgnoreNode:print", "PARSER-4 print statement is not supported.", true,
         "print"},
        {"simulator lang=spectre\n", "IgnoreNode:simulator{NamedValue:lang{StringValue:spectre}}",
         "", true, "the switch back to this dialect"},
    });
}

TEST(spectre_control, includes_without_a_task) {
    spectre_testing::check_rows({
        {"include \"models.scs\" section=tt\n",
         "IncludeContainer:models.scs{NetlistContainer NamedValue:section{StringValue:tt}}", "",
         true, "an include with a section: nothing registered without a task"},
        {"pspice_include \"m.lib\"\n", "IncludeContainer:m.lib{NetlistContainer}", "", true,
         "a PSpice include"},
        {"ahdl_include \"dev.va\" -master mydev\n",
         "HdlFile:dev.va{NamedValue:alias{StringValue:mydev}}", "", true, "an ahdl include"},
    });
}

TEST(spectre_control, statistics) {
    spectre_testing::check_rows({
        {"statistics {\nprocess {\nvary a dist=gauss std=1\n}\nmismatch {\nvary b dist=gauss "
         "std=2\n}\n}\n",
         "IgnoreNode:statistics{IgnoreNode:process{IgnoreNode:vary{NamedValue:dist{"
         "StringButMightBeExpressionValue:gauss} NamedValue:std{IntegerValue:1}}} "
         "IgnoreNode:mismatch{IgnoreNode:vary{NamedValue:dist{StringButMightBeExpressionValue:"
         "gauss} NamedValue:std{IntegerValue:2}}}}",
         "PARSER-4 statistics block is not supported.", true, "a statistics block"},
    });
}

} // namespace
