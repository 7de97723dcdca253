// The compiled form keeps what only the chosen alternative of a choice does: a value kind an
// unchosen alternative would refuse raises nothing, history terms and random draws run only when
// their alternative is taken, also where nested conditionals share their false branch; and it
// shares each sub-result between the value and the derivatives.
#include "granite/params/expression.h"
#include "granite/util/math.h"
#include "program.h"
#include "support/message_capture.h"
#include "support/outcome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>

namespace {

using granite::expression;
using granite_test::outcome;

TEST(program, a_refused_kind_counts_only_on_the_path_taken) {
    struct row {
        char const* text;
        double a;
        double b;
        bool refused;
        double value;
        char const* why;
    };
    row const rows[] = {
        {"a?1:s+1", 1, 0, false, 1, "the refused sum is not chosen"},
        {"a?1:s+1", 0, 0, true, 0, "the refused sum is chosen"},
        {"a?b?2:s+1", 1, 1, false, 2, "a false branch shared by two levels, not taken"},
        {"a?b?2:s+1", 1, 0, true, 0, "taken from the inner level"},
        {"a?b?2:s+1", 0, 1, true, 0, "taken from the outer level"},
        {"select(s+1,5,b)", 0, 2, false, 5, "select evaluates the argument it picks only"},
        {"select(s+1,5,b)", 0, 1, true, 0, "select picks the refused argument"},
        {"(s+1>0)?1:2", 0, 0, true, 0, "a refused condition refuses the choice"},
        {"a?1:limit(s,0,1)", 1, 0, false, 1, "limit of a text, not chosen"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.why) + ": " + r.text);
        for (bool derivatives : {false, true}) {
            expression e(r.text);
            e.set_variable("a", r.a);
            e.set_variable("b", r.b);
            e.set_variable("s", std::string("abc"));
            if (derivatives) {
                e.mark_param_independent("a");
                e.enable_derivatives(false);
            }
            granite_test::message_capture capture;
            outcome const o = outcome::eval(e);
            if (r.refused) {
                EXPECT_EQ(o.what, outcome::kind::error);
                ASSERT_FALSE(capture.seen.empty());
                EXPECT_EQ(capture.seen.front().id, "EXPRESSION-100");
            } else {
                EXPECT_EQ(o, outcome::of(granite::expression_value(r.value)));
                EXPECT_TRUE(capture.seen.empty());
            }
        }
    }
}

TEST(program, history_terms_run_only_in_the_alternative_taken) {
    // ddt records its input only when evaluated: after two steps outside its alternative it
    // still differentiates against the input it last saw (0 at the start).
    for (char const* text : {"c?ddt(x):0", "c?d?0:ddt(x)"}) {
        SCOPED_TRACE(text);
        expression e(text);
        double c = 0.0;
        double d = 1.0;
        double x = 0.0;
        e.set_variable_ptr("c", &c);
        e.set_variable_ptr("d", &d);
        e.set_variable_ptr("x", &x);
        if (std::string(text) == "c?d?0:ddt(x)") {
            // The shared false branch: d false selects it inside c, c false outside.
            c = 1.0;
            d = 1.0;
        }
        e.reset_history();
        e.set_time(0.0);
        e.eval();
        e.advance_history();
        x = 5.0;
        e.set_time(1.0);
        EXPECT_EQ(e.eval()->get_double(), 0.0) << "the alternative without ddt";
        e.advance_history();
        x = 6.0;
        e.set_time(2.0);
        if (std::string(text) == "c?ddt(x):0") {
            c = 1.0;
        } else {
            d = 0.0;
        }
        EXPECT_EQ(e.eval()->get_double(), 6.0) << "(6 - 0) / 1: the input of step 1 was never seen";
    }
}

TEST(program, random_draws_only_in_the_alternative_taken) {
    double c = 0.0;
    expression e("c?runif(1):2"); // a draw in [0, 1)
    e.set_variable_ptr("c", &c);
    granite::util::math::rseed(7);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(e.eval()->get_double(), 2.0);
    }
    c = 1.0;
    double const drawn = e.eval()->get_double();
    granite::util::math::rseed(7);
    EXPECT_EQ(drawn, granite::util::math::runiform(0.0, 1.0)) << "the first draw after seeding";
}

TEST(program, the_value_and_its_derivatives_share_sub_results) {
    // sin(x) for the value and cos(x) for each of two derivatives: one sin, one cos, however
    // many derivatives read them.
    expression e("sin(x*y)");
    e.mark_param_independent("x");
    e.mark_param_independent("y");
    e.enable_derivatives(false);
    e.set_variable("x", 0.5);
    e.set_variable("y", 0.25);
    e.eval_all();
    auto const* p = granite::expression_impl::program_access::of(e);
    ASSERT_NE(p, nullptr);
    int sines = 0;
    int cosines = 0;
    int products = 0;
    for (auto const& i : p->full_stream().code) {
        if (i.op != granite::expression_impl::evInsFunc) {
            continue;
        }
        sines += i.code == granite::expression_impl::term::evFunctionSin;
        cosines += i.code == granite::expression_impl::term::evFunctionCos;
        products += i.code == granite::expression_impl::term::evOpMultiply;
    }
    EXPECT_EQ(sines, 1);
    EXPECT_EQ(cosines, 1);
    // x*y, then cos * d(x*y)/dx and cos * d(x*y)/dy with d(x*y)/dx = y*1 and d/dy = x*1.
    EXPECT_EQ(products, 5);
}

TEST(program, branch_tracking_without_a_path_to_record_runs_the_real_form) {
    // An equation source tracks branches at every evaluation. Without a conditional, a
    // constant or a variable that carries a path there is nothing to record, and the real form
    // serves: the switch law of the buck bench, its value and both derivatives, no path. A
    // conditional, or a variable with a path, still runs the generic form and records it; and
    // a cell that held a path from such a run loses it when the real form serves again.
    granite::expression_value x(0.5);
    granite::expression_value y(0.25);
    struct row {
        char const* text;
        bool real;
        double value;
        double dx;
        double dy;
    };
    row const rows[] = {
        {"x*(1e-6+y)", true, 0.5 * (1e-6 + 0.25), 1e-6 + 0.25, 0.5},
        {"x>0?x*y:y", false, 0.5 * 0.25, 0.25, 0.5},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.text);
        expression e(r.text);
        e.set_variable_ptr("x", &x);
        e.set_variable_ptr("y", &y);
        e.mark_param_independent("x");
        e.mark_param_independent("y");
        e.enable_derivatives(false);
        e.track_branches = true;
        e.eval_all(); // compiles
        EXPECT_EQ(granite::expression_impl::program_access::eval_all(e, true), r.real);
        EXPECT_NEAR(e.get_value(0)->get_double(), r.value, 1e-15);
        EXPECT_NEAR(e.get_value(1)->get_double(), r.dx, 1e-15);
        EXPECT_NEAR(e.get_value(2)->get_double(), r.dy, 1e-15);
        EXPECT_EQ(e.get_value(0)->get_branch().is_null(), r.real);
        EXPECT_TRUE(granite::expression_impl::program_access::eval_all(e, false))
            << "without tracking the real form always serves";
    }
    expression e("x*(1e-6+y)");
    e.set_variable_ptr("x", &x);
    e.set_variable_ptr("y", &y);
    e.track_branches = true;
    e.eval(); // compiles
    x.get_branch() = granite::expression_branch{3};
    EXPECT_FALSE(granite::expression_impl::program_access::eval_all(e, true))
        << "a variable that carries a path";
    EXPECT_FALSE(e.get_value(0)->get_branch().is_null()) << "the generic form passes it on";
    x.get_branch().clear();
    EXPECT_TRUE(granite::expression_impl::program_access::eval_all(e, true));
    EXPECT_TRUE(e.get_value(0)->get_branch().is_null()) << "no stale path from the last run";
}

TEST(program, copies_share_the_code_and_keep_their_own_registers) {
    // x*y+sin(x) with both derivatives, copied once compiled; then source and copy run by turns
    // with inputs of their own, in the real form and in the generic one (a complex x), the
    // source going first: each reads the value and derivatives of its own inputs.
    auto source = std::make_unique<expression>("x*y+sin(x)");
    source->mark_param_independent("x");
    source->mark_param_independent("y");
    source->enable_derivatives(false);
    source->set_variable("x", 0.5);
    source->set_variable("y", 2.0);
    source->eval_all();
    expression copy(*source);
    ASSERT_NE(granite::expression_impl::program_access::of(copy), nullptr);
    EXPECT_EQ(&granite::expression_impl::program_access::of(copy)->full_stream(),
              &granite::expression_impl::program_access::of(*source)->full_stream())
        << "one set of instructions";
    copy.set_variable("x", 1.5);
    copy.set_variable("y", -1.0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 1) {
            source->set_variable("x", std::complex<double>(0.5, 0.25));
        }
        source->eval_all();
        copy.eval_all();
        EXPECT_DOUBLE_EQ(copy.eval(0)->get_double(), 1.5 * -1.0 + std::sin(1.5));
        EXPECT_DOUBLE_EQ(copy.eval(1)->get_double(), -1.0 + std::cos(1.5));
        EXPECT_DOUBLE_EQ(copy.eval(2)->get_double(), 1.5);
        if (round == 0) {
            EXPECT_DOUBLE_EQ(source->eval(0)->get_double(), 0.5 * 2.0 + std::sin(0.5));
        } else {
            std::complex<double> const x(0.5, 0.25);
            ASSERT_TRUE(source->eval(0)->is_complex());
            std::complex<double> const v = source->eval(0)->get_complex();
            EXPECT_NEAR(std::abs(v - (x * 2.0 + std::sin(x))), 0.0, 1e-15);
            std::complex<double> const d = source->eval(1)->get_complex();
            EXPECT_NEAR(std::abs(d - (2.0 + std::cos(x))), 0.0, 1e-15);
        }
    }
    // The copy outlives its source, and the instructions they shared.
    source.reset();
    copy.set_variable("x", 0.0);
    EXPECT_DOUBLE_EQ(copy.eval_all()->get_double(), 0.0);
    EXPECT_DOUBLE_EQ(copy.eval(1)->get_double(), -1.0 + 1.0);
}

} // namespace
