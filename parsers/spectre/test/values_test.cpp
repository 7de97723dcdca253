// Values: numbers, names, strings, expressions with their precedences, vectors, function
// calls and function definitions.
#include "support/spectre_support.h"

#include <gtest/gtest.h>

namespace {

// The expected text pins how a value is classified as well as its spelling. Numbers keep their
// source form, so 10k stays DoubleValue:10k and is not expanded to 10000. A bare x, or p1*2
// written without blanks, stays StringButMightBeExpressionValue, while x + y * 2 becomes an
// ExpressionValue with its blanks dropped. The conditional gains parentheses round its middle
// operand, giving c?(w):d. A minus sign depends on context: b=-1 is an ExpressionValue, but -2
// inside a vector is an IntegerValue and a separate element, not a subtraction from (a + 1).
TEST(spectre_values, parameter_values) {
    spectre_testing::check_rows({
        {"parameters a=10k b=10 c=1.5 d=1e-3 e=2.2%\n",
         "NamedValue:a{DoubleValue:10k} NamedValue:b{IntegerValue:10} "
         "NamedValue:c{DoubleValue:1.5} "
         "NamedValue:d{DoubleValue:1e-3} NamedValue:e{DoubleValue:2.2%}",
         "", true, "numbers"},
        {"parameters a=x b=\"s t\" c=p1*2\n",
         "NamedValue:a{StringButMightBeExpressionValue:x} NamedValue:b{StringValue:s t} "
         "NamedValue:c{StringButMightBeExpressionValue:p1*2}",
         "", true, "a name, a string, a wildcard"},
        {"parameters a=x + y * 2 b=(x + y) * 2\n",
         "NamedValue:a{ExpressionValue:x+y*2} NamedValue:b{ExpressionValue:(x+y)*2}", "", true,
         "operators in the order written, without blanks"},
        {"parameters a=c ? w : d b=-1 c=- x ** 2\n",
         "NamedValue:a{ExpressionValue:c?(w):d} NamedValue:b{ExpressionValue:-1} "
         "NamedValue:c{ExpressionValue:-x**2}",
         "", true, "the conditional operator; unary minus"},
        {"parameters a=max(x, y) b=f(1)\n",
         "NamedValue:a{ExpressionValue:max(x,y)} NamedValue:b{ExpressionValue:f(1)}", "", true,
         "function calls"},
        {"parameters v=[1 2 3] e=[]\n",
         "NamedValue:v{NetlistContainer{IntegerValue:1 IntegerValue:2 IntegerValue:3}} "
         "NamedValue:e{NetlistContainer}",
         "", true, "vectors"},
        {"parameters v=[0 (a + 1) -2]\n",
         "NamedValue:v{NetlistContainer{IntegerValue:0 ExpressionValue:(a+1) IntegerValue:-2}}", "",
         true, "a vector with an expression and a negative number"},
        {"parameters a=x == 1 && y != 2 || z >= 3\n",
         "NamedValue:a{ExpressionValue:x==1&&y!=2||z>=3}", "", true, "comparisons and logic"},
    });
}

// The expected dump lists the arguments in order, then the returned expression without blanks; the
// real types and the return keyword leave no trace in it.
TEST(spectre_values, function_definitions) {
    spectre_testing::check_rows({
        {"real f(real a, real b) {\nreturn a + b;\n}\n",
         "Function:f{FunctionArg:a FunctionArg:b FunctionExpression:a+b}", "", true,
         "a function of two arguments"},
    });
}

} // namespace
