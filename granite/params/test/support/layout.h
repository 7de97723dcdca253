// Test-side handle on the library's evaluator: lays out a postfix term list (prefix order,
// operand slots after each function term) with its value stack, so tests can evaluate what
// the derivative rules build. A list whose operations lack operands is refused with
// std::invalid_argument (a std::logic_error); an empty list reads as the real 0.
#pragma once

#include "granite/params/expression_impl/evaluator.h"
#include "granite/params/expression_impl/term.h"
#include "granite/params/expression_value.h"

#include <span>
#include <vector>

namespace granite_test {

class laid_out {
public:
    explicit laid_out(std::vector<granite::expression_impl::term> const& postfix) {
        e_.copy_from_term_list(postfix);
    }
    laid_out(laid_out const&) = delete;
    laid_out& operator=(laid_out const&) = delete;

    granite::expression_value const& eval(granite::expression_impl::value_ptrs const& vars,
                                          bool track = false) {
        return *e_.eval(vars, track);
    }

    void set_time(double t) { e_.set_time(t); }
    void advance_history() { e_.advance_history(); }

    [[nodiscard]] std::size_t slot_count() const { return e_.get_term_count(); }
    [[nodiscard]] std::size_t value_count() const { return e_.get_value_count(); }
    [[nodiscard]] std::span<granite::expression_impl::term const> slots() const {
        return {e_.get_terms(), e_.get_term_count()};
    }

private:
    granite::expression_impl::evaluator e_;
};

} // namespace granite_test
