/*
 * Reduces an expression that is a single cell, or a sum, difference or comparison of one cell and
 * one real constant, to a form code, a pointer to the cell and the constant. The expression's own
 * plain-operation summary is tried first; failing that, compile walks the term array of the built
 * evaluator. evaluate then delivers the result through real. The cell is held by pointer and not
 * copied, so it must outlive the use of the form.
 */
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

// The form of a two-operand operation, or evNone.
direct_value::et_form form_of(std::uint32_t function) {
    switch (function) {
    case ei::term::evOpAdd:
        return direct_value::evAdd;
    case ei::term::evOpSubtract:
        return direct_value::evSubtract;
    case ei::term::evOpBooleanGt:
        return direct_value::evGreater;
    case ei::term::evOpBooleanGte:
        return direct_value::evGreaterEqual;
    case ei::term::evOpBooleanLt:
        return direct_value::evLess;
    case ei::term::evOpBooleanLte:
        return direct_value::evLessEqual;
    default:
        return direct_value::evNone;
    }
}

} // namespace

// True says that the expression could be examined, not that a form was found: compile's own answer
// is dropped, so form may still be evNone.
bool direct_value::compile_if_readable(granite::expression const& e) {
    if (read_plain_operation(e)) {
        return true;
    }
    if (e.get_value_evaluator() == nullptr) {
        return false;
    }
    static_cast<void>(compile(e));
    return true;
}

// False means the expression offers no such summary, and the members are left as they were. True
// may still leave form at evNone, when the operation has no form here or the slot's pointer is
// null.
bool direct_value::read_plain_operation(granite::expression const& e) {
    granite::expression::plain_operation plain;
    if (!e.get_plain_operation(plain)) {
        return false;
    }
    // As compile reads the lists [v], [v c op] and [c v op].
    form = evNone;
    cell = nullptr;
    granite::expression_value const* const read = e.get_value_ptrs()[plain.slot];
    if (plain.function == granite::expression::plain_operation::evNone) {
        cell = read;
        form = cell != nullptr ? evCell : evNone;
        return true;
    }
    et_form const op = form_of(plain.function);
    if (op == evNone) {
        return true;
    }
    cell = read;
    constant = plain.constant;
    // Order counts for subtraction and the comparisons: with a cell of 5 and a constant of 2, [v c
    // op] is 3 and [c v op] is -3.
    constant_first = plain.constant_first;
    form = cell != nullptr ? op : evNone;
    return true;
}

bool direct_value::compile(granite::expression const& e) {
    form = evNone;
    cell = nullptr;
    // Only an expression whose value is one list without derivatives, compiled or not yet.
    if (e.get_evaluator_count() > 1 || e.get_deriv_count() != 0) {
        return false;
    }
    if (read_plain_operation(e)) {
        return recognised();
    }
    ei::evaluator const* program = e.get_value_evaluator();
    if (program == nullptr || !program->is_built()) {
        return false;
    }
    ei::value_ptrs const& vars = e.get_value_ptrs();
    auto variable_cell = [&](ei::term const* t) -> granite::expression_value const* {
        std::uint64_t const index = t->get_var_index();
        // An index outside the pointer list gives null, which ends as evNone below.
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
    et_form const op = form_of(root->get_function());
    if (op == evNone) {
        return false;
    }
    // Two operand slots follow the function term in the array.
    ei::term const* const first = program->get_terms();
    std::uint64_t const count = program->get_term_count();
    // Both operand slots must lie inside the array, and following forwarding terms may have led
    // outside it. With count 3, a root at index 0 passes (2 < 3); at index 1 it fails, as root + 2
    // would be past the end.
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
        // Two variables, two constants or a nested operation do not fit one cell and one constant.
        return false;
    }
    form = cell != nullptr ? op : evNone;
    return recognised();
}

bool direct_value::evaluate(granite::expression_value& out) const {
    double v = 0.0;
    // out keeps its old value when there is no real value to give.
    if (!real(v)) {
        return false;
    }
    out.set_double(v);
    return true;
}

} // namespace voltaic::output
