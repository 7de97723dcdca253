// The compiler, seen through the expression object: constant and parameter leaves with their
// derivative lists, circuit references and their names, literals, conditionals, user-function
// calls and the compile errors.
#include "granite/params/expression.h"
#include "support/lists.h"
#include "support/message_capture.h"
#include "support/outcome.h"
#include "support/reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using granite::expression;
using granite::expression_value;
using granite::expression_impl::auto_deriv_double;
using param = granite::expression::param;
using granite_test::short_list;

// Compiles text with the given names registered first and marked independent, in order.
auto_deriv_double compile_with(std::string const& text, std::vector<std::string> const& independent,
                               bool derivatives) {
    // Built without text, so that the names can be registered before parse sees the expression.
    // The order of the names fixes the derivative lists: the first one marked gets list 1, the
    // next list 2.
    expression e;
    e.set_expstr(text);
    for (auto const& name : independent) {
        e.find_param(name);
        e.mark_param_independent(name);
    }
    // Has to be set before parse, which decides by it whether constants get derivative lists.
    e.derivatives = derivatives;
    auto_deriv_double value;
    e.parse(value);
    return value;
}

double value_of(std::string const& text,
                std::vector<std::pair<std::string, double>> const& vars = {}) {
    expression e(text);
    for (auto const& [name, v] : vars) {
        e.set_variable(name, v);
    }
    // Stored as a double before the reference comparison runs, so the result does not depend on
    // what the comparison does with e.
    double const value = e.eval()->get_double();
    granite_test::expect_matches_reference(e);
    return value;
}

// The message ids and first arguments sent while compiling text (which must fail).
std::vector<granite_test::message> failure_of(std::string const& text) {
    // Must exist before the expression is built, because the constructor compiles the text and
    // sends the messages.
    granite_test::message_capture capture;
    EXPECT_THROW(expression e(text), granite::invalid_expression) << text;
    return capture.seen;
}

TEST(compiler, constant_leaves_get_zero_derivatives_only_with_derivatives_on) {
    auto const with = compile_with("2.5", {"a", "b"}, true);
    EXPECT_EQ(short_list(with, 0), "2.5");
    // An explicit constant 0, unlike the empty list that the same call shows further down with
    // derivatives off.
    EXPECT_EQ(short_list(with, 1), "0");
    EXPECT_EQ(short_list(with, 2), "0");
    auto const without = compile_with("2.5", {"a", "b"}, false);
    EXPECT_EQ(short_list(without, 0), "2.5");
    EXPECT_EQ(short_list(without, 1), "");
    EXPECT_EQ(short_list(without, 2), "");
}

TEST(compiler, an_independent_parameter_has_derivative_one_against_itself) {
    expression e("x");
    e.find_param("p");
    e.find_param("q");
    // The marking order differs from the registration order on purpose: x is variable 0 but is
    // marked second, so its derivative of 1 belongs in list 2, between the zeros for p and q.
    e.mark_param_independent("p");
    e.mark_param_independent("x");
    e.mark_param_independent("q");
    e.derivatives = true;
    auto_deriv_double value;
    e.parse(value);
    EXPECT_EQ(short_list(value, 0), "v0") << "x was registered first, by the constructor";
    EXPECT_EQ(short_list(value, 1), "0");
    EXPECT_EQ(short_list(value, 2), "1");
    EXPECT_EQ(short_list(value, 3), "0");
}

TEST(compiler, circuit_references_become_prefixed_parameters) {
    struct row {
        char const* text;
        std::vector<std::pair<char const*, param::et_type>> names;
        char const* why;
    };
    row const rows[] = {
        {"v(a,b)", {{"nv:a", param::evNode}, {"nv:b", param::evNode}}, "a voltage difference"},
        {"i(r1)", {{"bi:r1", param::evBranch}}, "a branch current"},
        {"i(m1,d)", {{"m1:p:d", param::evNormal}}, "a device pin current keeps the plain kind"},
        {"xi(x1)", {{"xi:x1", param::evHierCurrent}}, "a hierarchical current"},
        {"q(c1,c2)",
         {{"nq:c1", param::evCharge}, {"nq:c2", param::evCharge}},
         "a charge difference"},
        {"meas(tr)", {{"ms:tr", param::evMeasure}}, "a measure"},
        {"param(m1,w)", {{"m1:o:w", param::evNormal}}, "an instance parameter"},
        {"analysis(tran)", {{"an:tran", param::evAnalysis}}, "an analysis quantity"},
        {"vdb(out)", {{"nv:out", param::evNode}}, "a modifier form registers the plain voltage"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.why) + ": " + r.text);
        expression e(r.text);
        // Comparing the count as well catches a name registered in addition to the expected ones,
        // which the loop below would miss.
        EXPECT_EQ(e.get_params().size(), r.names.size());
        for (auto const& [name, type] : r.names) {
            EXPECT_EQ(e.get_param_type(name), type) << name;
        }
    }
    // The first node minus the second: 5 - 2 = 3. The charge form below follows the same order, 1
    // - 4 = -3.
    EXPECT_EQ(value_of("v(a,b)", {{"nv:a", 5.0}, {"nv:b", 2.0}}), 3.0);
    EXPECT_EQ(value_of("q(c1,c2)", {{"nq:c1", 1.0}, {"nq:c2", 4.0}}), -3.0);
}

TEST(compiler, voltage_modifiers_convert_the_voltage) {
    struct row {
        char const* text;
        double expected;
    };
    row const rows[] = {
        {"vr(out)", 3.0},
        {"vi(out)", 4.0},
        {"vm(out)", 5.0},
        {"vdb(out)", 20.0 * std::log10(5.0)},
        {"vp(out)", std::atan2(4.0, 3.0) * 57.29577951308232},
        {"v(out)", 0.0}, // placeholder, checked as complex below
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.text);
        expression e(r.text);
        // 3 + 4i has magnitude 5, so the decibel form expects 20 log10(5), about 13.98, and the
        // phase form expects degrees, about 53.13.
        e.set_variable("nv:out", std::complex<double>(3.0, 4.0));
        expression_value const* v = e.eval();
        // The plain voltage has to stay complex, while the modifier forms must give a real result;
        // its expected column is not used.
        if (std::string(r.text) == "v(out)") {
            ASSERT_TRUE(v->is_complex());
            EXPECT_EQ(v->get_complex(), std::complex<double>(3.0, 4.0));
        } else {
            ASSERT_TRUE(v->is_real());
            EXPECT_NEAR(v->get_double(), r.expected, 1e-12);
        }
    }
    expression current("im(r1)");
    current.set_variable("bi:r1", std::complex<double>(0.0, -2.0));
    // im is the magnitude of the current, like vm for a voltage: -2i gives 2, where the imaginary
    // part would be -2.
    EXPECT_EQ(current.eval()->get_double(), 2.0);
}

TEST(compiler, literals_and_constants) {
    EXPECT_EQ(value_of("16'hff"), 255.0);
    EXPECT_EQ(value_of("8'HFF"), 255.0) << "radix letters in either case";
    EXPECT_EQ(value_of("'b101"), 5.0);
    EXPECT_EQ(value_of("'o17"), 15.0);
    // The width in front does not cut the value down: four bits could hold at most 15, yet 19 is
    // kept.
    EXPECT_EQ(value_of("4'd19"), 19.0);
    EXPECT_EQ(value_of("2.5k"), 2500.0) << "engineering suffixes";
    EXPECT_EQ(value_of("const(M_PI)"), std::numbers::pi);
    // The constant is known by the name M_PI, and the shorter name is an error, not a parameter.
    auto const m = failure_of("const(pi)");
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back().id, "EXPRESSION-99");
    EXPECT_EQ(m.back().args[0], "Invalid constant requested: pi");
}

TEST(compiler, nested_conditionals_share_the_last_false_branch) {
    // a ? b ? c : d compiles as if(a, b ? c : d, d).
    for (double a : {0.0, 1.0}) {
        for (double b : {0.0, 1.0}) {
            // Only a = 1 with b = 1 reaches c and gives 3. With a = 0, or with a = 1 and b = 0,
            // the result is d, which is 4, so both conditions must lead to the same false branch.
            double const expected = a != 0 ? (b != 0 ? 3.0 : 4.0) : 4.0;
            EXPECT_EQ(value_of("a?b?c:d", {{"a", a}, {"b", b}, {"c", 3.0}, {"d", 4.0}}), expected);
        }
    }
    auto const m = failure_of("a?b");
    ASSERT_EQ(m.size(), 1U) << "no second report: the text has no colon";
    EXPECT_EQ(m[0].args[0], "Badly formed ternary conditional operator (?:)");
}

TEST(compiler, user_function_calls) {
    // Undefined: the call reads as 0 and has no derivative lists.
    auto const undefined = compile_with("f(x)", {"x"}, true);
    EXPECT_EQ(short_list(undefined, 0), "0");
    EXPECT_EQ(undefined.list_count(), 1U);

    // A user function never shadows a built-in of the dialect.
    expression builtin("sin(0)");
    // The body returns 42, so a call that reached the user function could not be mistaken for the
    // 0 of the built-in sine.
    builtin.set_function("sin", granite::function("sin", {"a"}, "42"));
    EXPECT_EQ(builtin.eval()->get_double(), 0.0);

    // Construction succeeds because f is still undefined at this point. The argument count can be
    // compared only once set_function has supplied a definition with two parameters, so the error
    // appears at eval.
    expression wrong("f(1,2,3)");
    wrong.set_function("f", granite::function("f", {"a", "b"}, "a+b"));
    granite_test::message_capture capture;
    EXPECT_THROW(wrong.eval(), granite::invalid_expression);
    ASSERT_FALSE(capture.seen.empty());
    EXPECT_EQ(capture.seen.back().args[0], "wrong number of arguments for user function f()");
}

TEST(compiler, errors_name_what_is_wrong) {
    struct row {
        char const* text;
        char const* message;
        char const* why;
    };
    row const rows[] = {
        {"~x", "Syntax error", "an operator the dialect does not know"},
        {"v(v(out))", "Invalid argument in V(): a node name is expected, not \"v()\"",
         "a node function inside a voltage is not a node named v"},
        {"1+", "Syntax error.", "the grammar refuses the text"},
        {"if(a,b)", "Invalid expression", "the conditional needs three arguments"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        auto const m = failure_of(r.text);
        ASSERT_FALSE(m.empty());
        // The last message is the one checked, since a failure may send more than one. Its
        // arguments are the error text, the expression as written and a third value that is the
        // same for all rows.
        EXPECT_EQ(m.back().id, "EXPRESSION-99");
        ASSERT_EQ(m.back().args.size(), 3U);
        EXPECT_EQ(m.back().args[0], r.message);
        EXPECT_EQ(m.back().args[1], r.text);
        EXPECT_EQ(m.back().args[2], "voltaic4");
    }
}

TEST(compiler, deep_nesting_is_reported_not_a_stack_overflow) {
    std::string deep;
    for (int i = 0; i < 3000; ++i) {
        deep += "(1+";
    }
    deep += "x";
    // As many closing parentheses as opening ones, so the text is well formed and its depth is the
    // only reason to refuse it.
    deep += std::string(3000, ')');
    auto const m = failure_of(deep);
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back().args[0], "Expression nested too deeply");

    std::string sum = "x";
    for (int i = 0; i < 1500; ++i) {
        sum += "+1";
    }
    // Half the size of the nested case above and without parentheses: 0.5 plus 1500 ones, a sum
    // that a double holds exactly.
    EXPECT_EQ(value_of(sum, {{"x", 0.5}}), 1500.5) << "long sums stay within the limit";

    // Far deeper than the limit: parsed, refused, and its tree freed without recursing.
    std::string deeper;
    for (int i = 0; i < 100000; ++i) {
        deeper += "(1+";
    }
    deeper += "x" + std::string(100000, ')');
    // Returning from this call is part of the test, as a tree of this depth freed by recursion
    // could exhaust the stack after the error was reported.
    auto const refused = failure_of(deeper);
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused.back().args[0], "Expression nested too deeply");
}

} // namespace
