// Seeded random expressions (operators, functions, conditionals, selections, repeated
// sub-expressions the compiled form shares), nested up to depth 8, with two independent
// variables and a third bound to a real or a complex: the compiled form, in both of its orders,
// gives exactly what the reference term evaluator gives for the same lists, values and
// derivatives alike, refused value kinds included.
#include "granite/expression.h"
#include "program.h"
#include "support/message_capture.h"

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
    explicit generator(std::uint32_t seed) : rng_(seed) {}

    std::string make(int depth)
    {
        if (depth == 0 || pick(6) == 0) {
            static char const* const fsLeaves[] = {"x", "y", "z", "0.5", "2", "1.5", "(-0.75)", "3", "0"};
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
        case 1: s = make(d) + "**" + (pick(2) == 0 ? std::string("2") : make(d)); break;
        case 2: {
            static char const* const fsFunctions[] = {"sin", "cos", "exp", "log", "sqrt", "abs", "tanh", "atan", "sinh"};
            s = std::string(fsFunctions[pick(std::size(fsFunctions))]) + "(" + make(d) + ")";
            break;
        }
        case 3: {
            static char const* const fsFunctions[] = {"min", "max", "atan2", "pwr"};
            s = std::string(fsFunctions[pick(4)]) + "(" + make(d) + "," + make(d) + ")";
            break;
        }
        case 4: s = "limit(" + make(d) + "," + make(d) + "," + make(d) + ")"; break;
        case 5: s = condition(d) + "?" + make(d) + ":" + make(d); break;
        case 6: s = condition(d) + "?" + condition(d) + "?" + make(d) + ":" + make(d); break;
        case 7: s = "if(" + condition(d) + "," + make(d) + "," + make(d) + ")"; break;
        case 8: s = "select(" + make(d) + "," + make(d) + "," + std::to_string(pick(4)) + ")"; break;
        default: s = "-" + make(d); break;
        }
        s = "(" + s + ")";
        if (s.size() < 400) {
            pool_.push_back(s);
        }
        return s;
    }

private:
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

    std::string condition(int d)
    {
        static char const* const fsCompare[] = {">", "<", ">=", "==", "!="};
        return "(" + make(d) + fsCompare[pick(std::size(fsCompare))] + make(d) + ")";
    }

    std::mt19937 rng_;
    std::vector<std::string> pool_;
};

// A result as comparable text: the kind and the exact bits (any not-a-number alike), or the
// refusal.
std::string exact(double x)
{
    return std::isnan(x) ? std::string("nan") : std::to_string(std::bit_cast<std::uint64_t>(x));
}

std::string exact(expression_value const& v)
{
    if (v.is_real()) {
        return "real " + exact(v.get_double());
    }
    if (v.is_complex()) {
        return "complex " + exact(v.get_complex().real()) + " " + exact(v.get_complex().imag());
    }
    return "other";
}

template <class F> std::string outcome_of(F&& f)
{
    try {
        return exact(*f());
    } catch (ei::invalid const&) {
        return "refused";
    } catch (granite::invalid_expression const&) {
        return "refused";
    }
}

TEST(random_expressions, the_compiled_form_gives_what_the_term_evaluator_gives)
{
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
        bool const complex_z = round % 5 == 4;
        if (complex_z) {
            e.set_variable("z", std::complex<double>(0.3, -0.2));
        } else {
            e.set_variable("z", 0.3);
        }
        ei::auto_deriv_double lists;
        e.parse(lists);
        ei::program ahead(lists, 3, ei::evOrderAhead);
        for (auto const& [x, y] : std::vector<std::pair<double, double>>{{0.7, -1.3}, {-0.4, 2.1}, {1.9, 0.6}}) {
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
    EXPECT_GT(complex, 20);
}

} // namespace
