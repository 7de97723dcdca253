// The fold rules of the visitor results, and the exact sum that makes the noise total
// independent of how a parallel walk splits the devices.
#include "voltaic/devices/exact_sum.h"
#include "voltaic/devices/visitor_returns.h"

#include <granite/circuit/names.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>

using granite::circuit::id;
using namespace voltaic::devices;

namespace {

class returns : public ::testing::Test {
protected:
    id const& name(std::string const& text) { return names.get_map(id::evDevice).add_name(text); }
    granite::circuit::names names;
};

TEST_F(returns, source_initialisation_keeps_the_largest_value_and_any_error)
{
    check_src_tran_init_return r;
    for (auto const& [value, error] : {std::pair{2.0, false}, {5.0, false}, {3.0, true}}) {
        check_src_tran_init_return answer;
        answer.value = value;
        answer.error = error;
        merge(r, answer);
    }
    EXPECT_EQ(r.value, 5.0);
    EXPECT_TRUE(r.error);
}

TEST_F(returns, largest_rate_with_every_device_that_reports_it)
{
    max_double_return r;
    auto answer = [&](double v, char const* who) {
        max_double_return a;
        a.value = v;
        a.ids.insert(name(who));
        merge(r, a);
    };
    answer(2.0, "a");
    answer(2.0, "b");
    EXPECT_EQ(r.ids, (id_set{name("a"), name("b")}));
    answer(std::nan(""), "nan");
    EXPECT_EQ(r.value, 2.0);
    EXPECT_EQ(r.ids.size(), 2U);
    answer(1.0, "smaller");
    answer(3.0, "c");
    EXPECT_EQ(r.value, 3.0);
    EXPECT_EQ(r.ids, (id_set{name("c")}));
}

TEST_F(returns, step_bounds_keep_the_smallest_step_and_bounded_only_from_answers_not_above_it)
{
    // A device's answer passing through a walk is handed over (moved), a kept one is copied:
    // both folds give the same result.
    for (bool const moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved answers" : "copied answers");
        boundstep_return r;
        EXPECT_EQ(r.step, std::numeric_limits<double>::max());
        auto answer = [&](double step, bool bounded, char const* who) {
            boundstep_return a;
            a.step = step;
            a.bounded = bounded;
            a.ids.insert(name(who));
            if (moved) merge(r, std::move(a));
            else merge(r, a);
        };
        answer(1e-6, true, "a");
        answer(1e-7, false, "b");
        EXPECT_EQ(r.step, 1e-7);
        EXPECT_TRUE(r.bounded) << "bounded, once set, stays";
        EXPECT_EQ(r.ids, (id_set{name("b")}));

        boundstep_return fresh;
        r = fresh;
        answer(1e-7, false, "a");
        answer(1e-6, true, "greater");
        EXPECT_FALSE(r.bounded) << "a greater step changes nothing, its bounded flag included";
        answer(1e-7, true, "equal");
        answer(1e-7, false, "a"); // named already
        answer(std::nan(""), true, "nan");
        EXPECT_TRUE(r.bounded);
        EXPECT_EQ(r.step, 1e-7);
        EXPECT_EQ(r.ids, (id_set{name("a"), name("equal")}));

        check_step_return c;
        for (auto const& [step, who] : {std::pair{1e-3, "x"}, {1e-4, "y"}, {1e-4, "z"}, {1e-4, "y"}, {std::nan(""), "w"}}) {
            check_step_return a;
            a.step = step;
            a.ids.insert(name(who));
            if (moved) merge(c, std::move(a));
            else merge(c, a);
        }
        EXPECT_EQ(c.step, 1e-4);
        EXPECT_EQ(c.ids, (id_set{name("y"), name("z")}));
    }
}

TEST_F(returns, restart_data_per_device_and_per_copy)
{
    save_restore_return r;
    save_restore_return first;
    first.data[name("d")] = "first";
    save_restore_return second;
    second.data[name("d")] = "second";
    second.data[name("e")] = "e";
    merge(r, first);
    merge(r, second);
    EXPECT_EQ(r.data.at(name("d")), "first") << "an id already present keeps its text";
    save_restore_return failing;
    failing.ok = false;
    failing.data[name("f")] = "never";
    merge(r, failing);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.data.count(name("f")), 0U) << "a device answering not ok contributes no data";

    // A copy holding another device's record and a failure: the answer is false, the record stays.
    save_restore_return copy;
    copy.ok = false;
    copy.data[name("g")] = "g";
    save_restore_return total;
    merge_visitor_return(total, copy);
    EXPECT_FALSE(total.ok);
    EXPECT_EQ(total.data.at(name("g")), "g");
}

TEST_F(returns, unneeded_pins_are_appended_in_order)
{
    unneeded_pins_return r;
    unneeded_pins_return a;
    a.pins.push_back({name("x"), "p", {}});
    unneeded_pins_return b;
    b.pins.push_back({name("y"), "q", {}});
    b.pins.push_back({name("y"), "r", {}});
    merge(r, a);
    merge(r, b);
    ASSERT_EQ(r.pins.size(), 3U);
    EXPECT_EQ(r.pins[0].pin + r.pins[1].pin + r.pins[2].pin, "pqr");
}

TEST(exact_sum, rounds_the_exact_sum_correctly)
{
    struct row {
        std::vector<double> terms;
        double expected;
        char const* why;
    };
    row const rows[] = {
        {{}, 0.0, "no terms"},
        {{1e100, 1.0, -1e100}, 1.0, "cancellation a plain sum loses"},
        {std::vector<double>(10, 0.1), 1.0, "ten times 0.1 rounds to 1, the plain sum to 0.9999999999999999"},
        {{1.0, 1e-16, 1e-16}, 1.0000000000000002, "two halves of an ulp add up to one"},
        {{1.0, 0x1p-53}, 1.0, "a tie rounds to even"},
        {{1.0, 0x1p-53, 0x1p-105}, 1.0000000000000002, "just above the tie rounds up"},
        {{1.5, std::numeric_limits<double>::infinity(), 2.0}, std::numeric_limits<double>::infinity(),
         "an infinite term decides"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        exact_sum s;
        for (double t : r.terms) {
            s += t;
        }
        EXPECT_EQ(s.value(), r.expected);
    }
    exact_sum nan;
    nan += std::numeric_limits<double>::infinity();
    nan += -std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(nan.value()));
}

TEST(exact_sum, any_order_and_any_split_give_the_same_bits)
{
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-60, 60);
    std::vector<double> terms(5000);
    for (double& t : terms) {
        t = std::ldexp(mantissa(rng), exponent(rng));
    }
    exact_sum in_order;
    for (double t : terms) {
        in_order += t;
    }
    for (int trial = 0; trial < 5; ++trial) {
        std::shuffle(terms.begin(), terms.end(), rng);
        std::size_t const cut = terms.size() / (trial + 2);
        exact_sum left;
        exact_sum right;
        for (std::size_t i = 0; i < terms.size(); ++i) {
            (i < cut ? left : right) += terms[i];
        }
        right += left;
        EXPECT_EQ(right.value(), in_order.value());
    }
}

} // namespace
