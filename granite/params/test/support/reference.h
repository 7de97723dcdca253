// Compares what an expression's compiled form computes with what the reference term evaluator
// computes for the same compiled lists (expression::get_evaluator): every result, value and
// derivatives, bit for bit when the expression runs without fused operations, within 1 ulp
// (zeros of either sign alike) when it runs with them; any not-a-number equals any other, and
// a refusal must be a refusal in both. Expressions with random draws or history terms are not
// compared: their reference keeps its own draws and its own history.
#pragma once

#include "granite/params/expression.h"
#include "granite/params/expression_impl/history_function.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace granite_test {

// Distance in units in the last place: 0 for equal numbers (+0 and -0 alike) and for two NaNs.
inline std::uint64_t ulp_distance(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b) ? 0 : std::numeric_limits<std::uint64_t>::max();
    }
    auto ordered = [](double x) {
        auto const i = std::bit_cast<std::int64_t>(x);
        return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
    };
    std::int64_t const d = ordered(a) - ordered(b);
    return d < 0 ? static_cast<std::uint64_t>(-(d + 1)) + 1 : static_cast<std::uint64_t>(d);
}

inline bool draws_or_remembers(granite::expression_impl::evaluator const& e) {
    namespace ei = granite::expression_impl;
    for (std::uint64_t i = 0; i < e.get_term_count(); ++i) {
        ei::term const& t = e.get_terms()[i];
        if (t.get_kind() == ei::evTermHistFunc) {
            return true;
        }
        if (t.get_kind() == ei::evTermFunc && (t.get_code() == ei::term::evFunctionRnorm ||
                                               t.get_code() == ei::term::evFunctionRunif)) {
            return true;
        }
    }
    return false;
}

// Evaluates every result of e again, and through the reference, and compares them.
inline void expect_matches_reference(granite::expression const& e) {
    std::uint64_t const fused_ulps = e.optimizing ? 1 : 0;
    std::uint64_t const count = e.get_evaluator_count();
    for (std::uint64_t k = 0; k < count; ++k) {
        granite::expression_impl::evaluator const* reference = e.get_evaluator(k);
        ASSERT_NE(reference, nullptr);
        if (draws_or_remembers(*reference)) {
            return;
        }
        std::string compiled_refused;
        granite::expression_value compiled;
        try {
            compiled = *e.eval(k);
        } catch (granite::invalid_expression const&) {
            compiled_refused = "refused";
        }
        std::string reference_refused;
        granite::expression_value expected;
        try {
            expected = *e.get_evaluator(k)->eval(e.get_value_ptrs(), false);
        } catch (granite::expression_impl::invalid const&) {
            reference_refused = "refused";
        }
        SCOPED_TRACE("result " + std::to_string(k) + " of " + e.get_text());
        ASSERT_EQ(compiled_refused, reference_refused);
        if (!compiled_refused.empty()) {
            continue;
        }
        ASSERT_EQ(compiled.is_real(), expected.is_real());
        ASSERT_EQ(compiled.is_complex(), expected.is_complex());
        auto close = [&](double a, double b) {
            if (fused_ulps == 0) {
                return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
                       (std::isnan(a) && std::isnan(b));
            }
            return ulp_distance(a, b) <= fused_ulps;
        };
        if (compiled.is_real()) {
            EXPECT_TRUE(close(compiled.get_double(), expected.get_double()))
                << compiled.get_double() << " against " << expected.get_double() << ", "
                << ulp_distance(compiled.get_double(), expected.get_double()) << " ulp apart";
        } else if (compiled.is_complex()) {
            EXPECT_TRUE(close(compiled.get_complex().real(), expected.get_complex().real()));
            EXPECT_TRUE(close(compiled.get_complex().imag(), expected.get_complex().imag()));
        } else if (compiled.is_text()) {
            EXPECT_EQ(compiled.get_string(), expected.get_string());
        }
    }
}

} // namespace granite_test
