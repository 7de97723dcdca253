/*
 * Pins down the dialect tables that turn operator, function and constant names into derivative
 * rules and numbers. The tests check table sizes first, then single entries where dialects
 * disagree, then constant values and the report made for an unknown one, and last the printed
 * names and number texts. Rules are compared as function pointers, so an entry must be the very
 * rule named here and not just one that computes the same.
 */
#include "granite/params/expression_impl/exceptions.h"
#include "granite/params/expression_impl/strings.h"
#include "granite/params/expression_tables.h"

#include "support/message_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using granite::expression_tables;
using AD = granite::expression_impl::auto_deriv_double;
using L = granite::expression_tables;

// Adding or removing a name in a dialect changes its count here. The sizes catch additions that
// the selected rows of the other tests would not notice.
TEST(tables, counts_per_dialect) {
    auto const& table = expression_tables::init_lang_func_ptr_map();
    struct row {
        L::et_language language;
        std::size_t names;
    };
    row const rows[] = {{L::evLangVoltaic4, 63},
                        {L::evLangVoltaic3, 50},
                        {L::evLangPspice, 50},
                        {L::evLangIsSpice, 51},
                        {L::evLangSpectre, 43}};
    for (auto const& r : rows) {
        SCOPED_TRACE(expression_tables::language_name(r.language));
        // Stops the test when a dialect is missing, because at() on the next line would throw for
        // an absent key.
        ASSERT_EQ(table.count(r.language), 1U);
        EXPECT_EQ(table.at(r.language).size(), r.names);
    }
    // With the five rows above each found once, this total rules out a further dialect in the map.
    EXPECT_EQ(table.size(), 5U);
    // Every constant twice: upper and lower case.
    EXPECT_EQ(expression_tables::init_constant_map().size(), 46U);
    // A second call leaves the tables as they are.
    EXPECT_EQ(&expression_tables::init_lang_func_ptr_map(), expression_tables::csLangFuncPtrMap);
    // The size is read again after repeated calls: filling the table twice must not add names.
    EXPECT_EQ(expression_tables::init_lang_func_ptr_map().at(L::evLangVoltaic4).size(), 63U);
}

// Each row gives a dialect, a name and the rule it must resolve to. The same spelling can mean
// different things: ^ is exclusive or in voltaic4, power in isspice and unknown in voltaic3. A
// null rule is how the lookup says that a name does not exist, and it does so for a dialect value
// outside the table too, without throwing.
TEST(tables, dialect_differences) {
    struct row {
        L::et_language language;
        char const* name;
        AD::rule expected; // null: unknown in that dialect
        char const* why;
    };
    row const rows[] = {
        {L::evLangVoltaic4, "ln", AD::ADlog, "ln is the natural log"},
        {L::evLangVoltaic4, "log", AD::ADlog, "log is the natural log in voltaic4"},
        {L::evLangIsSpice, "log", AD::ADlog10, "log is base 10 in isspice"},
        {L::evLangIsSpice, "log10", nullptr, "no log10 in isspice"},
        {L::evLangVoltaic3, "pwr", AD::ADpwrs, "pwr is the signed power in voltaic3"},
        {L::evLangVoltaic4, "pwr", AD::ADpwr, "pwr in voltaic4"},
        {L::evLangPspice, "**", AD::ADpwr, "** in pspice"},
        {L::evLangIsSpice, "**", AD::ADpwr, "** in isspice"},
        {L::evLangSpectre, "**", AD::ADpower, "** in spectre"},
        {L::evLangVoltaic4, "^", AD::ADxor, "^ is exclusive or in voltaic4"},
        {L::evLangPspice, "^", AD::ADxor, "^ is exclusive or in pspice"},
        {L::evLangIsSpice, "^", AD::ADpwr, "^ is power in isspice"},
        {L::evLangVoltaic3, "^", nullptr, "no ^ in voltaic3"},
        {L::evLangVoltaic4, "pow", AD::ADpowint, "pow rounds its exponent"},
        {L::evLangSpectre, "pow", AD::ADpower, "pow is the power in spectre"},
        {L::evLangIsSpice, ">=", AD::ADge_thresh, "threshold logic"},
        {L::evLangIsSpice, "&", AD::ADand_thresh, "threshold and"},
        {L::evLangIsSpice, "==", nullptr, "no == in isspice"},
        {L::evLangIsSpice, "?", AD::ADif_thresh, "threshold conditional"},
        {L::evLangIsSpice, "rand", AD::ADuniform, "rand only in isspice"},
        {L::evLangVoltaic4, "rand", nullptr, "rand only in isspice"},
        {L::evLangVoltaic3, "runif", AD::ADuniform, "runif in voltaic3"},
        {L::evLangPspice, "runif", nullptr, "no runif in pspice"},
        {L::evLangPspice, "arctan", AD::ADatan, "arctan only in pspice"},
        {L::evLangVoltaic3, "?", nullptr, "no conditional operator in voltaic3"},
        {L::evLangPspice, "?", nullptr, "no conditional operator in pspice"},
        {L::evLangPspice, "&&", nullptr, "no && in pspice"},
        {L::evLangIsSpice, "&&", nullptr, "no && in isspice"},
        {L::evLangVoltaic4, "~", nullptr, "no ~ in voltaic4"},
        {L::evLangVoltaic3, "~", nullptr, "no ~ in voltaic3"},
        {L::evLangSpectre, "~", nullptr, "no ~ in spectre"},
        {L::evLangPspice, "~", AD::ADnot, "~ is not in pspice"},
        {L::evLangSpectre, "limit", nullptr, "no limit in spectre"},
        {L::evLangSpectre, "fmod", AD::ADmod, "fmod in spectre"},
        {L::evLangVoltaic4, "SIN", nullptr, "names are case-sensitive"},
        {L::evLangPspice, "Max", nullptr, "names are case-sensitive"},
        {static_cast<L::et_language>(7), "sin", nullptr, "no such dialect"},
    };
    // A failed row does not end the loop, so one run reports each mismatch, with the row's reason
    // and name in the trace.
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.why) + ": " + r.name);
        EXPECT_EQ(expression_tables::find_function(r.language, r.name), r.expected);
    }
    // These two entries are the same in all five dialects, so they are checked in a loop and not
    // as rows.
    for (auto language : {L::evLangVoltaic4, L::evLangVoltaic3, L::evLangPspice, L::evLangIsSpice,
                          L::evLangSpectre}) {
        EXPECT_EQ(expression_tables::find_function(language, ""), AD::ADmul_implicit);
        EXPECT_EQ(expression_tables::find_function(language, "sin"), AD::ADsin);
    }
}

// Looks constants up in upper and lower case and expects exactly the listed double. Changing even
// the last digit of a table value, if it gives another double, fails the test.
TEST(tables, constants) {
    struct row {
        char const* name;
        double expected;
    };
    namespace n = std::numbers;
    // The mathematical constants are the correctly rounded doubles.
    row const rows[] = {
        {"M_E", n::e},
        {"m_log2e", n::log2e},
        {"M_LOG10E", n::log10e},
        {"m_ln2", n::ln2},
        {"M_LN10", n::ln10},
        {"M_PI", n::pi},
        {"m_pi", n::pi},
        {"M_PI_2", n::pi / 2},
        {"M_TWO_PI", 2 * n::pi},
        {"m_pi_4", n::pi / 4},
        {"M_1_PI", n::inv_pi},
        {"M_2_PI", 2 * n::inv_pi},
        {"M_2_SQRTPI", 2 * n::inv_sqrtpi},
        {"m_sqrt2", n::sqrt2},
        {"M_SQRT1_2", n::sqrt2 / 2},
        {"M_DEGPERRAD", 57.29577951308232},
        {"P_C", 299792456.2},
        {"p_q", 1.6021918e-19},
        {"P_K", 1.3806226e-23},
        {"p_h", 6.6260755e-34},
        {"P_EPS0", 8.8541879239442e-12},
        {"P_U0", 1.2566370614359173e-06},
        {"p_celsius0", 273.15},
        {"P_KBQ", 8.6170869e-05},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        double const* value = expression_tables::find_constant(r.name);
        // A missing name gives a null pointer, so this must stop the test before the value is
        // read.
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(*value, r.expected);
    }
    // The row for this constant holds a typed literal. Here the literal itself is checked against
    // its formula, with a tolerance because the computed quotient may round differently; the next
    // line does the same for 4e-7 times pi.
    EXPECT_NEAR(57.29577951308232, 180 / n::pi, 1e-13);
    EXPECT_NEAR(1.2566370614359173e-06, 4e-7 * n::pi, 1e-21);
    // Case may not be mixed: M_PI and m_pi are found, while M_Pi and m_PI are not. The prefix is
    // required as well, so pi alone is unknown.
    for (char const* unknown : {"M_Pi", "pi", "PI", "m_PI", ""}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(expression_tables::find_constant(unknown), nullptr);
    }
}

// Unlike find_constant, which returns null, find_const both sends a message and throws. The
// capture must exist before the call, since it records only while it lives.
TEST(tables, unknown_constant_is_reported_and_thrown) {
    granite_test::message_capture capture;
    try {
        (void)expression_tables::find_const("M_Pi", "const(M_Pi)*2", L::evLangPspice);
        // Reached only when the lookup returns normally, which would otherwise let the test pass
        // without checking the exception.
        FAIL() << "no exception";
    } catch (granite::invalid_expression const& e) {
        EXPECT_STREQ(e.what(), "granite::invalid_expression: Invalid expression: const(M_Pi)*2");
    }
    // Exactly one message may be sent. The check also guards the index 0 used below.
    ASSERT_EQ(capture.seen.size(), 1U);
    EXPECT_EQ(capture.seen[0].channel, "granite/packet/error");
    EXPECT_EQ(capture.seen[0].id, "EXPRESSION-99");
    // The arguments come in a fixed order: the reason with the constant's name, the whole
    // expression text, then the dialect's printed name.
    EXPECT_EQ(capture.seen[0].args, (std::vector<std::string>{"Invalid constant requested: M_Pi",
                                                              "const(M_Pi)*2", "pspice"}));
    // A known name returns its value directly, even with no expression text to report.
    EXPECT_DOUBLE_EQ(expression_tables::find_const("m_pi", "", L::evLangVoltaic4),
                     std::numbers::pi);
}

TEST(tables, dialect_names) {
    EXPECT_STREQ(expression_tables::language_name(L::evLangVoltaic4), "voltaic4");
    EXPECT_STREQ(expression_tables::language_name(L::evLangVoltaic3), "voltaic3");
    EXPECT_STREQ(expression_tables::language_name(L::evLangPspice), "pspice");
    EXPECT_STREQ(expression_tables::language_name(L::evLangIsSpice), "isspice");
    EXPECT_STREQ(expression_tables::language_name(L::evLangSpectre), "spectre");
    // A value outside the enumeration gets a fallback name, so messages can still be built for it.
    EXPECT_STREQ(expression_tables::language_name(static_cast<L::et_language>(9)), "error");
}

TEST(tables, number_texts) {
    namespace ei = granite::expression_impl;
    // Joining the four texts checks them all in one comparison; a change to any single one breaks
    // the match.
    EXPECT_EQ(ei::ZEROSTR + ei::ONESTR + ei::MINUSONESTR + ei::NULLSTR, "0.01.0-1.0");
}

} // namespace
