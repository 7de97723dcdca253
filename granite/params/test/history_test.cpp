#include "granite/params/expression_impl/auto_deriv_double.h"
#include "granite/params/expression_impl/exceptions.h"
#include "granite/params/expression_impl/history_function.h"
#include "granite/params/expression_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

using granite::expression_value;
using granite::expression_impl::history_function;

double run(history_function const& h, double x) {
    expression_value result;
    expression_value* cells[] = {&result};
    h.eval(cells, expression_value(x));
    return result.get_double();
}

TEST(history_function, ddt_backward_difference_over_accepted_points) {
    history_function ddt(history_function::evDdt);
    EXPECT_EQ(run(ddt, 3.0), 0.0); // step 0: no division
    EXPECT_EQ(ddt.input_cur, 3.0);

    history_function h(history_function::evDdt);
    h.input_prev = 1.0;
    h.set_time(1e-9);
    EXPECT_DOUBLE_EQ(run(h, 3.0), 2e9);
    EXPECT_DOUBLE_EQ(run(h, 3.0), 2e9); // repeated evaluation restarts from the accepted point
    h.advance_history();
    h.set_time(3e-9);
    EXPECT_DOUBLE_EQ(run(h, 4.0), (4.0 - 3.0) / 2e-9);
}

TEST(history_function, ddt_with_a_not_a_number_step_is_zero) {
    history_function h(history_function::evDdt);
    h.step = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(run(h, 5.0), 0.0);
}

TEST(history_function, sdt_trapezoid) {
    history_function h(history_function::evSdt);
    h.step = 0.5;
    h.input_prev = 2.0;
    h.output_prev = 1.0;
    EXPECT_DOUBLE_EQ(run(h, 4.0), 2.5);
    EXPECT_DOUBLE_EQ(h.output_cur, 2.5);
}

TEST(history_function, dt_and_state_changes) {
    history_function h(history_function::evDt);
    h.time_prev = 2.0;
    h.set_time(2.5);
    expression_value result(std::string("owned text released first"));
    expression_value* cells[] = {&result};
    h.eval(cells);
    EXPECT_TRUE(result.is_real());
    EXPECT_DOUBLE_EQ(result.get_double(), 0.5);

    h.input_cur = 4.0;
    h.output_cur = 5.0;
    h.advance_history();
    EXPECT_EQ(h.input_prev, 4.0);
    EXPECT_EQ(h.output_prev, 5.0);
    EXPECT_EQ(h.time_prev, 2.5);
    EXPECT_DOUBLE_EQ(h.step, 0.5); // unchanged by advancing
    h.reset_history();
    EXPECT_EQ(h.input_prev + h.input_cur + h.output_prev + h.output_cur + h.time_prev + h.time_cur +
                  h.step,
              0.0);
}

TEST(history_function, argument_kinds) {
    history_function ddt(history_function::evDdt);
    expression_value result(7.0);
    expression_value* cells[] = {&result};
    try {
        ddt.eval(cells, expression_value(std::complex<double>(1, 1)));
        FAIL() << "no exception";
    } catch (granite::expression_impl::invalid_arg_type const& e) {
        EXPECT_STREQ(
            e.what(),
            "granite::expression_impl::invalid_arg_type: Invalid argument type \"complex\" "
            "to function \"ddt\"");
    }
    EXPECT_THROW(
        history_function(history_function::evSdt).eval(cells, expression_value(std::string("s"))),
        granite::expression_impl::invalid_arg_type);
    ddt.eval(cells, expression_value(granite::expression_impl::auto_deriv_double()));
    EXPECT_EQ(result.get_double(), 7.0); // a derivative value changes nothing
    EXPECT_EQ(ddt.input_cur, 0.0);
    double bound = 2.0;
    ddt.eval(cells, expression_value(&bound)); // a bound real is read through its pointer
    EXPECT_EQ(ddt.input_cur, 2.0);
}

TEST(history_function, counts_and_printing) {
    struct row {
        history_function::et_function kind;
        std::size_t args;
        char const* printed;
    };
    row const rows[] = {{history_function::evDdt, 1, "ddt()"},
                        {history_function::evSdt, 1, "sdt()"},
                        {history_function::evDt, 0, "dt()"},
                        {history_function::evNone, 0, "none"},
                        {static_cast<history_function::et_function>(9), 0, ""}};
    for (auto const& r : rows) {
        SCOPED_TRACE(r.printed);
        history_function h(r.kind);
        EXPECT_EQ(h.get_num_args(), r.args);
        std::ostringstream os;
        os << h;
        EXPECT_EQ(os.str(), r.printed);
    }
}

} // namespace
