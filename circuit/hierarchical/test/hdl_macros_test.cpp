// HDL text macros: definitions with and without parameters, substitution in passes, names
// that are prefixes of others, regular-expression characters in names and self-reference.
#include "granite/circuit/hierarchical/hdl_macros.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace {

using granite::circuit::hierarchy::hdl_macros;

// set_macro takes the name together with its parameter list and files the body under the part
// before the parenthesis. The flag beside the body tells "F()", with an empty list, from a macro
// that has no list.
TEST(hdl_macros, definitions_and_their_parameter_lists) {
    struct row {
        char const* name;
        char const* macro;
        bool has_parameters;
        std::vector<std::string> parameters;
    };
    // An empty parameter in the middle is kept ("M(a,,b)" has three) but one at the end is dropped
    // ("M2(a,)" has one). A blank before the parenthesis belongs to the name, and without a
    // closing parenthesis the whole text is the name.
    row const rows[] = {
        {"WIDTH", "WIDTH", false, {}},
        {"ADD(a,b)", "ADD", true, {"a", "b"}},
        {"ADD( a , b )", "ADD", true, {"a", "b"}},
        {"F()", "F", true, {}},
        {"M(a,,b)", "M", true, {"a", "", "b"}},
        {"M2(a,)", "M2", true, {"a"}},
        {"SP (x)", "SP ", true, {"x"}},
        {"OPEN(x", "OPEN(x", false, {}},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        hdl_macros m;
        m.set_macro(r.name, " body ");
        // An assertion, because the at() calls below would throw for a missing entry.
        ASSERT_EQ(m.bodies.count(r.macro), 1U);
        EXPECT_EQ(m.bodies.at(r.macro).first, " body ") << "the body is stored unchanged";
        EXPECT_EQ(m.bodies.at(r.macro).second, r.has_parameters);
        if (r.has_parameters) {
            EXPECT_EQ(m.get_args(r.macro), r.parameters);
        } else {
            EXPECT_THROW((void)m.get_args(r.macro), std::out_of_range);
        }
    }
}

TEST(hdl_macros, substitution) {
    struct row {
        char const* text;
        char const* expected;
        char const* why;
    };
    // An invocation that cannot be resolved stays in the text without a message. In "`SCALE(x)"
    // the body "a*abs" becomes "x*xbs", since the a inside abs is replaced as well.
    row const rows[] = {
        {"`WIDTH-1", "8-1", "a macro without parameters"},
        {"y = `ADD( p , q );", "y = p+q;", "blanks around arguments are dropped"},
        {"`ADD(1,2) + `ADD(3,4)", "1+2 + 3+4", "a second invocation in the next pass"},
        {"`ADD(1,2) * `ADD(1,2)", "1+2 * 1+2", "identical copies at once"},
        {"`F() and `F", "called and `F", "a parameterised macro without its list stays"},
        {"`ADD(1)", "`ADD(1)", "the wrong number of arguments stays"},
        {"`UNDEFINED", "`UNDEFINED", "an undefined name stays"},
        {"`SCALE(x)", "x*xbs", "parameter names are replaced inside words"},
        {"`A", "7", "a body that invokes another macro"},
        {"`WIDTHX", "`WIDTHX", "the whole name is needed"},
        {"`AB", "ab", "the longer name is not rewritten by its prefix"},
        {"`A.B", "7.B", "a dot ends the name"},
        {"no backquote", "no backquote", "a text without invocations"},
        {"`a+b(1)", "plus", "a name with regular-expression characters"},
    };
    // One set serves all rows, so A and AB are both defined when "`AB" is resolved, and a match on
    // the shorter name would show up as "7B".
    hdl_macros m;
    m.set_macro("WIDTH", "8");
    m.set_macro("ADD(a,b)", "a+b");
    m.set_macro("F()", "called");
    m.set_macro("SCALE(a)", "a*abs");
    // "`A" first becomes "`B" and then "7", so the result of one replacement has to be looked at
    // again.
    m.set_macro("A", "`B");
    m.set_macro("B", "7");
    m.set_macro("AB", "ab");
    // As a pattern, "a+b" would mean one or more a followed by b and would miss the plus sign in
    // the text.
    m.set_macro("a+b(x)", "plus");
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        hco_testing::message_capture capture;
        std::string text = r.text;
        m.resolve_macros(text);
        EXPECT_EQ(text, r.expected);
        EXPECT_TRUE(capture.all().empty());
    }
}

// Substitution must end even when a body brings back its own invocation. It then reports the macro
// once and leaves the partly expanded text in place.
TEST(hdl_macros, a_macro_that_keeps_growing_is_given_up_with_a_message) {
    struct row {
        char const* body;
        char const* why;
    };
    // The first body adds two characters per pass. The second doubles the invocations: 1, 2, 4,
    // and over a million after 20 passes, so its size needs a bound as well as its passes.
    row const rows[] = {
        {"`SELF+1", "grows a little every pass"},
        {"(`SELF`SELF)", "doubles every pass"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        hdl_macros m;
        m.set_macro("SELF", r.body);
        m.set_macro("OTHER", "o");
        hco_testing::message_capture capture;
        std::string text = "x = `SELF;";
        m.resolve_macros(text);
        EXPECT_EQ(capture.lines(), std::vector<std::string>{"HCO-30 SELF"});
        EXPECT_EQ(capture.all()[0].channel, "granite/hco/error");
        EXPECT_NE(text.find("`SELF"), std::string::npos) << "the text as it stands";
        // The bound is 80 times 2 to the 20th, or 83,886,080 characters.
        EXPECT_LT(text.size(), 80U << 20) << "growth is bounded";
    }
    // Here the body equals the invocation, so the text stays the same length and must not be taken
    // for growth.
    hdl_macros fixed;
    fixed.set_macro("SAME", "`SAME");
    std::string text = "`SAME";
    hco_testing::message_capture capture;
    fixed.resolve_macros(text);
    EXPECT_EQ(text, "`SAME") << "a pass that changes nothing ends the substitution";
    EXPECT_TRUE(capture.all().empty());
}

TEST(hdl_macros, removal_and_printing) {
    hdl_macros m;
    m.set_macro("ADD(a,b)", "a+b");
    std::ostringstream os;
    os << m;
    EXPECT_EQ(os.str(), "hdl_macros(\n    ADD (a,b) = a+b\n)");
    // Only the part before the parenthesis selects the macro: "ADD(x)" removes the one defined as
    // "ADD(a,b)", and its parameter list with it.
    m.remove_macro("ADD(x)");
    EXPECT_TRUE(m.bodies.empty());
    EXPECT_TRUE(m.arguments.empty());
    // Removing an unknown name does nothing and must not throw.
    m.remove_macro("nothing");

    m.set_macro("W(a)", "a");
    m.set_macro("W", "plain");
    EXPECT_FALSE(m.bodies.at("W").second) << "a redefinition without a list clears the flag";
    EXPECT_EQ(m.arguments.count("W"), 1U) << "and leaves the old list unused";
    // The old list is still in the table, yet get_args refuses it, so the flag decides and not the
    // presence of a list.
    EXPECT_THROW((void)m.get_args("W"), std::out_of_range);
    std::string text = "`W(1)";
    m.resolve_macros(text);
    // Without the flag only "`W" is the invocation, and "(1)" stays as ordinary text.
    EXPECT_EQ(text, "plain(1)");
    EXPECT_GT(m.get_mem_usage(), sizeof(hdl_macros));
}

} // namespace
