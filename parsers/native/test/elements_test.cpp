// Resistor, capacitor, inductor and mutual inductor statements and the special functions: the
// tree of every form, their locations, warnings and errors.
#include "support/parse_support.h"
#include "voltaic3_driver.h"

#include <granite/dialect_testing/tree_dump.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using voltaic3_testing::parse_statements;

// Parses element statements and compares the result with a one-line summary, in which the children
// of a node stand in braces in tree order, so the place of a value or master is checked along with
// its text. check_statements runs the tables of correct input, one parse for each row, and accepts
// no messages. Tests about warnings, errors, locations or state kept by the driver parse for
// themselves and look at the messages or nodes directly.
struct statement_case {
    char const* statement;
    char const* summary;
    char const* why;
};

// Each statement alone in an included file: no messages, and the summary of its tree.
void check_statements(std::initializer_list<statement_case> cases) {
    for (auto const& c : cases) {
        // Two traces are stacked, so a failure shows both the form being tested and the statement
        // itself.
        SCOPED_TRACE(c.why);
        SCOPED_TRACE(c.statement);
        // The rows hold no line break, and the statement needs one to end.
        auto const r = parse_statements(std::string(c.statement) + "\n");
        EXPECT_TRUE(r.ok);
        for (auto const& m : r.messages)
            ADD_FAILURE() << "unexpected message: " << m;
        // The root is read even when ok is false; the error tests further down rely on the same
        // thing, that a failed parse still hands back its tree.
        EXPECT_EQ(dialect_testing::summary_of_children(*r.root), c.summary);
    }
}

// Returns only the tree: a failed parse or a warning goes unnoticed here, so use it where the
// expected text would itself show the loss.
std::string summary(std::string const& statements) {
    auto const r = parse_statements(statements);
    return dialect_testing::summary_of_children(*r.root);
}

// A single word after the pins is the value; once a value stands beside it, the word names the
// model. A named model keeps its place in the statement, so "1k rmod" puts the master after r and
// "rmod 1k" puts it before. The built-in device has no word of its own, and its master and type
// follow the parameters.
TEST(ResistorStatements, Forms) {
    // "tc=1 2" becomes tc1=1 and tc2=2 at the place where tc stood, while "tc=1" gives tc1 alone.
    // The bias and value rows name neither a resistance nor a model: the keyword alone selects
    // bias_resistor or nonlinear_resistor.
    check_statements({
        {"R1 a b rval", "evInstance:r1{pin:a pin:b r=expr:rval master:resistor type:device}",
         "C1: a lone identifier is the resistance as an expression, never a model"},
        {"R1 a b 1k tc=1 2 m=2 w=1u foo=bar",
         "evInstance:r1{pin:a pin:b r=double:1k tc1=int:1 tc2=int:2 m=int:2 w=double:1u "
         "foo=maybe:bar master:resistor type:device}",
         "C2: a tc with two values gives tc1 and tc2 in place; a free parameter with a plain word"},
        {"R1 a b r=1k", "evInstance:r1{pin:a pin:b r=double:1k master:resistor type:device}",
         "C4: r="},
        {"R1 a b 1k rmod tc1=1",
         "evInstance:r1{pin:a pin:b r=double:1k master:rmod type:model tc1=int:1}",
         "C5: value before the model"},
        {"R1 a b 1k pmod",
         "evInstance:r1{pin:a pin:b r=double:1k pparam=expr:pmod master:resistor type:device}",
         "C5: a model name starting with p is a parameter expression of the built-in device"},
        {"R1 a b 1k %alias% m=1",
         "evInstance:r1{pin:a pin:b r=double:1k alias:alias type:model m=int:1}",
         "C6: a model alias"},
        {"R1 a b r=1k 5 tc2=1",
         "evInstance:r1{pin:a pin:b r=double:1k master:5 type:model tc2=int:1}",
         "C7: a number may name the model after r="},
        {"R1 a b r=1k %alias%", "evInstance:r1{pin:a pin:b r=double:1k alias:alias type:model}",
         "C8: r= and an alias"},
        {"R1 a b rmod 1k", "evInstance:r1{pin:a pin:b master:rmod type:model r=double:1k}",
         "C9: the model before the value"},
        {"R1 a b 5 r=1k", "evInstance:r1{pin:a pin:b master:5 type:model r=double:1k}",
         "C10: a model named by a number before r="},
        {"R1 a b %ali% 1k", "evInstance:r1{pin:a pin:b alias:ali type:model r=double:1k}",
         "C11: an alias before the value"},
        {"R1 a b %ali% r=1k", "evInstance:r1{pin:a pin:b alias:ali type:model r=double:1k}",
         "C12: an alias before r="},
        {"R1 a b rmod tc=1 l=1u w=1u",
         "evInstance:r1{pin:a pin:b master:rmod type:model tc1=int:1 l=double:1u w=double:1u}",
         "S1: a semiconductor resistor with its length between parameters"},
        {"R1 a b %ali% l=1u", "evInstance:r1{pin:a pin:b alias:ali type:model l=double:1u}",
         "S2: the alias form"},
        {"R1 a b bias(dc=1 ac=2 tr=3 intr=4 op=5)",
         "evInstance:r1{pin:a pin:b dc=int:1 ac=int:2 tr=int:3 intr=int:4 op=int:5 "
         "master:bias_resistor type:device}",
         "the bias form"},
        {"R1 a b value {v(a)*2} temp=27 tc=1 2",
         "evInstance:r1{pin:a pin:b fn:equation{equation=expr:v(a)*2} temp=int:27 tc1=int:1 "
         "tc2=int:2 master:nonlinear_resistor type:device}",
         "a nonlinear resistor: VALUE gives the equation form"},
        {"R1 (a b) 1k", "evInstance:r1{pin:a pin:b r=double:1k master:resistor type:device}",
         "pins in parentheses"},
        {"R1 .pwl(x) B(c) 1",
         "evInstance:r1{pin:pwl(x) pin:b(c) r=int:1 master:resistor type:device}",
         "a pin function and a call name"},
    });
}

TEST(CapacitorStatements, Forms) {
    // A repeated parameter is kept, not overwritten: "1p ... c=2p" leaves two c entries in written
    // order, and a reader of the tree has to cope with both. The charge form produces two things
    // from one assignment, a charge entry of 1 and an equation function holding the expression.
    check_statements({
        {"C1 a b cval", "evInstance:c1{pin:a pin:b c=expr:cval master:capacitor type:device}",
         "form 1: a lone identifier is the capacitance, never a model"},
        {"C1 a b 1p ic=1 tc=1m 2u c=2p foo=bar",
         "evInstance:c1{pin:a pin:b c=double:1p ic=int:1 tc1=double:1m tc2=double:2u c=double:2p "
         "foo=maybe:bar master:capacitor type:device}",
         "form 2: parameters are not merged; tc with two values; a free parameter"},
        {"C1 a b c=1p m=2",
         "evInstance:c1{pin:a pin:b c=double:1p m=int:2 master:capacitor type:device}", "form 3"},
        {"C1 a b 1p cmod ic=2",
         "evInstance:c1{pin:a pin:b c=double:1p master:cmod type:model ic=int:2}",
         "form 4: the master after c"},
        {"C1 a b 1p pval",
         "evInstance:c1{pin:a pin:b c=double:1p pparam=expr:pval master:capacitor type:device}",
         "form 4: a model word starting with p is a parameter expression"},
        {"C1 a b 1p %al% m=1", "evInstance:c1{pin:a pin:b c=double:1p alias:al type:model m=int:1}",
         "form 5"},
        {"C1 a b cmod 1p", "evInstance:c1{pin:a pin:b master:cmod type:model c=double:1p}",
         "form 6: the master before c"},
        {"C1 a b %al% 1p", "evInstance:c1{pin:a pin:b alias:al type:model c=double:1p}", "form 7"},
        {"C1 a b c=1p 5 m=2", "evInstance:c1{pin:a pin:b c=double:1p master:5 type:model m=int:2}",
         "form 8: a number as the model after c="},
        {"C1 a b c=1p %al%", "evInstance:c1{pin:a pin:b c=double:1p alias:al type:model}",
         "form 9"},
        {"C1 a b cmod c=1p", "evInstance:c1{pin:a pin:b master:cmod type:model c=double:1p}",
         "form 10: a semiconductor capacitor with a c entry"},
        {"C1 a b %al% area=1 perimeter=2 w=1 l=2 ic=3",
         "evInstance:c1{pin:a pin:b alias:al type:model area=int:1 perimeter=int:2 w=int:1 l=int:2 "
         "ic=int:3}",
         "form 11: geometry parameters"},
        {"C1 a b poly(1) c d 1 2 temp=1 ic=2",
         "evInstance:c1{pin:a pin:b fn:poly{dimension=int:1 ctrl1p=str:c ctrl1n=str:d p0=int:1 "
         "p1=int:2 num_coeff=int:2} temp=int:1 ic=int:2 master:nonlinear_capacitor type:device}",
         "form 12: a polynomial with its parameters"},
        {"C1 a b charge={v(a)*1p}",
         "evInstance:c1{pin:a pin:b charge=int:1 fn:equation{equation=expr:v(a)*1p} "
         "master:nonlinear_capacitor type:device}",
         "form 13: a charge equation"},
        {"C1 (a b) 1p", "evInstance:c1{pin:a pin:b c=double:1p master:capacitor type:device}",
         "pins in parentheses"},
    });
}

TEST(InductorStatements, Forms) {
    // With a model word starting with p, the parameter and the built-in master take the word's
    // place, so in "pmod 1u" they come before l, whereas the capacitor's "1p pval" has them after
    // c. Couplings have no pins: the names of the two inductors are kept as lower-case strings l1
    // and l2, and the third entry keeps the keyword it was written with, k by default.
    check_statements({
        {"L1 a b lval", "evInstance:l1{pin:a pin:b l=expr:lval master:inductor type:device}",
         "form 1: a lone identifier is the inductance"},
        {"L1 a b 1u tc=1 2 m=2 ic=1 foo=bar",
         "evInstance:l1{pin:a pin:b l=double:1u tc1=int:1 tc2=int:2 m=int:2 ic=int:1 foo=maybe:bar "
         "master:inductor type:device}",
         "form 2"},
        {"L1 a b 1u lmod", "evInstance:l1{pin:a pin:b l=double:1u master:lmod type:model}",
         "form 3"},
        {"L1 a b 1u %al%", "evInstance:l1{pin:a pin:b l=double:1u alias:al type:model}", "form 4"},
        {"L1 a b lmod 1u", "evInstance:l1{pin:a pin:b master:lmod type:model l=double:1u}",
         "form 5: the master before l"},
        {"L1 a b %al% 1u", "evInstance:l1{pin:a pin:b alias:al type:model l=double:1u}", "form 6"},
        {"L1 a b l=1u temp=1",
         "evInstance:l1{pin:a pin:b l=double:1u temp=int:1 master:inductor type:device}", "form 7"},
        {"L1 a b l=1u lmod", "evInstance:l1{pin:a pin:b l=double:1u master:lmod type:model}",
         "form 8"},
        {"L1 a b l=1u 5", "evInstance:l1{pin:a pin:b l=double:1u master:5 type:model}",
         "form 8: a number as the model"},
        {"L1 a b l=1u %al%", "evInstance:l1{pin:a pin:b l=double:1u alias:al type:model}",
         "form 9"},
        {"L1 a b poly(1) c d 1 2 ic=1",
         "evInstance:l1{pin:a pin:b fn:poly{dimension=int:1 ctrl1p=str:c ctrl1n=str:d p0=int:1 "
         "p1=int:2 num_coeff=int:2} ic=int:1 master:nonlinear_inductor type:device}",
         "form 10: a polynomial inductor"},
        {"L1 a b pmod 1u",
         "evInstance:l1{pin:a pin:b pparam=expr:pmod master:inductor type:device l=double:1u}",
         "a model word starting with p"},
        {"K1 L1 L2 0.9",
         "evInstance:k1{l1=str:l1 l2=str:l2 k=double:0.9 master:mutual_inductor type:device}",
         "a coupling without keyword is k"},
        {"K1 l1 l2 k=0.5",
         "evInstance:k1{l1=str:l1 l2=str:l2 k=double:0.5 master:mutual_inductor type:device}",
         "k="},
        {"K1 l1 l2 coupling=0.5",
         "evInstance:k1{l1=str:l1 l2=str:l2 coupling=double:0.5 master:mutual_inductor "
         "type:device}",
         "coupling="},
    });
}

TEST(SpecialFunctions, Forms) {
    // Items are handed out by position. poly(2) wants four control names, so c d e fill ctrl1p,
    // ctrl1n and ctrl2p, and num_coeff is 0. In laplace(2 1) a num 1 den 3 the numerator takes two
    // items, 1 and the word den; the 3 then falls where the denominator marker belongs, so there
    // is no d0. With a numerator dimension that counts as 0, as in laplace(x 1) a num den 3, den
    // is the marker again and d0 is 3.
    check_statements({
        {"R1 a b poly(2) c d e",
         "evInstance:r1{pin:a pin:b fn:poly{dimension=int:2 ctrl1p=str:c ctrl1n=str:d ctrl2p=str:e "
         "num_coeff=int:0} master:nonlinear_resistor type:device}",
         "POLY(2) with three items: the last control name and the coefficients are missing"},
        {"R1 a b poly(1) c d 0 x 2.5",
         "evInstance:r1{pin:a pin:b fn:poly{dimension=int:1 ctrl1p=str:c ctrl1n=str:d p0=int:0 "
         "p1=expr:x p2=double:2.5 num_coeff=int:3} master:nonlinear_resistor type:device}",
         "coefficients keep their types; a plain name is an expression"},
        {"R1 a b poly(x) c d",
         "evInstance:r1{pin:a pin:b fn:poly{} master:nonlinear_resistor type:device}",
         "a dimension that is not an integer gives an empty function"},
        {"R1 a b pwl(1) c d %mod% 2 3",
         "evInstance:r1{pin:a pin:b fn:pwl{dimension=int:1 ctrl1p=str:c ctrl1n=str:d "
         "model_alias=str:mod scale=int:2} master:nonlinear_resistor type:device}",
         "a model alias, the scale, and an ignored item"},
        {"R1 a b pwl(1) c d mymodel",
         "evInstance:r1{pin:a pin:b fn:pwl{dimension=int:1 ctrl1p=str:c ctrl1n=str:d "
         "model=str:mymodel} master:nonlinear_resistor type:device}",
         "a model"},
        {"R1 a b laplace(1 1) out NUM 1 den 3",
         "evInstance:r1{pin:a pin:b fn:laplace{dim_num=int:1 dim_den=int:1 ctrlp=str:out n0=int:1 "
         "d0=int:3} master:nonlinear_resistor type:device}",
         "the second item is the numerator marker: no ctrln"},
        {"R1 a b laplace(2 2) a b num 1 2 den 1 1",
         "evInstance:r1{pin:a pin:b fn:laplace{dim_num=int:2 dim_den=int:2 ctrlp=str:a ctrln=str:b "
         "n0=int:1 n1=int:2 d0=int:1 d1=int:1} master:nonlinear_resistor type:device}",
         "two control names"},
        {"R1 a b laplace(2 1) a num 1 den 3",
         "evInstance:r1{pin:a pin:b fn:laplace{dim_num=int:2 dim_den=int:1 ctrlp=str:a n0=int:1 "
         "n1=str:den} master:nonlinear_resistor type:device}",
         "markers are positional"},
        {"R1 a b laplace(x 1) a num den 3",
         "evInstance:r1{pin:a pin:b fn:laplace{dim_den=int:1 ctrlp=str:a d0=int:3} "
         "master:nonlinear_resistor type:device}",
         "a dimension that is not an integer counts as 0"},
        {"R1 a b laplace(1 1) a",
         "evInstance:r1{pin:a pin:b fn:laplace{dim_num=int:1 dim_den=int:1 ctrlp=str:a} "
         "master:nonlinear_resistor type:device}",
         "a short list is not read past its end"},
        {"R1 a b value 'x*2'",
         "evInstance:r1{pin:a pin:b fn:equation{equation=expr:x*2} master:nonlinear_resistor "
         "type:device}",
         "VALUE"},
    });
}

TEST(SpecialFunctions, EquationAndValueGiveTheSameNode) {
    // The full tree is checked first, because the comparison below would also hold if both
    // statements gave the same wrong result, even an empty one. There, {A * 2} has to lose its
    // blanks and its upper case to match {a*2}.
    EXPECT_EQ(summary("C1 a b value {a*2}\n"),
              "evInstance:c1{pin:a pin:b fn:equation{equation=expr:a*2} master:nonlinear_capacitor "
              "type:device}");
    EXPECT_EQ(summary("C1 a b value {a*2}\n"), summary("C1 a b value {A * 2}\n"))
        << "expressions are prepared";
}

TEST(SpecialFunctions, UserFunctionIsRefusedAndTheLineDropped) {
    // The second statement shows that parsing goes on after the refused line: only r2 is in the
    // tree, although the parse as a whole fails.
    auto const r = parse_statements("R1 a b user(1) c d\nR2 a b 2\n");
    EXPECT_FALSE(r.ok);
    // Fatal, because the next line reads the first message.
    ASSERT_EQ(r.messages.size(), 1u);
    // The range covers the function with its items, from the u in column 8 to the d in column 18,
    // not the whole statement.
    EXPECT_EQ(r.messages[0],
              "granite/parser/error PARSER-4 t.vlt[1:8-1:18] | USER() function is not supported");
    EXPECT_EQ(dialect_testing::summary_of_children(*r.root),
              "evInstance:r2{pin:a pin:b r=int:2 master:resistor type:device}");
}

// A count from the netlist bounds no loop: one larger than the items present, or negative, is
// refused with the line.
TEST(SpecialFunctions, DimensionsBeyondTheItemsAreRefused) {
    // The limit is the number of items after the parentheses: 9 is refused with two items present,
    // and so is 3 for pwl, although poly(2) with three items is accepted in the forms above. The
    // twenty-digit number does not fit in 64 bits and still has to be reported as it was written,
    // not wrapped into some smaller count.
    struct row {
        char const* statement;
        char const* message;
    } const rows[] = {
        {"R1 a b poly(-1) c d\n", "Invalid POLY dimension -1"},
        {"R1 a b poly(9) c d\n", "Invalid POLY dimension 9"},
        {"R1 a b poly(99999999999999999999) c d\n", "Invalid POLY dimension 99999999999999999999"},
        {"R1 a b pwl(3) c d\n", "Invalid PWL dimension 3"},
        {"R1 a b laplace(5 1) a num 1\n", "Invalid LAPLACE dimension 5"},
        {"R1 a b laplace(1 -2) a num 1\n", "Invalid LAPLACE dimension -2"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.statement);
        // These rows bring their own line break, unlike the rows of statement_case, so the second
        // statement can follow directly.
        auto const r = parse_statements(std::string(row.statement) + "R2 a b 2\n");
        EXPECT_FALSE(r.ok);
        ASSERT_EQ(r.messages.size(), 1u);
        // Only the severity with its code and the final text are searched for, which leaves the
        // location out of the comparison.
        EXPECT_NE(r.messages[0].find("granite/parser/error PARSER-4"), std::string::npos);
        EXPECT_NE(r.messages[0].find(row.message), std::string::npos) << r.messages[0];
        EXPECT_EQ(dialect_testing::summary_of_children(*r.root),
                  "evInstance:r2{pin:a pin:b r=int:2 master:resistor type:device}");
    }
}

TEST(SpecialFunctions, ControlNamesFollowTheDimensionSourceCount) {
    granite::ast::node root(granite::ast::evLanguage, "voltaic3");
    // The driver is used directly because the count is its own state and has to survive from one
    // parse to the next.
    granite_parser_implementation::voltaic3_driver driver(&root, nullptr);
    driver.set_file_is_include(true);
    // With one name per dimension, v1 and v2 become ctrl1 and ctrl2 without a p or n ending, and 1
    // 2 3 are left as coefficients. With a count of 2 the same statement would need four names.
    driver.set_dimension_source_count(1);
    ASSERT_TRUE(driver.parse_string("L1 a b poly(2) v1 v2 1 2 3\n", "t.vlt"));
    EXPECT_EQ(dialect_testing::summary_of_children(root),
              "evInstance:l1{pin:a pin:b fn:poly{dimension=int:2 ctrl1=str:v1 ctrl2=str:v2 "
              "p0=int:1 p1=int:2 p2=int:3 "
              "num_coeff=int:3} master:nonlinear_inductor type:device}")
        << "an inductor reads the count as it stands";
    EXPECT_EQ(driver.get_dimension_source_count(), 1u) << "and leaves it";

    // This parse goes into the same root, so its instance is child 1, after l1. It starts with the
    // count still at 1; c and d can be read as a pair only if the resistor sets 2 before its
    // function is read.
    ASSERT_TRUE(driver.parse_string("R1 a b poly(1) c d 1\n", "t.vlt"));
    EXPECT_EQ(driver.get_dimension_source_count(), 2u) << "a resistor sets the count to 2";
    EXPECT_EQ(dialect_testing::summary(*root[1]),
              "evInstance:r1{pin:a pin:b fn:poly{dimension=int:1 ctrl1p=str:c ctrl1n=str:d "
              "p0=int:1 num_coeff=int:1} "
              "master:nonlinear_resistor type:device}");
    // Set back to 1 first, since the resistor has already left it at 2 and the capacitor's own
    // change would not show.
    driver.set_dimension_source_count(1);
    ASSERT_TRUE(driver.parse_string("C1 a b poly(1) c d 1\n", "t.vlt"));
    EXPECT_EQ(driver.get_dimension_source_count(), 2u) << "a capacitor too";
}

TEST(ResistorStatements, PositionalValuesWarnAndBeyondTheEleventhFail) {
    // The first number is the resistance, and each one after it is assigned to the next name of a
    // fixed sequence that starts with tc1 and tc2. Every such assignment warns separately, but
    // with the location of the whole group of extra values, 1:11 to 1:15.
    auto const two = parse_statements("R1 a b 1k 1m 2u\n");
    EXPECT_TRUE(two.ok) << "warnings only";
    EXPECT_EQ(dialect_testing::summary_of_children(*two.root),
              "evInstance:r1{pin:a pin:b r=double:1k tc1=double:1m tc2=double:2u master:resistor "
              "type:device}");
    ASSERT_EQ(two.messages.size(), 2u);
    EXPECT_EQ(two.messages[0], "granite/parser/warn PARSER-4 t.vlt[1:11-1:15] | Assigning invalid "
                               "positional value for r1: tc1");
    EXPECT_EQ(two.messages[1], "granite/parser/warn PARSER-4 t.vlt[1:11-1:15] | Assigning invalid "
                               "positional value for r1: tc2");

    // Eleven names are available, from tc1 to param. The values 1 to 11 fill them with one warning
    // each, and the 12 finds no name left and raises an error. That makes twelve messages, with
    // the warning for param at index 10 and the error at index 11. Unlike a syntax error, this one
    // fails the parse but keeps the instance.
    auto const twelve = parse_statements("R1 a b 1k 1 2 3 4 5 6 7 8 9 10 11 12\n");
    EXPECT_FALSE(twelve.ok);
    EXPECT_EQ(dialect_testing::summary_of_children(*twelve.root),
              "evInstance:r1{pin:a pin:b r=double:1k tc1=int:1 tc2=int:2 w=int:3 l=int:4 "
              "temp=int:5 m=int:6 noise=int:7 "
              "rth=int:8 cth=int:9 heat=int:10 param=int:11 master:resistor type:device}")
        << "the twelfth value is dropped, the statement kept";
    ASSERT_EQ(twelve.messages.size(), 12u);
    EXPECT_EQ(twelve.messages[10], "granite/parser/warn PARSER-4 t.vlt[1:11-1:36] | Assigning "
                                   "invalid positional value for r1: param");
    EXPECT_EQ(twelve.messages[11],
              "granite/parser/error PARSER-4 t.vlt[1:11-1:36] | Invalid positional value for r1");
}

TEST(ResistorStatements, UnusedParametersWarn) {
    // Being unused does not mean being removed: the constant resistor keeps l in the tree and only
    // warns. The bias resistor below treats noise differently and drops it.
    auto const length = parse_statements("R1 a b 1k l=2u\n");
    EXPECT_TRUE(length.ok);
    EXPECT_EQ(dialect_testing::summary_of_children(*length.root),
              "evInstance:r1{pin:a pin:b r=double:1k l=double:2u master:resistor type:device}")
        << "the length of a constant resistor is kept";
    ASSERT_EQ(length.messages.size(), 1u);
    EXPECT_EQ(length.messages[0],
              "granite/parser/warn PARSER-17 L | constant resistor | t.vlt[1:10-1:14]");

    // The parameter is given twice to show that the warnings are not merged; each carries the
    // location of its own assignment, 1:19 to 1:25 and 1:27 to 1:33.
    auto const noise = parse_statements("R1 a b bias(dc=1) noise=1 noise=2\n");
    EXPECT_TRUE(noise.ok);
    EXPECT_EQ(dialect_testing::summary_of_children(*noise.root),
              "evInstance:r1{pin:a pin:b dc=int:1 master:bias_resistor type:device}")
        << "the noise of a bias resistor is dropped";
    ASSERT_EQ(noise.messages.size(), 2u) << "one warning per NOISE";
    EXPECT_EQ(noise.messages[0],
              "granite/parser/warn PARSER-17 NOISE | bias resistor | t.vlt[1:19-1:25]");
    EXPECT_EQ(noise.messages[1],
              "granite/parser/warn PARSER-17 NOISE | bias resistor | t.vlt[1:27-1:33]");
}

// A byte no name rule takes joins the name after it, as the grammar has it, so the pins after
// it shift; the warning says where.
TEST(ElementStatements, StrayCharactersInNamesWarnWithTheirLocation) {
    struct row {
        char const* statement;
        // The first expected text is split after \xC3 because a hex escape takes in every hex
        // digit that follows, and b is one; joined, it would be a different and oversized escape.
        // In that row the byte leaves the first name and joins the second, so the pins are a and
        // \xC3 followed by b.
        char const* summary;
        // Compared as a whole list, so the empty one for plain names demands silence. A message
        // holds the location, the stray character and the name it joined; a byte outside ASCII is
        // spelled out as \xC3 there, while the tree keeps the raw byte.
        std::vector<std::string> messages;
        char const* why;
    } const rows[] = {
        {"R1 a\xC3 b 1k\n",
         "evInstance:r1{pin:a pin:\xC3"
         "b r=double:1k master:resistor type:device}",
         {"granite/parser/warn PARSER-34 t.vlt[1:5-1:5] | \\xC3 | \\xC3b"},
         "one byte of a non-ASCII letter after a name"},
        {"R1 a? b 1k\n",
         "evInstance:r1{pin:a pin:?b r=double:1k master:resistor type:device}",
         {"granite/parser/warn PARSER-34 t.vlt[1:5-1:5] | ? | ?b"},
         "an unexpected ASCII character"},
        {"C1 |x y 1p\n",
         "evInstance:c1{pin:|x pin:y c=double:1p master:capacitor type:device}",
         {"granite/parser/warn PARSER-34 t.vlt[1:4-1:4] | | | |x"},
         "at the start of a name"},
        {"R1 a b 1k\n",
         "evInstance:r1{pin:a pin:b r=double:1k master:resistor type:device}",
         {},
         "plain names do not warn"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        auto const result = parse_statements(r.statement);
        EXPECT_TRUE(result.ok) << "a warning, not an error";
        EXPECT_EQ(dialect_testing::summary_of_children(*result.root), r.summary);
        EXPECT_EQ(result.messages, r.messages);
    }
}

TEST(ElementStatements, SyntaxErrors) {
    // The message names the token at which the grammar gave up. When that token is the line end,
    // its range runs from the column after the text to the start of the next line: "R1 a b rval
    // tc=1" has 16 characters, which gives 1:17-2:1.
    struct row {
        char const* statement;
        char const* message;
        char const* why;
    } const rows[] = {
        {"C1 a b 1p l=1u\n", "granite/parser/error PARSER-2 t.vlt[1:11-1:11] | \"l\"",
         "geometry only in the semiconductor forms"},
        {"C1 a b poly(1) c d 1 2 c=1\n", "granite/parser/error PARSER-2 t.vlt[1:24-1:24] | \"c\"",
         "no c after a special function"},
        {"R1 a b rval tc=1\n", "granite/parser/error PARSER-2 t.vlt[1:17-2:1] | end-of-line",
         "a model with parameters needs its length"},
        {"R1 a b value={x}\n",
         "granite/parser/error PARSER-2 t.vlt[1:8-1:12] | parameter name \"value\"",
         "value= is a parameter name, not the equation keyword"},
        {"K1 l1 l2\n", "granite/parser/error PARSER-2 t.vlt[1:9-2:1] | end-of-line",
         "a mutual inductor needs its coupling"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.why);
        auto const r = parse_statements(row.statement);
        EXPECT_FALSE(r.ok);
        // There must be one message and no more, so a syntax error may not set off follow-up
        // reports for the same line.
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.messages[0], row.message);
        // A statement with a syntax error leaves nothing in the tree, not even an instance with
        // its pins.
        EXPECT_EQ(dialect_testing::summary_of_children(*r.root), "");
    }
}

TEST(ElementStatements, Locations) {
    auto const r = parse_statements("R1 a b 1k tc=1\nR2 a b 1k 2\nL1 a b poly(1) c d 1\nK1 l1 l2 "
                                    "0.9\nC1 a b charge='q' \nR3 a b {x+1}\n");
    ASSERT_TRUE(r.ok);
    auto const& children = r.root->get_children();
    // Guards the fixed indexes below, which match the six input lines in order.
    ASSERT_EQ(children.size(), 6u);
    // End columns on nodes are one past the last character: "R1 a b 1k tc=1" has 14 characters and
    // ends at 15.
    EXPECT_EQ(children[0]->get_parser_info()->format_info(), "t.vlt[1:1-1:15]")
        << "to the end of the last field";
    // The end lies on the next line, so code that assumes a one-line statement stays on its own
    // line would be wrong here.
    EXPECT_EQ(children[1]->get_parser_info()->format_info(), "t.vlt[2:1-3:1]")
        << "positional form: to the end of the line end";
    // The range stops after the second pin, at column 7, and covers neither the function nor its
    // coefficients.
    EXPECT_EQ(children[2]->get_parser_info()->format_info(), "t.vlt[3:1-3:7]")
        << "a polynomial inductor keeps its head's location";
    EXPECT_EQ(children[3]->get_parser_info()->format_info(), "t.vlt[4:1-4:13]")
        << "to the end of the coupling";
    EXPECT_EQ(children[4]->get_parser_info()->format_info(), "t.vlt[5:1-5:18]")
        << "to the end of the charge expression";
    // The children of r3 are its two pins and then r, so index 2 is the resistance and its first
    // child the value. The token's range includes the braces: {x+1} fills columns 8 to 12, which
    // gives 8 to 13.
    auto const* value = (*(*children[5])[2])[0];
    ASSERT_NE(value->get_parser_info(), nullptr);
    EXPECT_EQ(value->get_parser_info()->format_info(), "t.vlt[6:8-6:13]")
        << "an expression value carries its token's location";
}

// Token texts are reused from token to token: each name and value must read as written, whatever
// the lengths of the texts that came before it (short ones in place, longer ones on the heap,
// long ones not kept for reuse).
TEST(ResistorStatements, NamesAndValuesOfEveryLengthReadAsWritten) {
    // Long entries stand right before short ones, such as 70 before 2 and 200 before 1, so
    // characters left over from a longer text would show up in the shorter name.
    std::size_t const lengths[] = {1, 70, 2, 15, 16, 40, 3, 64, 65, 200, 1, 30, 17, 100, 5};
    // The first letter is fixed because r makes the statement a resistor; the rest is spread over
    // the alphabet, shifted by salt so that words of equal length differ. Letters stay in lower
    // case, so the summary can repeat the input unchanged. For example, word('r', 3, 2) appends
    // 'a'+9 and 'a'+16 and gives rjq.
    auto word = [](char first, std::size_t length, std::size_t salt) {
        std::string w(1, first);
        // Counting starts at 1 because the first letter is already there; a length of 1 returns
        // that letter alone.
        for (std::size_t i = 1; i < length; ++i)
            w += static_cast<char>('a' + (i * 7 + salt) % 26);
        return w;
    };
    std::string netlist;
    std::string expected;
    std::size_t const count = sizeof(lengths) / sizeof(lengths[0]);
    // All statements go into one netlist, since texts are reused only within a running scan.
    // Lengths 0 and 10 of the table are both 1, so two instances are named plainly r, and the
    // expected text holds both.
    for (std::size_t i = 0; i < count; ++i) {
        std::string const name = word('r', lengths[i], i);
        // The offsets 3, 7 and 5, wrapped by count, mix the lengths within a statement. In the
        // first one the name has 1 character, the nets have 15 and 64, and the value takes its
        // zeros from the entry 40.
        std::string const from = word('n', lengths[(i + 3) % count], i + 1);
        std::string const to = word('m', lengths[(i + 7) % count], i + 2);
        // The remainder keeps the value to at most eleven zeros, and the leading 1 keeps it a
        // number even with none. For the entry 40 it is 4 zeros, so the value reads 10000k.
        std::string const value = "1" + std::string(lengths[(i + 5) % count] % 12, '0') + "k";
        netlist += name + " " + from + " " + to + " " + value + "\n";
        expected += "evInstance:" + name + "{pin:" + from + " pin:" + to + " r=double:" + value +
                    " master:resistor type:device}";
        // The summary separates instances by one blank and has none at the end, so the last pass
        // adds nothing.
        expected += i + 1 < count ? " " : "";
    }
    EXPECT_EQ(summary(netlist), expected);
}

} // namespace
