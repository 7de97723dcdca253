// The shared fields: names with brackets and calls, buses, pins, value types and their
// preparation.
#include "grammar_support.h"
#include "support/parse_support.h"
#include "voltaic3_driver.h"

#include <granite/dialect_testing/tree_dump.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace granite_parser_implementation::grammar;
using voltaic3_testing::parse_statements;

// Leaves out the root node, so expected strings begin at the first statement. Callers supply the
// newline that ends a statement.
std::string summary(std::string const& statements) {
    auto const r = parse_statements(statements);
    EXPECT_TRUE(r.ok) << statements;
    return dialect_testing::summary_of_children(*r.root);
}

// Numbers keep their written text and are not multiplied out: `10k` becomes a double whose text is
// 10k, not 10000. The long suffixes must win over the single letter m, or `2megohm` and `5mils`
// would shrink to 2m and 5m.
TEST(Fields, ValueTypesAndNumberPreparation) {
    struct row {
        char const* value;
        char const* summary;
        char const* why;
    } const rows[] = {
        {"10", "a=int:10", "an integer"},
        {"10k", "a=double:10k", "an integer with a scale suffix is a double"},
        {"10kOhm", "a=double:10k", "what follows the scale letter is cut"},
        {"2megohm", "a=double:2meg", "meg"},
        {"5mils", "a=double:5mil", "mil"},
        {"1.5v", "a=double:1.5", "a unit without scale is cut"},
        {"1e-3", "a=double:1e-3", "an exponent is kept"},
        {"(7)", "a=int:7", "parentheses add no node"},
        {"({X})", "a=expr:x", "an expression in parentheses"},
        {"(Y)", "a=maybe:y", "an identifier in parentheses"},
        {"'A B'", "a=expr:ab", "expressions are lower-cased without blanks or delimiters"},
        {"Word", "a=maybe:word", "an identifier where a value is expected might be an expression"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(summary(std::string(".param a ") + row.value + "\n"), row.summary);
    }
}

TEST(Fields, NamesWithBracketsAndCalls) {
    // Names and values alternate without an equals sign, so `Net[2] 1` reads back as net[2]=int:1.
    // The X in `q[X]r` keeps its case because it stands behind the bracket.
    EXPECT_EQ(summary(".warn Net[2] 1 ab[0]c 3 q[X]r 4 A:B 5 %Ar% 6\n"),
              "evIgnoreNode:warn{net[2]=int:1 ab[0]c=int:3 q[X]r=int:4 a:b=int:5 %ar%=int:6}")
        << "only the head before a bracket is lower-cased";
    // A call does not preserve the case of what follows it, as a bracket does: `v(x)Y` ends in a
    // small y. `v(x).z` has to stay one name, or the later names and values would pair up wrongly.
    EXPECT_EQ(summary(".warn a(B) 1 v(x)Y 2 v(x).z 3 $x 4 ~Y 5\n"),
              "evIgnoreNode:warn{a(b)=int:1 v(x)y=int:2 v(x).z=int:3 $x=int:4 ~y=int:5}")
        << "call forms are lower-cased whole; a file-name piece joins the name";
}

// The leading dot is dropped, and words such as poly, pwl and laplace give plain pins behind it.
// The closing 1 is the resistor's value, so the lines differ in their pins alone.
TEST(Fields, Pins) {
    EXPECT_EQ(summary("R1 .F(X) .poly(y) 1\n"),
              "evInstance:r1{pin:f(x) pin:poly(y) r=int:1 master:resistor type:device}");
    EXPECT_EQ(summary("R1 .pwl(x) .user(y) 1\n"),
              "evInstance:r1{pin:pwl(x) pin:user(y) r=int:1 master:resistor type:device}");
    EXPECT_EQ(summary("R1 .laplace(x) .B[2](y) 1\n"),
              "evInstance:r1{pin:laplace(x) pin:b[2](y) r=int:1 master:resistor type:device}");
    EXPECT_EQ(summary("R1 Nm[2]X NM[2]1 1\n"),
              "evInstance:r1{pin:nm[2]X pin:nm[2]1 r=int:1 master:resistor type:device}");
}

TEST(Fields, BusExpansion) {
    struct row {
        char const* first;
        char const* last;
        char const* tail;
        std::vector<std::string> names;
        char const* why;
    } const rows[] = {
        {"3", "0", "", {"d[3]", "d[2]", "d[1]", "d[0]"}, "counting down"},
        {"0", "3", "", {"d[0]", "d[1]", "d[2]", "d[3]"}, "counting up"},
        {"2", "2", "", {"d[2]"}, "equal bounds give one name"},
        {"0", "1", "x", {"d[0]x", "d[1]x"}, "a trailing identifier after every index"},
        {"007", "8", "", {"d[7]", "d[8]"}, "indices are written without leading zeros"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.why);
        std::string error;
        EXPECT_EQ(expand_bus("D", "[", row.first, row.last, "]", row.tail, &error), row.names);
        EXPECT_EQ(error, "");
    }
    std::string error;
    // The extra parentheses keep the preprocessor from splitting the braced list into two macro
    // arguments at its comma.
    EXPECT_EQ(expand_bus("d", "<", "1", "0", ">", "", &error), (text_list{"d<1>", "d<0>"}))
        << "the brackets as written";
}

// A bus range is capped, so a mistyped bound cannot make the parser allocate without end.
TEST(Fields, BusRangesAreCapped) {
    std::string error;
    // Both bounds count, so 0 to 999999 is exactly 1000000 members and still fits. One more gives
    // an empty result, not a shortened list.
    auto const largest = expand_bus("d", "[", "0", "999999", "]", "", &error);
    EXPECT_EQ(largest.size(), 1000000u);
    EXPECT_EQ(error, "");

    EXPECT_TRUE(expand_bus("d", "[", "0", "1000000", "]", "", &error).empty());
    EXPECT_EQ(error, "Bus range d[0:1000000] has more than 1000000 members.");

    error.clear();
    // Twenty nines exceed the largest unsigned 64-bit value, 18446744073709551615, so the bound is
    // rejected as a number before its range could be judged too large.
    EXPECT_TRUE(expand_bus("d", "[", "99999999999999999999", "0", "]", "", &error).empty());
    EXPECT_NE(error.find("the bounds must be numbers"), std::string::npos)
        << "a bound beyond 64 bits";
}

TEST(Fields, BusMembersBecomeNamesAndPins) {
    // The collector and the list go in as raw pointers and are not touched again; the test owns
    // the returned node. Both helpers keep the order of the list.
    auto names = std::unique_ptr<node>(append_names(collector(), new text_list{"a[0]", "a[1]"}));
    EXPECT_EQ(dialect_testing::summary_of_children(*names), "str:a[0] str:a[1]");
    auto pins = std::unique_ptr<node>(append_pins(collector(), new text_list{"a[0]", "a[1]"}));
    EXPECT_EQ(dialect_testing::summary_of_children(*pins), "pin:a[0] pin:a[1]");
}

TEST(Fields, ParametersAndCollectors) {
    auto param = std::unique_ptr<node>(
        free_parameter(new_text("w"), new node(granite::ast::evStringValue, "x")));
    EXPECT_EQ(dialect_testing::summary(*param), "w=maybe:x")
        << "a plain word might be an expression";
    auto number = std::unique_ptr<node>(
        free_parameter(new_text("w"), new node(granite::ast::evIntegerValue, "2")));
    EXPECT_EQ(dialect_testing::summary(*number), "w=int:2") << "a number stays a number";

    auto list = std::unique_ptr<node>(collector());
    append_entries(list.get(), named("a", new node(granite::ast::evIntegerValue, "1")));
    node* pair = collector(named("b", new node(granite::ast::evIntegerValue, "2")));
    append(pair, named("c", new node(granite::ast::evIntegerValue, "3")));
    // append_entries takes a single entry, as with a, or a collector of several. b and c must land
    // beside a, not one level deeper, and pair is not used after this call.
    append_entries(list.get(), pair);
    EXPECT_EQ(dialect_testing::summary_of_children(*list), "a=int:1 b=int:2 c=int:3")
        << "a collector of entries is emptied into the list";
}

TEST(Fields, TakeLeavesTheSlotEmpty) {
    std::string* slot = new_text("x");
    // take gets the variable by reference and nulls it, so the string is left with one holder.
    std::string* taken = take(slot);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(text(taken), "x");
    EXPECT_EQ(text(nullptr), "") << "a token without text";
}

} // namespace

namespace {

TEST(TreeDump, ReferenceContainersAreNotFollowed) {
    // target is a stack object declared before root, so root and the reference pointing at target
    // are destroyed first.
    granite::ast::node target(granite::ast::evNetlistContainer, "inc.vlt");
    target.add_child(granite::ast::evTitle, "included");
    granite::ast::node root(granite::ast::evLanguage, "voltaic3");
    auto* reference = root.add_child(granite::ast::evReferenceContainer, "inc.vlt");
    reference->create_meta_children(1).push_back(&target);
    // Following the reference would add the evNetlistContainer and its title `included`; the
    // inc.vlt seen here is the reference's own text.
    EXPECT_EQ(dialect_testing::dump_tree(root),
              "evLanguage \"voltaic3\"\n  evReferenceContainer \"inc.vlt\"\n");
    EXPECT_EQ(dialect_testing::summary(root), "evLanguage:voltaic3{evReferenceContainer:inc.vlt}");
    reference->clear_children();
}

} // namespace
