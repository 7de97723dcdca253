#include "voltaic/assertions/direct_value.h"

#include <granite/params/expression.h>
#include <granite/params/expression_impl/evaluator.h>
#include <granite/params/expression_impl/term.h>
#include <granite/params/expression_value.h>

namespace voltaic::output {

namespace {

namespace ei = granite::expression_impl;

// The term an operand slot or a forwarding term stands for.
ei::term const* target_of(ei::term const* t) {
    // A chain longer than the array would be a cycle: not something to follow.
    for (int hops = 0; t != nullptr && hops < 64; ++hops) {
        if (t->get_kind() != ei::evTermArg && t->get_kind() != ei::evTermRef) {
            return t;
        }
        t = t->get_target();
    }
    return nullptr;
}

bool is_real_constant(ei::term const* t) {
    return t != nullptr && t->is_const() && t->get_code() == ei::evConstReal;
}

bool is_variable(ei::term const* t) {
    return t != nullptr && t->get_kind() == ei::evTermVar;
}

} // namespace

bool direct_value::compile(granite::expression const& e) {
    form = evNone;
    cell = nullptr;
    // Only an expression whose value is one list without derivatives, compiled or not yet.
    if (e.get_evaluator_count() > 1 || e.get_deriv_count() != 0) {
        return false;
    }
    ei::evaluator const* program = e.get_value_evaluator();
    if (program == nullptr || !program->is_built()) {
        return false;
    }
    ei::value_ptrs const& vars = e.get_value_ptrs();
    auto variable_cell = [&](ei::term const* t) -> granite::expression_value const* {
        std::uint64_t const index = t->get_var_index();
        return index < vars.size() ? vars[index] : nullptr;
    };
    ei::term const* root = target_of(program->get_root());
    if (is_variable(root)) {
        cell = variable_cell(root);
        form = cell != nullptr ? evCell : evNone;
        return recognised();
    }
    if (root == nullptr || root->get_kind() != ei::evTermFunc) {
        return false;
    }
    et_form op = evNone;
    switch (root->get_function()) {
    case ei::term::evOpAdd:
        op = evAdd;
        break;
    case ei::term::evOpSubtract:
        op = evSubtract;
        break;
    case ei::term::evOpBooleanGt:
        op = evGreater;
        break;
    case ei::term::evOpBooleanGte:
        op = evGreaterEqual;
        break;
    case ei::term::evOpBooleanLt:
        op = evLess;
        break;
    case ei::term::evOpBooleanLte:
        op = evLessEqual;
        break;
    default:
        return false;
    }
    // Two operand slots follow the function term in the array.
    ei::term const* const first = program->get_terms();
    std::uint64_t const count = program->get_term_count();
    if (root < first || static_cast<std::uint64_t>(root - first) + 2 >= count ||
        root->get_num_args(root + 1) != 2) {
        return false;
    }
    ei::term const* a = target_of(root + 1);
    ei::term const* b = target_of(root + 2);
    if (is_variable(a) && is_real_constant(b)) {
        cell = variable_cell(a);
        constant = b->get_real();
        constant_first = false;
    } else if (is_real_constant(a) && is_variable(b)) {
        cell = variable_cell(b);
        constant = a->get_real();
        constant_first = true;
    } else {
        return false;
    }
    form = cell != nullptr ? op : evNone;
    return recognised();
}

bool direct_value::evaluate(granite::expression_value& out) const {
    double v = 0.0;
    if (!real(v)) {
        return false;
    }
    out.set_double(v);
    return true;
}

} // namespace voltaic::output
