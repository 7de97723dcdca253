// Building vocabulary of the derivative rules: vanishing lists and an emitter that appends
// lists, numbers, operations, history terms and branch terms to one list of a result. An
// operand's list longer than two terms is appended as one shared term standing for it, so
// that no rule copies what its operands built.
#pragma once

#include "granite/params/expression_impl/auto_deriv_double.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace granite::expression_impl::rules {

using args_type = std::vector<auto_deriv_double>;

// Empty, or exactly one constant term that is zero (a not-a-number real counts as zero).
// The constant-zero list has two terms and never vanishes.
[[nodiscard]] bool vanishes(term_sequence const& list);

// The largest derivative count among the arguments.
[[nodiscard]] inline std::uint64_t max_deriv(args_type const& args) {
    std::uint64_t n = 0;
    for (auto const& a : args) {
        n = std::max(n, a.deriv_count());
    }
    return n;
}

// True when any argument could not be built; such an error travels up into every result.
[[nodiscard]] inline bool any_error(args_type const& args) {
    return std::any_of(args.begin(), args.end(),
                       [](auto_deriv_double const& a) { return a.has_error(); });
}

// Marks result invalid when an argument is.
inline void carry_error(auto_deriv_double& result, args_type const& args) {
    if (any_error(args)) {
        result.set_error();
    }
}

// A rule that cannot build its result for this argument count: nothing is built, the result
// is marked invalid so that the expression fails cleanly instead of evaluating a list whose
// operations lack operands.
inline void refuse(auto_deriv_double& result, std::string const& text) {
    result.auto_deriv_double_error(text, 1);
    result.set_error();
}

class emitter {
public:
    emitter(auto_deriv_double& result, std::uint64_t k) : r_(result), k_(k) {}

    emitter& list(term_list const& l) {
        // Short lists (a constant, a variable, the constant-zero list) stay in line: the rules
        // look at them (vanishing lists, constant exponents, select counts).
        if (l->size() <= 2 || l.shared() == nullptr) {
            r_.add_terms(*l, k_);
        } else {
            r_.add_term(term::make_shared(l.shared()), k_);
        }
        return *this;
    }
    emitter& num(double c) {
        r_.add_term(term(c), k_);
        return *this;
    }
    emitter& op(term::et_function f) {
        r_.add_term(term(f), k_);
        return *this;
    }
    emitter& hist(term::et_history_function h) {
        r_.add_term(term(h), k_);
        return *this;
    }
    // A branch term holding a copy of the counter, then the counter advances.
    emitter& branch(granite::expression_branch& counter) {
        r_.add_term(term(counter), k_);
        counter++;
        return *this;
    }

private:
    auto_deriv_double& r_;
    std::uint64_t k_;
};

} // namespace granite::expression_impl::rules
