// User-defined functions: the plain definition, the expression's entries (defined, copied,
// redefined), calls inlined with their arguments and derivatives, functions calling functions,
// and recursion reported as an error.
#include "granite/params/expression.h"
#include "support/message_capture.h"
#include "support/reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <sstream>

namespace {

using granite::expression;
using granite::function;
namespace ei = granite::expression_impl;
using param = granite::expression::param;

// A template through its auto parameter, so it serves both the plain definition and the
// expression's entry; all it needs is an operator<< for the type.
std::string printed(auto const& f) {
    std::ostringstream os;
    os << f;
    return os.str();
}

// The number closing an entry's text follows whether it is defined: 0 for one built from a name
// alone, 1 for one built from a definition. An empty definition prints 0.0 as its body.
TEST(function, printing) {
    EXPECT_EQ(printed(function()), "() = #0.0#");
    EXPECT_EQ(printed(function("f", {"a", "b"}, "a+b")), "f(a,b) = #a+b#");
    EXPECT_EQ(printed(ei::function("name")), "function[name() = #0.0#,0]");
    EXPECT_EQ(printed(ei::function(function("g", {"x"}, "x*2"))), "function[g(x) = #x*2#,1]");
}

TEST(function, entries_define_copy_and_redefine) {
    ei::function undefined("f");
    ei::function copy_of_undefined(undefined);
    EXPECT_FALSE(copy_of_undefined.is_defined());
    EXPECT_EQ(copy_of_undefined.get_body(), nullptr);

    ei::function entry("f");
    entry.set_function(function("f", {"a"}, "a+1"));
    // Redefining replaces the compiled body, so the entry must not go on evaluating a+1.
    entry.set_function(function("f", {"a"}, "a*3"));
    ASSERT_TRUE(entry.is_defined());
    ASSERT_NE(entry.get_body(), nullptr);
    EXPECT_EQ(entry.get_body()->get_text(), "a*3") << "only the second body remains";

    ei::function copy(entry);
    ASSERT_NE(copy.get_body(), nullptr);
    // The pointers have to differ because the entry is cleared below while the copy's body is
    // still read at the end of the test.
    EXPECT_NE(copy.get_body(), entry.get_body()) << "a separate body expression";
    EXPECT_EQ(copy.get_body()->get_text(), "a*3");

    entry.clear();
    EXPECT_FALSE(entry.is_defined());
    EXPECT_EQ(entry.get_definition().body, "a*3") << "clear keeps the definition";

    // A body that does not compile leaves the entry as it was.
    granite_test::message_capture quiet;
    EXPECT_THROW(copy.set_function(function("f", {"a"}, "a*")), granite::invalid_expression);
    EXPECT_EQ(copy.get_body()->get_text(), "a*3");
}

TEST(function, free_variables_and_called_functions) {
    // The body mixes the three kinds of names: x is the argument, k and y are free, and g is
    // called. g belongs to the called functions and must not show up among the variables.
    ei::function f(function("f", {"x"}, "x*k+y+g(x)"));
    std::set<std::string> vars{"x"};
    f.get_var_names(vars);
    EXPECT_EQ(vars, (std::set<std::string>{"k", "y"}))
        << "argument names leave the set, also one held before";
    std::set<std::string> called;
    f.get_function_names(called);
    EXPECT_EQ(called, (std::set<std::string>{"g"}));
}

// With a = x = 5 and b = 2 the text becomes 5*2+c+1, so c = 0.5 gives 11.5.
TEST(function, calls_inline_the_body_with_its_arguments) {
    expression e("f(x,2)+1");
    e.set_function("f", function("f", {"a", "b"}, "a*b+c"));
    EXPECT_EQ(e.get_param_type("c"), param::evNormal)
        << "the body's free name is registered in the caller";
    e.set_variable("x", 5.0);
    // c can be set on the caller although its own text, f(x,2)+1, does not mention it.
    e.set_variable("c", 0.5);
    EXPECT_EQ(e.eval()->get_double(), 11.5);

    // With derivatives: d/dx (x*2 + c + 1) = 2, d/dc = 1.
    std::uint64_t const kx = e.mark_param_independent("x");
    // Marking returns the key that later selects a derivative: eval() gives the value, eval(kx)
    // the derivative to x and eval(kc) the one to c.
    std::uint64_t const kc = e.mark_param_independent("c");
    e.enable_derivatives();
    EXPECT_EQ(e.eval(kx)->get_double(), 2.0);
    EXPECT_EQ(e.eval(kc)->get_double(), 1.0);
    granite_test::expect_matches_reference(e);
}

// The x in the body is the argument 3 and the x outside is the caller's 10, so the sum is 3*2+10 =
// 16. Mixing them up would give 10*2+10 = 30.
TEST(function, argument_names_shadow_the_callers_names) {
    expression e("f(3)+x");
    e.set_function("f", function("f", {"x"}, "x*2"));
    e.set_variable("x", 10.0);
    EXPECT_EQ(e.eval()->get_double(), 16.0);
}

// The result moves from 0+1 = 1 while g is undefined to 3*3+1 = 10 once it is known. Defining g
// after an evaluation must therefore replace what was already laid out.
TEST(function, functions_calling_functions) {
    expression e("f(3)");
    e.set_function("f", function("f", {"a"}, "g(a)+1"));
    EXPECT_EQ(e.get_function_info(false), (std::vector<std::string>{"g"})) << "g is needed next";
    EXPECT_EQ(e.eval()->get_double(), 1.0) << "an undefined g reads as 0";
    e.set_function("g", function("g", {"b"}, "b*b"));
    EXPECT_TRUE(e.get_function_info(false).empty());
    EXPECT_EQ(e.eval()->get_double(), 10.0);
    granite_test::expect_matches_reference(e);

    expression copy(e);
    EXPECT_EQ(copy.eval()->get_double(), 10.0) << "copies carry their functions";
}

// v(out) in the body turns into the caller's parameter "nv:out", which can be set like one written
// in the caller's own text: (3+1)*2 = 8.
TEST(function, circuit_references_in_bodies_belong_to_the_caller) {
    expression e("f()*2");
    e.set_function("f", function("f", {}, "v(out)+1"));
    e.eval();
    EXPECT_EQ(e.get_param_type("nv:out"), param::evNode);
    e.set_variable("nv:out", 3.0);
    EXPECT_EQ(e.eval()->get_double(), 8.0);
    granite_test::expect_matches_reference(e);
    // Giving the node a value does not put it among the independent parameters.
    EXPECT_EQ(e.get_indep_param_names().size(), 0U);
}

// The message spells out the call chain from the first function back to its repetition, so the
// indirect case must name g in between.
TEST(function, recursion_is_an_error_not_a_stack_overflow) {
    struct row {
        std::vector<function> functions;
        char const* message;
        char const* why;
    };
    row const rows[] = {
        {{function("f", {"x"}, "f(x)+1")},
         "Recursive call of user function f() (f() -> f())",
         "direct"},
        {{function("f", {"x"}, "g(x)*2"), function("g", {"y"}, "f(y)-1")},
         "Recursive call of user function f() (f() -> g() -> f())",
         "through another function"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        expression e("f(1)");
        for (auto const& f : r.functions) {
            // Defining a function that calls itself has to succeed, since this call stands outside
            // the expected throw; the error belongs to the evaluation below.
            e.set_function(f.name, f);
        }
        // Opened after the definitions, so what it records comes from the evaluation.
        granite_test::message_capture capture;
        EXPECT_THROW(e.eval(), granite::invalid_expression);
        ASSERT_FALSE(capture.seen.empty());
        auto const& m = capture.seen.back();
        EXPECT_EQ(m.id, "EXPRESSION-99");
        EXPECT_EQ(m.args[0], r.message);
        EXPECT_EQ(m.args[1], "f(1)") << "reported with the calling expression's text";
    }
}

// If the body were compiled in the default dialect instead of the caller's, arctan could be taken
// for a missing user function and read as 0.
TEST(function, bodies_compile_in_the_callers_dialect) {
    expression e;
    e.language = granite::expression_tables::evLangPspice;
    e.set_expstr("f(1)");
    e.set_function("f", function("f", {"a"}, "arctan(a)"));
    EXPECT_TRUE(e.get_function_info(false).empty())
        << "arctan is a built-in of pspice, not a user function";
    EXPECT_DOUBLE_EQ(e.eval()->get_double(), std::numbers::pi / 4);
}

// f(2) first gives 2+1 = 3. After the reset f is listed as needed again, so the stored result 3
// must not survive either.
TEST(function, reset_variables_undefines_the_functions) {
    expression e("f(2)");
    e.set_function("f", function("f", {"a"}, "a+1"));
    EXPECT_EQ(e.eval()->get_double(), 3.0);
    e.reset_variables();
    EXPECT_EQ(e.get_function_info(false), (std::vector<std::string>{"f"}));
    EXPECT_EQ(e.eval()->get_double(), 0.0) << "compiled again without the definition";
}

} // namespace
