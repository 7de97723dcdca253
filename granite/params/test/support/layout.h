// Test-side layout of a postfix term list into an evaluation array (prefix order, operand
// slots after each function term) with its value stack, so tests can evaluate what the
// derivative rules build. A list whose operations lack operands is refused with
// std::logic_error instead of being laid out.
#pragma once

#include "granite/expression_impl/term.h"
#include "granite/expression_value.h"

#include <memory>
#include <vector>

namespace granite_test {

class laid_out {
public:
    explicit laid_out(std::vector<granite::expression_impl::term> const& postfix);
    laid_out(laid_out const&) = delete;
    laid_out& operator=(laid_out const&) = delete;

    // Evaluates the root; an empty list reads as the real 0.
    granite::expression_value const& eval(granite::expression_impl::value_ptrs const& vars, bool track = false);

    void set_time(double t);
    void advance_history();

    [[nodiscard]] std::size_t slot_count() const { return slots_.size(); }
    [[nodiscard]] std::size_t value_count() const { return cells_.size(); }
    [[nodiscard]] std::vector<granite::expression_impl::term> const& slots() const { return slots_; }

private:
    std::vector<granite::expression_impl::term> slots_;
    std::vector<granite::expression_value> cells_;
    std::vector<granite::expression_value*> stack_;
};

} // namespace granite_test
