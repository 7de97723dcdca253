// Compiling grows with the text: long products and sums, deep nesting of functions and of
// conditionals (also the nested form whose false branch every level shares), each compiled with
// derivatives. The tests count the compiled operations at two sizes (not time) and check the
// values of the largest against closed forms.
#include "granite/params/expression.h"
#include "program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using granite::expression;
using granite::expression_value;

struct compiled {
    std::uint64_t operations; // instructions of the pass over the value and both derivatives
    double value;
    double dx;
    double dy;
};

compiled compile_and_run(std::string const& text, double x, double y) {
    expression e(text);
    e.find_param("x");
    e.find_param("y");
    std::uint64_t const kx = e.mark_param_independent("x");
    std::uint64_t const ky = e.mark_param_independent("y");
    e.enable_derivatives(false);
    e.set_variable("x", x);
    e.set_variable("y", y);
    expression_value value;
    expression_value dx;
    expression_value dy;
    e.set_result_ptr(&value, 0);
    e.set_result_ptr(&dx, kx);
    e.set_result_ptr(&dy, ky);
    e.eval_all();
    auto const* p = granite::expression_impl::program_access::of(e);
    EXPECT_NE(p, nullptr);
    return {p != nullptr ? p->full_stream().code.size() : 0, value.get_double(), dx.get_double(),
            dy.get_double()};
}

std::string repeat(std::string const& piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += piece;
    }
    return s;
}

// x*y*x*y*... with n factors.
std::string product(int n) {
    std::string s = "x";
    for (int i = 1; i < n; ++i) {
        s += i % 2 == 0 ? "*x" : "*y";
    }
    return s;
}

// x*1.5+y*2.5+x*1.5+... with n terms.
std::string sum(int n) {
    std::string s = "x*1.5";
    for (int i = 1; i < n; ++i) {
        s += i % 2 == 0 ? "+x*1.5" : "+y*2.5";
    }
    return s;
}

// sin(sin(...sin(x*y)...)) nested n deep.
std::string nested_sin(int n) {
    return repeat("sin(", n) + "x*y" + std::string(static_cast<std::size_t>(n), ')');
}

// x>1?1*x:x>2?2*x:...:y, a chain of n conditionals each with its own false branch.
std::string chain(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) {
        s += "x>" + std::to_string(i) + "?" + std::to_string(i) + "*x:";
    }
    return s + "y";
}

// n levels of x>0?x>0.1?x>0.2?x>0.3?x*y:F whose false branch F, written once, every level of
// the chain shares; F is again such a chain. Each level used to compile F once more.
std::string shared_false(int levels) {
    std::string s = "y";
    for (int l = 0; l < levels; ++l) {
        s = "x>0?x>0.1?x>0.2?x>" + std::to_string(0.3 + 0.001 * l) + "?x*y:" + s;
    }
    return s;
}

struct growth {
    char const* why;
    std::function<std::string(int)> text;
    int small;
    int large;
};

TEST(compile_growth, operations_grow_in_proportion_to_the_text) {
    growth const rows[] = {
        {"a product of many factors", product, 1000, 10000},
        {"a sum of many products", sum, 1000, 10000},
        {"functions nested deep", nested_sin, 100, 1000},
        {"a chain of conditionals", chain, 20, 200},
        {"conditionals sharing their false branch", shared_false, 5, 50},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::string const small = r.text(r.small);
        std::string const large = r.text(r.large);
        std::uint64_t const a = compile_and_run(small, 0.5, 0.25).operations;
        std::uint64_t const b = compile_and_run(large, 0.5, 0.25).operations;
        ASSERT_GT(a, 0U);
        double const per_char_small = static_cast<double>(a) / static_cast<double>(small.size());
        double const per_char_large = static_cast<double>(b) / static_cast<double>(large.size());
        // Operations per character stay flat (within 1.5x) while the text grows tenfold.
        EXPECT_LT(per_char_large, 1.5 * per_char_small) << a << " then " << b << " operations";
    }
}

TEST(compile_growth, the_largest_cases_compute_their_closed_forms) {
    double const x = 1.0 + 1e-4;
    double const y = 1.0 - 2e-4;
    {
        SCOPED_TRACE("10000 factors: x^5000 y^5000");
        compiled const c = compile_and_run(product(10000), x, y);
        double const v = std::pow(x, 5000) * std::pow(y, 5000);
        EXPECT_NEAR(c.value, v, 1e-10 * v);
        EXPECT_NEAR(c.dx, 5000 * v / x, 1e-9 * 5000 * v / x);
        EXPECT_NEAR(c.dy, 5000 * v / y, 1e-9 * 5000 * v / y);
    }
    {
        SCOPED_TRACE("10000 terms");
        compiled const c = compile_and_run(sum(10000), x, y);
        EXPECT_NEAR(c.value, 5000 * (1.5 * x + 2.5 * y), 1e-9 * c.value);
        EXPECT_NEAR(c.dx, 7500.0, 1e-9);
        EXPECT_NEAR(c.dy, 12500.0, 1e-9);
    }
    {
        SCOPED_TRACE("sin nested 1000 deep: the chain rule");
        compiled const c = compile_and_run(nested_sin(1000), 0.5, 0.75);
        double s = 0.5 * 0.75;
        double d = 1.0;
        for (int i = 0; i < 1000; ++i) {
            d *= std::cos(s);
            s = std::sin(s);
        }
        EXPECT_NEAR(c.value, s, 1e-12);
        EXPECT_NEAR(c.dx, d * 0.75, 1e-12);
        EXPECT_NEAR(c.dy, d * 0.5, 1e-12);
    }
    {
        SCOPED_TRACE("200 conditionals: the first that holds");
        compiled const c = compile_and_run(chain(200), 150.5, 2.0);
        EXPECT_EQ(c.value, 150.5);
        EXPECT_EQ(c.dx, 1.0);
        EXPECT_EQ(c.dy, 0.0);
        compiled const last = compile_and_run(chain(200), 0.5, 2.0);
        EXPECT_EQ(last.value, 2.0) << "no condition holds";
        EXPECT_EQ(last.dy, 1.0);
    }
    {
        SCOPED_TRACE("50 levels sharing their false branch");
        compiled const taken = compile_and_run(shared_false(50), 0.9, 3.0);
        EXPECT_EQ(taken.value, 0.9 * 3.0) << "every condition of the outer level holds";
        EXPECT_EQ(taken.dx, 3.0);
        compiled const inner = compile_and_run(shared_false(50), 0.3045, 3.0);
        // x > 0.3 + 0.001 l holds for levels l <= 4 only; the outermost level is l = 49.
        EXPECT_EQ(inner.value, 0.3045 * 3.0) << "levels 49 .. 5 fall through to level 4";
        EXPECT_EQ(inner.dx, 3.0);
        compiled const fallen = compile_and_run(shared_false(50), 0.25, 3.0);
        EXPECT_EQ(fallen.value, 3.0) << "every level falls through to the next, down to y";
        EXPECT_EQ(fallen.dy, 1.0);
    }
}

} // namespace
