/*
 * Gives a term its storage rules, its evaluation and its printed form. kind_ says which member of
 * data_ is in use, and code_ narrows it further for constants, functions and history terms. Terms
 * work as neighbours in contiguous storage: a function, history or branch term finds its operands
 * through the targets of the terms that follow it, so such a term cannot be evaluated apart from
 * its list. get_num_values works out how far the value slots reach, and eval then leaves its
 * result in slot 0, with operands in higher slots. Shared lists are reference counted; flatten
 * turns them back into plain terms.
 */
#include "granite/params/expression_impl/term.h"

#include "granite/params/expression_impl/history_function.h"
#include "granite/params/expression_value.h"
#include "operations.h"

#include <algorithm>
#include <ostream>

namespace granite::expression_impl {

// Turns the constant count of a select into a whole number by dropping the fraction: 2.9 gives 2.
// A negative number, NaN or a value above max_select_count gives 0, so get_num_args then sees no
// extra operands.
std::uint64_t select_count(double x) {
    // The negated comparison also catches NaN, for which x >= 0.0 is false. The test must come
    // before the cast, because converting a double that does not fit the integer type is
    // undefined.
    if (!(x >= 0.0) || x > static_cast<double>(max_select_count)) {
        return 0;
    }
    return static_cast<std::uint64_t>(x);
}

term::term(double x) : kind_(evTermConst), code_(evConstReal) {
    data_.real = new double(x);
}

term::term(std::complex<double> const& z) : kind_(evTermConst), code_(evConstComplex) {
    data_.cplx = new std::complex<double>(z);
}

term::term(std::string const& s) : kind_(evTermConst), code_(evConstText) {
    data_.text = new std::string(s);
}

term::term(std::uint64_t var_index) : kind_(evTermVar) {
    data_.index = var_index;
}

term::term(et_function f) : kind_(evTermFunc), code_(f) {
    map_function_funcptr(f);
}

// The term owns the history function it allocates here. For a code outside the three cases there
// is none, and get_num_args and eval_history_function both check for null.
term::term(et_history_function h) : kind_(evTermHistFunc), code_(h) {
    switch (h) {
    case evHistoryDdt:
        data_.hist = new history_function(history_function::evDdt);
        break;
    case evHistorySdt:
        data_.hist = new history_function(history_function::evSdt);
        break;
    case evHistoryDt:
        data_.hist = new history_function(history_function::evDt);
        break;
    default:
        break; // holds no history function
    }
}

term::term(granite::expression_branch const& b) : kind_(evTermBranch) {
    data_.branch = new granite::expression_branch(b);
}

// Keeps the address without taking ownership, so the target has to outlive this term and stay
// where it is.
term::term(term const* target) : kind_(evTermArg) {
    data_.target = target;
}

// clone overwrites the members without freeing them, which suits a term that holds nothing yet.
term::term(term const& other) {
    clone(other);
}

// Takes over the owned pointer. The source keeps its kind_ with a null pointer, which its
// destructor accepts. Being noexcept lets std::vector move terms when it grows instead of
// deep-copying them.
term::term(term&& other) noexcept : kind_(other.kind_), code_(other.code_), data_(other.data_) {
    other.data_.ptr = nullptr;
}

term& term::operator=(term const& other) {
    // Without this test, assigning a term to itself would free the very data that clone is about
    // to copy.
    if (this != &other) {
        free_local_storage();
        clone(other);
    }
    return *this;
}

term& term::operator=(term&& other) noexcept {
    if (this != &other) {
        // Must run before kind_ and code_ change, since they select the type that is deleted.
        free_local_storage();
        kind_ = other.kind_;
        code_ = other.code_;
        data_ = other.data_;
        other.data_.ptr = nullptr;
    }
    return *this;
}

term::~term() {
    free_local_storage();
}

// Like an argument term, a reference holds a target it does not own. The difference shows in eval,
// which follows a reference but does nothing for an argument term.
term term::make_reference(term const* target) {
    term t;
    t.kind_ = evTermRef;
    t.data_.target = target;
    return t;
}

// The new term holds one count on the list, given back by free_local_storage. The list must not be
// null, as it is dereferenced here.
term term::make_shared(shared_terms const* list) {
    term t;
    t.kind_ = evTermShared;
    list->acquire();
    t.data_.shared = list;
    return t;
}

void term::map_function_funcptr(et_function f) {
    // data_.fn is assigned only when the code has a routine; eval tests the pointer before it
    // calls.
    if (routine r = routine_of(f)) {
        data_.fn = r;
    }
}

// Makes this term a copy of other and assumes that it owns nothing at the time: the old pointer is
// overwritten, not freed. Assignment therefore calls free_local_storage first.
void term::clone(term const& other) {
    kind_ = other.kind_;
    code_ = other.code_;
    // This is the whole copy for a variable index, a routine or a target. For owned data the
    // switch puts a fresh object in place of the copied pointer, as otherwise two terms would
    // delete the same one.
    data_ = other.data_;
    switch (kind_) {
    case evTermConst:
        switch (code_) {
        case evConstReal:
            data_.real = other.data_.real ? new double(*other.data_.real) : nullptr;
            break;
        case evConstComplex:
            data_.cplx = other.data_.cplx ? new std::complex<double>(*other.data_.cplx) : nullptr;
            break;
        case evConstText:
            data_.text = other.data_.text ? new std::string(*other.data_.text) : nullptr;
            break;
        default:
            break;
        }
        break;
    case evTermHistFunc:
        data_.hist = other.data_.hist ? new history_function(*other.data_.hist) : nullptr;
        break;
    case evTermBranch:
        data_.branch =
            other.data_.branch ? new granite::expression_branch(*other.data_.branch) : nullptr;
        break;
    case evTermShared:
        if (data_.shared != nullptr) {
            data_.shared->acquire(); // immutable while shared: a copy shares it
        }
        break;
    default:
        break;
    }
}

// Gives up what the term owns, using kind_ and code_ to delete through the right type. kind_ stays
// as it was and the pointer becomes null, so a second call finds nothing to free.
void term::free_local_storage() {
    switch (kind_) {
    case evTermConst:
        switch (code_) {
        case evConstReal:
            delete data_.real;
            break;
        case evConstComplex:
            delete data_.cplx;
            break;
        case evConstText:
            delete data_.text;
            break;
        default:
            break;
        }
        data_.ptr = nullptr;
        break;
    case evTermHistFunc:
        delete data_.hist;
        data_.ptr = nullptr;
        break;
    case evTermBranch:
        delete data_.branch;
        data_.ptr = nullptr;
        break;
    case evTermShared:
        if (data_.shared != nullptr) {
            data_.shared->release();
        }
        data_.ptr = nullptr;
        break;
    case evTermNone:
        data_.ptr = nullptr;
        break;
    default:
        break; // variable index, routine and targets are not owned
    }
}

// Leaves the cell as it was when the term is not a constant or has lost its data to a move.
void term::get_value(granite::expression_value& cell) const {
    if (kind_ != evTermConst || data_.ptr == nullptr) {
        return;
    }
    switch (code_) {
    case evConstReal:
        cell.set_double(*data_.real);
        break;
    case evConstComplex:
        cell.set_complex(*data_.cplx);
        break;
    case evConstText:
        cell.set_string(*data_.text);
        break;
    default:
        break;
    }
}

// Reads the variable through the caller's pointer table. An index beyond the table or a null entry
// reads as 0.0.
void term::get_value(granite::expression_value& cell, value_ptrs const& vars) const {
    if (data_.index < vars.size() && vars[data_.index] != nullptr) {
        granite::expression_value const* source = vars[data_.index];
        if (source->is_real() && source->get_branch().is_null()) {
            // The common case, a real without a branch path: read it into the cell in place.
            double const x = source->get_double();
            cell.set_double(x);
            // The source has no branch path, so one left in the cell from earlier use must go.
            if (!cell.get_branch().is_null()) {
                cell.get_branch().clear();
            }
            return;
        }
        // The variable may be the cell itself; clearing it first would then lose the value that is
        // to be copied.
        if (source != &cell) {
            cell.clear();
            cell.clone(*source);
        }
        return;
    }
    cell.set_double(0.0);
}

// Tells how many of the following terms are operands. Only select needs next, the target of its
// first slot: a real constant 3.0 there gives 2 + 3 = 5, while a missing or non-constant count
// gives 2.
std::uint64_t term::get_num_args(term const* next) const {
    switch (kind_) {
    case evTermFunc:
        if (code_ == evOpSelect) {
            if (next != nullptr && next->kind_ == evTermConst && next->code_ == evConstReal &&
                next->data_.real != nullptr) {
                return 2 + select_count(*next->data_.real);
            }
            return 2;
        }
        return operand_count(code_);
    case evTermHistFunc:
        return data_.hist != nullptr ? data_.hist->get_num_args() : 0;
    default:
        return 0;
    }
}

// Raises max to the highest value slot reached when this term's result goes to slot depth. A
// two-operand function at depth 0 raises it to 2; if its second operand is another such function,
// that one starts at depth 2 and raises it to 4. Slots count from 0, so the array needs max + 1
// entries. A leaf changes nothing.
void term::get_num_values(std::uint64_t depth, std::uint64_t& max,
                          std::string const& indent) const {
    std::string const inner = indent + "    ";
    switch (kind_) {
    case evTermFunc:
    case evTermHistFunc: {
        // Only select reads its first slot (the count); other terms may have no slot at all.
        term const* first =
            kind_ == evTermFunc && code_ == evOpSelect ? (this + 1)->data_.target : nullptr;
        std::uint64_t const n = get_num_args(first);
        max = std::max(max, depth + n);
        // Operand i is the i-th term after this one and gets slot depth + i as its result slot.
        for (std::uint64_t i = 1; i <= n; ++i) {
            if (term const* target = (this + i)->data_.target) {
                target->get_num_values(depth + i, max, inner);
            }
        }
        break;
    }
    case evTermBranch:
        // A branch writes its wrapped term's result straight into its own slot, so the depth does
        // not grow. The same holds for a reference below.
        if (term const* target = (this + 1)->data_.target) {
            target->get_num_values(depth, max, inner);
        }
        break;
    case evTermArg:
    case evTermRef:
        if (data_.target != nullptr) {
            data_.target->get_num_values(depth, max, inner);
        }
        break;
    default:
        break;
    }
}

// Writes the result to values[0]. Routines receive this as well as the slots, because they reach
// their operands through the terms behind it. Argument, shared and empty terms do nothing here, so
// shared lists must be flattened before evaluation.
void term::eval(granite::expression_value** values, value_ptrs const& vars, bool track) const {
    switch (kind_) {
    case evTermConst:
        get_value(*values[0]);
        break;
    case evTermVar:
        get_value(*values[0], vars);
        break;
    case evTermFunc:
        if (data_.fn != nullptr) {
            data_.fn(values, this, vars, track);
        }
        break;
    case evTermHistFunc:
        eval_history_function(values, this, vars, track);
        break;
    case evTermBranch:
        eval_branch(values, this, vars, track);
        break;
    case evTermRef:
        if (data_.target != nullptr) {
            data_.target->eval(values, vars, track);
        }
        break;
    default:
        break;
    }
}

void term::eval_branch(granite::expression_value** values, term const* self, value_ptrs const& vars,
                       bool track) const {
    term const* wrapped = (self + 1)->data_.target;
    // Without tracking, the wrapped term is evaluated as if the branch were not there, and the
    // paths are left alone.
    if (!track) {
        wrapped->eval(values, vars, false);
        return;
    }
    // Clears a path left from earlier use, which would otherwise be joined to this term's own path
    // below.
    values[0]->get_branch().clear();
    wrapped->eval(values, vars, true);
    granite::expression_branch const* own = self->data_.branch;
    if (own != nullptr && !own->is_null()) {
        // The sum starts from this term's path and adds the one the wrapped term left, so outer
        // branches come before inner ones. It is built in a local copy because the path in
        // values[0] is still being read.
        granite::expression_branch path(*own);
        path += values[0]->get_branch();
        values[0]->get_branch() = std::move(path);
    }
}

void term::eval_history_function(granite::expression_value** values, term const* self,
                                 value_ptrs const& vars, bool track) const {
    history_function const* h = self->data_.hist;
    if (h == nullptr) {
        return;
    }
    // History functions with no argument or one are evaluated; other counts leave the slots
    // untouched.
    switch (h->get_num_args()) {
    case 0:
        h->eval(values);
        break;
    case 1:
        (self + 1)->data_.target->eval(values + 1, vars, track);
        // The argument was evaluated from slot 1 upwards, matching the depth + 1 of
        // get_num_values, which keeps slot 0 for the result.
        h->eval(values, *values[1]);
        break;
    default:
        break;
    }
}

// Passes the slots on unshifted, so the operand's result becomes this term's result. The target
// comes from the next term, unlike evTermRef, which holds its own.
void term::eval_reference(granite::expression_value** values, term const* self,
                          value_ptrs const& vars, bool track) const {
    (self + 1)->data_.target->eval(values, vars, track);
}

// Counts the term and the data it owns. Targets and shared lists add nothing beyond the term
// itself, and text counts by capacity, not by length.
std::uint64_t term::get_mem_usage() const {
    std::uint64_t bytes = sizeof(term);
    switch (kind_) {
    case evTermConst:
        if (data_.ptr != nullptr) {
            switch (code_) {
            case evConstReal:
                bytes += sizeof(double);
                break;
            case evConstComplex:
                bytes += 2 * sizeof(double);
                break;
            case evConstText:
                bytes += data_.text->capacity();
                break;
            default:
                break;
            }
        }
        break;
    case evTermHistFunc:
        if (data_.hist != nullptr) {
            bytes += sizeof(history_function);
        }
        break;
    case evTermBranch:
        if (data_.branch != nullptr) {
            bytes += sizeof(granite::expression_branch) + data_.branch->entry_bytes();
        }
        break;
    default:
        break;
    }
    return bytes;
}

char const* term::function_name(std::uint32_t f) {
    // Indexed by the numeric function code, so the order must follow et_function: code 7 prints as
    // select. A new code needs its name at the same position. A code past the end gives an empty
    // string.
    static char const* const fsNames[] = {"+",           "-",
                                          "neg",         "*",
                                          "/",           "sign",
                                          "int",         "select",
                                          "square",      "&&",
                                          "||",          "!",
                                          ">",           ">=",
                                          "<",           "<=",
                                          "==",          "!=",
                                          "if",          "none",
                                          "abs",         "acos",
                                          "acosh",       "asin",
                                          "asinh",       "atan",
                                          "atanh",       "ceil",
                                          "cos",         "cosh",
                                          "exp",         "floor",
                                          "limit",       "limit_select",
                                          "log",         "log10",
                                          "max",         "min",
                                          "mod",         "pow",
                                          "rnorm",       "round",
                                          "runif",       "sin",
                                          "sinh",        "sqrt",
                                          "tan",         "tanh",
                                          "conv_real",   "conv_imag",
                                          "conv_phase",  "conv_mag",
                                          "conv_mag_db", "none"};
    return f < std::size(fsNames) ? fsNames[f] : "";
}

// Prints targets by recursion, so an argument or reference shows the whole term it points to; a
// null target leaves its place blank.
std::ostream& operator<<(std::ostream& os, term const& t) {
    switch (t.get_kind()) {
    case evTermConst:
        switch (t.get_code()) {
        case evConstReal:
            return os << "term(const double:" << t.get_real() << ")";
        case evConstComplex:
            return os << "term(const complex:" << t.get_complex() << ")";
        case evConstText:
            return os << "term(const string:" << t.get_text() << ")";
        default:
            return os;
        }
    case evTermVar:
        return os << "term(var:" << t.get_var_index() << ")";
    case evTermFunc:
        return os << "term(func:" << term::function_name(t.get_code()) << ")";
    case evTermHistFunc:
        os << "term(hist func:";
        if (t.get_history() != nullptr) {
            os << *t.get_history();
        }
        return os << ")";
    case evTermBranch:
        os << "term(branch: ";
        if (t.get_branch() != nullptr) {
            os << *t.get_branch();
        } else {
            os << "#(...)";
        }
        return os << ")";
    case evTermArg:
        os << "term(arg: ";
        if (t.get_target() != nullptr) {
            os << *t.get_target();
        }
        return os << ")";
    case evTermRef:
        os << "term(ref: ";
        if (t.get_target() != nullptr) {
            os << *t.get_target();
        }
        return os << ")";
    case evTermNone:
        return os << "term(none)";
    case evTermShared: {
        os << "term(shared:";
        if (t.get_shared() != nullptr) {
            // Flattening first prints nested shared lists as one run of terms, without a level of
            // recursion for each list.
            for (term const& inner : flatten(t.get_shared()->terms)) {
                os << ' ' << inner;
            }
        }
        return os << ")";
    }
    }
    return os;
}

void shared_terms::release() const {
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier use of the list visible before it is
    // deleted.
    if (refs.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    // Freeing a list releases the lists its shared terms stand for: collect those on a list
    // of this thread instead of recursing, so that a chain as deep as the expression is safe.
    thread_local shared_terms const* fsPending = nullptr;
    thread_local bool fsFreeing = false;
    // True when this call comes from a term destroyed by the delete below, on the same thread. The
    // list is only queued, and the outer call frees it.
    if (fsFreeing) {
        next_free = fsPending;
        fsPending = this;
        return;
    }
    fsFreeing = true;
    shared_terms const* s = this;
    while (s != nullptr) {
        delete s;
        // Read after the delete, which may have queued more lists. If A holds B and B holds C,
        // deleting A queues B, and deleting B queues C, so the call depth stays the same for a
        // chain of any length.
        s = fsPending;
        if (s != nullptr) {
            fsPending = s->next_free;
        }
    }
    fsFreeing = false;
}

// Replaces shared terms by the terms they stand for, to any depth and in order: a, shared(b, c), d
// becomes a, b, c, d. An explicit stack of ranges takes the place of recursion. The terms are
// copied, so constants and history functions in the result are separate objects.
std::vector<term> flatten(std::vector<term> const& list) {
    std::vector<term> out;
    struct range {
        term const* next;
        term const* end;
    };
    std::vector<range> open{{list.data(), list.data() + list.size()}};
    while (!open.empty()) {
        range& r = open.back();
        if (r.next == r.end) {
            open.pop_back();
            continue;
        }
        // Steps past the term before a push, because push_back may move the stack and leave r
        // dangling. t stays valid, as it refers to the term list and not to the stack.
        term const& t = *r.next++;
        if (shared_terms const* s = t.get_shared()) {
            open.push_back({s->terms.data(), s->terms.data() + s->terms.size()});
        } else {
            out.push_back(t);
        }
    }
    return out;
}

// Looks at the top level of the list, which is enough: a nested shared list can only be reached
// through a shared term there.
bool has_shared(std::vector<term> const& list) {
    return std::any_of(list.begin(), list.end(),
                       [](term const& t) { return t.get_kind() == evTermShared; });
}

} // namespace granite::expression_impl
