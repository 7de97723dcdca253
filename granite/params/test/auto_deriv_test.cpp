/*
 * Exercises auto_deriv_double directly, without compiling or evaluating an expression. List 0
 * holds the value and higher lists the derivatives, so the tests build small lists by hand and
 * check how they grow, copy, print and report memory. History terms get their state set through
 * the lists, and the object-wide calls must then reach them in whichever list they are.
 */
#include "granite/params/expression_impl/auto_deriv_double.h"
#include "granite/params/expression_impl/history_function.h"

#include "support/lists.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using granite::expression_impl::auto_deriv_double;
using granite::expression_impl::term;
using granite_test::short_list;

TEST(auto_deriv_double, new_value_and_missing_lists) {
    auto_deriv_double v;
    EXPECT_EQ(v.list_count(), 1U);
    EXPECT_FALSE(v.has_error());
    auto const l0 = v.get_term_list(0);
    EXPECT_TRUE(l0->empty());
    EXPECT_FALSE(l0.is_owned());
    // List 1 does not exist yet, so the result owns a substitute instead of pointing into v.
    auto const l1 = v.get_term_list(1);
    EXPECT_TRUE(l1.is_owned());
    EXPECT_EQ(granite_test::short_form(*l1), "none 0");
}

TEST(auto_deriv_double, clear_leaves_no_list) {
    auto_deriv_double v;
    v.add_term(term(1.0), 0);
    v.set_error();
    v.clear();
    EXPECT_EQ(v.list_count(), 0U);
    EXPECT_FALSE(v.has_error());
    EXPECT_TRUE(v.get_term_list(0).is_owned());
    std::ostringstream os;
    os << v;
    EXPECT_EQ(os.str(), "");
}

TEST(auto_deriv_double, growth_never_shrinks_or_replaces) {
    auto_deriv_double v;
    v.set_order(3);
    // Order 3 means lists 0 to 3, hence four.
    EXPECT_EQ(v.list_count(), 4U);
    v.set_order(1);
    EXPECT_EQ(v.list_count(), 4U);

    auto_deriv_double w;
    w.add_term(term(1.0), 5);
    EXPECT_EQ(w.list_count(), 6U);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_TRUE(w.get_lists()[k].empty());
    }
    w.add_term(term(2.0), 5);
    EXPECT_EQ(short_list(w, 5), "1 2");
    // The source list belongs to the object being extended.
    w.add_terms(w.get_lists()[5], 0);
    EXPECT_EQ(short_list(w, 0), "1 2");
}

TEST(auto_deriv_double, copies_carry_lists_and_error) {
    auto_deriv_double v;
    // The explicit type selects the variable-index constructor; a plain 0 could equally convert to
    // a double.
    v.add_term(term(std::uint64_t{0}), 0);
    v.add_term(term(1.0), 1);
    v.set_error();
    auto_deriv_double c;
    c.clone(v);
    EXPECT_TRUE(c.has_error());
    EXPECT_EQ(short_list(c, 1), "1");
    auto_deriv_double copy(v);
    EXPECT_TRUE(copy.has_error());
    std::ostringstream os;
    os << v;
    EXPECT_EQ(os.str(), "order[0] = term(var:0) order[1] = term(const double:1) ");
}

TEST(auto_deriv_double, history_operations_reach_every_history_term) {
    auto_deriv_double v;
    v.add_term(term(std::uint64_t{0}), 0);
    v.add_term(term(term::evHistoryDdt), 0);
    v.add_term(term(term::evHistoryDt), 1);
    v.get_lists()[0][1].get_history()->time_prev = 2.0;
    v.get_lists()[1][0].get_history()->time_prev = 2.0;
    // Both terms last saw time 2.0, so moving to 2.5 must give a step of 0.5.
    v.set_time(2.5);
    for (auto const* h : {v.get_lists()[0][1].get_history(), v.get_lists()[1][0].get_history()}) {
        EXPECT_EQ(h->time_cur, 2.5);
        EXPECT_EQ(h->step, 0.5);
    }
    v.get_lists()[0][1].get_history()->input_cur = 3.0;
    // Advancing turns the current input and time into the previous ones.
    v.advance_history();
    EXPECT_EQ(v.get_lists()[0][1].get_history()->input_prev, 3.0);
    EXPECT_EQ(v.get_lists()[0][1].get_history()->time_prev, 2.5);
    v.reset_history();
    EXPECT_EQ(v.get_lists()[0][1].get_history()->time_prev, 0.0);
    EXPECT_EQ(v.get_lists()[0][1].get_history()->input_prev, 0.0);
}

TEST(auto_deriv_double, memory_report_counts_lists_and_terms) {
    auto_deriv_double v;
    std::uint64_t const empty = v.get_mem_usage();
    v.add_term(term("some text"), 0);
    // The text's capacity comes on top of sizeof(term), hence the strict comparison.
    EXPECT_GT(v.get_mem_usage(), empty + sizeof(term));
}

} // namespace
