// The automatic-differentiation value and the derivative rules of the operators.
#include "granite/params/expression_impl/auto_deriv_double.h"

#include "granite/params/expression_impl/history_function.h"
#include "rules_support.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <unordered_set>

namespace granite::expression_impl {

using rules::emitter;
using rules::vanishes;
using F = term;

namespace rules {

// True when a list is known to stand for zero without evaluating it: an empty list, or a single
// constant that passes the test for its kind. The operator rules below use it to leave out
// derivative parts that would contribute nothing, which keeps the generated lists short.
bool vanishes(term_sequence const& list) {
    if (list.empty()) {
        return true;
    }
    // Only a lone constant is judged. A longer list is not folded, so [2 2 -] counts as not
    // vanishing although it evaluates to zero, and so does a lone variable whose current value
    // happens to be zero. A caller may therefore trust a true result, while false only means "not
    // known".
    if (list.size() != 1 || !list[0].is_const()) {
        return false;
    }
    term const& t = list[0];
    switch (t.get_code()) {
    case evConstReal: {
        double const x = t.get_real();
        return !(x < 0.0 || x > 0.0); // zero, or not a number
    }
    case evConstComplex:
        return t.get_complex().real() == 0.0 && t.get_complex().imag() == 0.0;
    case evConstText:
        return t.get_text().empty();
    default:
        return false;
    }
}

} // namespace rules

// ---------------------------------------------------------------------------------------------
// Lists

namespace {

// One empty sequence with static lifetime, so that a handle holding no list can still hand out a
// reference to its terms.
term_sequence const& no_terms() {
    static term_sequence const fsEmpty;
    return fsEmpty;
}

} // namespace

// Takes the new reference before giving up the old one. If both handles hold the same list, or
// other is this handle, the count then never passes through zero between the two steps.
shared_list& shared_list::operator=(shared_list const& other) {
    if (other.list_ != nullptr) {
        other.list_->acquire();
    }
    if (list_ != nullptr) {
        list_->release();
    }
    list_ = other.list_;
    return *this;
}

shared_list& shared_list::operator=(shared_list&& other) noexcept {
    // Without this test a self-move would release the list and then null the handle that should
    // keep it.
    if (this != &other) {
        if (list_ != nullptr) {
            list_->release();
        }
        list_ = other.list_;
        other.list_ = nullptr;
    }
    return *this;
}

// A null handle reads as an empty list. The reference stays tied to the list held now, and a later
// modify() may put another list in its place.
term_sequence const& shared_list::terms() const {
    return list_ != nullptr ? list_->terms : no_terms();
}

// Copy on write: every change to a list goes through here, so values that share it never see each
// other's changes. A null handle gets a fresh list, a list held by this handle alone is changed in
// place, and any other is duplicated first.
term_sequence& shared_list::modify() {
    if (list_ == nullptr) {
        list_ = new shared_terms();
        list_->terms.reserve(8); // what one rule appends to one list, mostly
    } else if (list_->refs.load(std::memory_order_acquire) != 1) {
        // Another value or a shared term still reads these terms: change a copy.
        auto* copy = new shared_terms();
        // The terms are copied before the release, because after it this handle no longer keeps
        // the old list alive.
        copy->terms = list_->terms;
        list_->release();
        list_ = copy;
    }
    return list_->terms;
}

term_list::term_list() : list_(nullptr), owned_(true) {
    auto* zero = new term_sequence();
    zero->reserve(2);
    zero->emplace_back();
    zero->emplace_back(0.0);
    list_ = zero;
}

term_list::~term_list() {
    // Only a list made by the default constructor belongs to this object; one obtained from a
    // value's stored list must not be deleted here.
    if (owned_) {
        delete list_;
    }
}

// Starts with one empty list, the value (order 0), and no derivative lists.
auto_deriv_double::auto_deriv_double() : term_lists_(1) {}

// Drops the value list too, so the list count becomes 0 and not the 1 of a newly made object. The
// add functions bring lists back through set_order().
void auto_deriv_double::clear() {
    term_lists_.clear();
    has_error_ = false;
}

// Copies handles and not terms: both values share their lists until one of them is changed through
// modify().
void auto_deriv_double::clone(auto_deriv_double const& other) {
    if (this != &other) {
        term_lists_ = other.term_lists_;
        has_error_ = other.has_error_;
    }
}

// Makes sure that list n exists. Order 0 is the value, so n derivatives need n + 1 lists:
// set_order(2) on a new value gives the lists 0, 1 and 2. It only grows, and a smaller n leaves
// the higher lists in place.
void auto_deriv_double::set_order(std::uint64_t n) {
    if (n >= term_lists_.size()) {
        term_lists_.resize(n + 1);
    }
}

void auto_deriv_double::add_term(term const& t, std::uint64_t k) {
    set_order(k);
    term_lists_[k].modify().push_back(t);
}

void auto_deriv_double::add_term(term&& t, std::uint64_t k) {
    set_order(k);
    term_lists_[k].modify().push_back(std::move(t));
}

// Appends terms to list k. The argument may refer to a list of this same value: set_order() can
// move the handles to new storage, but the terms they point to stay where they are.
void auto_deriv_double::add_terms(term_sequence const& terms, std::uint64_t k) {
    set_order(k);
    // Inserting a vector's own range into itself is not allowed, since growing it invalidates the
    // source iterators. Comparing addresses also catches two orders that share one list. Appending
    // [x 2] to itself gives [x 2 x 2].
    if (&terms == &term_lists_[k].terms()) {
        term_sequence const copy = terms; // appending a list to itself
        term_sequence& target = term_lists_[k].modify();
        target.insert(target.end(), copy.begin(), copy.end());
        return;
    }
    term_sequence& target = term_lists_[k].modify();
    target.insert(target.end(), terms.begin(), terms.end());
}

term_list auto_deriv_double::get_term_list(std::uint64_t k) const {
    if (k < term_lists_.size()) {
        return term_list(term_lists_[k]);
    }
    return term_list();
}

namespace {

// Calls f on every list reachable from lists, each counted list once, without recursion.
template <class Fn> void for_each_reachable(std::vector<shared_list> const& lists, Fn&& f) {
    // Lists waiting to be scanned. An explicit stack keeps deep nesting of shared terms from using
    // up the call stack.
    std::vector<term_sequence const*> open;
    std::unordered_set<shared_terms const*> seen;
    auto visit = [&](shared_terms const* s) {
        // insert() reports true only the first time a list is met. A list shared by many terms is
        // thus scanned once, and the work grows with the number of distinct lists and not with the
        // number of paths to them.
        if (seen.insert(s).second) {
            open.push_back(&s->terms);
            f(s);
        }
    };
    for (auto const& l : lists) {
        if (l.get() != nullptr) {
            visit(l.get());
        }
    }
    while (!open.empty()) {
        term_sequence const* terms = open.back();
        open.pop_back();
        for (term const& t : *terms) {
            // A term may stand for a whole shared list; following it reaches the terms nested
            // inside.
            if (shared_terms const* s = t.get_shared()) {
                visit(s);
            }
        }
    }
}

} // namespace

// Calls f on the history function of each reachable term that has one, those nested in shared
// terms included. It does not go through modify(), so the lists are not split: a change made by f
// is also seen by other values that share the same list.
template <class Fn> void auto_deriv_double::for_each_history(Fn&& f) {
    for_each_reachable(term_lists_, [&](shared_terms const* s) {
        for (auto const& t : s->terms) {
            if (history_function* h = t.get_history()) {
                f(*h);
            }
        }
    });
}

void auto_deriv_double::set_time(double t) {
    for_each_history([t](history_function& h) { h.set_time(t); });
}

void auto_deriv_double::reset_history() {
    for_each_history([](history_function& h) { h.reset_history(); });
}

void auto_deriv_double::advance_history() {
    for_each_history([](history_function& h) { h.advance_history(); });
}

// Counts the handle array and every reachable list once, by capacity and not by size. A list
// shared with another value is counted in full by each of them, so adding up the results of
// several values can exceed the memory really used.
std::uint64_t auto_deriv_double::get_mem_usage() const {
    std::uint64_t bytes = sizeof(term_lists_) + term_lists_.capacity() * sizeof(shared_list);
    for_each_reachable(term_lists_, [&](shared_terms const* s) {
        bytes += sizeof(shared_terms) + s->terms.capacity() * sizeof(term);
        for (auto const& t : s->terms) {
            bytes += t.get_mem_usage();
        }
    });
    return bytes;
}

void auto_deriv_double::auto_deriv_double_error(std::string const& /*text*/, int /*code*/) const {}

// The operator rules report operands whose derivatives get lost through this hook. The body is
// empty, so such a report changes neither the result nor its error mark.
void auto_deriv_double::auto_deriv_double_warning(std::string const& /*text*/) const {}

// Writes all orders on one line, each term followed by a space, in the form "order[0] = a b
// order[1] = c ".
std::ostream& operator<<(std::ostream& os, auto_deriv_double const& v) {
    auto const& lists = v.get_lists();
    for (std::size_t i = 0; i < lists.size(); ++i) {
        os << "order[" << i << "] = ";
        for (auto const& t : lists[i]) {
            os << t << ' ';
        }
    }
    return os;
}

// ---------------------------------------------------------------------------------------------
// Member operators

namespace {

// The highest derivative order either operand has; the rules fill the orders 1 to this number.
std::uint64_t max_order(auto_deriv_double const& a, auto_deriv_double const& b) {
    return std::max(a.deriv_count(), b.deriv_count());
}

// [A0 B0 f] and no derivative list: the logic, comparison and modulo operators.
auto_deriv_double value_only(auto_deriv_double const& a, auto_deriv_double const& b,
                             term::et_function f) {
    auto_deriv_double r;
    emitter(r, 0).list(a.get_term_list(0)).list(b.get_term_list(0)).op(f);
    r.set_error(a.has_error() || b.has_error());
    return r;
}

} // namespace

// Builds terms in postfix order and computes no number. Order 0 is [A0 B0 +], and each derivative
// is the sum of the operands' derivatives with vanishing parts left out. For x + 3 with derivative
// lists [1] and [0], order 1 is just [1] and not [1 0 +].
auto_deriv_double auto_deriv_double::operator+(auto_deriv_double const& b) const {
    auto_deriv_double const& a = *this;
    auto_deriv_double r;
    std::uint64_t const n = max_order(a, b);
    r.set_order(n);
    emitter(r, 0).list(a.get_term_list(0)).list(b.get_term_list(0)).op(F::evOpAdd);
    for (std::uint64_t i = 1; i <= n; ++i) {
        term_list const ai = a.get_term_list(i);
        term_list const bi = b.get_term_list(i);
        emitter e(r, i);
        bool const first = !vanishes(*ai);
        if (first) {
            e.list(ai);
        }
        if (!vanishes(*bi)) {
            e.list(bi);
            if (first) {
                e.op(F::evOpAdd);
            }
        } else if (!first) {
            // Both parts vanish. The list still gets an explicit 0.0, so that it yields a value
            // when evaluated.
            e.num(0.0);
        }
    }
    r.set_error(a.has_error() || b.has_error());
    return r;
}

// Like the sum, but the second part cannot stand alone unchanged: without a first part it has to
// be negated. For 5 - x with derivative lists [0] and [1], order 1 is [1 negate], which is -1.
auto_deriv_double auto_deriv_double::operator-(auto_deriv_double const& b) const {
    auto_deriv_double const& a = *this;
    auto_deriv_double r;
    std::uint64_t const n = max_order(a, b);
    r.set_order(n);
    emitter(r, 0).list(a.get_term_list(0)).list(b.get_term_list(0)).op(F::evOpSubtract);
    for (std::uint64_t i = 1; i <= n; ++i) {
        term_list const ai = a.get_term_list(i);
        term_list const bi = b.get_term_list(i);
        emitter e(r, i);
        bool const first = !vanishes(*ai);
        if (first) {
            e.list(ai);
        }
        if (!vanishes(*bi)) {
            e.list(bi).op(first ? F::evOpSubtract : F::evOpNegate);
        } else if (!first) {
            e.num(0.0);
        }
    }
    r.set_error(a.has_error() || b.has_error());
    return r;
}

// Negates every order. A vanishing derivative becomes a plain 0.0, so that later rules still
// recognise it as vanishing; [0 negate] would no longer pass that test.
auto_deriv_double auto_deriv_double::operator-() const {
    auto_deriv_double r;
    emitter(r, 0).list(get_term_list(0)).op(F::evOpNegate);
    for (std::uint64_t i = 1; i < list_count(); ++i) {
        term_list const ai = get_term_list(i);
        if (vanishes(*ai)) {
            emitter(r, i).num(0.0);
        } else {
            emitter(r, i).list(ai).op(F::evOpNegate);
        }
    }
    r.set_error(has_error());
    return r;
}

// Product rule, a b_i + b a_i. A part is left out when either of its factors vanishes. For 3 * x
// with derivative lists [0] and [1], the second part drops out and order 1 is [3 1 *], which is 3.
auto_deriv_double auto_deriv_double::operator*(auto_deriv_double const& b) const {
    auto_deriv_double const& a = *this;
    auto_deriv_double r;
    std::uint64_t const n = max_order(a, b);
    r.set_order(n);
    term_list const a0 = a.get_term_list(0);
    term_list const b0 = b.get_term_list(0);
    emitter(r, 0).list(a0).list(b0).op(F::evOpMultiply);
    // The values are tested once, since they take part in every order. Only a constant zero counts
    // here; a variable that is zero at the moment keeps its part.
    bool const a0_zero = vanishes(*a0);
    bool const b0_zero = vanishes(*b0);
    for (std::uint64_t i = 1; i <= n; ++i) {
        term_list const ai = a.get_term_list(i);
        term_list const bi = b.get_term_list(i);
        emitter e(r, i);
        bool first = false;
        if (!a0_zero && !vanishes(*bi)) {
            e.list(a0).list(bi).op(F::evOpMultiply);
            first = true;
        }
        bool second = false;
        if (!b0_zero && !vanishes(*ai)) {
            e.list(b0).list(ai).op(F::evOpMultiply);
            // The addition is emitted only when both parts are on the evaluation stack; with one
            // part it would lack an operand.
            if (first) {
                e.op(F::evOpAdd);
            }
            second = true;
        }
        if (!first && !second) {
            e.num(0.0);
        }
    }
    r.set_error(a.has_error() || b.has_error());
    return r;
}

// Quotient rule, a_i / b - (a / b^2) b_i. For 1 / x at x = 2 the first part vanishes and the
// second is negated: -(1 / 4) * 1 = -0.25. The divisor is not tested, so a division by a constant
// zero is emitted like any other.
auto_deriv_double auto_deriv_double::operator/(auto_deriv_double const& b) const {
    auto_deriv_double const& a = *this;
    auto_deriv_double r;
    std::uint64_t const n = max_order(a, b);
    r.set_order(n);
    term_list const a0 = a.get_term_list(0);
    term_list const b0 = b.get_term_list(0);
    emitter(r, 0).list(a0).list(b0).op(F::evOpDivide);
    bool const a0_zero = vanishes(*a0);
    for (std::uint64_t i = 1; i <= n; ++i) {
        term_list const ai = a.get_term_list(i);
        term_list const bi = b.get_term_list(i);
        emitter e(r, i);
        bool const first = !vanishes(*ai);
        if (first) {
            e.list(ai).list(b0).op(F::evOpDivide); // a_i / b
        }
        if (!a0_zero && !vanishes(*bi)) {
            // (a / b^2) b_i, subtracted from the first part or negated
            e.list(a0).list(b0).op(F::evOpSquare).op(F::evOpDivide).list(bi).op(F::evOpMultiply);
            e.op(first ? F::evOpSubtract : F::evOpNegate);
        } else if (!first) {
            e.num(0.0);
        }
    }
    r.set_error(a.has_error() || b.has_error());
    return r;
}

auto_deriv_double auto_deriv_double::operator%(auto_deriv_double const& b) const {
    return value_only(*this, b, F::evFunctionMod);
}

// Being an overloaded operator this does not short-circuit: both operands are built, and both
// lists go into the result.
auto_deriv_double auto_deriv_double::operator&&(auto_deriv_double const& b) const {
    return value_only(*this, b, F::evOpBooleanAnd);
}

auto_deriv_double auto_deriv_double::operator||(auto_deriv_double const& b) const {
    return value_only(*this, b, F::evOpBooleanOr);
}

auto_deriv_double auto_deriv_double::operator!() const {
    auto_deriv_double r;
    emitter(r, 0).list(get_term_list(0)).op(F::evOpBooleanNot);
    r.set_error(has_error());
    return r;
}

auto_deriv_double auto_deriv_double::operator>=(auto_deriv_double const& b) const {
    return value_only(*this, b, F::evOpBooleanGte);
}

auto_deriv_double auto_deriv_double::operator>(auto_deriv_double const& b) const {
    return value_only(*this, b, F::evOpBooleanGt);
}

auto_deriv_double auto_deriv_double::operator<=(auto_deriv_double const& b) const {
    return value_only(*this, b, F::evOpBooleanLte);
}

auto_deriv_double auto_deriv_double::operator<(auto_deriv_double const& b) const {
    return value_only(*this, b, F::evOpBooleanLt);
}

// Yields a value holding the terms of the comparison, not a bool, so it cannot tell whether two
// values are the same.
auto_deriv_double auto_deriv_double::operator==(auto_deriv_double const& b) const {
    return value_only(*this, b, F::evOpBooleanEq);
}

auto_deriv_double auto_deriv_double::operator!=(auto_deriv_double const& b) const {
    return value_only(*this, b, F::evOpBooleanNeq);
}

// ---------------------------------------------------------------------------------------------
// Static rules of the operators

namespace {

using rules::args_type;

// Goes by the number of lists alone: an operand whose derivatives are all constant zeros still
// counts as having some.
bool has_derivatives(args_type const& args) {
    return std::any_of(args.begin(), args.end(),
                       [](auto_deriv_double const& a) { return a.list_count() > 1; });
}

// Warning hook for operators that have no derivative, when their operands carry some.
void warn_non_differentiable(auto_deriv_double const& result, args_type const& args,
                             char const* sign) {
    if (has_derivatives(args)) {
        result.auto_deriv_double_warning(std::string(" \"") + sign + "\" is non-differentiable");
    }
}

// Two-operand rules built from a member operator: result := the whole temporary.
template <class Op>
void binary(auto_deriv_double& result, args_type const& args, char const* name, Op op) {
    if (args.size() != 2) {
        rules::refuse(result, std::string("need two arguments in ") + name);
        return;
    }
    result = op(args[0], args[1]);
    rules::carry_error(result, args);
}

// t(x): 1 when x is at least the threshold, else 0.
void threshold_of(emitter& e, auto_deriv_double const& x, double thresh) {
    e.list(x.get_term_list(0))
        .num(thresh)
        .op(F::evOpBooleanGte)
        .num(1.0)
        .num(0.0)
        .op(F::evOpBooleanIf);
}

// Emits [A0 B0 f one zero if]: the level `one` when the comparison holds, otherwise `zero`. The
// terms go straight into result, where binary() goes through a temporary. No derivative terms are
// emitted.
void threshold_compare(auto_deriv_double& result, args_type const& args, term::et_function f,
                       char const* sign, double one, double zero) {
    if (args.size() != 2) {
        rules::refuse(result, std::string("need two arguments in ") + sign);
        return;
    }
    warn_non_differentiable(result, args, sign);
    emitter(result, 0)
        .list(args[0].get_term_list(0))
        .list(args[1].get_term_list(0))
        .op(f)
        .num(one)
        .num(zero)
        .op(F::evOpBooleanIf);
    rules::carry_error(result, args);
}

} // namespace

// With one argument this is the unary plus, a plain copy that brings the error mark along; nothing
// needs copying when result already is that argument.
void auto_deriv_double::ADadd(auto_deriv_double& result, std::vector<auto_deriv_double> const& args,
                              granite::expression_branch&, double, double, double) {
    if (args.size() == 1) {
        if (&args[0] != &result) {
            result = args[0];
        }
        return;
    }
    binary(result, args, "+", [](auto const& a, auto const& b) { return a + b; });
}

void auto_deriv_double::ADsub(auto_deriv_double& result, std::vector<auto_deriv_double> const& args,
                              granite::expression_branch&, double, double, double) {
    // One argument means negation. The operator returns a new value, so this also works when
    // result is the argument itself.
    if (args.size() == 1) {
        result = -args[0];
        return;
    }
    binary(result, args, "-", [](auto const& a, auto const& b) { return a - b; });
}

void auto_deriv_double::ADmul(auto_deriv_double& result, std::vector<auto_deriv_double> const& args,
                              granite::expression_branch&, double, double, double) {
    binary(result, args, "*", [](auto const& a, auto const& b) { return a * b; });
}

// Multiplies any number of arguments from left to right: 2, 3 and 4 go through 2 and 6 to 24, and
// one argument is just copied. The result may be args[0] but no later argument, because the first
// assignment would overwrite that one before it is read.
void auto_deriv_double::ADmul_implicit(auto_deriv_double& result,
                                       std::vector<auto_deriv_double> const& args,
                                       granite::expression_branch&, double, double, double) {
    if (args.empty()) {
        rules::refuse(result, "need at least one argument in implicit multiplication");
        return;
    }
    if (&args[0] != &result) {
        result = args[0];
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        auto_deriv_double product = result * args[i];
        result = std::move(product);
    }
    rules::carry_error(result, args);
}

void auto_deriv_double::ADdiv(auto_deriv_double& result, std::vector<auto_deriv_double> const& args,
                              granite::expression_branch&, double, double, double) {
    binary(result, args, "/", [](auto const& a, auto const& b) { return a / b; });
}

void auto_deriv_double::ADmod(auto_deriv_double& result, std::vector<auto_deriv_double> const& args,
                              granite::expression_branch&, double, double, double) {
    // The warning is limited to the valid argument count, so that a wrong count is answered only
    // by the refusal in binary(). The rules below follow the same pattern.
    if (args.size() == 2 && has_derivatives(args)) {
        result.auto_deriv_double_warning("% (mod) is non-differentiable");
    }
    binary(result, args, "%", [](auto const& a, auto const& b) { return a % b; });
}

void auto_deriv_double::ADand(auto_deriv_double& result, std::vector<auto_deriv_double> const& args,
                              granite::expression_branch&, double, double, double) {
    if (args.size() == 2) {
        warn_non_differentiable(result, args, "&&");
    }
    binary(result, args, "&&", [](auto const& a, auto const& b) { return a && b; });
}

void auto_deriv_double::ADor(auto_deriv_double& result, std::vector<auto_deriv_double> const& args,
                             granite::expression_branch&, double, double, double) {
    if (args.size() == 2) {
        warn_non_differentiable(result, args, "||");
    }
    binary(result, args, "||", [](auto const& a, auto const& b) { return a || b; });
}

// There is no single term for this operation, so it is built as (!b && a) || (!a && b), and each
// operand's list appears twice. For a = 1, b = 0 this gives 1 || 0 = 1; for a = b = 1 it gives 0
// || 0 = 0.
void auto_deriv_double::ADxor(auto_deriv_double& result, std::vector<auto_deriv_double> const& args,
                              granite::expression_branch&, double, double, double) {
    if (args.size() == 2) {
        warn_non_differentiable(result, args, "^ (xor) ");
    }
    binary(result, args, "^",
           [](auto const& a, auto const& b) { return ((!b) && a) || ((!a) && b); });
}

void auto_deriv_double::ADnot(auto_deriv_double& result, std::vector<auto_deriv_double> const& args,
                              granite::expression_branch&, double, double, double) {
    if (args.size() != 1) {
        rules::refuse(result, "need one argument in !");
        return;
    }
    // Must come before the assignment: if result is the argument, its derivative lists are gone
    // afterwards. The error mark needs no separate step, since the operator takes it over.
    warn_non_differentiable(result, args, "!");
    result = !args[0];
}

// Defines the six comparison rules, which differ only in name, sign text and operator. OP resolves
// to the member operators above, so the lambda returns a value made of terms and not a bool.
#define GRANITE_COMPARISON_RULE(NAME, SIGN, OP)                                                    \
    void auto_deriv_double::NAME(auto_deriv_double& result,                                        \
                                 std::vector<auto_deriv_double> const& args,                       \
                                 granite::expression_branch&, double, double, double) {            \
        if (args.size() == 2) {                                                                    \
            warn_non_differentiable(result, args, SIGN);                                           \
        }                                                                                          \
        binary(result, args, SIGN, [](auto const& a, auto const& b) { return a OP b; });           \
    }

GRANITE_COMPARISON_RULE(ADge, ">=", >=)
GRANITE_COMPARISON_RULE(ADgt, ">", >)
GRANITE_COMPARISON_RULE(ADle, "<=", <=)
GRANITE_COMPARISON_RULE(ADlt, "<", <)
GRANITE_COMPARISON_RULE(ADequ, "==", ==)
GRANITE_COMPARISON_RULE(ADneq, "!=", !=)
#undef GRANITE_COMPARISON_RULE

void auto_deriv_double::ADand_thresh(auto_deriv_double& result,
                                     std::vector<auto_deriv_double> const& args,
                                     granite::expression_branch&, double thresh, double one,
                                     double zero) {
    if (args.size() != 2) {
        rules::refuse(result, "need two arguments in &");
        return;
    }
    warn_non_differentiable(result, args, "&");
    // Both operands are first reduced to 1 or 0, then combined, and only the outcome is mapped to
    // the levels `one` and `zero`. With threshold 0.5, one = 5 and zero = 0, the operands 0.7 and
    // 0.2 become 1 and 0, the conjunction is 0, and the result is 0.
    emitter e(result, 0);
    threshold_of(e, args[0], thresh);
    threshold_of(e, args[1], thresh);
    e.op(F::evOpBooleanAnd).num(one).num(zero).op(F::evOpBooleanIf);
    rules::carry_error(result, args);
}

void auto_deriv_double::ADor_thresh(auto_deriv_double& result,
                                    std::vector<auto_deriv_double> const& args,
                                    granite::expression_branch&, double thresh, double one,
                                    double zero) {
    if (args.size() != 2) {
        rules::refuse(result, "need two arguments in |");
        return;
    }
    warn_non_differentiable(result, args, "|");
    // The same steps as for "&" with a disjunction: 0.7 and 0.2 at threshold 0.5 become 1 and 0,
    // which gives the level `one`.
    emitter e(result, 0);
    threshold_of(e, args[0], thresh);
    threshold_of(e, args[1], thresh);
    e.op(F::evOpBooleanOr).num(one).num(zero).op(F::evOpBooleanIf);
    rules::carry_error(result, args);
}

void auto_deriv_double::ADnot_thresh(auto_deriv_double& result,
                                     std::vector<auto_deriv_double> const& args,
                                     granite::expression_branch&, double thresh, double one,
                                     double zero) {
    if (args.size() != 1) {
        rules::refuse(result, "need one argument in ~");
        return;
    }
    warn_non_differentiable(result, args, "~");
    // An operand below the threshold gives the level `one`, and one at or above it gives `zero`.
    emitter e(result, 0);
    threshold_of(e, args[0], thresh);
    e.op(F::evOpBooleanNot).num(one).num(zero).op(F::evOpBooleanIf);
    rules::carry_error(result, args);
}

// The threshold parameter is left unnamed because the operands are compared with each other and
// not with a threshold; only the two output levels matter. The next three rules do the same.
void auto_deriv_double::ADge_thresh(auto_deriv_double& result,
                                    std::vector<auto_deriv_double> const& args,
                                    granite::expression_branch&, double, double one, double zero) {
    threshold_compare(result, args, F::evOpBooleanGte, ">=", one, zero);
}

void auto_deriv_double::ADgt_thresh(auto_deriv_double& result,
                                    std::vector<auto_deriv_double> const& args,
                                    granite::expression_branch&, double, double one, double zero) {
    threshold_compare(result, args, F::evOpBooleanGt, ">", one, zero);
}

void auto_deriv_double::ADle_thresh(auto_deriv_double& result,
                                    std::vector<auto_deriv_double> const& args,
                                    granite::expression_branch&, double, double one, double zero) {
    threshold_compare(result, args, F::evOpBooleanLte, "<=", one, zero);
}

void auto_deriv_double::ADlt_thresh(auto_deriv_double& result,
                                    std::vector<auto_deriv_double> const& args,
                                    granite::expression_branch&, double, double one, double zero) {
    threshold_compare(result, args, F::evOpBooleanLt, "<", one, zero);
}

// The general power, where base and exponent may both have derivatives. The usual b a^(b-1) a_i +
// a^b ln(a) b_i is emitted with a^(b-1) factored out. For x^3 at x = 2 order 1 is 2^2 * ((ln 2 *
// 2) * 0 + 3 * 1) = 12.
void auto_deriv_double::ADpow(auto_deriv_double& result, std::vector<auto_deriv_double> const& args,
                              granite::expression_branch&, double, double, double) {
    if (args.size() != 2) {
        rules::refuse(result, "need two arguments in pow()");
        return;
    }
    auto_deriv_double const& a = args[0];
    auto_deriv_double const& b = args[1];
    std::uint64_t const n = max_order(a, b);
    result.set_order(n);
    term_list const a0 = a.get_term_list(0);
    term_list const b0 = b.get_term_list(0);
    emitter(result, 0).list(a0).list(b0).op(F::evFunctionPow);
    for (std::uint64_t i = 1; i <= n; ++i) {
        // a^(b-1) ((ln a a) b_i + b a_i)
        term_list const ai = a.get_term_list(i);
        term_list const bi = b.get_term_list(i);
        // No part is left out here, even when it vanishes, so the logarithm of the base is in the
        // list for a constant exponent too. ADpowconst emits none.
        emitter(result, i)
            .list(a0)
            .list(b0)
            .num(1.0)
            .op(F::evOpSubtract)
            .op(F::evFunctionPow)
            .list(a0)
            .op(F::evFunctionLog)
            .list(a0)
            .op(F::evOpMultiply)
            .list(bi)
            .op(F::evOpMultiply)
            .list(b0)
            .list(ai)
            .op(F::evOpMultiply)
            .op(F::evOpAdd)
            .op(F::evOpMultiply);
    }
    rules::carry_error(result, args);
}

// Power with an exponent taken as constant: its derivative lists only add to the number of orders
// and are otherwise ignored. For x^3 at x = -2 order 1 is (-2)^2 * 3 * 1 = 12, with no logarithm
// of the negative base.
void auto_deriv_double::ADpowconst(auto_deriv_double& result,
                                   std::vector<auto_deriv_double> const& args,
                                   granite::expression_branch&, double, double, double) {
    if (args.size() != 2) {
        rules::refuse(result, "need two arguments in pow()");
        return;
    }
    auto_deriv_double const& a = args[0];
    auto_deriv_double const& b = args[1];
    std::uint64_t const n = max_order(a, b);
    result.set_order(n);
    term_list const a0 = a.get_term_list(0);
    term_list const b0 = b.get_term_list(0);
    // A constant zero exponent makes the value 1 and every derivative 0, whatever the base. The
    // general form would contain a^(-1) * 0, which at a = 0 is infinity times zero and not 0.
    if (vanishes(*b0)) {
        emitter(result, 0).num(1.0);
        for (std::uint64_t i = 1; i <= n; ++i) {
            emitter(result, i).num(0.0);
        }
    } else {
        emitter(result, 0).list(a0).list(b0).op(F::evFunctionPow);
        for (std::uint64_t i = 1; i <= n; ++i) {
            // a^(b-1) b a_i
            emitter(result, i)
                .list(a0)
                .list(b0)
                .num(1.0)
                .op(F::evOpSubtract)
                .op(F::evFunctionPow)
                .list(b0)
                .op(F::evOpMultiply)
                .list(a.get_term_list(i))
                .op(F::evOpMultiply);
        }
    }
    rules::carry_error(result, args);
}

} // namespace granite::expression_impl
