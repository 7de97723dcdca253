// .AGE, .AGE_MODEL, .AGE_MEASURE, .ASSERT, .ASSERTGROUP, .ASSERTIONS and .REPORT.
#include "support/statement_table.h"

#include <gtest/gtest.h>

namespace {

using voltaic3_testing::check_rows;

TEST(AgeAssertStatements, Forms) {
    // Quotes alone do not keep the case of a text: trigger_message="Too High" stays as written,
    // while sub="X2.*" becomes x2.* because a pattern is lower-cased. The kind of a value matters
    // too: sub=X1.* gives a StringValue, but the plain word in limit=vdd may still turn out to be
    // an expression. The equals sign is optional in places, so "max 5" gives the same NamedValue
    // shape as "limit=vdd" does.
    check_rows({
        {".ASSERT A1 SUB=X1.* TRIGGER_MESSAGE=\"Too High\"\n",
         "Assert:a1{NamedValue:sub{StringValue:x1.*} NamedValue:trigger_message{StringValue:Too "
         "High}}",
         "", true, "pattern lower-cased, message unquoted in its own case"},
        {".assert a1 node=X1:OUT limit=vdd\n",
         "Assert:a1{NamedValue:node{StringValue:x1:out} "
         "NamedValue:limit{StringButMightBeExpressionValue:vdd}}",
         "", true, "a plain name and an identifier value"},
        {".assert a2 analysis=[tran dc] integrate_message='I' max 5\n",
         "Assert:a2{NamedValue:analysis{StringButMightBeExpressionValue:tran "
         "StringButMightBeExpressionValue:dc} "
         "NamedValue:integrate_message{StringValue:I} NamedValue:max{IntegerValue:5}}",
         "", true, "a bracketed list and the second message"},
        {".assertgroup G a1 a2\n", "AssertGroup:g{StringValue:a1 StringValue:a2}", "", true,
         "an identifier list"},
        {".assertions ENABLE=[a1 a2] disable=[a3] level 2\n",
         "Assertions{NamedValue:enable{StringButMightBeExpressionValue:a1 "
         "StringButMightBeExpressionValue:a2} "
         "NamedValue:disable{StringButMightBeExpressionValue:a3} NamedValue:level{IntegerValue:2}}",
         "", true, "enable and disable lists"},
        {".REPORT R1 LIMIT[MAX]=5 file=Out.txt\n",
         "Report:r1{NamedValue:limit[max]{IntegerValue:5} "
         "NamedValue:file{StringButMightBeExpressionValue:out.txt}}",
         "", true, "an indexed name; no keywords in .REPORT"},
        {".age\n", "Age", "", true, "no parameters"},
        {".age file \"Age.dat\" tage 10\n",
         "Age{NamedValue:file{StringValue:Age.dat} NamedValue:tage{IntegerValue:10}}", "", true,
         "the file name unquoted with its case"},
        {".age_model M1 sub=x analysis=ac\n",
         "AgeModel:m1{NamedValue:sub{StringButMightBeExpressionValue:x} "
         "NamedValue:analysis{StringButMightBeExpressionValue:ac}}",
         "", true, "no keywords after .AGE_MODEL: generic forms"},
        {".age_measure Dv target=[1 2] sub=\"X2.*\"\n",
         "AgeMeasure:dv{NamedValue:target{IntegerValue:1 IntegerValue:2} "
         "NamedValue:sub{StringValue:x2.*}}",
         "", true, "a target list and a prepared pattern"},
        {".assert\n", "", "PARSER-3", false, "an assertion needs its name"},
    });
}

} // namespace
