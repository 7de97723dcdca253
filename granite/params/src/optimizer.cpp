// The term optimiser. Constant operations are folded by running the operation's own
// evaluation routine on the constants, so a fold computes exactly what evaluation computes;
// a fold that evaluation would reject is left in place for evaluation to report. Neutral
// operands are dropped only where that holds for every value the other operand can take at
// run time: the other operand must certainly evaluate to a real (or, for the logic shortcuts,
// to a truth value 0 or 1) without raising, which is read from the kinds of the constants,
// of the operations and of the variables' bindings. The optimiser never creates or deletes
// terms: it turns function terms into constants, references or a negation and re-points
// operand slots; terms it no longer reaches stay where they are.
#include "granite/params/expression_impl/term.h"

#include "granite/params/expression_impl/value_math.h"
#include "granite/params/expression_value.h"
#include "operations.h"

#include <cmath>
#include <exception>
#include <vector>

namespace granite::expression_impl {

namespace {

using granite::expression_value;
using kinds_type = std::vector<std::uint8_t>;

// What a term certainly evaluates to, without raising.
enum class kind { unknown, real, truth, complex, text };

bool is_real(kind k) {
    return k == kind::real || k == kind::truth;
}

bool is_known(kind k) {
    return k != kind::unknown;
}

term* target_of(term const& slot) {
    // The array is the optimiser's to change; slots hold read-only pointers for evaluation.
    return const_cast<term*>(slot.get_target());
}

// The operand behind a slot, looking through branch terms.
term* operand_of(term const& slot) {
    term* x = target_of(slot);
    while (x != nullptr && x->get_kind() == evTermBranch) {
        x = target_of(*(x + 1));
    }
    return x;
}

std::uint64_t slot_count(term const& t) {
    if (t.get_kind() == evTermFunc && t.get_function() == term::evOpSelect) {
        return t.get_num_args((&t + 1)->get_target());
    }
    return t.get_num_args(&t);
}

bool is_real_const(term const* x, double& value) {
    if (x == nullptr || !x->is_const() || x->get_code() != evConstReal) {
        return false;
    }
    value = x->get_real();
    return !std::isnan(value);
}

// Any real constant, not-a-number included (evaluation then decides).
bool is_real_const(term const* x) {
    return x != nullptr && x->is_const() && x->get_code() == evConstReal;
}

bool const_value_truth(term const& c) {
    expression_value v;
    c.get_value(v);
    return value_math::truth(v);
}

bool same_constant(term const& a, term const& b) {
    if (a.get_code() != b.get_code()) {
        return false;
    }
    switch (a.get_code()) {
    case evConstReal:
        return a.get_real() == b.get_real();
    case evConstComplex:
        return a.get_complex().real() == b.get_complex().real() &&
               a.get_complex().imag() == b.get_complex().imag();
    case evConstText:
        return a.get_text() == b.get_text();
    default:
        return false;
    }
}

kind kind_of(term const* t, kinds_type const* kinds);

kind const_kind(term const& t) {
    switch (t.get_code()) {
    case evConstReal: {
        double const v = t.get_real();
        return v == 0.0 || v == 1.0 ? kind::truth : kind::real;
    }
    case evConstComplex:
        return kind::complex;
    case evConstText:
        return kind::text;
    default:
        return kind::unknown;
    }
}

kind var_kind(term const& t, kinds_type const* kinds) {
    if (kinds == nullptr || t.get_var_index() >= kinds->size()) {
        return kind::unknown;
    }
    switch ((*kinds)[t.get_var_index()]) {
    case expression_value::real:
        return kind::real;
    case expression_value::complex:
        return kind::complex;
    case expression_value::text:
        return kind::text;
    default:
        return kind::unknown;
    }
}

kind function_kind(term const& t, kinds_type const* kinds) {
    std::uint64_t const n = slot_count(t);
    auto arg = [&](std::uint64_t k) { return kind_of((&t + k)->get_target(), kinds); };
    auto all = [&](std::uint64_t from, std::uint64_t to, auto pred) {
        for (std::uint64_t k = from; k <= to; ++k) {
            if (!pred(arg(k))) {
                return false;
            }
        }
        return true;
    };
    switch (t.get_function()) {
    case term::evOpBooleanAnd:
    case term::evOpBooleanOr:
    case term::evOpBooleanNot:
    case term::evOpBooleanEq:
    case term::evOpBooleanNeq:
        // The truth test and the comparison of two known kinds never raise.
        return all(1, n, is_known) ? kind::truth : kind::unknown;
    case term::evOpBooleanGt:
    case term::evOpBooleanGte:
    case term::evOpBooleanLt:
    case term::evOpBooleanLte:
        // Orderings reject complex operands.
        return all(1, n, [](kind k) { return is_known(k) && k != kind::complex; }) ? kind::truth
                                                                                   : kind::unknown;
    case term::evOpBooleanIf: {
        if (!is_known(arg(1))) {
            return kind::unknown;
        }
        kind const a = arg(2);
        kind const b = arg(3);
        if (a == kind::truth && b == kind::truth) {
            return kind::truth;
        }
        return is_real(a) && is_real(b) ? kind::real : kind::unknown;
    }
    case term::evOpSelect:
        return n > 2 && all(2, n - 1, is_real) ? kind::real : kind::unknown;
    case term::evOpNone:
    case term::evFunctionNone:
        return kind::unknown;
    case term::evFunctionAbs: // the modulus of an infinite complex raises
        return n == 1 && is_real(arg(1)) ? kind::real : kind::unknown;
    default:
        if (t.get_routine() == nullptr || n == 0) {
            return kind::unknown;
        }
        // Every other operation maps real operands to a real result without raising.
        return all(1, n, is_real) ? kind::real : kind::unknown;
    }
}

kind kind_of(term const* t, kinds_type const* kinds) {
    if (t == nullptr) {
        return kind::unknown;
    }
    switch (t->get_kind()) {
    case evTermConst:
        return const_kind(*t);
    case evTermVar:
        return var_kind(*t, kinds);
    case evTermFunc:
        return function_kind(*t, kinds);
    case evTermHistFunc:
        if (t->get_num_args(t) == 0) {
            return t->get_history() != nullptr ? kind::real : kind::unknown; // the time step
        }
        return is_real(kind_of((t + 1)->get_target(), kinds)) ? kind::real : kind::unknown;
    case evTermBranch:
        return kind_of((t + 1)->get_target(), kinds);
    case evTermArg:
    case evTermRef:
        return kind_of(t->get_target(), kinds);
    default:
        return kind::unknown;
    }
}

// Replaces the computation of t: through the referring operand slot when there is one (t stays
// intact for any other slot that still reaches it), else t itself becomes a reference.
void forward(term& t, term& referring, term const* x) {
    if (referring.get_kind() == evTermArg) {
        referring.set_target(x);
    } else {
        t = term::make_reference(x);
    }
}

void fold_to(term& t, double v) {
    t.change_to_const_value(expression_value(v));
}

void fold_to_const(term& t, term const& c) {
    expression_value v;
    c.get_value(v);
    t.change_to_const_value(v);
}

// Folds t by running its routine on its constant operands; false (t unchanged) when the
// routine rejects them, so that evaluation reports the rejection where it would anyway.
bool fold_by_evaluation(term& t) {
    std::uint64_t const n = slot_count(t);
    std::vector<expression_value> cells(n + 1);
    std::vector<expression_value*> stack;
    stack.reserve(cells.size());
    for (auto& c : cells) {
        stack.push_back(&c);
    }
    static value_ptrs const fsNoVariables;
    try {
        t.eval(stack.data(), fsNoVariables, false);
    } catch (std::exception const&) {
        return false;
    }
    expression_value const& r = cells[0];
    if (!r.is_real() && !r.is_complex() && !r.is_text()) {
        return false;
    }
    t.change_to_const_value(r);
    return true;
}

bool all_operands_const(term const& t, std::uint64_t n) {
    for (std::uint64_t k = 1; k <= n; ++k) {
        term const* x = operand_of(*(&t + k));
        if (x == nullptr || !x->is_const()) {
            return false;
        }
    }
    return true;
}

bool all_operands_real_const(term const& t, std::uint64_t n) {
    for (std::uint64_t k = 1; k <= n; ++k) {
        if (!is_real_const(operand_of(*(&t + k)))) {
            return false;
        }
    }
    return true;
}

void optimize_operands(term& t, kinds_type const* kinds) {
    std::uint64_t const n = slot_count(t);
    for (std::uint64_t k = 1; k <= n; ++k) {
        term* referring = &t + k;
        term* x = target_of(*referring);
        while (x != nullptr && x->get_kind() == evTermBranch) {
            referring = x + 1; // the branch keeps its own slot, and its path
            x = target_of(*referring);
        }
        if (x != nullptr) {
            x->optimize(*referring, kinds);
        }
    }
}

void optimize_if(term& t, term& referring, kinds_type const* kinds) {
    term const* c = operand_of(*(&t + 1));
    term const* a = operand_of(*(&t + 2));
    term const* b = operand_of(*(&t + 3));
    if (c != nullptr && c->is_const()) {
        int const arm = const_value_truth(*c) ? 2 : 3;
        term const* chosen = arm == 2 ? a : b;
        if (chosen != nullptr && chosen->is_const()) {
            fold_to_const(t, *chosen);
        } else {
            forward(t, referring, (&t + arm)->get_target());
        }
        return;
    }
    // Both arms the same constant: the test only matters when evaluating it could raise.
    if (a != nullptr && b != nullptr && a->is_const() && b->is_const() && same_constant(*a, *b) &&
        is_known(kind_of(c, kinds))) {
        fold_to_const(t, *a);
    }
}

void optimize_limit_select(term& t, term& referring, kinds_type const* kinds) {
    double x = 0.0;
    double p = 0.0;
    double q = 0.0;
    if (is_real_const(operand_of(*(&t + 1)), x) && is_real_const(operand_of(*(&t + 2)), p) &&
        is_real_const(operand_of(*(&t + 3)), q)) {
        // The region choice of evaluation: 4 the derivative of x, 5 that of p, 6 that of q.
        int slot;
        if (q > p) {
            slot = x <= p ? 5 : (x < q ? 4 : 6);
        } else {
            slot = x <= q ? 6 : (x >= p ? 5 : 4);
        }
        term const* chosen = operand_of(*(&t + slot));
        if (chosen != nullptr && chosen->is_const()) {
            fold_to_const(t, *chosen);
        } else {
            forward(t, referring, (&t + slot)->get_target());
        }
        return;
    }
    double u = 0.0;
    double v = 0.0;
    double w = 0.0;
    if (is_real_const(operand_of(*(&t + 4)), u) && is_real_const(operand_of(*(&t + 5)), v) &&
        is_real_const(operand_of(*(&t + 6)), w) && u == v && v == w &&
        is_real(kind_of((&t + 1)->get_target(), kinds)) &&
        is_real(kind_of((&t + 2)->get_target(), kinds)) &&
        is_real(kind_of((&t + 3)->get_target(), kinds))) {
        fold_to(t, u);
    }
}

// The shortcuts of the two-operand operations with exactly one constant side.
void optimize_shortcuts(term& t, term& referring, kinds_type const* kinds) {
    term const* l = operand_of(*(&t + 1));
    term const* r = operand_of(*(&t + 2));
    term const* l_slot = (&t + 1)->get_target();
    term const* r_slot = (&t + 2)->get_target();
    kind const lk = kind_of(l_slot, kinds);
    kind const rk = kind_of(r_slot, kinds);
    double lv = 0.0;
    double rv = 0.0;
    bool const l_real = is_real_const(l, lv);
    bool const r_real = is_real_const(r, rv);

    switch (t.get_function()) {
    case term::evOpAdd:
        if (r_real && rv == 0.0 && is_real(lk)) {
            forward(t, referring, l_slot);
        } else if (l_real && lv == 0.0 && is_real(rk)) {
            forward(t, referring, r_slot);
        }
        break;
    case term::evOpSubtract:
        if (r_real && rv == 0.0 && is_real(lk)) {
            forward(t, referring, l_slot);
        } else if (l_real && lv == 0.0 && is_real(rk)) {
            t.change_function(term::evOpNegate);
            (&t + 1)->set_target(r_slot);
        }
        break;
    case term::evOpMultiply:
        if ((r_real && rv == 0.0 && is_real(lk)) || (l_real && lv == 0.0 && is_real(rk))) {
            fold_to(t, 0.0);
        } else if (r_real && rv == 1.0 && is_real(lk)) {
            forward(t, referring, l_slot);
        } else if (l_real && lv == 1.0 && is_real(rk)) {
            forward(t, referring, r_slot);
        }
        break;
    case term::evOpDivide:
        if (l_real && lv == 0.0 && is_real(rk)) {
            fold_to(t, 0.0);
        } else if (r_real && rv == 1.0 && is_real(lk)) {
            forward(t, referring, l_slot);
        }
        break;
    case term::evOpBooleanAnd:
    case term::evOpBooleanOr: {
        // The result is always a truth value: a constant side decides it, or leaves the truth
        // of the other side, which may be forwarded only when it is a truth value itself.
        bool const is_and = t.get_function() == term::evOpBooleanAnd;
        term const* c =
            l != nullptr && l->is_const() ? l : (r != nullptr && r->is_const() ? r : nullptr);
        if (c == nullptr) {
            break;
        }
        term const* other_slot = c == l ? r_slot : l_slot;
        kind const ok = c == l ? rk : lk;
        bool const decides = is_and ? !const_value_truth(*c) : const_value_truth(*c);
        if (decides) {
            if (is_known(ok)) {
                fold_to(t, is_and ? 0.0 : 1.0);
            }
        } else if (ok == kind::truth) {
            forward(t, referring, other_slot);
        }
        break;
    }
    case term::evFunctionPow:
        if (r_real && rv == 0.0 && is_real(lk)) {
            fold_to(t, 1.0); // a real to the power 0 is 1 for every a
        }
        break;
    default:
        break;
    }
}

void optimize_function(term& t, term& referring, kinds_type const* kinds) {
    std::uint32_t const f = t.get_function();
    if (f >= term::evFunctionNone || t.get_routine() == nullptr) {
        return;
    }
    std::uint64_t const n = slot_count(t);
    switch (f) {
    case term::evOpNone:
    case term::evOpSelect:
    case term::evFunctionRnorm:
    case term::evFunctionRunif:
        return; // random draws and selections are never folded
    case term::evOpBooleanIf:
        optimize_if(t, referring, kinds);
        return;
    case term::evFunctionLimitSelect:
        optimize_limit_select(t, referring, kinds);
        return;
    case term::evFunctionMax:
    case term::evFunctionMin:
    case term::evFunctionLimit:
        if (all_operands_real_const(t, n)) {
            fold_by_evaluation(t);
        }
        return;
    default:
        break;
    }
    if (n != 0 && all_operands_const(t, n)) {
        fold_by_evaluation(t);
        return;
    }
    if (n == 2) {
        optimize_shortcuts(t, referring, kinds);
    }
}

} // namespace

void term::optimize(term& referring, std::vector<std::uint8_t> const* kinds) {
    if (kind_ != evTermFunc && kind_ != evTermHistFunc) {
        return;
    }
    optimize_operands(*this, kinds);
    if (kind_ == evTermFunc) {
        optimize_function(*this, referring, kinds);
    }
}

void term::change_to_const_value(granite::expression_value const& v) {
    if (!v.is_real() && !v.is_complex() && !v.is_text()) {
        return;
    }
    free_local_storage();
    kind_ = evTermConst;
    if (v.is_real()) {
        code_ = evConstReal;
        data_.real = new double(v.get_double());
    } else if (v.is_complex()) {
        code_ = evConstComplex;
        data_.cplx = new std::complex<double>(v.get_complex());
    } else {
        code_ = evConstText;
        data_.text = new std::string(v.get_string());
    }
}

void term::change_function(et_function f) {
    if (kind_ != evTermFunc) {
        return;
    }
    code_ = f;
    map_function_funcptr(f);
}

} // namespace granite::expression_impl
