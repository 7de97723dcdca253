// The shortcut of simple triggers and integrands against the expression library itself: for
// every recognised form and a table of values (limits, equality, infinities, NaN) the
// shortcut gives the library's number bit for bit; other forms, and cells that hold no real,
// are left to the library.
#include "voltaic/assertions/direct_value.h"

#include <granite/params/expression.h>
#include <granite/params/expression_value.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace vo = voltaic::output;

namespace {

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(direct_value, recognised_forms_give_the_library_s_numbers) {
    struct row {
        char const* text;
        vo::direct_value::et_form form;
    };
    row const rows[] = {
        {"x", vo::direct_value::evCell},
        {"x-0.35", vo::direct_value::evSubtract},
        {"0.35-x", vo::direct_value::evSubtract},
        {"x+1e-3", vo::direct_value::evAdd},
        {"x>0.35", vo::direct_value::evGreater},
        {"0.35<x", vo::direct_value::evLess},
        {"x>=0.35", vo::direct_value::evGreaterEqual},
        {"x<=2.5", vo::direct_value::evLessEqual},
        {"x<0.35", vo::direct_value::evLess},
    };
    double const inf = std::numeric_limits<double>::infinity();
    double const values[] = {0.0,   -0.0, 0.35, 0.35000000000000003, -2.0,
                             1e300, -inf, inf,  std::nan(""),        0.1 + 0.2};
    for (auto const& r : rows) {
        SCOPED_TRACE(r.text);
        granite::expression_value cell(0.0);
        granite::expression e(r.text);
        e.set_variable_ptr("x", &cell);
        granite::expression_value library;
        e.set_result_ptr(&library, 0);
        static_cast<void>(e.eval(0));
        vo::direct_value d;
        ASSERT_TRUE(d.compile(e));
        EXPECT_EQ(d.form, r.form);
        for (double const x : values) {
            cell.set_double(x);
            static_cast<void>(e.eval(0));
            granite::expression_value shortcut(-7.0);
            ASSERT_TRUE(d.evaluate(shortcut)) << x;
            ASSERT_TRUE(library.is_real());
            EXPECT_TRUE(same_bits(shortcut.get_double(), library.get_double()))
                << x << ": " << shortcut.get_double() << " vs " << library.get_double();
        }
    }
}

TEST(direct_value, a_checked_expression_is_read_without_compiling_it) {
    // As the walk leaves an assertion's expressions: checked, not compiled, then bound.
    for (char const* text : {"x", "x-0.35", "0.35<x", "x>=0.35"}) {
        SCOPED_TRACE(text);
        granite::expression_value cell(0.0);
        granite::expression checked;
        checked.check_expstr(text);
        granite::expression e(checked);
        e.set_variable_ptr("x", &cell);
        vo::direct_value d;
        ASSERT_TRUE(d.compile(e));
        EXPECT_EQ(e.get_evaluator_count(), 0U) << "nothing compiled";
        granite::expression_value library;
        granite::expression compiled(text);
        compiled.set_variable_ptr("x", &cell);
        compiled.set_result_ptr(&library, 0);
        for (double const x : {0.0, 0.35, -2.0, std::nan(""), 1e300}) {
            cell.set_double(x);
            static_cast<void>(compiled.eval(0));
            granite::expression_value shortcut(-7.0);
            ASSERT_TRUE(d.evaluate(shortcut)) << x;
            EXPECT_TRUE(same_bits(shortcut.get_double(), library.get_double())) << x;
        }
        EXPECT_EQ(e.get_evaluator_count(), 0U);
        // The library still evaluates it when asked, compiling then.
        cell.set_double(0.5);
        EXPECT_TRUE(same_bits(e.eval(0)->get_double(), compiled.eval(0)->get_double()));
        EXPECT_EQ(e.get_evaluator_count(), 1U);
    }
    // Other forms read from the text are declined all the same, and leave nothing compiled.
    granite::expression_value cell(0.0);
    granite::expression checked;
    checked.check_expstr("x*2");
    granite::expression e(checked);
    e.set_variable_ptr("x", &cell);
    vo::direct_value d;
    EXPECT_FALSE(d.compile(e));
    EXPECT_EQ(e.get_evaluator_count(), 0U);
    cell.set_double(1.5);
    EXPECT_EQ(e.eval(0)->get_double(), 3.0);
}

TEST(direct_value, a_checked_node_voltage_text_reads_as_its_compiled_lists) {
    // Read from the text, without the lists: the same form, cell and constant bits as the
    // compiled lists give, and the library's numbers.
    for (char const* text :
         {"v(out)", "v(out)-0.35", "0.35<v(out)", "v(out)>=0.0509", "1e-3+v(out)", "2-v(out)",
          "v(out)<=-0", "v(out)>1e300", "v(out)*2", "v(out)/4"}) {
        SCOPED_TRACE(text);
        granite::expression_value cell(0.0);
        granite::expression checked;
        checked.check_expstr(text);
        granite::expression e(checked);
        e.set_variable_ptr("nv:out", &cell);
        vo::direct_value d;
        ASSERT_TRUE(d.compile_if_readable(e));
        EXPECT_EQ(e.get_evaluator_count(), 0U) << "nothing compiled";
        granite::expression_value library;
        granite::expression compiled(text);
        compiled.set_variable_ptr("nv:out", &cell);
        compiled.set_result_ptr(&library, 0);
        static_cast<void>(compiled.eval(0));
        vo::direct_value from_lists;
        EXPECT_EQ(from_lists.compile(compiled), d.recognised());
        EXPECT_EQ(d.form, from_lists.form);
        EXPECT_EQ(d.cell, from_lists.cell);
        EXPECT_TRUE(same_bits(d.constant, from_lists.constant));
        EXPECT_EQ(d.constant_first, from_lists.constant_first);
        if (!d.recognised()) {
            continue;
        }
        EXPECT_EQ(d.cell, &cell);
        for (double const x : {0.0, -0.0, 0.35, 0.0509, -2.0, std::nan(""), 1e300}) {
            cell.set_double(x);
            static_cast<void>(compiled.eval(0));
            granite::expression_value shortcut(-7.0);
            ASSERT_TRUE(d.evaluate(shortcut)) << x;
            EXPECT_TRUE(same_bits(shortcut.get_double(), library.get_double())) << x;
        }
        EXPECT_EQ(e.get_evaluator_count(), 0U);
    }
    // An expression that only a compile can read is left alone.
    granite::expression with_derivatives;
    with_derivatives.check_expstr("v(out)-1");
    with_derivatives.mark_param_independent("nv:out");
    with_derivatives.enable_derivatives(false);
    vo::direct_value d;
    EXPECT_FALSE(d.compile_if_readable(with_derivatives));
    EXPECT_FALSE(d.recognised());
}

TEST(direct_value, other_forms_and_values_go_to_the_library) {
    for (char const* text :
         {"x*2", "abs(x)", "x-y", "x-0.5+1", "unbound-1", "x==0.5", "1.5", "-x", "x>0.5?1:0"}) {
        SCOPED_TRACE(text);
        granite::expression_value out(0.0);
        granite::expression_value in(0.0);
        granite::expression e(text);
        e.set_variable_ptr("x", &out);
        e.set_variable_ptr("y", &in);
        static_cast<void>(e.eval(0));
        vo::direct_value d;
        EXPECT_FALSE(d.compile(e));
        granite::expression_value untouched(-7.0);
        EXPECT_FALSE(d.evaluate(untouched));
        EXPECT_EQ(untouched.get_double(), -7.0);
    }
    // A cell that holds a text at some point: the shortcut declines, the caller evaluates.
    granite::expression_value cell(0.0);
    granite::expression e("x-1");
    e.set_variable_ptr("x", &cell);
    static_cast<void>(e.eval(0));
    vo::direct_value d;
    ASSERT_TRUE(d.compile(e));
    cell.set_string("high");
    granite::expression_value untouched(-7.0);
    EXPECT_FALSE(d.evaluate(untouched));
    EXPECT_EQ(untouched.get_double(), -7.0);
    // Nothing compiled: nothing recognised.
    granite::expression fresh("x-1");
    EXPECT_FALSE(d.compile(fresh));
    EXPECT_FALSE(d.recognised());
}

} // namespace
