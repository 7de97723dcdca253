// Seeded random expressions (operators, functions, conditionals, selections, repeated
// sub-expressions the compiled form shares), nested up to depth 8, with two independent
// variables and a third bound to a real or a complex: the compiled form, in both of its orders,
// gives exactly what the reference term evaluator gives for the same lists, values and
// derivatives alike, refused value kinds included; with fused operations, the same within a few
// ulps. And the derivatives of random smooth expressions against central finite differences.
#include "granite/params/expression.h"
#include "program.h"
#include "support/message_capture.h"
#include "support/reference.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using granite::expression;
using granite::expression_value;
namespace ei = granite::expression_impl;

class generator {
public:
    // smooth: only operations whose derivative lists are the derivative of their value
    // wherever the value is smooth: no select, no min, max or limit (tied arguments all
    // contribute their derivative), log and sqrt of positive arguments only.
    explicit generator(std::uint32_t seed, bool smooth = false) : rng_(seed), smooth_(smooth) {}

    std::string make(int depth) {
        if (depth == 0 || pick(6) == 0) {
            static char const* const fsLeaves[] = {"x",   "y",       "z", "0.5", "2",
                                                   "1.5", "(-0.75)", "3", "0"};
            return fsLeaves[pick(std::size(fsLeaves))];
        }
        if (!pool_.empty() && pick(6) == 0) {
            return pool_[pick(pool_.size())]; // written again: one node in the compiled form
        }
        int const d = depth - 1;
        std::string s;
        switch (pick(10)) {
        case 0: {
            static char const* const fsOps[] = {"+", "-", "*", "/"};
            s = make(d) + fsOps[pick(4)] + make(d);
            break;
        }
        case 1:
            s = make(d) + "**" + (pick(2) == 0 ? std::string("2") : make(d));
            break;
        case 2: {
            static char const* const fsFunctions[] = {"sin", "cos",  "exp",  "log", "sqrt",
                                                      "abs", "tanh", "atan", "sinh"};
            std::string const f = fsFunctions[pick(std::size(fsFunctions))];
            bool const positive = smooth_ && (f == "log" || f == "sqrt");
            s = f + "(" + (positive ? "abs(" + make(d) + ")+0.25" : make(d)) + ")";
            break;
        }
        case 3: {
            static char const* const fsFunctions[] = {"min", "max", "atan2", "pwr"};
            std::string const f = fsFunctions[smooth_ ? 2 + pick(2) : pick(4)];
            std::string const a = make(d);
            s = f + "(" + a + "," + make(d) + ")";
            break;
        }
        case 4:
            if (smooth_) {
                s = condition(d) + "?" + make(d) + ":" + make(d);
            } else {
                s = "limit(" + make(d) + "," + make(d) + "," + make(d) + ")";
            }
            break;
        case 5:
            s = condition(d) + "?" + make(d) + ":" + make(d);
            break;
        case 6:
            s = condition(d) + "?" + condition(d) + "?" + make(d) + ":" + make(d);
            break;
        case 7:
            s = "if(" + condition(d) + "," + make(d) + "," + make(d) + ")";
            break;
        case 8:
            s = smooth_ ? "atan2(" + make(d) + "," + make(d) + ")"
                        : "select(" + make(d) + "," + make(d) + "," + std::to_string(pick(4)) + ")";
            break;
        default:
            s = "-" + make(d);
            break;
        }
        s = "(" + s + ")";
        if (s.size() < 400) {
            pool_.push_back(s);
        }
        return s;
    }

private:
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
    }

    std::string condition(int d) {
        static char const* const fsCompare[] = {">", "<", ">=", "==", "!="};
        return "(" + make(d) + fsCompare[pick(std::size(fsCompare))] + make(d) + ")";
    }

    std::mt19937 rng_;
    bool smooth_;
    std::vector<std::string> pool_;
};

// A result as comparable text: the kind and the exact bits (any not-a-number alike), or the
// refusal.
std::string exact(double x) {
    return std::isnan(x) ? std::string("nan") : std::to_string(std::bit_cast<std::uint64_t>(x));
}

std::string exact(expression_value const& v) {
    if (v.is_real()) {
        return "real " + exact(v.get_double());
    }
    if (v.is_complex()) {
        return "complex " + exact(v.get_complex().real()) + " " + exact(v.get_complex().imag());
    }
    return "other";
}

template <class F> std::string outcome_of(F&& f) {
    try {
        return exact(*f());
    } catch (ei::invalid const&) {
        return "refused";
    } catch (granite::invalid_expression const&) {
        return "refused";
    }
}

TEST(random_expressions, the_compiled_form_gives_what_the_term_evaluator_gives) {
    generator gen(20240611);
    int compared = 0;
    int refused = 0;
    int complex = 0;
    for (int round = 0; round < 300; ++round) {
        std::string const text = gen.make(1 + round % 8);
        SCOPED_TRACE(text);
        expression e(text);
        e.find_param("x");
        e.find_param("y");
        e.find_param("z");
        std::uint64_t const kx = e.mark_param_independent("x");
        std::uint64_t const ky = e.mark_param_independent("y");
        e.enable_derivatives(false);
        bool const complex_z = round % 3 == 2;
        if (complex_z) {
            e.set_variable("z", std::complex<double>(0.3, -0.2));
        } else {
            e.set_variable("z", 0.3);
        }
        ei::auto_deriv_double lists;
        e.parse(lists);
        ei::program ahead(lists, 3, false, ei::evOrderAhead);
        ei::program fused(lists, 3, true);
        for (auto const& [x, y] :
             std::vector<std::pair<double, double>>{{0.7, -1.3}, {-0.4, 2.1}, {1.9, 0.6}}) {
            SCOPED_TRACE("x=" + std::to_string(x) + " y=" + std::to_string(y));
            e.set_variable("x", x);
            e.set_variable("y", y);
            granite_test::message_capture quiet;
            for (std::uint64_t k : {std::uint64_t{0}, kx, ky}) {
                std::string const reference =
                    outcome_of([&] { return e.get_evaluator(k)->eval(e.get_value_ptrs(), false); });
                std::string const compiled = outcome_of([&] { return e.eval(k); });
                std::string const computed_ahead =
                    outcome_of([&] { return ahead.eval(k, e.get_value_ptrs(), {}, false); });
                EXPECT_EQ(compiled, reference) << "result " << k;
                if (!complex_z && reference.starts_with("real")) {
                    double const f = fused.eval(k, e.get_value_ptrs(), {}, false)->get_double();
                    double const r =
                        e.get_evaluator(k)->eval(e.get_value_ptrs(), false)->get_double();
                    // Each fused operation is within 1 ulp; what follows it may widen that a
                    // little, and cancelling differences beyond, hence the relative bound too.
                    EXPECT_TRUE(granite_test::ulp_distance(f, r) <= 4 ||
                                std::fabs(f - r) <= 1e-12 * std::fabs(r))
                        << "fused result " << k << ": " << f << " against " << r;
                }
                refused += reference == "refused";
                complex += reference.starts_with("complex");
                EXPECT_EQ(computed_ahead, reference) << "result " << k << ", computed ahead";
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 300 * 3 * 3);
    // The rounds reach refused kinds (orderings of a complex) and complex results.
    EXPECT_GT(refused, 20);
    EXPECT_GT(complex, 10) << refused << " refused";
}

TEST(random_expressions, derivatives_agree_with_central_finite_differences) {
    generator gen(977, true);
    int checked = 0;
    for (int round = 0; round < 300; ++round) {
        std::string const text = gen.make(1 + round % 8);
        SCOPED_TRACE(text);
        for (bool fused : {false, true}) {
            expression e(text);
            e.find_param("x");
            e.find_param("y");
            std::uint64_t const kx = e.mark_param_independent("x");
            std::uint64_t const ky = e.mark_param_independent("y");
            e.enable_derivatives(fused);
            double x = 0.0;
            double y = 0.0;
            e.set_variable_ptr("x", &x);
            e.set_variable_ptr("y", &y);
            e.set_variable("z", 0.3);
            auto value = [&](double px, double py) {
                x = px;
                y = py;
                return e.eval(0)->get_double();
            };
            for (auto const& [px, py] :
                 std::vector<std::pair<double, double>>{{0.7, -1.3}, {-0.4, 2.1}, {1.9, 0.6}}) {
                for (auto const& [k, along_x] : {std::pair{kx, true}, std::pair{ky, false}}) {
                    x = px;
                    y = py;
                    double const d = e.eval(k)->get_double();
                    double const at = along_x ? px : py;
                    double const h = 1e-5 * std::max(1.0, std::fabs(at));
                    auto central = [&](double step) {
                        return along_x ? (value(px + step, py) - value(px - step, py)) / (2 * step)
                                       : (value(px, py + step) - value(px, py - step)) / (2 * step);
                    };
                    double const coarse = central(h);
                    double const fine = central(h / 2);
                    double const scale = std::max(1.0, std::fabs(fine));
                    // A kink, a switch of a condition or an overflow near the point shows as
                    // the two differences disagreeing: no derivative to compare there.
                    if (!std::isfinite(d) || !std::isfinite(coarse) || !std::isfinite(fine) ||
                        std::fabs(coarse - fine) > 1e-6 * scale || scale > 1e6) {
                        continue;
                    }
                    EXPECT_NEAR(d, fine, 1e-5 * scale)
                        << (along_x ? "d/dx" : "d/dy") << " at " << px << ", " << py;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 1000) << "most points are smooth enough to compare";
}

} // namespace
