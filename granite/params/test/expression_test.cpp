// The expression object end to end: texts of every dialect compiled, optimised or not, and
// evaluated with their derivatives against analytic ones; life cycle, copies, bindings by
// value and by pointer, independents, result cells, index checks and the error reports.
#include "granite/params/expression.h"
#include "granite/params/expression_impl/factory.h"
#include "granite/params/expression_impl/term.h"
#include "support/message_capture.h"
#include "support/outcome.h"
#include "support/reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using granite::expression;
using granite::expression_value;
using L = granite::expression_tables;
using param = granite::expression::param;

// Every name with its slot, kind and marks, in slot order.
std::vector<std::string> names_of(expression const& e) {
    // Puts all that is compared about a name on one line, so that two expressions can be compared
    // as lists of strings and a failure shows the differing name.
    std::vector<std::string> lines;
    for (auto const& [name, p] : e.get_params()) {
        lines.push_back(std::to_string(p.obTermVarIndex) + " " + name + " " +
                        std::to_string(static_cast<int>(p.obType)) + " " +
                        std::to_string(p.obDerivIndex) + " " + std::to_string(p.flags));
    }
    // Sorting makes the result independent of the order in which the map is walked.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// What a check that skipped the parse leaves is what the full check of the text in parentheses
// and a compile leave: the names with their marks, the value cells, the text and the branches,
// with nothing compiled kept.
void expect_checked_as_the_full_check(expression const& checked, expression const& wrapped,
                                      expression const& compiled) {
    EXPECT_EQ(names_of(checked), names_of(wrapped));
    EXPECT_EQ(names_of(checked), names_of(compiled));
    // This compares the pointers, not the values behind them. Two expressions hold cells of their
    // own, so it relies on the names being unbound, with null in the slots of both.
    EXPECT_EQ(checked.get_value_ptrs(), wrapped.get_value_ptrs());
    EXPECT_EQ(checked.get_text(), compiled.get_text());
    EXPECT_EQ(checked.get_branch_counter(), wrapped.get_branch_counter());
    EXPECT_EQ(checked.get_evaluator_count(), 0U) << "nothing compiled is kept";
    // The marks must still call for a parse and an initialisation, because the first evaluation is
    // what compiles a checked text.
    EXPECT_TRUE(checked.needs_parse);
    EXPECT_TRUE(checked.needs_init);
}

// Every variable at the same value, the checked expression gives the compiled one's bits.
void expect_same_values(expression& checked, expression& compiled) {
    // A fraction, a negative number and one so large that products overflow. The results are
    // compared as bit patterns, under which a NaN equals an identical NaN and -0 differs from 0.
    for (double const v : {0.35, -2.0, 1e300}) {
        for (expression* e : {&checked, &compiled}) {
            // The names come from the compiled expression for both, so a name the checked one
            // failed to register shows up as a different value.
            for (auto const& [name, p] : compiled.get_params()) {
                e->set_variable(name, v);
            }
        }
        double const want = compiled.eval()->get_double();
        // The first eval on the checked expression compiles it. Any check that nothing has been
        // compiled must therefore run before this helper.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(checked.eval()->get_double()),
                  std::bit_cast<std::uint64_t>(want))
            << v;
    }
}

// ---- end to end: values and derivatives against closed forms ---------------------------------

struct analytic {
    L::et_language language;
    char const* text;
    double x;
    double y;
    double value;
    double dx; // d/dx
    double dy; // d/dy
    char const* why;
};

// Runs every row twice, without and with optimisation, through the path a caller would use:
// variables bound to doubles, results bound to cells, and one eval_all that fills them.
void check_analytic(std::vector<analytic> const& rows) {
    for (auto const& r : rows) {
        for (int optimise = 0; optimise < 2; ++optimise) {
            SCOPED_TRACE(std::string(L::language_name(r.language)) + " " + r.text +
                         (optimise ? " optimised" : "") + ": " + r.why);
            expression e;
            e.language = r.language;
            e.set_expstr(r.text);
            granite_test::message_capture quiet; // a text without y reports it once
            // Marking gives 0 for a name the text lacks, as for y in magdb(x). The later tests for
            // 0 matter because index 0 is the value, and binding a derivative cell there would
            // replace the value's cell.
            std::uint64_t const kx = e.mark_param_independent("x");
            std::uint64_t const ky = e.mark_param_independent("y");
            e.enable_derivatives(optimise != 0);
            double x = r.x;
            double y = r.y;
            e.set_variable_ptr("x", &x);
            e.set_variable_ptr("y", &y);
            expression_value value;
            expression_value dx;
            expression_value dy;
            // The cells are bound before anything is evaluated, so the compile has to attach them
            // to its lists.
            e.set_result_ptr(&value, 0);
            if (kx != 0) {
                e.set_result_ptr(&dx, kx);
            }
            if (ky != 0) {
                e.set_result_ptr(&dy, ky);
            }
            // One call computes the value and all derivatives, and returns the value's cell.
            EXPECT_EQ(e.eval_all(), &value);
            granite_test::expect_matches_reference(e);
            // A mix of absolute and relative tolerance: a value of 0 allows 1e-12, a value of 99
            // allows 1e-10.
            double const tol = 1e-12 * (1.0 + std::fabs(r.value));
            EXPECT_NEAR(value.get_double(), r.value, tol);
            if (kx != 0) {
                EXPECT_NEAR(dx.get_double(), r.dx, 1e-12 * (1.0 + std::fabs(r.dx)));
            }
            if (ky != 0) {
                EXPECT_NEAR(dy.get_double(), r.dy, 1e-12 * (1.0 + std::fabs(r.dy)));
            }
        }
    }
}

TEST(expression_end_to_end, values_and_derivatives_in_every_dialect) {
    // x is below y and both are positive, which fixes the choices in the rows: if(x>y,...) takes
    // its second branch, max is y and min is x.
    double const x = 0.7;
    double const y = 1.9;
    // In the magdb row the expected d/dx is the conversion applied to the derivative 1, that is
    // 20*log10(1) = 0, and not the slope of 20*log10(x).
    check_analytic({
        {L::evLangVoltaic4, "x*sin(y)+x**2", x, y, x * std::sin(y) + x * x, std::sin(y) + 2 * x,
         x * std::cos(y), "product, power operator"},
        {L::evLangVoltaic4, "exp(x*y)/y", x, y, std::exp(x * y) / y, std::exp(x * y),
         (x * y * std::exp(x * y) - std::exp(x * y)) / (y * y), "quotient rule"},
        {L::evLangVoltaic4, "if(x>y,x*x,y*y*x)", x, y, y * y * x, y * y, 2 * y * x,
         "the chosen branch's derivative"},
        {L::evLangVoltaic4, "max(x,y)-min(x,y)", x, y, y - x, -1, 1, "selections"},
        {L::evLangVoltaic4, "sqrt(x)*log(y)", x, y, std::sqrt(x) * std::log(y),
         0.5 / std::sqrt(x) * std::log(y), std::sqrt(x) / y, "sqrt and ln"},
        {L::evLangVoltaic4, "x ? y : 2", x, y, y, 0, 1, "conditional operator"},
        {L::evLangVoltaic4, "limit(x,0,1)*y", x, y, x * y, y, x, "limit inside its bounds"},
        {L::evLangVoltaic4, "tanh(x)+atan(y)", x, y, std::tanh(x) + std::atan(y),
         1 / (std::cosh(x) * std::cosh(x)), 1 / (1 + y * y), "hyperbolic and inverse"},
        {L::evLangVoltaic3, "pwr(x,y)", x, y, std::pow(x, y), y * std::pow(x, y - 1),
         std::pow(x, y) * std::log(x), "voltaic3 pwr is the signed power"},
        {L::evLangPspice, "x**3+arctan(y)", x, y, x * x * x + std::atan(y), 3 * x * x,
         1 / (1 + y * y), "pspice ** and arctan"},
        {L::evLangIsSpice, "(x^2)*log(y)", x, y, x * x * std::log10(y), 2 * x * std::log10(y),
         x * x / (y * std::log(10.0)), "isspice: ^ is power, log is base 10"},
        {L::evLangIsSpice, "(x>=0.5)?y:x", x, y, y, 0, 1, "isspice threshold conditional"},
        {L::evLangSpectre, "pow(x,y)+ln(y)", x, y, std::pow(x, y) + std::log(y),
         y * std::pow(x, y - 1), std::pow(x, y) * std::log(x) + 1 / y,
         "spectre pow is the real power"},
        {L::evLangVoltaic4, "magdb(x)", x, y, 20 * std::log10(x), 20 * std::log10(1.0), 0,
         "magdb: a derivative of zero stays 0, not -inf"},
    });
}

TEST(expression_end_to_end, magdb_of_an_unrelated_variable_has_a_zero_derivative) {
    expression e("magdb(x)+y");
    e.mark_param_independent("x");
    std::uint64_t const ky = e.mark_param_independent("y");
    e.enable_derivatives(false);
    e.set_variable("x", 10.0);
    e.set_variable("y", 1.0);
    // The derivative of the argument x with respect to y is 0, and the decibels of 0 would be -inf
    // and swamp the sum. It has to contribute 0, which leaves the 1 from y.
    expression_value const* d = e.eval(ky);
    EXPECT_EQ(d->get_double(), 1.0) << "d/dy of magdb(x) is 0, not -inf";
}

// ---- life cycle ---------------------------------------------------------------------------------

TEST(expression, pre_parse_turns_if_then_else_into_a_call) {
    // The rewriting replaces then and else by commas and drops the parentheses around the parts,
    // so the grammar only ever sees a three-argument call. get_text returns the rewritten form.
    expression e("if (x>1) then (2) else (3)");
    EXPECT_EQ(e.get_text(), "if(x>1,2,3)");
    e.set_variable("x", 2.0);
    EXPECT_EQ(e.eval()->get_double(), 2.0);
    e.set_variable("x", 0.0);
    EXPECT_EQ(e.eval()->get_double(), 3.0);

    // The words are found in any case and without spaces around them, and the leading IF keeps its
    // own spelling.
    expression upper("IF(x)Then(y)ELSE(z)");
    EXPECT_EQ(upper.get_text(), "IF(x,y,z)");

    // Only the words go: other texts lose their spaces and nothing else.
    expression plain("max (x, 1) * (y) - exp (z)");
    // The parentheses around y and z stay, because none of them belongs to a then or an else.
    EXPECT_EQ(plain.get_text(), "max(x,1)*(y)-exp(z)");
}

TEST(expression, new_expression_registers_its_names_unbound) {
    expression e("a+b");
    EXPECT_EQ(e.get_params().size(), 2U);
    // The names get their slots when the text is taken, but a slot holds null until a value is
    // bound.
    ASSERT_EQ(e.get_value_ptrs().size(), 2U);
    EXPECT_EQ(e.get_value_ptrs()[0], nullptr);
    EXPECT_EQ(e.get_value_ptrs()[1], nullptr);
    expression_value const* v = e.eval();
    ASSERT_TRUE(v->is_real());
    // An unbound name reads as 0, so evaluation works before anything is set.
    EXPECT_EQ(v->get_double(), 0.0);
}

TEST(expression, derivative_index_without_derivatives_gives_the_read_only_bad_value) {
    static_assert(std::is_same_v<decltype(std::declval<expression const&>().eval(0)),
                                 expression_value const*>,
                  "results are read-only to callers");
    expression e("x*2");
    // A new independent changes the number of lists, so marking drops what the constructor
    // compiled and leaves the next evaluation to build it again.
    e.mark_param_independent("x");
    EXPECT_EQ(e.get_evaluator_count(), 0U) << "marking dropped the evaluators";
    // Derivatives were not enabled, so a derivative index gives the address of one shared constant
    // instead of throwing or compiling.
    EXPECT_EQ(e.eval(1), &expression::csBadExpressionValue);
    EXPECT_EQ(e.get_evaluator_count(), 0U) << "and asking for a derivative did not compile";
    // The shared value reads as 0, so a caller that only wants the number needs no special case.
    EXPECT_EQ(e.eval(1)->get_double(), 0.0);
}

TEST(expression, syntax_error_in_the_constructor) {
    granite_test::message_capture capture;
    // A text no other test parses: the grammar reports only on the first parse of a text.
    EXPECT_THROW(expression e("7+"), granite::invalid_expression);
    // Two reports are expected: the grammar's own one, then the expression's with reason, text and
    // dialect. ASSERT stops the test here if either is missing, since the lines below index into
    // the list.
    ASSERT_EQ(capture.seen.size(), 2U);
    EXPECT_EQ(capture.seen[0].id, "EXPRESSION-98");
    EXPECT_EQ(capture.seen[1].id, "EXPRESSION-99");
    EXPECT_EQ(capture.seen[1].channel, "granite/packet/error");
    EXPECT_EQ(capture.seen[1].args, (std::vector<std::string>{"Syntax error.", "7+", "voltaic4"}));
}

// What a compile sends on the packet channels (the grammar's own report, EXPRESSION-98,
// comes only with the first parse of a text).
std::vector<std::string> packets(granite_test::message_capture const& capture) {
    // One line for each message, with its arguments joined by bars, for example:
    // granite/packet/error EXPRESSION-99 | Syntax error. | 7+ | voltaic4.
    std::vector<std::string> lines;
    for (auto const& m : capture.seen) {
        // Tests take the same text twice in a row. The failure is cached, so only the first taker
        // would get this report, and comparing it would make equal outcomes look different.
        if (m.id == "EXPRESSION-98") {
            continue;
        }
        std::string line = m.channel + " " + m.id;
        for (auto const& a : m.args) {
            line += " | " + a;
        }
        lines.push_back(line);
    }
    return lines;
}

// Takes a text in one way (check_expstr or set_expstr): its error text and what it sent.
std::pair<std::string, std::vector<std::string>>
take_in(expression& e, void (expression::*take)(std::string const&), std::string const& text) {
    // The method comes in as a member pointer, so checking and compiling run through the same
    // capture and the same handler and their outcomes can be compared directly.
    std::pair<std::string, std::vector<std::string>> seen;
    granite_test::message_capture capture;
    try {
        (e.*take)(text);
    } catch (granite::invalid_expression const& x) {
        // An accepted text leaves this string empty, and callers use that as the sign of success.
        seen.first = x.what();
    }
    // Collected after the handler, so messages sent before a throw are included.
    seen.second = packets(capture);
    return seen;
}

// A checked text fails as a compiled one does and, once evaluated, gives the same bits.
TEST(expression, check_expstr_fails_as_set_expstr_and_compiles_when_evaluated) {
    struct row {
        char const* text;
        bool valid;
        char const* why;
    } const rows[] = {
        {"a*sin(x)+b", true, "names registered as by a compile"},
        {"if(x>1,x*x,2*x)+pow(a,3)", true, "conditionals and functions"},
        {"9+", false, "a syntax error"},
        {"if(a,b)", false, "a text that parses but does not compile: \"Invalid expression\""},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.text) + ": " + r.why);
        expression checked;
        auto const [checked_error, checked_sent] =
            take_in(checked, &expression::check_expstr, r.text);
        expression compiled;
        auto const [compiled_error, compiled_sent] =
            take_in(compiled, &expression::set_expstr, r.text);
        EXPECT_EQ(checked_error, compiled_error);
        EXPECT_EQ(checked_sent, compiled_sent);
        // Guards against two failures that merely agree: equal error texts would also pass if both
        // ways refused a valid row.
        EXPECT_EQ(checked_error.empty(), r.valid);
        if (!r.valid) {
            continue;
        }
        EXPECT_EQ(checked.get_evaluator_count(), 0U) << "nothing compiled is kept";
        EXPECT_TRUE(checked.needs_parse);
        EXPECT_EQ(checked.get_param_names(false, param::evNormal),
                  compiled.get_param_names(false, param::evNormal));
        // 0.5 and 1.5 lie on either side of the condition x>1, so both branches of the conditional
        // are compared.
        for (double const x : {0.5, 1.5}) {
            for (expression* e : {&checked, &compiled}) {
                e->set_variable("x", x);
                // Setting a name that the text lacks is silently ignored, so the same three names
                // can be set for every row.
                e->set_variable("a", 1.25);
                e->set_variable("b", -3.0);
            }
            double const want = compiled.eval()->get_double();
            EXPECT_EQ(std::bit_cast<std::uint64_t>(checked.eval()->get_double()),
                      std::bit_cast<std::uint64_t>(want))
                << x;
        }
    }
}

// One name or one plain number is checked without a parse: what it leaves (names, slots,
// marks, text) and what it reports must be what the full check and a compile give.
TEST(expression, a_lone_name_or_number_checks_as_the_full_check_and_a_compile) {
    struct row {
        char const* text;
        bool valid;
        char const* why;
    } const rows[] = {
        {"r1", true, "a name"},
        {" out ", true, "blanks dropped"},
        {"e", true, "one letter"},
        {"_x.y$2", true, "every character a name may hold"},
        {"time", true, "a run-time name"},
        {"s", true, "the other run-time name"},
        {"0.35", true, "a number"},
        {"7", true, "digits"},
        {".5e-3", true, "no integer part, a signed exponent"},
        {"1.E+300", true, "a point and no fraction"},
        {"1e999", false, "beyond the doubles: refused by the full check"},
        {"nv:out", true, "a node variable: not one name"},
        {"a::b", true, "colons: the full check"},
        {"2k", true, "a suffix: the full check"},
        {"1d5", true, "the other exponent letter: the full check"},
        {"1e", true, "an exponent without digits reads as a suffix: the full check"},
        {"1.5.3", false, "two points"},
        {"", false, "no text"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string("\"") + r.text + "\": " + r.why);
        // Earlier rows and tests fill the process-wide cache, and a cached parse would hide
        // whether the check itself needed one. Emptying it gives each row the same start.
        granite::expression_impl::factory::shutdown(); // no text parsed yet, as at a first check
        expression checked;
        auto const [checked_error, checked_sent] =
            take_in(checked, &expression::check_expstr, r.text);
        // The plain-form reader, before anything else parsed the text.
        granite::expression_impl::evaluator const* lists = nullptr;
        // A refused text has no list to read, so the pointer stays null and the row ends further
        // down.
        if (checked_error.empty()) {
            // Reading must not report anything. The capture covers this one call and is gone
            // before the compile, whose messages are collected separately.
            granite_test::message_capture capture;
            lists = checked.get_value_evaluator();
            EXPECT_TRUE(capture.seen.empty());
        }
        expression compiled;
        auto const [compiled_error, compiled_sent] =
            take_in(compiled, &expression::set_expstr, r.text);
        EXPECT_EQ(checked_error, compiled_error);
        EXPECT_EQ(checked_sent, compiled_sent);
        // ASSERT leaves the test at the first row with the wrong outcome, because the comparisons
        // below would otherwise look at an expression whose text was refused.
        ASSERT_EQ(checked_error.empty(), r.valid);
        if (!r.valid) {
            continue;
        }
        // The same text in parentheses takes the full check.
        expression wrapped;
        // The parentheses change nothing in the meaning but stop the text from being a lone name
        // or number, so this expression goes the long way and serves as the reference.
        wrapped.check_expstr(std::string("(") + r.text + ")");
        expect_checked_as_the_full_check(checked, wrapped, compiled);
        // Skipping the parse must not leave traces of another state: no functions and neither the
        // derivative nor the optimised mark.
        EXPECT_TRUE(checked.get_functions().empty());
        EXPECT_FALSE(checked.derivatives);
        EXPECT_FALSE(checked.optimized);
        {
            ASSERT_NE(lists, nullptr) << "the plain-form reader reads it without compiling";
            // Reading the list is not a compile, so the expression still counts no evaluators of
            // its own.
            EXPECT_EQ(checked.get_evaluator_count(), 0U);
            std::ostringstream from_text;
            std::ostringstream from_compile;
            // The lists are separate objects, so their printed forms are compared rather than
            // their addresses.
            from_text << *lists;
            from_compile << *compiled.get_evaluator(0);
            EXPECT_EQ(from_text.str(), from_compile.str());
        }
        // Comes last because evaluating compiles the checked expression, which would upset the
        // checks above that nothing compiled is kept.
        expect_same_values(checked, compiled);
    }
}

namespace {

// The operand a slot of the compiled lists stands for.
granite::expression_impl::term const* operand(granite::expression_impl::term const* t) {
    using granite::expression_impl::evTermArg;
    using granite::expression_impl::evTermRef;
    // Operand slots only point onwards, so this follows the targets until a real term appears. In
    // the layout of x + 2, slot 1 leads to the variable at slot 4. A null target ends the loop and
    // is returned as null.
    while (t != nullptr && (t->get_kind() == evTermArg || t->get_kind() == evTermRef)) {
        t = t->get_target();
    }
    return t;
}

// The value's list of a compiled text of the plain forms, as get_plain_operation describes
// it, read from the compiled lists themselves; false when it is not one variable, or one
// function of a variable and a real constant.
bool lists_of(expression const& e, expression::plain_operation& out) {
    using granite::expression_impl::evTermFunc;
    using granite::expression_impl::evTermVar;
    using granite::expression_impl::term;
    granite::expression_impl::evaluator const* lists = e.get_evaluator(0);
    // Covers both an expression that has not compiled and a list that was not built, since neither
    // has a root to read.
    if (lists == nullptr || !lists->is_built()) {
        return false;
    }
    // The root is resolved like any operand, so a text that compiles to a reference to a variable
    // still counts as one variable.
    term const* root = operand(lists->get_root());
    if (root != nullptr && root->get_kind() == evTermVar) {
        // A lone variable is reported with no function, a constant of 0 and constant_first false,
        // the same neutral fields expected from the reader of the text.
        out = {expression::plain_operation::evNone, root->get_var_index(), 0.0, false};
        return true;
    }
    // The order of the three tests matters. The kind comes first, then the bound that guarantees
    // two terms after the root, and only then the argument count, which reads the first of them.
    if (root == nullptr || root->get_kind() != evTermFunc ||
        root + 2 >= lists->get_terms() + lists->get_term_count() ||
        root->get_num_args(root + 1) != 2) {
        return false;
    }
    // A function's operand slots directly follow it, so root + 1 and root + 2 are its first and
    // second argument.
    term const* a = operand(root + 1);
    term const* b = operand(root + 2);
    // Sorts the operands by kind while remembering the order, which matters for - / and
    // comparisons. For 0.35<v(x_2) the first operand is constant, so v is the second and c the
    // first.
    bool const first = a->is_const();
    term const* v = first ? b : a;
    term const* c = first ? a : b;
    // Refuses the pairs that do not fit: with two constants v is no variable, and with two
    // variables c is no constant.
    if (v->get_kind() != evTermVar || !c->is_const()) {
        return false;
    }
    out = {root->get_function(), v->get_var_index(), c->get_real(), first};
    return true;
}

} // namespace

// A node voltage alone or with one operator and one plain number is checked without a parse
// and read from its text without a compile: what the check leaves and reports is what the
// full check and a compile give, and what the text says is what the compiled lists hold.
TEST(expression, a_plain_operation_checks_as_the_full_check_and_reads_as_its_lists) {
    using lang = expression::et_language;
    // valid and read are independent expectations. A text can be accepted and still not be a plain
    // operation, such as v(a)-2k or v(a,b); then get_plain_operation must decline and the full
    // check has to do the work.
    struct row {
        char const* text;
        lang language;
        bool valid;
        bool read; // get_plain_operation answers
        char const* why;
    } const rows[] = {
        {"v(out)", lang::evLangVoltaic4, true, true, "the voltage alone"},
        {"V(n1)", lang::evLangVoltaic4, true, true, "upper case"},
        {"v(out)-0.05", lang::evLangVoltaic4, true, true, "an offset"},
        {" v( out ) > 0.0509 ", lang::evLangVoltaic4, true, true, "blanks dropped"},
        {"0.35<v(x_2)", lang::evLangVoltaic4, true, true, "the number first"},
        {"1e-3+v(a)", lang::evLangVoltaic4, true, true, "a sum, the number first"},
        {"v(a)>=1.5E+3", lang::evLangVoltaic4, true, true, "at least"},
        {"v(a)<=.5", lang::evLangVoltaic4, true, true, "at most"},
        {"2-v(a)", lang::evLangVoltaic4, true, true, "a difference, the number first"},
        {"v(a)*2", lang::evLangVoltaic4, true, true, "a product"},
        {"v(a)/0", lang::evLangVoltaic4, true, true, "a quotient by zero compiles"},
        {"v(a)>0.5", lang::evLangVoltaic3, true, true, "the older native dialect"},
        {"v(a)>0.5", lang::evLangPspice, true, true, "a foreign dialect, the same rule"},
        {"v(a)>0.5", lang::evLangIsSpice, true, false, "a threshold rule: the full check"},
        {"v(a)+1e999", lang::evLangVoltaic4, false, false, "a number the compile refuses"},
        {"v(a)-2k", lang::evLangVoltaic4, true, false, "a suffix: the full check"},
        {"v(a)-1d5", lang::evLangVoltaic4, true, false, "the other exponent letter"},
        {"v(a,b)", lang::evLangVoltaic4, true, false, "two nodes: the full check"},
        {"v(v(a))", lang::evLangVoltaic4, false, false, "a node function for a node"},
        {"vr(a)>0", lang::evLangVoltaic4, true, false, "a variant: the full check"},
        {"v(a)--1", lang::evLangVoltaic4, true, false, "a signed number: the full check"},
        {"v(a)>", lang::evLangVoltaic4, false, false, "no operand"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string("\"") + r.text + "\" in dialect " +
                     std::to_string(static_cast<int>(r.language)) + ": " + r.why);
        granite::expression_impl::factory::shutdown(); // no text parsed yet, as at a first check
        expression checked;
        // Set before the text is taken, because the dialect decides how a comparison compiles.
        // v(a)>0.5 is a plain operation in three of the dialects tried here but not in IsSpice,
        // which has a threshold rule.
        checked.language = r.language;
        auto const [checked_error, checked_sent] =
            take_in(checked, &expression::check_expstr, r.text);
        expression compiled;
        compiled.language = r.language;
        auto const [compiled_error, compiled_sent] =
            take_in(compiled, &expression::set_expstr, r.text);
        EXPECT_EQ(checked_error, compiled_error);
        EXPECT_EQ(checked_sent, compiled_sent);
        // For a refused row, the equal error text and messages are all there is to compare.
        ASSERT_EQ(checked_error.empty(), r.valid);
        if (!r.valid) {
            continue;
        }
        expression wrapped; // the same text in parentheses takes the full check
        wrapped.language = r.language;
        // Must use the same dialect as the other two, otherwise the reference would follow
        // different rules.
        wrapped.check_expstr(std::string("(") + r.text + ")");
        expect_checked_as_the_full_check(checked, wrapped, compiled);
        expression::plain_operation from_text;
        // Asked while the expression is checked but not compiled, which is the state in which it
        // answers.
        ASSERT_EQ(checked.get_plain_operation(from_text), r.read);
        if (r.read) {
            expression::plain_operation from_lists;
            // An independent reading of the same facts: function, slot, constant and order are
            // taken from the compiled terms, so a mistake in reading the text cannot hide in both.
            ASSERT_TRUE(lists_of(compiled, from_lists));
            EXPECT_EQ(from_text.function, from_lists.function);
            EXPECT_EQ(from_text.slot, from_lists.slot);
            // Bits rather than a tolerance: the reader must turn the digits into exactly the
            // double the compile stores, or a comparison right at the limit could go the other
            // way.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(from_text.constant),
                      std::bit_cast<std::uint64_t>(from_lists.constant));
            EXPECT_EQ(from_text.constant_first, from_lists.constant_first);
            // Once compiled, the expression declines to read the text even for a plain form; its
            // lists are what counts then.
            EXPECT_EQ(compiled.get_plain_operation(from_text), false) << "compiled: not asked";
        }
        {
            // The reference lists read without compiling, though the check parsed nothing.
            granite_test::message_capture capture;
            // Unlike get_plain_operation, this has to answer for every valid row, including those
            // that are not plain.
            granite::expression_impl::evaluator const* lists = checked.get_value_evaluator();
            EXPECT_TRUE(capture.seen.empty());
            ASSERT_NE(lists, nullptr);
            std::ostringstream from_check;
            std::ostringstream from_compile;
            from_check << *lists;
            from_compile << *compiled.get_evaluator(0);
            EXPECT_EQ(from_check.str(), from_compile.str());
            EXPECT_EQ(checked.get_evaluator_count(), 0U);
        }
        // Left to the end because it compiles the checked expression, and the count of 0 just
        // above would no longer hold.
        expect_same_values(checked, compiled);
    }
}

TEST(expression, the_value_evaluator_reads_the_text_without_compiling) {
    // A plain difference, a conditional with function calls, and a node voltage compared with a
    // number: reading without a compile has to work for general texts, not just for the plain
    // forms.
    for (char const* text : {"x-0.35", "if(x>1,x*x,2*x)+pow(a,3)", "v(out)>0.5"}) {
        SCOPED_TRACE(text);
        expression compiled(text);
        // With a compiled list at hand no second one is made: the very same object comes back.
        EXPECT_EQ(compiled.get_value_evaluator(), compiled.get_evaluator(0))
            << "compiled: the same";
        // Starts after the compile above, so it records only what checking and reading send.
        granite_test::message_capture capture;
        expression checked;
        checked.check_expstr(text);
        granite::expression_impl::evaluator const* lists = checked.get_value_evaluator();
        ASSERT_NE(lists, nullptr);
        EXPECT_EQ(checked.get_evaluator_count(), 0U) << "nothing compiled";
        EXPECT_TRUE(capture.seen.empty());
        std::ostringstream from_text;
        std::ostringstream from_compile;
        from_text << *lists;
        from_compile << *compiled.get_evaluator(0);
        EXPECT_EQ(from_text.str(), from_compile.str());
        // A second request returns the same pointer, so callers may ask repeatedly without the
        // text being read again.
        EXPECT_EQ(checked.get_value_evaluator(), lists) << "kept";
    }
    expression with_derivatives;
    with_derivatives.check_expstr("x*x");
    with_derivatives.mark_param_independent("x");
    with_derivatives.enable_derivatives(false);
    // With derivatives enabled a value list alone would not describe the expression, so none is
    // offered.
    EXPECT_EQ(with_derivatives.get_value_evaluator(), nullptr);
    EXPECT_EQ(expression().get_value_evaluator(), nullptr) << "no text";
}

TEST(expression, evaluation_error_lists_every_variable) {
    expression e("tanh(s)");
    // A name may hold a text, and binding one is accepted. The mismatch with tanh shows up only
    // when the function is evaluated.
    e.set_variable("s", std::string("abc"));
    granite_test::message_capture capture;
    try {
        e.eval();
        // Reached only if eval returns normally. Without it, a missing exception would skip the
        // handler and its checks.
        FAIL() << "tanh of a text must be refused";
    } catch (granite::invalid_expression const& error) {
        EXPECT_EQ(std::string(error.what()),
                  "granite::invalid_expression: Invalid expression: tanh(s)");
    }
    // One message that names the function, one for the single variable s with its value, and one
    // closing line. A text with more variables would have more lines in the middle.
    ASSERT_EQ(capture.seen.size(), 3U);
    EXPECT_EQ(capture.seen[0].id, "EXPRESSION-100");
    EXPECT_NE(capture.seen[0].args[0].find("We ran into a variable combination"),
              std::string::npos);
    EXPECT_NE(capture.seen[0].args[0].find("\"tanh\""), std::string::npos);
    EXPECT_EQ(capture.seen[1].id, "EXPRESSION-100");
    EXPECT_EQ(capture.seen[1].args[0], "    s = string(abc)");
    EXPECT_EQ(capture.seen[2].id, "EXPRESSION-99");
    EXPECT_EQ(capture.seen[2].args[0], "Please look into setting the above variables.");
}

TEST(expression, ternary_error_adds_its_hint_only_for_conditionals) {
    // The second member is the number of messages expected: the error itself, plus a hint when the
    // text holds a conditional.
    for (auto const& [text, count] :
         std::vector<std::pair<char const*, std::size_t>>{{"a?b:c", 2}, {"a+b", 1}}) {
        SCOPED_TRACE(text);
        expression e(text);
        granite_test::message_capture capture;
        // The report is called directly on a text that compiled, so the test does not depend on
        // finding a malformed conditional.
        EXPECT_THROW(e.expression_error_ternary("Badly formed ternary conditional operator (?:)"),
                     granite::invalid_expression);
        // Has to be an ASSERT, because the check of the second message below relies on this count.
        ASSERT_EQ(capture.seen.size(), count);
        EXPECT_EQ(capture.seen[0].id, "EXPRESSION-99");
        if (count == 2) {
            EXPECT_EQ(capture.seen[1].id, "EXPRESSION-101");
        }
    }
}

TEST(expression, clone_semantics) {
    double storage = 2.0;
    expression_value cell(5.0);
    expression source("x+y");
    // The two kinds of binding behave differently in a copy. A pointer to a double is shared,
    // while for a pointer to a value cell the copy falls back to the value stored at binding time.
    source.set_variable_ptr("x", &storage);
    source.set_variable_ptr("y", &cell);
    expression copy(source);
    storage = 3.0;
    cell.set_double(7.0);
    // The source follows both pointers, 3 + 7 = 10. The copy made before the changes gives 3 + 5 =
    // 8.
    EXPECT_EQ(source.eval()->get_double(), 10.0);
    EXPECT_EQ(copy.eval()->get_double(), 8.0)
        << "x still reads the double; y the snapshot 5 taken at binding";

    // The copy owns its names: rebinding one does not touch the other.
    copy.set_variable("x", 100.0);
    EXPECT_EQ(source.eval()->get_double(), 10.0);

    // Result cells are shared.
    expression_value result;
    source.set_result_ptr(&result, 0);
    // The copy takes over the pointer to the result cell, so evaluating either expression writes
    // to the same place. Callers who want separate results must bind another cell.
    expression shared(source);
    storage = 1.0;
    shared.eval();
    EXPECT_EQ(result.get_double(), 6.0) << "1 from the double, the snapshot 5 for y";

    // Copying a compiled-and-optimised expression keeps evaluating correctly on its own.
    auto optimised = std::make_unique<expression>("a*1+0");
    // For a*1+0 the optimiser can shorten the list to the variable alone, which moves the root. A
    // copy must keep that moved root in its own terms.
    optimised->optimizing = true;
    optimised->set_variable("a", 4.0);
    optimised->eval();
    expression survivor(*optimised);
    // Destroying the source first exposes a copy that still reads the source's terms or value
    // cells.
    optimised.reset();
    EXPECT_EQ(survivor.eval()->get_double(), 4.0);
}

// A move gives what a copy gives (the same names, marks, bindings, compiled state, values and
// derivatives bit for bit) and leaves the source as clear leaves it.
TEST(expression, a_move_becomes_what_a_copy_becomes_and_empties_the_source) {
    double storage = 2.0;
    expression_value cell(5.0);
    expression_value result;
    // Builds the same expression each time, so one can be moved while its twin remains for
    // comparison. It refers to the three locals above, which therefore have to outlive all that it
    // returns.
    auto make = [&](bool compile) {
        expression e("x*sin(y)+z/x");
        e.set_variable_ptr("x", &storage);
        e.set_variable_ptr("y", &cell);
        e.set_variable("z", 0.35);
        e.mark_param_independent("x");
        e.mark_param_independent("y");
        e.enable_derivatives();
        // Covers both states a move can meet: with the lists already built, and with the compile
        // still to come.
        if (compile) {
            e.eval_all();
        }
        // Bound after the possible compile, so the cell has to be attached to lists that already
        // exist.
        e.set_result_ptr(&result, 0);
        return e;
    };
    auto bits = [](expression const& e, std::uint64_t n) {
        return std::bit_cast<std::uint64_t>(e.eval(n)->get_double());
    };
    for (bool const compile : {false, true}) {
        SCOPED_TRACE(compile);
        // Const, so the copies are taken from something the test cannot change, while the twin
        // gives up its contents.
        expression const source = make(compile);
        expression moving = make(compile);
        // The copy is the measure for the move, so both are made before any value is compared.
        expression copy(source);
        expression moved(std::move(moving));
        EXPECT_EQ(names_of(moved), names_of(copy));
        EXPECT_EQ(moved.get_text(), copy.get_text());
        EXPECT_EQ(moved.get_deriv_count(), copy.get_deriv_count());
        EXPECT_EQ(moved.get_evaluator_count(), copy.get_evaluator_count());
        EXPECT_EQ(moved.needs_parse, copy.needs_parse);
        EXPECT_EQ(moved.optimized, copy.optimized);
        EXPECT_TRUE(moved.is_result_ptr(0));
        // y now reads its snapshot, x the caller's double, as in the copy.
        for (double const x : {2.0, -0.75, 1e300}) {
            storage = x;
            // Must have no effect on either expression, since y reads its snapshot after a copy or
            // a move. On the second pass make() binds this -9 instead of 5, which is harmless
            // because both twins get it.
            cell.set_double(-9.0);
            // Runs up to and including the derivative count, because index 0 is the value and the
            // derivatives start at 1.
            for (std::uint64_t n = 0; n <= copy.get_deriv_count(); ++n) {
                EXPECT_EQ(bits(moved, n), bits(copy, n)) << x << " " << n;
            }
        }
        EXPECT_EQ(moved.eval()->get_double(), result.get_double()) << "the shared result cell";

        // The source is empty, keeps its dialect, and takes a new text.
        EXPECT_TRUE(moving.get_text().empty());
        EXPECT_TRUE(moving.get_params().empty());
        EXPECT_TRUE(moving.needs_parse);
        EXPECT_FALSE(moving.derivatives);
        EXPECT_EQ(moving.get_evaluator_count(), 0U);
        EXPECT_FALSE(moving.is_result_ptr(0));
        EXPECT_EQ(moving.language, L::evLangVoltaic4);
        // An emptied expression must be fully usable again, not just destructible.
        moving.set_expstr("2*w");
        moving.set_variable("w", 4.0);
        EXPECT_EQ(moving.eval()->get_double(), 8.0);

        // Assigning by move over an expression with a state of its own.
        expression assigned("a+b");
        // Gives the target a binding, compiled lists and a result cell of its own, all of which
        // the assignment has to replace.
        assigned.set_variable("a", 1.0);
        assigned.eval();
        expression_value other_result;
        assigned.set_result_ptr(&other_result, 0);
        expression copied_over("a+b");
        // The reference for assignment: a copy over an expression that already had names, compared
        // with the move over a similar one.
        copied_over = copy;
        assigned = std::move(moved);
        EXPECT_EQ(names_of(assigned), names_of(copied_over));
        EXPECT_EQ(assigned.get_evaluator_count(), copied_over.get_evaluator_count());
        for (std::uint64_t n = 0; n <= copied_over.get_deriv_count(); ++n) {
            EXPECT_EQ(bits(assigned, n), bits(copied_over, n)) << n;
        }
        // Moving by assignment empties the source just as moving by construction did.
        EXPECT_TRUE(moved.get_params().empty());
    }
    // Standard containers such as std::vector move their elements on growth only if the move
    // cannot throw; otherwise they copy them.
    static_assert(std::is_nothrow_move_constructible_v<expression>);
}

// Whether its names' cells are held in the object (one name) or apart (more), every copy and
// every move reads through slots of its own, each at its own parameter's cell, and a moved-from
// expression has none left.
TEST(expression, copies_and_moves_read_their_own_slots_for_any_number_of_names) {
    struct row {
        char const* text;
        std::vector<char const*> names; // bound to caller cells of 1, 2, 3, ... in this order
        double value;                   // read from the snapshots
    };
    std::vector<row> const rows{
        {"2.5", {}, 2.5},
        {"3*x", {"x"}, 3.0},
        {"x-y", {"x", "y"}, -1.0},
        {"x*y+z", {"x", "y", "z"}, 5.0},
    };
    // Each slot reads its own parameter's cell (the snapshot of the caller's), and the value
    // comes from there.
    auto expect_own_slots = [](expression const& e, row const& r) {
        // ASSERT inside the lambda leaves only the lambda, so the other expressions of the row are
        // still checked.
        ASSERT_EQ(e.get_value_ptrs().size(), r.names.size());
        for (auto const& [name, p] : e.get_params()) {
            // Compares addresses, because an expression that still pointed into another one's
            // parameters could show the right number by chance.
            EXPECT_EQ(e.get_value_ptrs().at(p.obTermVarIndex), &p.value) << name;
        }
        EXPECT_EQ(e.eval()->get_double(), r.value);
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.text);
        auto source = std::make_unique<expression>(r.text);
        std::vector<expression_value> cells;
        // Needed because the addresses of the elements are handed out below. Without the
        // reservation a growing vector would move them and leave the bindings dangling.
        cells.reserve(r.names.size());
        for (char const* name : r.names) {
            // The size before the insertion gives 1, 2, 3 in turn, so x*y+z is 1 * 2 + 3 = 5 and
            // x-y is -1.
            cells.emplace_back(static_cast<double>(cells.size() + 1));
            source->set_variable_ptr(name, &cells.back());
        }
        expression const copy(*source);
        // Begins with four names, more than any row has, so cloning has to shrink the slots and
        // not merely add to them.
        expression cloned("a+b+c+d");
        cloned.clone(*source);
        expression moved(std::move(*source));
        // No slots may remain, as they would point at parameters that now belong to the new
        // expression.
        EXPECT_TRUE(source->get_value_ptrs().empty());
        expression assigned("p*q");
        assigned.set_variable("p", 7.0);
        *source = copy;
        // The emptied source was just filled again from the copy, so this also shows that it can
        // take part in a second move.
        assigned = std::move(*source);
        EXPECT_TRUE(source->get_value_ptrs().empty());
        source.reset(); // nothing may read the source's storage any more
        for (expression_value& cell : cells) {
            // Changes what the caller's cells hold. All four expressions must keep giving the old
            // result, since they read the snapshots.
            cell.set_double(-100.0);
        }
        for (expression const* e :
             std::initializer_list<expression const*>{&copy, &cloned, &moved, &assigned}) {
            expect_own_slots(*e, r);
        }
    }
}

TEST(expression, branches_are_numbered_from_0_across_copies_and_new_texts) {
    using granite::expression_branch;
    // The path each value of x takes, for every text in turn on one expression and on a copy.
    struct step {
        char const* text;
        std::uint16_t counter; // after the compile
        std::uint16_t positive;
        std::uint16_t negative;
    };
    expression plain("a+b");
    // Without a conditional no number is handed out, and the count stays at its start of 0.
    EXPECT_EQ(plain.get_branch_counter(), (expression_branch{0}));
    expression const plain_copy(plain);
    EXPECT_EQ(plain_copy.get_branch_counter(), (expression_branch{0}));

    expression e;
    auto run = [](expression& x_of, step const& s) {
        SCOPED_TRACE(s.text);
        // Branch numbers go on from the count the expression already has, so a new text does not
        // reuse the numbers of the previous one.
        x_of.set_expstr(s.text);
        x_of.track_branches = true; // the new text cleared it
        x_of.set_variable("x", 1.0);
        // The result carries the number of the path taken, so the sign of x can be read off the
        // branch.
        EXPECT_EQ(x_of.eval()->get_branch(), (expression_branch{s.positive}));
        x_of.set_variable("x", -1.0);
        EXPECT_EQ(x_of.eval()->get_branch(), (expression_branch{s.negative}));
        EXPECT_EQ(x_of.get_branch_counter(), (expression_branch{s.counter}));
    };
    // The first conditional gets 0 for its true side and 1 for its false side, which leaves 2 as
    // the next free number.
    run(e, {"x>0?1:2", 2, 0, 1});
    e.set_expstr("2*x");
    e.set_variable("x", 1.0);
    EXPECT_TRUE(e.eval()->get_branch().is_null());
    EXPECT_EQ(e.get_branch_counter(), (expression_branch{2})) << "no conditional: it stays";
    expression copy(e);
    EXPECT_EQ(copy.get_branch_counter(), (expression_branch{2}));
    // The copy continues from the inherited count: its two branches become 2 and 3 and the count
    // 4.
    run(copy, {"x>0?3:4", 4, 2, 3});
    run(e, {"x>0?5:6", 4, 2, 3}); // the source goes on from its own count
    expression const moved(std::move(copy));
    EXPECT_EQ(moved.get_branch_counter(), (expression_branch{4}));
}

TEST(expression, clear_keeps_the_dialect) {
    expression e;
    // The dialect is the caller's choice and not part of the text, so clear has to leave it while
    // dropping names, results and compiled state.
    e.language = L::evLangPspice;
    e.set_expstr("x**2");
    e.set_variable("x", 3.0);
    EXPECT_EQ(e.eval()->get_double(), 9.0);
    e.clear();
    EXPECT_EQ(e.language, L::evLangPspice);
    EXPECT_FALSE(e.is_result_ptr(0));
    EXPECT_TRUE(e.get_params().empty());
    EXPECT_TRUE(e.needs_parse);
    EXPECT_TRUE(e.needs_init);
}

TEST(expression, memory_estimate_of_an_empty_expression) {
    expression e;
    // The capacity of an empty string depends on the standard library, so it is queried rather
    // than written as a number.
    std::uint64_t const expected = sizeof(expression) + sizeof(void*) +
                                   sizeof(granite::expression_branch) + 2 +
                                   std::string().capacity();
    EXPECT_EQ(e.get_mem_usage(), expected);
    expression filled("a*b+c");
    // Only a lower bound: what names and lists add is not fixed by the test.
    EXPECT_GT(filled.get_mem_usage(), expected);
}

TEST(expression, logic_levels_come_in_the_order_threshold_one_zero) {
    // The levels are global to the process, so they are saved here and restored below to leave
    // other tests unaffected. The checks in between are EXPECTs, which do not return early and
    // skip the restoring.
    double const t = granite::nsExpressionLogicThresh;
    double const o = granite::nsExpressionLogicOne;
    double const z = granite::nsExpressionLogicZero;
    granite::set_expression_logic_threshold(2.5, 5.0, 0.0);
    EXPECT_EQ(granite::nsExpressionLogicThresh, 2.5);
    EXPECT_EQ(granite::nsExpressionLogicOne, 5.0);
    EXPECT_EQ(granite::nsExpressionLogicZero, 0.0);
    // An isspice conditional compiled now keeps the threshold 2.5.
    expression e;
    e.language = L::evLangIsSpice;
    e.set_expstr("c?1:2");
    // Restoring comes before the evaluation on purpose. Under the usual threshold of 1.5 a
    // condition of 2 would select 1, so the result 2 shows that 2.5 was fixed at the compile.
    granite::set_expression_logic_threshold(t, o, z);
    e.set_variable("c", 2.0);
    EXPECT_EQ(e.eval()->get_double(), 2.0) << "2 is below the threshold it was compiled with";
}

TEST(expression, history_functions_through_the_expression) {
    expression e("ddt(x)+sdt(x)");
    double x = 0.0;
    e.set_variable_ptr("x", &x);
    // Starts from a cleared history, so the evaluation at time 0 sees no earlier input or time.
    e.reset_history();
    e.set_time(0.0);
    e.eval();
    // Makes x = 0 at time 0 the accepted point. Without this the step of 0.5 would have nothing
    // definite to start from.
    e.advance_history();
    x = 2.0;
    e.set_time(0.5);
    // ddt: (2 - 0) / 0.5; sdt: 0.5 * 0.5 * (2 + 0)
    EXPECT_DOUBLE_EQ(e.eval()->get_double(), 4.0 + 0.5);
}

TEST(expression, debug_dump_lists_names_and_results) {
    expression e("a+1");
    expression_value result;
    e.set_result_ptr(&result, 0);
    // Both streams are captured because the dump is split: the evaluator's terms go to stderr, the
    // names and results to stdout.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    e.debug();
    std::string const out = testing::internal::GetCapturedStdout();
    std::string const err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("    evaluator[0] = term(func:+)"), std::string::npos) << err;
    EXPECT_NE(out.find("expression::debug()\n    #a+1#\n    lang[evLangVoltaic4]\n"),
              std::string::npos);
    EXPECT_NE(
        out.find("    arg[a] = obDerivIndex[0] obTermVarIndex[0] value[double(0)-branch(#(...))] "
                 "obType[evNormal] resolved[0],runtime[0]"),
        std::string::npos)
        << out;
    // Only the start of the line is matched, up to where the part that varies begins.
    EXPECT_NE(out.find("    result[0 @ "), std::string::npos);
}

// ---- variables, parameters and results ------------------------------------------------------

TEST(expression_names, unknown_names) {
    expression e("a*2");
    granite_test::message_capture capture;
    e.set_variable("zz", 1.0);
    EXPECT_TRUE(capture.seen.empty()) << "binding a name the text lacks is silent";
    // 0 can stand for no such name, because the indices of marked names start at 1.
    EXPECT_EQ(e.mark_param_independent("zz"), 0U);
    EXPECT_EQ(e.get_param_type("zz"), param::evTypeError);
    EXPECT_FALSE(e.is_resolved("zz"));
    EXPECT_EQ(e.get_param_index("zz"), 0U);
    // The binding above sent nothing, and the four queries sent one message each: marking its own
    // kind, the other three a common one.
    ASSERT_EQ(capture.seen.size(), 4U);
    EXPECT_EQ(capture.seen[0].id, "EXPRESSION-4");
    EXPECT_EQ(capture.seen[0].args, (std::vector<std::string>{"zz", "a*2"}));
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(capture.seen[i].id, "EXPRESSION-5");
    }
}

TEST(expression_names, marking_twice_keeps_the_index_and_the_compile) {
    expression e("a*b");
    // The index follows the order of marking, not the order in the text: b gets 1 although a comes
    // first.
    EXPECT_EQ(e.mark_param_independent("b"), 1U);
    EXPECT_EQ(e.mark_param_independent("a"), 2U);
    e.enable_derivatives();
    e.eval();
    // One list for the value and one for each of the two derivatives.
    ASSERT_EQ(e.get_evaluator_count(), 3U);
    auto const* before = e.get_evaluator(0);
    // A name that is already marked changes nothing, so the lists are kept. The unchanged address
    // shows this, whereas marking a new name drops them.
    EXPECT_EQ(e.mark_param_independent("b"), 1U);
    EXPECT_EQ(e.get_evaluator(0), before) << "no recompile";
    EXPECT_EQ(e.get_param_index("a"), 2U);
}

TEST(expression_names, controls_and_run_time_names) {
    expression e("v(a)-v(b)");
    EXPECT_TRUE(e.has_controls());
    auto names = e.get_indep_param_names();
    std::sort(names.begin(), names.end());
    // A node voltage v(a) registers the name nv:a, and that is the name to use when binding it.
    EXPECT_EQ(names, (std::vector<std::string>{"nv:a", "nv:b"}));
    e.set_variable("nv:a", 1.0);
    e.set_variable("nv:b", 2.0);
    // Binding both voltages ends the need for controls, while the expression still consists of
    // nothing else.
    EXPECT_FALSE(e.has_controls());
    EXPECT_TRUE(e.has_only_controls(false));

    expression t("sin(time)");
    EXPECT_TRUE(t.has_runtime_params());
    EXPECT_FALSE(t.has_only_controls(false));
    // The argument decides whether run-time names such as time are tolerated, which makes the
    // difference for a text whose single name is time.
    EXPECT_TRUE(t.has_only_controls(true));
    auto const info = t.get_param_info(false, param::evNormal);
    ASSERT_EQ(info.size(), 1U);
    EXPECT_EQ(info[0], std::make_pair(std::string("time"), true));
}

TEST(expression_names, bindings_by_pointer_are_read_at_every_evaluation) {
    expression e("x*10+y");
    double x = 1.0;
    expression_value y(0.5);
    e.set_variable_ptr("x", &x);
    e.set_variable_ptr("y", &y);
    EXPECT_EQ(e.eval()->get_double(), 10.5);
    x = 2.0;
    y.set_double(0.25);
    // The expression follows both pointers itself: 2 * 10 + 0.25.
    EXPECT_EQ(e.eval()->get_double(), 20.25) << "no call on the expression in between";
    std::ostringstream os;
    os << e.get_params().at("y");
    // The value stored at binding is not refreshed through the pointer. It is what a copy of the
    // expression would read for y.
    EXPECT_NE(os.str().find("value[double(0.5)"), std::string::npos)
        << "the record keeps the binding-time value";
    // The cast is needed to choose the overload for doubles, as a bare nullptr would fit both
    // pointer types.
    EXPECT_THROW(e.set_variable_ptr("x", static_cast<double*>(nullptr)), std::invalid_argument);
}

TEST(expression_names, reset_variables_keeps_values_until_rebound) {
    expression e("a+b");
    e.set_variable("a", 1.0);
    e.set_variable("b", 2.0);
    // With these arguments the call lists the names still without a value, so it is empty once
    // both are set.
    EXPECT_TRUE(e.get_param_names(false, param::evNormal).empty());
    e.reset_variables();
    // Only the marks are reset. The old values stay readable, so a caller that rebinds some of the
    // names gets the previous value for the rest.
    EXPECT_EQ(e.eval()->get_double(), 3.0);
    EXPECT_EQ(e.get_param_names(false, param::evNormal).size(), 2U);
    EXPECT_FALSE(e.is_resolved("a"));
}

TEST(expression_names, result_cells_survive_recompiling) {
    expression e("a*3");
    e.set_variable("a", 2.0);
    expression_value cell;
    e.set_result_ptr(&cell, 0);
    EXPECT_TRUE(e.is_result_ptr(0));
    EXPECT_EQ(e.eval(), &cell);
    EXPECT_EQ(cell.get_double(), 6.0);
    // The text does not use this function, but a new definition could change any text, so the
    // lists are built again. The result cell must then be attached to the new ones.
    e.set_function("unused", granite::function("unused", {}, "1")); // forces a compile
    EXPECT_EQ(e.eval(), &cell);
    EXPECT_EQ(e.get_value(0), &cell);
}

TEST(expression_names, index_arguments_are_checked) {
    expression e("a*b");
    expression_value cell;
    // The highest allowed index is the number of marked names, still 0 here, so only the value may
    // have a cell.
    EXPECT_THROW(e.set_result_ptr(&cell, 1), std::out_of_range) << "no derivative yet";
    e.mark_param_independent("a");
    // Allowed as soon as a name is marked, even though derivatives are enabled only afterwards;
    // the cell waits for the compile.
    e.set_result_ptr(&cell, 1);
    e.enable_derivatives();
    // One name is marked, so 1 is the last index and 2 must throw rather than give the shared bad
    // value.
    EXPECT_THROW(e.eval(2), std::out_of_range);
    EXPECT_NO_THROW(e.eval(1));
    EXPECT_THROW((void)e.get_value(2), std::out_of_range);
    EXPECT_THROW((void)e.get_const_variable_ptr(5), std::out_of_range);
    EXPECT_EQ(&cell, e.get_value(1));
}

TEST(expression_names, derivatives_switched_on_without_a_compile_still_evaluate) {
    expression e("a*a");
    e.set_variable("a", 3.0);
    e.eval();
    e.mark_param_independent("a");
    // Compiles again after the marking, this time with a value list only, because derivatives are
    // still off.
    e.eval();
    e.derivatives = true; // only the mark, without dropping the evaluators
    // The existing lists lack the derivative, so eval has to notice this and compile rather than
    // index past them. The derivative of a*a at 3 is 6.
    EXPECT_EQ(e.eval(1)->get_double(), 6.0);
}

TEST(expression_names, variable_names_and_constant_variables) {
    expression e("a");
    std::string name = "unchanged";
    // A slot without a name leaves the caller's string untouched.
    e.get_var_name(name, 7);
    EXPECT_EQ(name, "unchanged");
    e.get_var_name(name, 0);
    EXPECT_EQ(name, "a");
    e.set_variable("a", 1.0);
    e.eval();
    // For a lone variable the result is the parameter's own cell, so the caller can read it
    // without an evaluation.
    EXPECT_EQ(e.get_const_variable_ptr(0), &e.get_params().at("a").value);
    expression sum("a+1");
    sum.eval();
    EXPECT_EQ(sum.get_const_variable_ptr(0), nullptr);
}

TEST(expression_names, full_map_groups_by_kind) {
    expression e("v(n)+i(r)+k");
    // A node voltage, a branch current and an ordinary name land under different kinds, with the
    // prefixes nv: and bi: on the first two.
    auto const map = e.get_full_param_map(false);
    EXPECT_EQ(map.at(param::evNode).count("nv:n"), 1U);
    EXPECT_EQ(map.at(param::evBranch).count("bi:r"), 1U);
    EXPECT_EQ(map.at(param::evNormal).count("k"), 1U);
}

TEST(expression_names, binding_a_compiled_value_inlines_it) {
    namespace ei = granite::expression_impl;
    expression e("w+k");         // w reads slot 0, k slot 1
    ei::auto_deriv_double value; // k*k, reading e's slot of k
    // The terms are in postfix order, k k *. Slot 1 must be k's slot in e, since the inlined terms
    // read e's variables.
    value.add_term(ei::term(std::uint64_t{1}), 0);
    value.add_term(ei::term(std::uint64_t{1}), 0);
    value.add_term(ei::term(ei::term::evOpMultiply), 0);
    // Binding compiled terms turns w from a variable into an inlined argument, so the existing
    // lists are out of date and a new parse is due.
    e.set_variable("w", value);
    EXPECT_EQ(e.get_param_type("w"), param::evFuncArg);
    EXPECT_TRUE(e.needs_parse);
    e.set_variable("k", 3.0);
    // w is worked out from k at each evaluation: 3 * 3 + 3 = 12.
    EXPECT_EQ(e.eval()->get_double(), 12.0);
}

} // namespace
