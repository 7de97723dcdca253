/*
 * Checks how a term prints, copies, counts its operands, loads its value and evaluates. The
 * evaluation tests write an expression as a postfix list, operands before their operator, and hand
 * it to granite_test::laid_out, which arranges it in one array: the operator first, then its
 * operand slots, then the terms they point to. eval runs over that array with pointers to variable
 * values that the test keeps alive.
 */
#include "granite/params/expression_impl/history_function.h"
#include "granite/params/expression_impl/term.h"
#include "granite/params/expression_value.h"

#include "support/layout.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace {

using granite::expression_branch;
using granite::expression_value;
using granite::expression_impl::term;
using granite::expression_impl::value_ptrs;
namespace ei = granite::expression_impl;

std::string printed(term const& t) {
    std::ostringstream os;
    os << t;
    return os.str();
}

TEST(term, printed_forms) {
    struct row {
        term t;
        char const* expected;
        char const* why;
    };
    // The argument's type picks the kind of term: a double gives a constant, a std::uint64_t a
    // variable index, so term(std::uint64_t{4}) prints as var:4.
    row const rows[] = {
        {term(2.0), "term(const double:2)", "real constant"},
        {term(std::complex<double>(1, -2)), "term(const complex:(1,-2))", "complex constant"},
        {term("abc"), "term(const string:abc)", "text constant"},
        {term(std::uint64_t{4}), "term(var:4)", "variable"},
        {term(term::evOpBooleanOr), "term(func:||)", "the or operator"},
        {term(term::evFunctionConvMagDb), "term(func:conv_mag_db)", "last function"},
        {term(term::evOpNone), "term(func:none)", "19 names no operation"},
        {term(term::evFunctionNone), "term(func:none)", "53 names no operation"},
        {term(static_cast<term::et_function>(60)), "term(func:)", "beyond the enumeration"},
        {term(term::evHistorySdt), "term(hist func:sdt())", "history term"},
        {term(expression_branch{1, 3}), "term(branch: #(1-3))", "branch term"},
        {term(expression_branch()), "term(branch: #(...))", "branch term without array"},
        {term(), "term(none)", "none"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(printed(r.t), r.expected);
    }
    term two(2.0);
    EXPECT_EQ(printed(term(&two)), "term(arg: term(const double:2))");
    EXPECT_EQ(printed(term::make_reference(&two)), "term(ref: term(const double:2))");
}

TEST(term, operand_counts) {
    term count3(3.0);
    term text("3");
    struct row {
        term t;
        term const* next;
        std::uint64_t expected;
        char const* why;
    };
    // A select has two operands more than its count says: 3 gives 5, the three listed values plus
    // the count at both ends of the postfix form. With no next term, or one that holds no real
    // number, the bare 2 remains; the text "3" is not parsed.
    row const rows[] = {
        {term(term::evOpAdd), nullptr, 2, "binary operator"},
        {term(term::evOpNegate), nullptr, 1, "unary operator"},
        {term(term::evOpBooleanIf), nullptr, 3, "conditional"},
        {term(term::evFunctionLimitSelect), nullptr, 6, "limit_select"},
        {term(term::evOpNone), nullptr, 0, "no operation"},
        {term(term::evOpSelect), &count3, 5, "select reads its count from the next term"},
        {term(term::evOpSelect), &text, 2, "a count that is not real"},
        {term(term::evOpSelect), nullptr, 2, "no count"},
        {term(term::evHistoryDdt), nullptr, 1, "ddt"},
        {term(term::evHistoryDt), nullptr, 0, "dt"},
        {term(2.0), nullptr, 0, "constant"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(r.t.get_num_args(r.next), r.expected);
    }
}

// Converting a double that does not fit an integer type is undefined behaviour in C++, so such
// counts must be sorted out by comparison before a cast. They fall back to the bare 2 operands,
// while 4.9 truncates to 4 and gives 4 + 2 = 6.
TEST(term, select_counts_are_compared_not_cast) {
    struct row {
        double count;
        std::uint64_t expected;
        char const* why;
    };
    row const rows[] = {
        {-1.0, 2, "negative"}, {std::numeric_limits<double>::quiet_NaN(), 2, "not a number"},
        {1e30, 2, "huge"},     {std::numeric_limits<double>::infinity(), 2, "infinite"},
        {4.9, 6, "truncated"},
    };
    term select(term::evOpSelect);
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        term count(r.count);
        EXPECT_EQ(select.get_num_args(&count), r.expected);
    }
}

TEST(term, copies_are_deep) {
    term text("abc");
    term copy(text);
    text.clear();
    EXPECT_EQ(copy.get_text(), "abc");

    term hist(term::evHistoryDdt);
    hist.get_history()->input_prev = 4.0;
    term hist_copy(hist);
    EXPECT_NE(hist_copy.get_history(), hist.get_history());
    EXPECT_EQ(hist_copy.get_history()->input_prev, 4.0);

    term branch(expression_branch{7});
    term branch_copy = branch;
    EXPECT_NE(branch_copy.get_branch(), branch.get_branch());
    EXPECT_EQ(*branch_copy.get_branch(), (expression_branch{7}));
}

TEST(term, constant_and_variable_loads) {
    expression_value cell(std::string("old"));
    cell.get_branch() = expression_branch{9};
    term(std::complex<double>(1, 2)).get_value(cell);
    EXPECT_EQ(cell.get_flags(), 0x65);
    EXPECT_EQ(cell.get_branch(), (expression_branch{9})); // a constant leaves the path alone

    expression_value x(5.0);
    x.get_branch() = expression_branch{3};
    // Covers three cases of a variable load: index 0 reads x, index 1 finds a null pointer, index
    // 2 lies past the end. The last two give 0.0 rather than a failure.
    value_ptrs vars{&x, nullptr};
    term(std::uint64_t{0}).get_value(cell, vars);
    EXPECT_EQ(cell.get_double(), 5.0);
    EXPECT_EQ(cell.get_branch(), (expression_branch{3})); // a variable brings its path

    term(std::uint64_t{1}).get_value(cell, vars); // null pointer
    EXPECT_EQ(cell.get_double(), 0.0);
    // Without this non-zero value, the 0.0 left by the previous load would satisfy the next check
    // even if nothing were written.
    cell.set_double(8.0);
    term(std::uint64_t{2}).get_value(cell, vars); // index equal to the count
    EXPECT_EQ(cell.get_double(), 0.0);
}

TEST(term, branch_tracking_concatenates_outer_before_inner) {
    expression_value x(1.0);
    expression_value y(2.0);
    x.get_branch() = expression_branch{4};
    y.get_branch() = expression_branch{5};
    value_ptrs vars{&x, &y};
    // This is x + y under a branch term. The path {2} follows the sum it applies to, which makes
    // it the outer one, so tracking yields 2, then x's 4, then y's 5.
    std::vector<term> list;
    list.emplace_back(std::uint64_t{0});
    list.emplace_back(std::uint64_t{1});
    list.emplace_back(term::evOpAdd);
    list.emplace_back(expression_branch{2});
    granite_test::laid_out array(list);

    expression_value const& tracked = array.eval(vars, true);
    EXPECT_EQ(tracked.get_double(), 3.0);
    EXPECT_EQ(tracked.get_branch(), (expression_branch{2, 4, 5}));

    granite_test::laid_out untracked(list);
    expression_value const& plain = untracked.eval(vars, false);
    EXPECT_TRUE(plain.get_branch().is_null());
}

// The term takes the path as it is at construction; incrementing the counter afterwards must not
// reach it.
TEST(term, branch_from_an_empty_counter) {
    expression_branch counter;
    term t(counter);
    counter++;
    EXPECT_EQ(printed(t), "term(branch: #(...))");
    EXPECT_EQ(counter, (expression_branch{1}));
}

TEST(term, operation_without_routine_leaves_the_result) {
    term slots[1] = {term(term::evFunctionNone)};
    // Starts at 6.0 rather than 0.0 so that a cleared result would be noticed: with a null
    // routine, eval must not write to the cell.
    expression_value result(6.0);
    expression_value* stack[] = {&result};
    slots[0].eval(stack, {}, false);
    EXPECT_EQ(result.get_double(), 6.0);
    EXPECT_EQ(slots[0].get_routine(), nullptr);
    EXPECT_NE(term(term::evOpAdd).get_routine(), nullptr);
}

TEST(term, select_sizes_its_selector_where_it_is_evaluated) {
    // select(a, b, k): [3, a, b, k, 3, select] lays out as select, 5 operand slots and targets.
    std::vector<term> list;
    list.emplace_back(3.0);
    list.emplace_back(std::uint64_t{0});
    list.emplace_back(std::uint64_t{1});
    list.emplace_back(std::uint64_t{2});
    list.emplace_back(3.0);
    list.emplace_back(term::evOpSelect);
    granite_test::laid_out array(list);
    // One slot for select, five operand slots and five targets make 11. ASSERT ends the test on a
    // mismatch, since the indexing below relies on that size.
    ASSERT_EQ(array.slot_count(), 11U);
    EXPECT_EQ(array.slots()[0].get_num_args(array.slots()[1].get_target()), 5U);
    EXPECT_EQ(array.value_count(), 6U); // depth 0 + 5 operands; the selector sits at position 4
}

TEST(term, layout_of_a_sum_and_of_the_constant_zero_list) {
    std::vector<term> list;
    list.emplace_back(std::uint64_t{0});
    list.emplace_back(2.0);
    list.emplace_back(term::evOpAdd);
    granite_test::laid_out array(list);
    ASSERT_EQ(array.slot_count(), 5U);
    // The links cross: slot 1 points to the last slot and slot 2 to the one before it. Code that
    // walks the array must follow the targets and not assume that operand slots and targets run in
    // the same order.
    EXPECT_EQ(array.slots()[1].get_target(), &array.slots()[4]);
    EXPECT_EQ(array.slots()[2].get_target(), &array.slots()[3]);
    EXPECT_EQ(array.value_count(), 3U);

    std::vector<term> zero;
    zero.emplace_back();
    zero.emplace_back(0.0);
    granite_test::laid_out z(zero);
    EXPECT_EQ(z.slot_count(), 2U);
    EXPECT_EQ(z.eval({}).get_double(), 0.0);
}

// The report is the term plus what it holds outside itself. A branch adds its path object, even
// for a missing path, and two bytes per entry, so {1, 2} adds 4. A variable adds nothing.
TEST(term, memory_report) {
    EXPECT_EQ(term(1.0).get_mem_usage(), sizeof(term) + sizeof(double));
    EXPECT_EQ(term(std::complex<double>()).get_mem_usage(), sizeof(term) + 2 * sizeof(double));
    EXPECT_EQ(term(expression_branch{1, 2}).get_mem_usage(),
              sizeof(term) + sizeof(expression_branch) + 4);
    EXPECT_EQ(term(expression_branch()).get_mem_usage(), sizeof(term) + sizeof(expression_branch));
    EXPECT_EQ(term(term::evHistoryDt).get_mem_usage(), sizeof(term) + sizeof(ei::history_function));
    EXPECT_EQ(term(std::uint64_t{3}).get_mem_usage(), sizeof(term));
    term text("abcdef");
    EXPECT_EQ(text.get_mem_usage(), sizeof(term) + text.get_text().capacity());
}

} // namespace
