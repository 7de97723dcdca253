// The builders' shared utilities: named values stored into scopes, boolean spellings, pins,
// selectors, the error reports and the default global parameters.
#include "ast2hco_testing/conversion.h"

#include <granite/circuit/ast2hco/ast_to_hco.h>
#include <granite/circuit/ast2hco/builder_utils.h>
#include <granite/circuit/hierarchical/pin.h>
#include <granite/circuit/hierarchical/selector.h>
#include <granite/language/exceptions.h>
#include <granite/params/scope.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace a2h = granite::circuit::ast2hco;
using granite::ast::node;
using namespace granite::ast;
using ast2hco_testing::message_capture;

using ast2hco_testing::held;

// The hierarchy channel's messages only (expression errors also go to the packet channel).
std::vector<std::string> hco_lines(message_capture const& capture) {
    std::vector<std::string> out;
    for (auto const& m : capture.all()) {
        // The channel decides, not the code at the start of the text, so EXPRESSION messages sent
        // on this channel are kept along with the HCO ones.
        if (m.channel == "granite/hco/error") {
            out.push_back(m.text(false, " | "));
        }
    }
    return out;
}

class BuilderUtils : public ::testing::Test {
protected:
    // Runs before each test, because the calls under test look up languages such as voltaic3 by
    // name.
    void SetUp() override { ast2hco_testing::load_native_dialect(); }
};

// Runs one named value per row through extract_named_value and compares the stored form, the
// return value and the messages. The rows that return false report exactly one message and store
// nothing. An absent parameter alone is no failure: expressions that are not taken and vectors
// return true without a message.
TEST_F(BuilderUtils, NamedValuesBecomeParametersOfTheirKind) {
    // A language that, unlike the native one, has no rule for keeping a model value as text.
    std::string const plain = ast2hco_testing::plain_case_language();
    struct row {
        et_node_type type;
        char const* text;
        // Two rows use a spelling of model. The upper-case MODEL shows that the name is recognised
        // whatever its case.
        char const* name;
        bool located; // the value node carries t.vlt[1:5-1:8]
        bool take_expressions;
        // A std::string and not a char pointer like its neighbours, since one row takes the name
        // from plain, which is known only at run time.
        std::string language;
        // The kind of the stored value followed by the value, or absent. For example 4.7k, with k
        // for a thousand, is held as number 4700.
        char const* held;
        bool result;
        // Code, text and, if the value node has one, its location. The code changes with it: abc
        // gives EXPRESSION-11.2 with a location and EXPRESSION-11.1 without.
        std::vector<std::string> messages;
        char const* why;
    } const rows[] = {
        {evStringValue, "abc", "p", false, true, "voltaic3", "text abc", true, {}, "a text"},
        {evDoubleValue,
         "4.7k",
         "p",
         false,
         true,
         "voltaic3",
         "number 4700",
         true,
         {},
         "a number with a scale suffix"},
        {evIntegerValue,
         "12",
         "p",
         false,
         true,
         "voltaic3",
         "number 12",
         true,
         {},
         "an integer is read as a real number"},
        {evDoubleValue,
         "abc",
         "p",
         false,
         true,
         "voltaic3",
         "absent",
         false,
         {"EXPRESSION-11.1 abc"},
         "no number, no location: the short form"},
        {evDoubleValue,
         "abc",
         "p",
         true,
         true,
         "voltaic3",
         "absent",
         false,
         {"EXPRESSION-11.2 abc | t.vlt[1:5-1:8]"},
         "no number, with the value's location"},
        {evBooleanValue,
         "Yes",
         "p",
         false,
         true,
         "voltaic3",
         "number 1",
         true,
         {},
         "booleans are stored as 1 ..."},
        {evBooleanValue,
         "enable",
         "p",
         false,
         true,
         "voltaic3",
         "number 0",
         true,
         {},
         "... and 0 for every other word"},
        {evExpressionValue,
         "a*2",
         "p",
         false,
         true,
         "voltaic3",
         "expr a*2",
         true,
         {},
         "an expression"},
        {evStringButMightBeExpressionValue,
         "nch",
         "p",
         false,
         true,
         "voltaic3",
         "maybe nch",
         true,
         {},
         "a word that may be an expression"},
        {evExpressionValue,
         "a*2",
         "p",
         false,
         false,
         "voltaic3",
         "absent",
         true,
         {},
         "expressions not taken are passed over"},
        {evStringButMightBeExpressionValue,
         "nch",
         "p",
         false,
         false,
         "voltaic3",
         "absent",
         true,
         {},
         "so are words that may be expressions"},
        {evExpressionValue,
         "a+*2",
         "p",
         true,
         true,
         "voltaic3",
         "absent",
         false,
         {"EXPRESSION-10.2 a+*2 | t.vlt[1:5-1:8]"},
         "an invalid expression"},
        {evExpressionValue,
         "a+*2",
         "p",
         false,
         true,
         "voltaic3",
         "absent",
         false,
         {"EXPRESSION-10.1 a+*2"},
         "an invalid expression without a location"},
        {evExpressionValue,
         "nch",
         "MODEL",
         false,
         false,
         "voltaic3",
         "text nch",
         true,
         {},
         "a model value is a text in the native dialect, even with expressions not taken"},
        {evExpressionValue,
         "nch",
         "Model",
         false,
         true,
         plain,
         "expr nch",
         true,
         {},
         "but an expression in a language that does not keep it as text"},
        {evVectorValue,
         "1 2",
         "p",
         false,
         true,
         "voltaic3",
         "absent",
         true,
         {},
         "a vector has no stored form"},
    };
    // Checked now and compiled when first evaluated, a value is refused and stored alike.
    for (bool const later : {false, true}) {
        // The invalid a+*2 must therefore be reported by this call in both modes, and not first
        // when the parameter is evaluated.
        for (auto const& r : rows) {
            SCOPED_TRACE(std::string(r.why) + (later ? ", compiled later" : ""));
            node named(evNamedValue, r.name);
            // The returned pointer refers to the child inside named and is used only to attach a
            // location to it.
            node* value = named.add_child(r.type, r.text);
            if (r.located) {
                value->set_parser_info(ast2hco_testing::location("t.vlt", 1, 5, 8));
            }
            // A new scope and a new capture for each row, so that neither a stored p nor an
            // earlier message can carry over. The capture has to exist before the call to collect
            // its messages.
            granite::scope s;
            message_capture capture;
            EXPECT_EQ(
                a2h::extract_named_value(&s, &named, "", r.language, r.take_expressions, later),
                r.result);
            EXPECT_EQ(held(s, r.name), r.held);
            EXPECT_EQ(hco_lines(capture), r.messages);
        }
    }
}

// Cases that don't fit the table: a locked parameter, the overload with a separate name, and input
// that throws instead of returning false.
TEST_F(BuilderUtils, NamedValueEdges) {
    granite::scope s;
    // The last argument locks the parameter: the 7 offered below is ignored and 5 stays.
    s.set_param("x", 5.0, true);
    node named(evNamedValue, "x");
    named.add_child(evIntegerValue, "7");
    EXPECT_TRUE(a2h::extract_named_value(&s, &named, "", "voltaic3", true))
        << "a locked parameter keeps its value, and that is no failure";
    EXPECT_EQ(held(s, "x"), "number 5");

    node expression(evNamedValue, "x1.r1.w");
    expression.add_child(evExpressionValue, "a*3");
    // The node's own name is the path x1.r1.w, while the value is stored under the plain w passed
    // in.
    EXPECT_TRUE(a2h::extract_named_value(&s, "w", &expression, "", "voltaic3"));
    EXPECT_EQ(held(s, "w"), "expr a*3") << "the second form stores under the given name";

    // A named value without a child has nothing to read. That is a malformed tree, not a bad
    // value, so it ends in an exception and not in a message.
    node empty(evNamedValue, "y");
    EXPECT_THROW(static_cast<void>(a2h::extract_named_value(&s, &empty, "", "voltaic3", true)),
                 granite::ast::missing_children);
    // An unknown language also throws, so a caller has to be ready for exceptions as well as for a
    // false result.
    node unknown(evNamedValue, "model");
    unknown.add_child(evExpressionValue, "nch");
    EXPECT_THROW(static_cast<void>(a2h::extract_named_value(&s, &unknown, "", "nolang", true)),
                 granite::language::invalid_language);
}

// Only the listed words count as true, in upper or lower case. Everything else is false without
// any report, including the empty text, a longer word such as yess, and a word with a leading
// blank, which is not trimmed.
TEST_F(BuilderUtils, BooleanSpellings) {
    for (char const* yes : {"y", "yes", "t", "true", "1", "on", "Yes", "ON", "T", "TRUE"}) {
        EXPECT_TRUE(a2h::convert_boolean_value(yes)) << yes;
    }
    for (char const* no : {"", "n", "no", "false", "0", "off", "enable", "yess", " yes"}) {
        EXPECT_FALSE(a2h::convert_boolean_value(no)) << '"' << no << '"';
    }
}

// The first member of a pin comes from the value and the second from the name of a named value. A
// plain pin leaves the second empty; a=out gives out first, then a.
TEST_F(BuilderUtils, PinsPlainAndNamed) {
    node plain(evPin, "");
    plain.add_child(evStringValue, "out");
    EXPECT_EQ(a2h::ast_to_pin(&plain), granite::circuit::hierarchy::pin("out", ""));

    node named(evPin, "");
    named.add_named_value("a", evStringValue, "out");
    EXPECT_EQ(a2h::ast_to_pin(&named), granite::circuit::hierarchy::pin("out", "a"));

    node bare(evPin, "");
    // A pin node with no child at all throws; it does not yield an empty pin.
    EXPECT_THROW(static_cast<void>(a2h::ast_to_pin(&bare)), granite::ast::missing_children);
}

// Each row pairs a text that matches with one that would match under a looser rule or differs in
// one detail, such as m12 for the exact m1. The pattern m[0-9] accepts am5, so a regular
// expression may match inside the text and need not cover it.
TEST_F(BuilderUtils, SelectorsTakeTheKindOfTheirNode) {
    struct row {
        et_node_type type;
        char const* pattern;
        std::int32_t kind;
        char const* matching;
        char const* other;
    } const rows[] = {
        {evSelectorExact, "m1", granite::selector::evExact, "m1", "m12"},
        {evSelectorStartsWith, "m1", granite::selector::evStartsWith, "m12", "xm1"},
        {evSelectorEndsWith, "m1", granite::selector::evEndsWith, "xm1", "m12"},
        {evSelectorWildcard, "m*x", granite::selector::evWildcard, "m12x", "m12"},
        {evSelectorRegexPosixBasic, "m[0-9]", granite::selector::evRegexPosixBasic, "am5", "ma"},
        {evSelectorRegexPosixExtended, "m(1|2)+", granite::selector::evRegexPosixExtended, "m212",
         "m3"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.pattern);
        granite::selector s;
        // The node is a temporary that is gone after this statement, so the checks below read what
        // the selector itself holds.
        a2h::populate_selector(s, node(r.type, r.pattern));
        EXPECT_EQ(s.pattern, r.pattern);
        EXPECT_EQ(s.kind, r.kind);
        EXPECT_TRUE(s.matches(r.matching));
        EXPECT_FALSE(s.matches(r.other));
    }

    // A selector that already has a kind is reused here, to show that a node type without a
    // selector kind leaves the old one in force.
    granite::selector kept("old", granite::selector::evEndsWith);
    a2h::populate_selector(kept, node(evGroupInclude, "x1"));
    EXPECT_EQ(kept.pattern, "x1") << "another node type changes only the pattern";
    EXPECT_EQ(kept.kind, granite::selector::evEndsWith);

    // The open group in the pattern is refused when the selector is filled, not at the first
    // match. The test doesn't fix the exception type.
    granite::selector bad;
    EXPECT_ANY_THROW(a2h::populate_selector(bad, node(evSelectorRegexPosixExtended, "m(")));
}

// The arguments are the new location and then the existing one, but the message prints them the
// other way round. If either of the two is null, both are left out, since the report shows only
// complete pairs.
TEST_F(BuilderUtils, ErrorReportsPutTheExistingLocationFirst) {
    // The helper returns a raw pointer, and error_output is only lent it through get(), so the
    // unique_ptrs free the locations when the test ends.
    std::unique_ptr<granite::parser::info> first(ast2hco_testing::location("a.vlt", 2, 1, 9));
    std::unique_ptr<granite::parser::info> second(ast2hco_testing::location("a.vlt", 7, 1, 9));
    message_capture capture;
    a2h::error_output("HCO-4.2", "amp", second.get(), first.get());
    a2h::error_output("HCO-4.2", "amp", second.get(), nullptr);
    a2h::error_output("HCO-4.2", "amp", nullptr, first.get());
    // The form with a single location prints it if there is one and otherwise ends after the word.
    a2h::error_output("HCO-8", "word", first.get());
    a2h::error_output("HCO-8", "word", nullptr);
    EXPECT_EQ(hco_lines(capture), (std::vector<std::string>{
                                      "HCO-4.2 amp | a.vlt[2:1-2:9] | a.vlt[7:1-7:9]",
                                      "HCO-4.2 amp",
                                      "HCO-4.2 amp",
                                      "HCO-8 word | a.vlt[2:1-2:9]",
                                      "HCO-8 word",
                                  }));
}

// Checks which existing temperatures survive the defaults and that the three other temperature
// names follow the result. A number or an expression is kept, while a text is overwritten with 27.
TEST_F(BuilderUtils, DefaultGlobalParameters) {
    struct row {
        char const* why;
        // A plain function pointer is enough because the lambdas in the rows capture nothing.
        void (*prepare)(granite::scope&);
        double temperature;
        char const* temperature_held;
    } const rows[] = {
        {"an empty scope gets 27 degrees", [](granite::scope&) {}, 27, "number 27"},
        {"a number given stays",
         [](granite::scope& s) { s.set_param("granite::temp", 50.0, false); }, 50, "number 50"},
        {"a text is replaced by 27",
         [](granite::scope& s) { s.set_param("granite::temp", std::string("x"), false); }, 27,
         "number 27"},
        {"an expression stays",
         [](granite::scope& s) {
             // Stays an expression in the scope, yet the followers must evaluate to 20+5, which is
             // 25.
             s.set_param("granite::temp", granite::expression("20+5"), false);
         },
         25, "expr 20+5"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        granite::scope s;
        r.prepare(s);
        granite::set_default_global_parameters(s);
        // Checked before anything is resolved, so it shows what the defaults themselves left in
        // the scope.
        EXPECT_EQ(held(s, "granite::temp"), r.temperature_held);
        // The followers are expressions, so they are resolved before their numbers are read; the
        // test stops here if that fails.
        ASSERT_TRUE(s.resolve_expressions(0));
        for (char const* follower : {"global_temp", "temper", "temp"}) {
            // They refer to the temperature and hold no copy of it, and they remain expressions
            // even after resolving.
            EXPECT_TRUE(s.is_expression(follower)) << follower;
            EXPECT_DOUBLE_EQ(s.get_double(follower), r.temperature) << follower;
        }
        EXPECT_DOUBLE_EQ(s.get_double("pi"), 3.141592653589793);
    }
}

// Sets the two ways of handling an unknown language side by side: make_expression throws, while
// get_language_id returns evIdNone and leaves the check to its caller.
TEST_F(BuilderUtils, PreparedExpressionsUseTheLanguagesDialect) {
    granite::expression const e = a2h::make_expression("2*3", "voltaic3");
    EXPECT_EQ(static_cast<int>(e.language), a2h::get_language("voltaic3").expression_dialect);
    EXPECT_DOUBLE_EQ(e.eval()->get_double(), 6);
    // The missing operand is found when the expression is made, without waiting for eval.
    EXPECT_THROW(static_cast<void>(a2h::make_expression("2*", "voltaic3")),
                 granite::invalid_expression);
    EXPECT_THROW(static_cast<void>(a2h::make_expression("2", "nolang")),
                 granite::language::invalid_language);
    EXPECT_EQ(a2h::get_language_id("voltaic3"), granite::language::evIdVoltaic3);
    EXPECT_EQ(a2h::get_language_id("nolang"), granite::language::evIdNone);
}

} // namespace
