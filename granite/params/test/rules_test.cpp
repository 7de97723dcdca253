// The lists the derivative rules build, compared with the rule formulas term by term.
#include "granite/params/expression_impl/auto_deriv_double.h"

#include "support/lists.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using AD = granite::expression_impl::auto_deriv_double;
using granite::expression_branch;
using granite::expression_impl::term;
using granite_test::short_list;

// Variable i with n derivative lists, independent variable d (0: none).
AD var(std::uint64_t i, std::uint64_t n, std::uint64_t d) {
    AD v;
    // The unsigned integer overload of term makes a reference to variable i, printed as v0, v1 and
    // so on, while a double makes a constant. So var(0, 2, 1) prints as "v0 | 1 | 0": the value,
    // then the derivatives by variables 1 and 2.
    v.add_term(term(i), 0);
    for (std::uint64_t k = 1; k <= n; ++k) {
        v.add_term(term(k == d ? 1.0 : 0.0), k);
    }
    return v;
}

// Constant c with n explicit derivative lists, each holding 0, so num(3, 1) prints as "3 | 0". The
// explicit zeros matter: the rules treat them as vanishing, whereas a list that is absent reads as
// "none 0" and does not vanish.
AD num(double c, std::uint64_t n) {
    AD v;
    v.add_term(term(c), 0);
    for (std::uint64_t k = 1; k <= n; ++k) {
        v.add_term(term(0.0), k);
    }
    return v;
}

// Runs one rule on an empty result, so a rule that builds nothing leaves no lists behind. The
// counter is taken by reference, which lets the branch numbers run on from one call to the next.
// The three defaults differ from each other and from 0 and 1, so each can be recognised in the
// printed list.
AD apply(AD::rule r, std::vector<AD> const& args, expression_branch& counter, double thresh = 1.5,
         double one = 3.5, double zero = 0.3) {
    AD result;
    r(result, args, counter, thresh, one, zero);
    return result;
}

// For rules where the branch numbers do not matter or may restart: the counter is local, so
// numbering begins at 0 on each call and is lost afterwards.
AD apply(AD::rule r, std::vector<AD> const& args) {
    expression_branch counter{0};
    return apply(r, args, counter);
}

// Joins the lists with " | ", value list first, then one derivative list per variable. The terms
// are in postfix order, so "v0 v1 1 - pow" reads as v0 to the power v1 - 1. No lists at all gives
// the empty string, which the tests below use to show that nothing was built.
std::string lists(AD const& v) {
    std::string s;
    for (std::size_t k = 0; k < v.list_count(); ++k) {
        s += (k != 0 ? " | " : "") + short_list(v, k);
    }
    return s;
}

// For x * y by variable 1, x' is 1 and y' is 0, so the product with y' is dropped and "v1 1 *"
// remains. When both products vanish the list is the single constant 0, not an empty list.
TEST(operator_rules, product_rule_leaves_out_vanishing_products) {
    AD const x = var(0, 2, 1);
    AD const y = var(1, 2, 2);
    EXPECT_EQ(lists(x * y), "v0 v1 * | v1 1 * | v0 1 *");
    EXPECT_EQ(lists(num(3, 1) * var(0, 1, 1)), "3 v0 * | 3 1 *");
    // Both factors depend on the variable: both products and their sum.
    EXPECT_EQ(lists(var(0, 1, 1) * var(1, 1, 1)), "v0 v1 * | v0 1 * v1 1 * +");
    EXPECT_EQ(lists(num(2, 1) * num(3, 1)), "2 3 * | 0");
    // A not-a-number constant counts as vanishing.
    AD nan_value = num(std::numeric_limits<double>::quiet_NaN(), 1);
    // The other factor's derivative is 1 here, so without the shortcut the list would hold the
    // constant times 1. The constant's own derivative is 0, which removes the second product too.
    EXPECT_EQ(short_list(nan_value * var(0, 1, 1), 1), "0");
}

// The result has as many lists as the longer operand. In list 1 of a - b, a' is 0 and b' is 1, so
// the zero is dropped and the subtraction turns into "1 neg". In list 2, b has nothing to offer
// and "none 0" stays in the expression.
TEST(operator_rules, sum_difference_quotient_negation) {
    AD const a = var(0, 2, 2);
    AD const b =
        var(1, 1, 1); // b lacks list 2: it reads as the constant-zero list, which does not vanish
    EXPECT_EQ(lists(a + b), "v0 v1 + | 1 | 1 none 0 +");
    EXPECT_EQ(lists(a - b), "v0 v1 - | 1 neg | 1 none 0 -");
    EXPECT_EQ(short_list(var(0, 2, 1) + b, 2), "none 0");
    AD const c = num(2, 1);
    AD const x = var(0, 1, 1);
    EXPECT_EQ(lists(c - x), "2 v0 - | 1 neg");
    EXPECT_EQ(lists(c - c), "2 2 - | 0");
    // With a constant numerator just the second half of the quotient rule is left, -(2 / x^2 * 1).
    // With a constant denominator just the first half is left, 1 / 2. Only x / x needs both halves
    // and the subtraction.
    EXPECT_EQ(lists(c / x), "2 v0 / | 2 v0 square / 1 * neg");
    EXPECT_EQ(lists(x / c), "v0 2 / | 1 2 /");
    EXPECT_EQ(lists(x / x), "v0 v0 / | 1 v0 / v0 v0 square / 1 * -");
    EXPECT_EQ(lists(-x), "v0 neg | 1 neg");
    EXPECT_EQ(lists(-num(2, 0)), "2 neg");
    AD none;
    none.clear();
    EXPECT_EQ(lists(-none), "none 0 neg");
}

// Remainder, logic and comparison give a value list alone, although both operands carry a
// derivative list. Exclusive or has no term of its own: it is spelled out as (!v1 && v0) || (!v0
// && v1).
TEST(operator_rules, operators_without_derivatives) {
    AD const x = var(0, 1, 1);
    AD const y = var(1, 1, 0);
    EXPECT_EQ(lists(x % y), "v0 v1 mod");
    EXPECT_EQ(lists(x && y), "v0 v1 &&");
    EXPECT_EQ(lists(x || y), "v0 v1 ||");
    EXPECT_EQ(lists(!x), "v0 !");
    EXPECT_EQ(lists(x >= y), "v0 v1 >=");
    EXPECT_EQ(lists(x != y), "v0 v1 !=");
    EXPECT_EQ(lists(apply(AD::ADxor, {x, y})), "v1 ! v0 && v0 ! v1 && ||");
    EXPECT_EQ(lists(apply(AD::ADequ, {x, y})), "v0 v1 ==");
}

// The argument count picks the meaning: one argument makes ADsub a negation and ADadd a plain
// copy. ADmul_implicit takes more than two arguments and folds them from the left, hence the
// comparison with (x * x) * 2.
TEST(operator_rules, static_rules_by_argument_count) {
    AD const x = var(0, 1, 1);
    EXPECT_EQ(lists(apply(AD::ADsub, {x})), "v0 neg | 1 neg");
    EXPECT_EQ(lists(apply(AD::ADadd, {x})), "v0 | 1");
    EXPECT_EQ(lists(apply(AD::ADmul_implicit, {x, x, num(2, 1)})), lists((x * x) * num(2, 1)));
    // Counts a rule cannot build: nothing built, and the result is marked invalid.
    for (auto const& [rule, args, why] :
         std::vector<std::tuple<AD::rule, std::vector<AD>, char const*>>{
             {AD::ADadd, {x, x, x}, "add with three"},
             {AD::ADmul, {x}, "multiply with one"},
             {AD::ADnot, {x, x}, "not with two"},
             {AD::ADmul_implicit, {}, "implicit product of nothing"},
             {AD::ADand_thresh, {x}, "threshold and with one"},
             {AD::ADpower, {x}, "power with one"},
         }) {
        SCOPED_TRACE(why);
        // Both signs are checked because they are independent: the lists could be empty without
        // the error mark, and the mark could be set on a half-built result.
        AD const r = apply(rule, args);
        EXPECT_EQ(lists(r), "");
        EXPECT_TRUE(r.has_error());
    }
}

TEST(operator_rules, errors_travel_up_through_every_rule) {
    AD broken = apply(AD::ADpwr, {var(0, 0, 0)}); // one argument: cannot be built
    // Stops the test here if the argument is not in error, since the checks below would then prove
    // nothing. They put it in first or second place and mix rules with one, two and three
    // arguments, so a rule that looked at its first argument alone would be caught.
    ASSERT_TRUE(broken.has_error());
    AD const one = num(1, 0);
    EXPECT_TRUE(apply(AD::ADadd, {one, broken}).has_error());
    EXPECT_TRUE(apply(AD::ADsub, {broken}).has_error());
    EXPECT_TRUE(apply(AD::ADsin, {broken}).has_error());
    EXPECT_TRUE(apply(AD::ADmax, {one, broken}).has_error());
    EXPECT_TRUE(apply(AD::ADif, {one, broken, one}).has_error());
    EXPECT_TRUE(apply(AD::ADselect, {one, broken}).has_error());
    EXPECT_TRUE(apply(AD::ADge_thresh, {broken, one}).has_error());
    EXPECT_TRUE(apply(AD::ADpower, {broken, one}).has_error());
    EXPECT_TRUE(apply(AD::ADatan2, {one, broken}).has_error());
    EXPECT_TRUE((one * broken).has_error());
    // The counter-check: sound arguments must not raise the mark, or the checks above would pass
    // for a rule that sets it on every call.
    EXPECT_FALSE(apply(AD::ADadd, {one, one}).has_error());
}

// Each operand is first turned into 1 or 0 by comparing it with the threshold, then the logic term
// is applied, and its outcome picks one of the two output levels. With v0 = 2, v1 = 1 and
// threshold 1.5 this gives 1 && 0, so the result is 0.3. Threshold and levels are written into the
// list as constants when it is built.
TEST(operator_rules, threshold_logic_freezes_the_levels) {
    AD const a = var(0, 0, 0);
    AD const b = var(1, 0, 0);
    expression_branch counter{0};
    EXPECT_EQ(lists(apply(AD::ADand_thresh, {a, b}, counter, 1.5, 3.5, 0.3)),
              "v0 1.5 >= 1 0 if v1 1.5 >= 1 0 if && 3.5 0.3 if");
    EXPECT_EQ(lists(apply(AD::ADor_thresh, {a, b}, counter, 2.5, 5, 0)),
              "v0 2.5 >= 1 0 if v1 2.5 >= 1 0 if || 5 0 if");
    EXPECT_EQ(lists(apply(AD::ADnot_thresh, {a}, counter, 1.5, 3.5, 0.3)),
              "v0 1.5 >= 1 0 if ! 3.5 0.3 if");
    // The comparison works on the raw operands: the threshold 1.5 is passed in but does not appear
    // in the list, and only the output levels are used.
    EXPECT_EQ(lists(apply(AD::ADlt_thresh, {a, b}, counter, 1.5, 3.5, 0.3)), "v0 v1 < 3.5 0.3 if");
    // The threshold rules never build derivative lists.
    EXPECT_EQ(apply(AD::ADgt_thresh, {var(0, 2, 1), b}, counter).list_count(), 1U);
}

// ADpow uses a^(b-1) * (log(a) * a * b' + b * a') and keeps zero derivatives in the text. With a =
// 2, b = 3, a' = 1 and b' = 0 that is 4 * (0 + 3) = 12. ADpowconst drops the logarithm part, and
// an exponent of 0 collapses to value 1 and derivative 0.
TEST(operator_rules, power_rules) {
    AD const a = var(0, 1, 1);
    AD const b = var(1, 1, 0);
    EXPECT_EQ(lists(apply(AD::ADpow, {a, b})),
              "v0 v1 pow | v0 v1 1 - pow v0 log v0 * 0 * v1 1 * + *");
    EXPECT_EQ(lists(apply(AD::ADpowconst, {a, num(3, 1)})), "v0 3 pow | v0 3 1 - pow 3 * 1 *");
    EXPECT_EQ(lists(apply(AD::ADpowconst, {a, num(0, 1)})), "1 | 0");

    struct choice {
        AD exponent;
        // True when ADpower must hand the exponent to ADpowconst, false when it must use ADpow.
        bool constant_rule;
        char const* why;
    };
    // Makes an exponent with a value list and no derivative lists, so the choice of rule is seen
    // to rest on the value term.
    auto const constant_of = [](term t) {
        AD v;
        v.add_term(std::move(t), 0);
        return v;
    };
    choice const rows[] = {
        {num(2, 1), true, "a real exponent"},
        {constant_of(term(std::numeric_limits<double>::quiet_NaN())), true, "a not-a-number real"},
        {b, false, "an expression"},
        {constant_of(term(std::complex<double>(1, 1))), false, "a non-zero complex constant"},
        {constant_of(term("x")), false, "a non-empty text constant"},
        {constant_of(term(std::complex<double>(0, 0))), true, "the complex zero"},
        {constant_of(term("")), true, "the empty text"},
        {AD(), true, "an empty exponent list"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        AD const built = apply(AD::ADpower, {a, r.exponent});
        // The expected lists come from calling the chosen rule directly, so each row states which
        // rule is picked and not what that rule builds. A change to either power formula therefore
        // leaves this table valid.
        AD const expected = apply(r.constant_rule ? AD::ADpowconst : AD::ADpow, {a, r.exponent});
        EXPECT_EQ(lists(built), lists(expected));
    }
}

// A zero inner derivative makes the whole list "0" for sin and cos, while exp still writes out the
// multiplication by 0. The value list is not simplified: cos of the constant 0 stays "0 cos".
TEST(function_rules, vanishing_shortcuts_of_sin_and_cos_only) {
    AD const u = var(0, 2, 1); // depends on variable 1 only
    EXPECT_EQ(lists(apply(AD::ADsin, {u})), "v0 sin | v0 cos 1 * | 0");
    EXPECT_EQ(lists(apply(AD::ADcos, {u})), "v0 cos | v0 sin neg 1 * | 0");
    EXPECT_EQ(lists(apply(AD::ADcos, {num(0, 2)})), "0 cos | 0 | 0");
    EXPECT_EQ(lists(apply(AD::ADexp, {u})), "v0 exp | v0 exp 1 * | v0 exp 0 *");
}

TEST(function_rules, list_shapes) {
    AD const u = var(0, 1, 1);
    struct shape {
        AD::rule rule;
        char const* expected;
    };
    // The differentiable functions follow the chain rule: the outer derivative, then "1 *" for the
    // inner one. For sqrt at v0 = 4 that is 0.5 * 4^-0.5 * 1 = 0.25. The conv rules apply their
    // operation to the derivative list itself, and conv_mag_db first tests it for 0 and then
    // yields 0. The rounding and random rules build no derivative list; the random ones put a
    // constant 0 ahead of a single argument.
    shape const rows[] = {
        {AD::ADtan, "v0 tan | 1 v0 cos 2 pow / 1 *"},
        {AD::ADasin, "v0 asin | 1 1 v0 square - sqrt / 1 *"},
        {AD::ADacos, "v0 acos | -1 1 v0 square - sqrt / 1 *"},
        {AD::ADatan, "v0 atan | 1 1 v0 square + / 1 *"},
        {AD::ADsinh, "v0 sinh | v0 cosh 1 *"},
        {AD::ADcosh, "v0 cosh | v0 sinh 1 *"},
        {AD::ADtanh, "v0 tanh | 1 v0 cosh 2 pow / 1 *"},
        {AD::ADasinh, "v0 asinh | 1 1 v0 square + sqrt / 1 *"},
        {AD::ADacosh, "v0 acosh | 1 v0 square 1 - sqrt / 1 *"},
        {AD::ADatanh, "v0 atanh | -1 v0 square 1 - / 1 *"},
        {AD::ADlog, "v0 log | 1 v0 / 1 *"},
        {AD::ADlog10, "v0 log10 | 1 v0 / 10 log / 1 *"},
        {AD::ADsqrt, "v0 sqrt | 0.5 v0 -0.5 pow * 1 *"},
        {AD::ADabs, "v0 abs | 1 v0 sign *"},
        {AD::ADsgn, "v0 sign | 0"},
        {AD::ADdb, "v0 sign 20 * v0 sign v0 * log10 * | 20 v0 abs 10 log * / 1 *"},
        {AD::ADddt, "v0 ddt() | dt() abs 0 > 1 dt() / 0 if"},
        {AD::ADsdt, "v0 sdt() | 1 2 / dt() *"},
        {AD::ADconv_real, "v0 conv_real | 1 conv_real"},
        {AD::ADconv_imag, "v0 conv_imag | 1 conv_imag"},
        {AD::ADconv_phase, "v0 conv_phase | 1 conv_phase"},
        {AD::ADconv_mag, "v0 conv_mag | 1 conv_mag"},
        {AD::ADconv_mag_db, "v0 conv_mag_db | 1 0 == 0 1 conv_mag_db if"},
        {AD::ADceil, "v0 ceil"},
        {AD::ADfloor, "v0 floor"},
        {AD::ADint, "v0 int"},
        {AD::ADround, "v0 round"},
        {AD::ADnormal, "0 v0 rnorm"},
        {AD::ADuniform, "0 v0 runif"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.expected);
        EXPECT_EQ(lists(apply(r.rule, {u})), r.expected);
    }
    // sin(a, b) builds sin(a).
    EXPECT_EQ(lists(apply(AD::ADsin, {u, var(1, 1, 0)})), "v0 sin | v0 cos 1 *");
    // sgn keeps as many lists as its argument, each the constant 0.
    EXPECT_EQ(lists(apply(AD::ADsgn, {var(0, 3, 2)})), "v0 sign | 0 | 0 | 0");
}

// ADatan2 is built as atan(a / b), so its inner derivative is that of the quotient. By variable 2
// the quotient's derivative shrinks to 0, yet the multiplication by it stays in the list.
TEST(function_rules, two_argument_rules) {
    AD const a = var(0, 2, 1);
    AD const b = var(1, 2, 2);
    EXPECT_EQ(lists(apply(AD::ADatan2, {a, num(2, 2)})),
              "v0 2 / atan | 1 1 v0 2 / square + / 1 2 / * | 1 1 v0 2 / square + / 0 *");
    // Arguments after the second are ignored by ADatan2, unlike the rules in the loop below, which
    // insist on exactly two.
    EXPECT_EQ(lists(apply(AD::ADatan2, {a, b, num(3, 0)})), lists(apply(AD::ADatan2, {a, b})));
    // ADpwr is |a|^b with derivative |a|^b * (a' * b / a + b' * log|a|). With a = 2 and b = 3,
    // list 2 has a' = 0 and b' = 1 and gives 8 * log 2. ADpwrs puts the sign of a in front: at a =
    // -2, list 1 gives -8 * (3 / -2) = 12.
    EXPECT_EQ(short_list(apply(AD::ADpwr, {a, b}), 0), "v0 abs v1 pow");
    EXPECT_EQ(short_list(apply(AD::ADpwr, {a, b}), 2),
              "v0 abs v1 pow 0 v1 v0 / * 1 v0 abs log * + *");
    EXPECT_EQ(short_list(apply(AD::ADpwrs, {a, b}), 0), "v0 sign v0 abs v1 pow *");
    EXPECT_EQ(short_list(apply(AD::ADpwrs, {a, b}), 1),
              "v0 sign v0 abs v1 pow * 1 v1 v0 / * 0 v0 abs log * + *");
    EXPECT_EQ(lists(apply(AD::ADsign, {a, b})),
              "v0 abs v1 sign * | v1 sign v0 sign * 1 * | v1 sign v0 sign * 0 *");
    EXPECT_EQ(lists(apply(AD::ADpowint, {a, b})), "v0 v1 round pow");
    // The first argument is the step and the second the value to be rounded: with v0 = 0.5 and v1
    // = 1.3, the ratio 2.6 rounds to 3 and the result is 1.5. Like ADpowint it has no derivative
    // lists.
    EXPECT_EQ(lists(apply(AD::ADsnap, {a, b})), "v0 v1 v0 / round *");
    for (auto rule : {AD::ADpwr, AD::ADpwrs, AD::ADsign, AD::ADsnap, AD::ADpowint}) {
        AD const one_arg = apply(rule, {a});
        AD const three_args = apply(rule, {a, b, a});
        EXPECT_EQ(lists(one_arg), "");
        EXPECT_EQ(lists(three_args), "");
        EXPECT_TRUE(one_arg.has_error());
        EXPECT_TRUE(three_args.has_error());
    }
    AD const lonely = apply(AD::ADatan2, {a});
    EXPECT_TRUE(lonely.has_error());
    EXPECT_TRUE(apply(AD::ADsin, {}).has_error());
}

// Each ADif takes two numbers from the counter, one after each branch, so a second call on the
// same counter starts at 2. Every pair stays distinct only as long as all calls for one expression
// share a counter.
TEST(selection_rules, branch_terms_are_numbered_in_building_order) {
    AD const c = var(0, 0, 0);
    AD const a = var(1, 0, 0);
    AD const b = var(2, 0, 0);
    expression_branch counter{0};
    AD const first = apply(AD::ADif, {c, a, b}, counter);
    EXPECT_EQ(lists(first), "v0 v1 #(0) v2 #(1) if");
    EXPECT_EQ(counter, (expression_branch{2}));
    AD const second = apply(AD::ADif, {c, a, b}, counter);
    EXPECT_EQ(lists(second), "v0 v1 #(2) v2 #(3) if");
    EXPECT_EQ(counter, (expression_branch{4}));

    // if(c, if(d, a, b), e): the inner call is built first.
    expression_branch nested{0};
    // The inner call must run before the outer one to receive 0 and 1; the outer list then copies
    // those terms unchanged and adds 2 and 3.
    AD const inner = apply(AD::ADif, {c, a, b}, nested);
    AD const outer = apply(AD::ADif, {c, inner, b}, nested);
    EXPECT_EQ(lists(outer), "v0 v0 v1 #(0) v2 #(1) if #(2) v2 #(3) if");

    // A default-constructed counter differs from one set to 0: its first branch term prints as
    // #(...), while the second is numbered 1 as usual.
    expression_branch none;
    EXPECT_EQ(lists(apply(AD::ADif, {c, a, b}, none)), "v0 v1 #(...) v2 #(1) if");
}

TEST(selection_rules, conditionals) {
    AD const c = var(0, 2, 1);
    AD const a = var(1, 2, 2);
    AD const b = num(5, 2);
    expression_branch counter{0};
    // The condition enters derivative lists with its value list only.
    EXPECT_EQ(lists(apply(AD::ADif, {c, a, b}, counter)),
              "v0 v1 #(0) 5 #(1) if | v0 0 0 if | v0 1 0 if");
    // The condition is replaced by its comparison with the threshold, in the derivative lists as
    // well. Branch numbers continue at 2 because the counter is shared with the call above, and
    // the derivative lists carry none.
    EXPECT_EQ(
        lists(apply(AD::ADif_thresh, {c, a, b}, counter, 1.5)),
        "v0 1.5 >= 1 0 if v1 #(2) 5 #(3) if | v0 1.5 >= 1 0 if 0 0 if | v0 1.5 >= 1 0 if 1 0 if");
    for (auto rule : {AD::ADif, AD::ADif_thresh}) {
        for (auto const& args : {std::vector<AD>{c, a}, std::vector<AD>{c, a, b, b}}) {
            AD const r = apply(rule, args, counter);
            EXPECT_TRUE(r.has_error());
            EXPECT_EQ(lists(r), "");
        }
    }
}

// ADmax folds its operands from the left and numbers each of them, but a single operand passes
// through without using a number. The derivative adds each operand's derivative times a test of
// whether that operand equals the maximum: for x = 1, y = 5, z = 2 only the y product counts, and
// y' is 0.
TEST(selection_rules, max_min_limit_select) {
    AD const x = var(0, 1, 1);
    AD const y = var(1, 1, 0);
    AD const z = var(2, 1, 0);
    expression_branch counter{0};
    EXPECT_EQ(lists(apply(AD::ADmax, {x}, counter)), "v0 | 1");
    EXPECT_EQ(counter, (expression_branch{0}));
    EXPECT_EQ(
        lists(apply(AD::ADmax, {x, y, z}, counter)),
        "v0 #(0) v1 #(1) max v2 #(2) max | "
        "v0 v1 max v2 max v0 == 1 * v0 v1 max v2 max v1 == 0 * + v0 v1 max v2 max v2 == 0 * +");
    EXPECT_EQ(counter, (expression_branch{3}));
    EXPECT_EQ(short_list(apply(AD::ADmin, {x, x}, counter), 1),
              "v0 v0 min v0 == 1 * v0 v0 min v0 == 1 * +");
    EXPECT_TRUE(apply(AD::ADmin, {}, counter).has_error());

    // A fresh counter, so the numbers expected for ADlimit do not depend on the ADmax and ADmin
    // calls above.
    expression_branch lc{0};
    // One limit_select term covers the whole derivative: it takes the three values first and then
    // their three derivatives, here 1, 0 and 0.
    EXPECT_EQ(lists(apply(AD::ADlimit, {x, y, z}, lc)),
              "v0 #(0) v1 #(1) v2 #(2) limit | v0 v1 v2 1 0 0 limit_select");
    EXPECT_EQ(lists(apply(AD::ADlimit, {num(1, 0), num(0, 0), num(2, 0)}, lc)),
              "1 #(3) 0 #(4) 2 #(5) limit");
    EXPECT_TRUE(apply(AD::ADlimit, {x, y}, lc).has_error());
    EXPECT_TRUE(apply(AD::ADlimit, {x, y, z, z}, lc).has_error());

    expression_branch sc{0};
    // The argument count is written twice, as the first term and again just before select. Every
    // argument gets a branch number, the first included, and no derivative list is built although
    // x has one. A single argument is refused.
    EXPECT_EQ(lists(apply(AD::ADselect, {x, y, z}, sc)), "3 v0 #(0) v1 #(1) v2 #(2) 3 select");
    AD const one = apply(AD::ADselect, {x}, sc);
    EXPECT_TRUE(one.has_error());
    EXPECT_EQ(lists(one), "");
}

} // namespace
