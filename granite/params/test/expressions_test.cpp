// Expression texts per dialect, compiled by the expression object through the dialect's
// tables and rules, and evaluated.
#include "granite/params/expression.h"
#include "support/message_capture.h"
#include "support/reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace {

using L = granite::expression_tables;

// The logic levels in force while an expression compiles; restored afterwards.
class logic_levels {
public:
    // The initialisers read the three globals before the body overwrites them. Calling the setter
    // first would save the new levels, and the destructor would then restore nothing.
    logic_levels(double thresh, double one, double zero)
        : thresh_(granite::nsExpressionLogicThresh), one_(granite::nsExpressionLogicOne),
          zero_(granite::nsExpressionLogicZero) {
        granite::set_expression_logic_threshold(thresh, one, zero);
    }
    // A copy would hold the same saved levels and write them back a second time when it dies,
    // possibly in the middle of another object's scope. Nested objects stay correct because they
    // are destroyed in reverse order of construction.
    logic_levels(logic_levels const&) = delete;
    logic_levels& operator=(logic_levels const&) = delete;
    // Being a destructor, this also runs when a row throws out of check, so later tests do not
    // inherit the levels of a failed one.
    ~logic_levels() { granite::set_expression_logic_threshold(thresh_, one_, zero_); }

private:
    // The levels found at construction, not the ones the constructor puts in force.
    double thresh_;
    double one_;
    double zero_;
};

// Compiles and evaluates one text in the given dialect. The language has to be set before
// set_expstr, since that call compiles the text with the language's tables; a text that does not
// compile throws from there and fails the calling test.
double evaluate(std::string const& text, L::et_language language) {
    granite::expression e;
    e.language = language;
    e.set_expstr(text);
    double const v = e.eval()->get_double();
    // A real result is required even where the value is NaN: sqrt(-4) has to come back as a real
    // NaN, not as a complex number.
    EXPECT_TRUE(e.eval()->is_real());
    // Every text evaluated through this helper also goes through the reference comparison, so a
    // table row checks more than its expected number.
    granite_test::expect_matches_reference(e);
    return v;
}

struct row {
    char const* text;
    // NaN here means that the result must be NaN; check treats such rows separately.
    double expected;
    // Goes into the trace of a failing row and takes no part in the comparison.
    char const* why;
};

// Runs a table of rows under one set of logic levels. The defaults differ from 0 and 1 on purpose
// of the comparison: under the same levels, "2>=2" must give 1 in voltaic4 but 3.5 in isspice, so
// a dialect picking up the wrong kind of logic shows at once.
void check(L::et_language language, std::vector<row> const& rows, double thresh = 1.5,
           double one = 3.5, double zero = 0.3) {
    // The object needs a name. An unnamed temporary would be destroyed at the end of this
    // statement and restore the old levels before the first row compiles.
    logic_levels const levels(thresh, one, zero);
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(L::language_name(language)) + ": " + r.why + ": " + r.text);
        double const v = evaluate(r.text, language);
        // NaN compares unequal to everything, itself included, so EXPECT_EQ would fail on a
        // correct NaN result.
        if (std::isnan(r.expected)) {
            EXPECT_TRUE(std::isnan(v)) << v;
        } else {
            // Exact comparison: these are meant to be the correctly rounded results.
            EXPECT_EQ(v, r.expected);
        }
    }
}

double const nan = std::numeric_limits<double>::quiet_NaN();
double const pi = std::numbers::pi;

// Parses shown by value: "2**3**2" is 2**9 = 512 and not 8**2 = 64, and "1?0?7:8:9" is 1?(0?7:8):9
// = 8. "4'd19" gives 19 although 19 does not fit in four bits, so the width before the quote does
// not cut the value.
TEST(expressions, voltaic4_precedence_juxtaposition_and_literals) {
    // Some scaled numbers are expected as products such as 3 * 1e-3. The comparison is exact, and
    // a product can round differently from the decimal literal of the same value, so the expected
    // side repeats the multiplication.
    check(L::evLangVoltaic4, {
                                 {"1+2*3", 7, "* before +"},
                                 {"(1+2)*3", 9, "parentheses"},
                                 {"1-2-3", -4, "left-associative"},
                                 {"2**3**2", 512, "right-associative power"},
                                 {"-2**2", 4, "the prefix binds tighter: (-2)**2"},
                                 {"2*-3", -6, "prefix after an operator"},
                                 {"2(3)", 6, "implicit product"},
                                 {"(2)(3)4", 24, "three juxtaposed terms"},
                                 {"{2}(3)", 6, "braces"},
                                 {"1+2>2&&3", 1, "comparison before logic"},
                                 {"1?2:0?5:6", 2, "nested conditional, first branch"},
                                 {"0?2:0?5:6", 6, "nested conditional, last branch"},
                                 {"1?0?7:8:9", 8, "conditional inside the true branch"},
                                 {"8'hff", 255, "hexadecimal"},
                                 {"8'HFF", 255, "radix letter in upper case"},
                                 {"'hA", 10, "hex digits in upper case"},
                                 {"'b101", 5, "binary"},
                                 {"'B11", 3, "binary, upper-case letter"},
                                 {"4'd19", 19, "decimal"},
                                 {"'o17", 15, "octal"},
                                 {"1k", 1000, "kilo"},
                                 {"2.5meg", 2.5e6, "mega"},
                                 {"3m", 3 * 1e-3, "milli"},
                                 {"1.5u*2", 1.5 * 1e-6 * 2, "micro"},
                                 {"2e3", 2000, "exponent"},
                                 {"1.5d-3", 1.5e-3, "d exponent"},
                                 {"10pF", 10 * 1e-12, "suffix with a unit"},
                             });
}

// Edge results worked out: 1/0 becomes 1/2e-16 = 5e15, and 0/0 becomes 0/2e-16 = 0. pow(2,2.6)
// rounds the exponent to 3 and gives 8; snap(0.5,1.3) takes 1.3/0.5 = 2.6 to 3 steps, hence 1.5.
// db(-0.1) is the sign times 20*log10(0.1), that is -1 * -20 = 20. The random functions appear
// with bounds or deviations that leave a single possible result, which makes an exact comparison
// possible.
TEST(expressions, voltaic4_special_results) {
    check(
        L::evLangVoltaic4,
        {
            {"1/0", 5e15, "a zero divisor is replaced by 2e-16"},
            {"0/0", 0, "zero over zero"},
            {"3**2", 9, "exact power"},
            {"10**2", 100, "exact power"},
            {"10**-2", 0.01, "negative exponent"},
            {"(-2)**3", -8, "negative base, odd exponent"},
            {"(-2)**0.5", nan, "negative base, fractional exponent"},
            {"0**-1", 0, "zero base"},
            {"log(0)", 0, "log of zero"},
            {"ln(-1)", 0, "log of a negative number"},
            {"log10(1000)", 3, "log10"},
            {"ln(const(M_E))", 1, "natural log of e"},
            {"sqrt(-4)", nan, "no complex result"},
            {"sqrt(16)", 4, "square root"},
            {"atan2(1,1)", pi / 4, "atan of the quotient"},
            {"atan2(-1,-1)", pi / 4, "no quadrant correction"},
            {"const(P_C)", 299792456.2, "the system's speed of light"},
            {"const(m_pi)", pi, "lower-case constant"},
            {"10%3", 1, "remainder"},
            {"fmod(-7,3)", -1, "remainder keeps the sign"},
            {"1&&0", 0, "and"},
            {"0||2", 1, "or"},
            {"!3", 0, "not"},
            {"3^1", 0, "exclusive or of two true values"},
            {"3^0", 1, "exclusive or"},
            {"2>=2", 1, "greater or equal"},
            {"1!=1", 0, "not equal"},
            {"max(1,5,3)", 5, "max"},
            {"min(4,2)", 2, "min"},
            {"limit(5,3,1)", 3, "limit above"},
            {"limit(0,3,1)", 1, "limit below"},
            {"select(10,20,2)", 20, "select by the last argument"},
            {"select(10,20,0)", 3, "selector 0 gives the count"},
            {"select(10,20,-1)", -1, "a negative selector gives itself"},
            {"db(-10)", -20, "db keeps the sign"},
            {"db(0.1)", -20, "db of a fraction"},
            {"db(-0.1)", 20, "db of a negative fraction"},
            {"sgn(-3)", -1, "sgn"},
            {"sign(3,-1)", -3, "magnitude with the sign of b"},
            {"pwr(-2,2)", 4, "power of the magnitude"},
            {"pwrs(-2,3)", -8, "signed power"},
            {"pow(2,2.6)", 8, "pow rounds the exponent"},
            {"snap(0.5,1.3)", 1.5, "nearest multiple"},
            {"if(1,2,3)", 2, "if"},
            {"int(-2.7)", -2, "toward zero"},
            {"round(2.5)", 3, "half away from zero"},
            {"floor(-2.5)", -3, "floor"},
            {"ceil(-2.5)", -2, "ceil"},
            {"mag(-3)", 3, "magnitude"},
            {"magdb(10)", 20, "magnitude in dB"},
            {"phase(1)", 0, "phase of a real"},
            {"real(3)+imag(3)", 3, "conversions of a real"},
            {"runif(-1)", 0, "runif(u) draws in [0, u): bounds out of order give the lower bound"},
            {"runif(0)", 0, "equal bounds give the lower bound"},
            {"rnorm(-1)", 0, "rnorm(u) has mean 0: a negative deviation gives the mean"},
        });
}

TEST(expressions, other_dialects) {
    // The same names as in voltaic4 can mean something else: pwr(-2,2) is 4 there, but here it
    // carries the sign of the base, -(2**2) = -4.
    check(L::evLangVoltaic3, {
                                 {"pwr(-2,2)", -4, "pwr is the signed power"},
                                 {"pow(2,2.4)", 4, "pow rounds the exponent"},
                                 {"2**3", 8, "power"},
                                 {"ln(1)+log(1)", 0, "both natural logs"},
                             });
    // Here "(-2)**3" works on the magnitude, 2**3 = 8, where voltaic4 gives -8. "7^3" is 0 because
    // both operands count as true; read as a power it would be 343.
    check(L::evLangPspice, {
                               {"2**3", 8, "power"},
                               {"(-2)**3", 8, "** is the power of the magnitude"},
                               {"7^3", 0, "exclusive or"},
                               {"3&1", 1, "and"},
                               {"0|0", 0, "or"},
                               {"~0", 1, "not"},
                               {"arctan(1)", pi / 4, "arctan"},
                               {"m(-2)", 2, "short magnitude"},
                               {"r(4)+img(4)+p(4)", 4, "short conversions"},
                               {"if(0,1,2)", 2, "if"},
                           });
    // pow keeps a fractional exponent in this dialect's real power but pow(-2,3) still comes out
    // as -8, so a negative base with an odd exponent does not lose its sign.
    check(L::evLangSpectre, {
                                {"pow(2,3)", 8, "pow is the real power"},
                                {"pow(-2,3)", -8, "pow keeps the sign rule"},
                                {"2**0.5", std::sqrt(2.0), "fractional power"},
                                {"1?2:3", 2, "conditional operator"},
                                {"int(2.5)", 2, "int"},
                                {"1&&1", 1, "and"},
                            });
}

// Operands of the logic operators and the condition of ?: are judged against the threshold, while
// comparisons compare the plain numbers and use the levels just for their result. So "2>1" gives
// 3.5 although 1 lies below 1.5, and "1?10:20" takes the false branch, 20.
TEST(expressions, isspice_threshold_logic) {
    // This call uses check's default levels; the one after it raises the threshold to 2.5, so 2
    // turns from a high value into a low one and "2&3" gives the zero level 0.
    check(L::evLangIsSpice, {
                                {"2^3", 8, "^ is power"},
                                {"(-2)^3", 8, "power of the magnitude"},
                                {"2**3", 8, "** is power too"},
                                {"log(100)", 2, "log is base 10"},
                                {"ln(const(M_E))", 1, "ln is natural"},
                                {"rand(0)", 0, "equal bounds give the lower bound"},
                                {"2&2", 3.5, "both at least the threshold: logic one"},
                                {"1&2", 0.3, "one below the threshold: logic zero"},
                                {"1.5&1.5", 3.5, "the threshold itself counts as one"},
                                {"2|0", 3.5, "or"},
                                {"0|1", 0.3, "or of two low values"},
                                {"~2", 0.3, "not of a high value"},
                                {"~1", 3.5, "not of a low value"},
                                {"2>1", 3.5, "comparison gives logic one"},
                                {"1>2", 0.3, "comparison gives logic zero"},
                                {"2>=2", 3.5, "comparison"},
                                {"1<=0", 0.3, "comparison"},
                                {"1.5?10:20", 10, "the conditional compares with the threshold"},
                                {"1.4?10:20", 20, "below the threshold"},
                                {"1?10:20", 20, "one is below the threshold"},
                                {"phs(1)+m(-1)", 1, "short conversions"},
                            });
    // The levels in force when compiling are kept in the terms.
    check(L::evLangIsSpice, {{"2&3", 0, "below a threshold of 2.5"}, {"3|0", 5, "logic one of 5"}},
          2.5, 5.0, 0.0);
}

// The texts are well formed for the grammar in general: "1?2:3" evaluates in voltaic4 and spectre,
// "1&&1" in spectre and "~0" in pspice. What rejects them is the chosen dialect, and the rejection
// must look like an ordinary syntax error.
TEST(expressions, operators_a_dialect_lacks_are_syntax_errors) {
    struct lack {
        L::et_language language;
        char const* text;
    };
    lack const rows[] = {
        {L::evLangVoltaic3, "1?2:3"}, {L::evLangPspice, "1?2:3"}, {L::evLangIsSpice, "1==1"},
        {L::evLangSpectre, "5%3"},    {L::evLangVoltaic4, "~1"},  {L::evLangPspice, "1&&1"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.text);
        granite::expression e;
        // Must come before set_expstr; otherwise the text would be compiled in the default
        // dialect, which may well accept it.
        e.language = r.language;
        granite_test::message_capture capture;
        EXPECT_THROW(e.set_expstr(r.text), granite::invalid_expression);
        // The assertion stops the test when no message came, since back() on an empty list is
        // undefined.
        ASSERT_FALSE(capture.seen.empty());
        EXPECT_EQ(capture.seen.back().args[0], "Syntax error");
    }
}

// Unlike the previous test, these texts pass the grammar and fail when the calls are built, hence
// "Invalid expression" instead of "Syntax error" as the reported text.
TEST(expressions, wrong_argument_counts_make_the_whole_expression_invalid) {
    // Each inner rule that cannot build its call leaves an empty list; without the error flag
    // reaching the top, the operation above it would lack an operand when laid out.
    char const* const texts[] = {
        "sin()",        "1+sin()", "max()",       "2*limit(1,2)", "select(1)",
        "atan2(1)",     "pwr(1)",  "pwrs(1,2,3)", "sign(1)",      "snap(1,2,3)",
        "pow(1)",       "if(1,2)", "-pwr(1)",     "1?pwr(1):2",   "exp(limit(1,2,3,4))",
        "min(1,max())",
    };
    for (char const* text : texts) {
        SCOPED_TRACE(text);
        granite_test::message_capture capture;
        // This constructor compiles at once, so the exception comes from the declaration itself
        // and no language can be chosen first.
        EXPECT_THROW(granite::expression e(text), granite::invalid_expression);
        ASSERT_FALSE(capture.seen.empty());
        EXPECT_EQ(capture.seen.back().args[0], "Invalid expression");
    }
    // atan2 with three arguments goes on with the first two; sin with two with the first.
    EXPECT_EQ(evaluate("atan2(1,1,5)", L::evLangVoltaic4), std::atan(1.0));
    // The extra 5 is dropped and sin(0) = 0 remains.
    EXPECT_EQ(evaluate("sin(0,5)", L::evLangVoltaic4), 0.0);
}

} // namespace
