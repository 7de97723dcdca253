// The term optimiser: folding and dropping neutral operands never changes what an expression
// gives, for any binding of its variables; and the rewrites it is there for do happen.
#include "granite/params/expression.h"
#include "granite/params/expression_impl/evaluator.h"
#include "support/message_capture.h"
#include "support/outcome.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

namespace ei = granite::expression_impl;
using granite::expression;
using granite::expression_value;
using granite_test::outcome;

// One way of giving x and y their values. The name goes into the failure trace, and apply is run
// again on each new expression, so the optimised and the plain run start from the same binding.
struct binding {
    char const* name;
    std::function<void(expression&)> apply;
};

// Kept alive for the pointer bindings.
double gStorage = 1.5;
// Holds a text, so binding x to this cell tests a pointer whose target is not a number. Like
// gStorage it has static storage, so its address stays valid for any expression built in these
// tests.
expression_value gCell(std::string("cell"));

std::vector<binding> bindings() {
    std::vector<binding> b;
    // y is three times x, which gives (-2, -6), (-0.5, -1.5), (0, 0), (1, 3) and (2.5, 7.5). The
    // zero row is where a careless rewrite shows: pow(0,x) is 0 for a positive x but 1 at x = 0.
    for (double v : {-2.0, -0.5, 0.0, 1.0, 2.5}) {
        // v is captured by value because the closure is called long after this loop has ended. The
        // five rows share the name "real", so a failure trace does not tell which number was
        // bound.
        b.push_back({"real", [v](expression& e) {
                         e.set_variable("x", v);
                         e.set_variable("y", v * 3);
                     }});
    }
    // Sets nothing, so both runs must also agree on what an expression does with variables that
    // were given no value.
    b.push_back({"unbound", [](expression&) {}});
    b.push_back({"complex", [](expression& e) {
                     e.set_variable("x", std::complex<double>(1.0, 2.0));
                     e.set_variable("y", 2.0);
                 }});
    b.push_back({"text", [](expression& e) {
                     e.set_variable("x", std::string("abc"));
                     e.set_variable("y", 1.0);
                 }});
    b.push_back({"empty text", [](expression& e) {
                     e.set_variable("x", std::string());
                     e.set_variable("y", 0.0);
                 }});
    // Both variables read the same double, so x and y are 1.5 each.
    b.push_back({"double pointer", [](expression& e) {
                     e.set_variable_ptr("x", &gStorage);
                     e.set_variable_ptr("y", &gStorage);
                 }});
    b.push_back({"caller cell", [](expression& e) {
                     e.set_variable_ptr("x", &gCell);
                     e.set_variable("y", 4.0);
                 }});
    return b;
}

// Builds a new expression on each call, so nothing rewritten in the optimised run can reach the
// plain one. A refused evaluation comes back as an outcome of kind error, so refusals are compared
// in the same way as values.
outcome run(std::string const& text, binding const& b, bool optimise, std::uint64_t n = 0) {
    expression e(text);
    e.optimizing = optimise;
    b.apply(e);
    outcome first = outcome::eval(e, n);
    // A second evaluation runs the rewritten lists (init is done by then).
    outcome second = outcome::eval(e, n);
    // This holds for random terms too only because the one text with runif multiplies the draw by
    // 0: two different draws still give equal products.
    EXPECT_EQ(first, second) << "evaluating again changed the result";
    return second;
}

TEST(optimizer, never_changes_a_result) {
    granite_test::message_capture quiet; // refused evaluations report; not under test here
    char const* const texts[] = {
        "x+0",          "0+x",          "x-0",
        "0-x",          "x*0",          "0*x",
        "x*1",          "1*x",          "0/x",
        "x/1",          "x&&1",         "1&&x",
        "x&&0",         "0&&x",         "x||0",
        "0||x",         "x||3",         "3||x",
        "(x>0)&&1",     "(x>0)||0",     "!(!x)",
        "-(-x)",        "x-x",          "2-(x-x)",
        "pow(x,0)",     "pow(0,x)",     "fmod(0,x)",
        "x%1",          "0%x",          "if(x>1,2,2)",
        "if(1,x,3)",    "if(0,x,3)",    "if(x,x,x)",
        "if(x,2,2)",    "max(3,2+1)",   "min(x,2*0)",
        "limit(5,3,1)", "limit(x,1,3)", "x*(1-1)",
        "exp(0)*x+0",   "sqrt(-4)+x",   "x*sqrt(-1)",
        "log(-1)*x",    "log10(0)+x",   "acos(2)*x",
        "1/0*x",        "abs(x)*0",     "real(x)*1",
        "x*y*0+y*1",    "(x+0)*(y*1)",  "select(10,20,x)",
        "runif(0,1)*0", "x==x*1",       "x!=0+x",
    };
    auto const cases = bindings();
    for (char const* text : texts) {
        for (auto const& b : cases) {
            SCOPED_TRACE(std::string(text) + " with x " + b.name);
            // Compares the optimised run with the plain one and not with a written value, so a
            // text can be added without working out its result for each binding.
            EXPECT_EQ(run(text, b, true), run(text, b, false));
        }
    }
}

TEST(optimizer, derivative_lists_keep_their_values) {
    char const* const texts[] = {
        "sin(x)*y+exp(x)*0", "x*y+y*1-0",         "limit(x,1,3)*y", "max(x,y)+min(x,1)",
        "if(x>y,x*x,y+0)",   "pwr(x,2)+magdb(y)", "x/1+0/y",        "db(x)"};
    for (char const* text : texts) {
        // The points fall on different sides of the conditions. limit(x,1,3) is below its range at
        // -1.5 and 0.5, inside at 2 and above at 4; with y = 0.75, x>y is false at 0.5 and true at
        // 2.
        for (double x : {-1.5, 0.5, 2.0, 4.0}) {
            SCOPED_TRACE(std::string(text) + " at x = " + std::to_string(x));
            // Index 0 collects the results without optimising, index 1 those with it.
            std::vector<outcome> results[2];
            for (int optimise = 0; optimise < 2; ++optimise) {
                expression e(text);
                granite_test::message_capture quiet; // db(x) has no y to mark
                e.mark_param_independent("x");
                e.mark_param_independent("y");
                // The argument is the one thing that differs between the two passes; marks, values
                // and the order of calls are the same.
                e.enable_derivatives(optimise != 0);
                e.set_variable("x", x);
                e.set_variable("y", 0.75);
                // Result 0 is the value and the derivatives follow from 1, hence the <=: with two
                // derivatives n runs over 0, 1 and 2. Comparing the vectors also compares how many
                // results each pass produced.
                for (std::uint64_t n = 0; n <= e.get_deriv_count(); ++n) {
                    results[optimise].push_back(outcome::eval(e, n));
                }
            }
            EXPECT_EQ(results[0], results[1]);
        }
    }
}

TEST(optimizer, rewrites_what_it_can_prove) {
    struct row {
        char const* text;
        ei::et_term_kind root;
        std::uint32_t code; // the operation when the root is a function term
        char const* why;
    };
    // A rewrite has to hold for any real x, not just for the 2.0 bound below. pow(0,x) is 0 at x =
    // 2, yet its function term must stay because x = 0 gives 1. Where the root is not a function
    // term, the 0 in the code column is a filler that is not compared.
    row const rows[] = {
        {"x+0", ei::evTermVar, 0, "adding zero to a real variable forwards to it"},
        {"1*x", ei::evTermVar, 0, "multiplying by one"},
        {"x*0", ei::evTermConst, 0, "a real times zero"},
        {"0/x", ei::evTermConst, 0, "zero divided by a real"},
        {"0-x", ei::evTermFunc, ei::term::evOpNegate, "subtraction from zero becomes a negation"},
        {"x&&1", ei::evTermFunc, ei::term::evOpBooleanAnd, "and yields a truth value, not x"},
        {"(x>0)&&1", ei::evTermFunc, ei::term::evOpBooleanGt, "a truth value may be forwarded"},
        {"x||3", ei::evTermConst, 0, "or with a true constant"},
        {"if(x>1,2,2)", ei::evTermConst, 0, "equal constant arms"},
        {"if(1,x,3)", ei::evTermBranch, 0, "a constant test picks its arm (with its branch mark)"},
        {"pow(x,0)", ei::evTermConst, 0, "any real to the power 0 is 1"},
        {"pow(0,x)", ei::evTermFunc, ei::term::evFunctionPow, "0 to the power 0 is 1, not 0"},
        {"fmod(0,x)", ei::evTermFunc, ei::term::evFunctionMod, "0 mod 0 is not a number"},
        {"x*sqrt(-1)", ei::evTermFunc, ei::term::evOpMultiply,
         "a not-a-number constant is not zero"},
        {"runif(0,1)", ei::evTermFunc, ei::term::evFunctionRunif, "random draws are never folded"},
        {"2*3+1", ei::evTermConst, 0, "constants fold"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.why) + ": " + r.text);
        expression e(r.text);
        e.optimizing = true;
        e.set_variable("x", 2.0);
        // Evaluated for its effect on the term list, so the value is dropped. The variable must be
        // bound first, since which rewrites apply depends on the kind of value x holds.
        e.eval();
        ei::term const* root = e.get_evaluator(0)->get_root();
        // A mismatch ends the whole test here, so the rows after it are not checked in that run.
        ASSERT_EQ(root->get_kind(), r.root);
        if (r.root == ei::evTermFunc) {
            EXPECT_EQ(root->get_code(), r.code);
        }
    }
}

TEST(optimizer, shortcuts_need_a_real_operand) {
    // The vector is a temporary, but the range-for keeps it alive until the loop ends, so the
    // references what and bind stay valid.
    for (auto const& [what, bind] :
         std::vector<std::pair<char const*, std::function<void(expression&)>>>{
             {"text", [](expression& e) { e.set_variable("x", std::string("abc")); }},
             {"complex", [](expression& e) { e.set_variable("x", std::complex<double>(1, 1)); }},
             {"caller cell", [](expression& e) { e.set_variable_ptr("x", &gCell); }}}) {
        SCOPED_TRACE(what);
        expression e("x*0");
        e.optimizing = true;
        bind(e);
        granite_test::message_capture quiet;
        (void)outcome::eval(e);
        // The root must still be the multiplication. Had x*0 been folded to a constant, the text
        // operand would no longer be refused.
        EXPECT_EQ(e.get_evaluator(0)->get_root()->get_code(), ei::term::evOpMultiply);
    }
}

TEST(optimizer, a_binding_of_another_kind_undoes_the_rewrite) {
    expression e("x*0");
    e.optimizing = true;
    e.set_variable("x", 2.0);
    EXPECT_EQ(e.eval()->get_double(), 0.0);
    // Without a fold at this point the rest would prove nothing, as an unfolded product refuses
    // the text anyway.
    ASSERT_TRUE(e.get_evaluator(0)->get_root()->is_const());
    // x now holds a text, which multiplication refuses: the folded 0 must not survive.
    e.set_variable("x", std::string("abc"));
    granite_test::message_capture capture;
    EXPECT_THROW(e.eval(), granite::invalid_expression);
    // Must stop the test when nothing was reported, because front() on an empty container is
    // undefined.
    ASSERT_FALSE(capture.seen.empty());
    EXPECT_EQ(capture.seen.front().id, "EXPRESSION-100");
    // Back to a real: the refused evaluation must leave the expression usable, and 3 * 0 is 0
    // again.
    e.set_variable("x", 3.0);
    EXPECT_EQ(e.eval()->get_double(), 0.0);
}

TEST(optimizer, folds_that_evaluation_refuses_are_left_to_evaluation) {
    namespace F = ei;
    using ei::term;
    // "abc" + 1: evaluation refuses a text operand of +; folding must not raise, and the
    // evaluation still does.
    ei::evaluator e;
    // The list is in postfix order, operands before their operator, so this reads "abc" + 1.
    // Building it by hand lets optimize be called on the root directly, apart from any evaluation.
    e.copy_from_term_list({term(std::string("abc")), term(1.0), term(term::evOpAdd)});
    term referring;
    e.get_root()->optimize(referring);
    EXPECT_EQ(e.get_root()->get_kind(), F::evTermFunc);
    // The list holds constants only, so no variable pointers are passed. The evaluator itself
    // throws invalid_arg_type, whereas a refusal through expression::eval arrives as
    // invalid_expression.
    EXPECT_THROW(e.eval({}, false), ei::invalid_arg_type);

    // The modulus of an infinite complex is refused the same way.
    ei::evaluator a;
    double const inf = std::numeric_limits<double>::infinity();
    a.copy_from_term_list({term(std::complex<double>(inf, 1.0)), term(term::evFunctionAbs)});
    a.get_root()->optimize(referring);
    EXPECT_EQ(a.get_root()->get_kind(), F::evTermFunc);
    EXPECT_THROW(a.eval({}, false), ei::invalid_arg_type);

    // A constant test that never picks the refused arm: folded to the arm it picks.
    expression guarded("if(1,2,3)");
    guarded.optimizing = true;
    EXPECT_EQ(guarded.eval()->get_double(), 2.0);
}

TEST(optimizer, complex_and_text_constants_fold_like_evaluation) {
    using ei::term;
    // A constant expression in postfix order and the result expected from it. The number is
    // complex for real results too, with a zero imaginary part: {1, 0} stands for the real 1.
    struct row {
        std::vector<term> list;
        outcome::kind kind;
        std::complex<double> number;
        char const* why;
    };
    std::vector<row> rows;
    rows.push_back({{term(std::complex<double>(1, 2)), term(2.0), term(term::evOpMultiply)},
                    outcome::kind::complex,
                    {2, 4},
                    "complex times real"});
    // The expected 5e15 is what 1 / 2e-16 gives, so the result is a large finite number instead of
    // an infinity.
    rows.push_back({{term(std::complex<double>(1, 0)), term(std::complex<double>(0, 0)),
                     term(term::evOpDivide)},
                    outcome::kind::complex,
                    {5e15, 0},
                    "complex zero divisor replaced"});
    // The first two bytes agree and 'c' is less than 'd' in the third, so the comparison yields 1,
    // as a real.
    rows.push_back({{term(std::string("abc")), term(std::string("abd")), term(term::evOpBooleanLt)},
                    outcome::kind::real,
                    {1, 0},
                    "texts compared byte by byte"});
    // The operand is complex but the expected kind is real, so the fold has to keep the kind of
    // the result as well as its number.
    rows.push_back({{term(std::complex<double>(-1, 0)), term(term::evFunctionLog10)},
                    outcome::kind::real,
                    {0, 0},
                    "log10 of a non-positive complex is 0"});
    for (auto& r : rows) {
        SCOPED_TRACE(r.why);
        ei::evaluator folded;
        folded.copy_from_term_list(r.list);
        // The copy has to be taken before optimize runs; taken later, it would hold the folded
        // constant and the comparison below would test a fold against itself.
        ei::evaluator plain(folded);
        term referring;
        folded.get_root()->optimize(referring);
        // Shows that a fold took place; otherwise two unfolded lists would agree trivially.
        EXPECT_TRUE(folded.get_root()->is_const());
        outcome const a = outcome::of(*folded.eval({}, false));
        outcome const b = outcome::of(*plain.eval({}, false));
        EXPECT_EQ(a, b);
        // The comparison above would miss a mistake made alike by folding and evaluation, so kind
        // and number are also checked against the values written in the row, exactly and without a
        // tolerance.
        EXPECT_EQ(a.what, r.kind);
        EXPECT_EQ(a.number, r.number);
    }
}

} // namespace
