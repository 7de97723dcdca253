/*
 * Lays a postfix list of terms out as one array of slots that can be evaluated again and again,
 * and holds the value cells an evaluation writes into. A build runs in a fixed order: count the
 * slots, allocate them, fill them from the back, then let the root say how many cells it needs.
 * Copying repeats the array and redirects the pointers inside it, so source and copy do not depend
 * on each other's slots. The result sits behind value slot 0, which may point to a cell bound by
 * the caller instead of an own one.
 */
#include "granite/params/expression_impl/evaluator.h"

#include "granite/params/expression_impl/history_function.h"
#include "granite/params/expression_value.h"

#include <ostream>
#include <stdexcept>

namespace granite::expression_impl {

namespace {

// The operand count of a list term, read as the evaluator lays it out: the preceding list term
// tells a select term its argument count (the first term is passed itself).
std::uint64_t operand_slots(std::vector<term> const& list, std::size_t i) {
    term const& t = list[i];
    return t.get_num_args(i == 0 ? &t : &list[i - 1]);
}

[[noreturn]] void malformed(char const* what) {
    throw std::invalid_argument(
        std::string("granite::expression_impl::evaluator: malformed term list: ") + what);
}

// Whether the list leaves a value at all (a list of none terms only does not).
bool yields_value(std::vector<term> const& list) {
    for (term const& t : list) {
        // Branch, operand and reference terms fall to the default, so a list of only those also
        // counts as computing nothing.
        switch (t.get_kind()) {
        case evTermConst:
        case evTermVar:
        case evTermFunc:
        case evTermHistFunc:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

evaluator::evaluator(evaluator const& other) {
    clone(other);
}

evaluator& evaluator::operator=(evaluator const& other) {
    // The test has to come before clear(), which would otherwise empty the source; the one inside
    // clone() would be too late.
    if (this != &other) {
        clear();
        clone(other);
    }
    return *this;
}

evaluator::~evaluator() {
    clear();
}

// The binding to the caller's result cell goes too, so code that wants to keep it must save it
// first, as copy_from_term_list does.
void evaluator::clear() {
    terms_.reset();
    terms_end_ = nullptr;
    root_ = nullptr;
    term_count_ = 0;
    value_slots_.reset();
    values_.reset();
    return_cell_ = nullptr;
    value_count_ = 0;
}

void evaluator::clone(evaluator const& other) {
    if (this == &other) {
        return;
    }
    clear();
    term_count_ = other.term_count_;
    value_count_ = other.value_count_;
    // The binding is copied as a pointer: source and copy share the bound cell until one of them
    // is bound elsewhere.
    return_cell_ = other.return_cell_;
    if (term_count_ != 0) {
        terms_ = std::make_unique<term[]>(term_count_);
        terms_end_ = terms_.get() + term_count_;
        term const* const source = other.terms_.get();
        for (std::uint64_t i = 0; i < term_count_; ++i) {
            term& t = terms_[i];
            t = source[i];
            // Operand slots and references point into the source array: re-point them to the
            // slot of the same index here.
            if ((t.get_kind() == evTermArg || t.get_kind() == evTermRef) &&
                t.get_target() != nullptr) {
                // The distance from the start of the source array is kept, so a target in source
                // slot 4 becomes slot 4 of this array.
                t.set_target(terms_.get() + (t.get_target() - source));
            }
        }
        root_ = other.root_ == nullptr ? nullptr : terms_.get() + (other.root_ - source);
    }
    // The cells are new; results held in the source's own cells are not carried over.
    if (value_count_ != 0) {
        allocate_values();
    }
}

// Must count exactly the slots assign_memory places. A list [v c op] with a two-operand op needs 1
// + 1 + (1 + 2) = 5: each leaf, the operation, and one operand slot per argument.
std::uint64_t evaluator::extract_sizes(std::vector<term> const& list) {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        switch (list[i].get_kind()) {
        case evTermFunc:
        case evTermHistFunc:
            count += 1 + operand_slots(list, i);
            break;
        case evTermBranch:
            // One slot for the branch itself and one that refers to what it wraps.
            count += 2;
            break;
        default:
            count += 1;
            break;
        }
    }
    term_count_ = count;
    return count;
}

void evaluator::allocate_memory() {
    terms_ = std::make_unique<term[]>(term_count_);
    terms_end_ = terms_.get() + term_count_;
    root_ = terms_.get();
}

void evaluator::assign_memory(std::vector<term> const& list) {
    // Filled from the last slot towards the first; `open` holds the start slot of every
    // sub-expression not yet consumed, the latest on top.
    std::vector<term*> open;
    // For [v c op] in five slots, v lands in slot 4 and c in slot 3, the operand slots for c and v
    // in 2 and 1, and op in slot 0. An operation thus stands directly before its operand slots,
    // which read in source order.
    open.reserve(term_count_);
    term* cursor = terms_end_;
    auto place = [&](term&& t) {
        if (cursor == terms_.get()) {
            malformed("more terms than slots");
        }
        --cursor;
        *cursor = std::move(t);
        return cursor;
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        term const& t = list[i];
        switch (t.get_kind()) {
        case evTermConst:
        case evTermVar:
            open.push_back(place(term(t)));
            break;
        case evTermFunc:
        case evTermHistFunc: {
            std::uint64_t const n = operand_slots(list, i);
            // Checked first because the loop below indexes down from the top of the stack.
            if (open.size() < n) {
                malformed("an operation lacks operands");
            }
            for (std::uint64_t k = 0; k < n; ++k) {
                // The last operand goes in first, since filling backwards reverses the order
                // again.
                place(term(open[open.size() - 1 - k]));
            }
            // The operation takes the place of its n operands on the stack, as one sub-expression.
            open.resize(open.size() - n);
            open.push_back(place(term(t)));
            break;
        }
        case evTermBranch: {
            if (open.empty()) {
                malformed("a branch wraps nothing");
            }
            place(term(open.back()));
            // The branch replaces the entry it wraps, so the stack keeps its height.
            open.back() = place(term(t));
            break;
        }
        default:
            // Operand slots, references and none terms keep an empty slot.
            place(term());
            break;
        }
    }
    // A list such as [a b] leaves two entries and is refused here.
    if (open.size() != 1) {
        malformed("the list does not leave exactly one value");
    }
    // Not necessarily slot 0: for a constant followed by a none term, the empty slot is slot 0 and
    // the root is slot 1.
    root_ = open.back();
}

void evaluator::allocate_values() {
    values_ = std::make_unique<granite::expression_value[]>(value_count_);
    value_slots_ = std::make_unique<granite::expression_value*[]>(value_count_);
    for (std::uint64_t i = 0; i < value_count_; ++i) {
        value_slots_[i] = &values_[i];
    }
    if (return_cell_ != nullptr && value_count_ != 0) {
        // Own cell 0 stays allocated, so that set_return_value_ptr can go back to it when the
        // binding is removed.
        value_slots_[0] = return_cell_;
    }
}

void evaluator::copy_from_term_list(std::vector<term> const& list) {
    granite::expression_value* const bound = return_cell_;
    clear();
    return_cell_ = bound;
    // A list that computes nothing (a rule that built nothing) reads as the real 0.
    static std::vector<term> const fsZero{term(0.0)};
    // Stays empty when nothing is shared, and the list is then used directly without a copy.
    std::vector<term> flat;
    if (has_shared(list)) {
        flat = flatten(list);
    }
    std::vector<term> const& input = flat.empty() ? list : flat;
    std::vector<term> const& source = yields_value(input) ? input : fsZero;
    extract_sizes(source);
    allocate_memory();
    try {
        assign_memory(source);
    } catch (...) {
        // A half-filled array must not stay behind; the evaluator ends up empty but keeps its
        // bound result cell.
        clear();
        return_cell_ = bound;
        throw;
    }
    std::uint64_t max = 0;
    root_->get_num_values(0, max, "");
    // max is the highest cell index in use, so an index of 2 means three cells.
    value_count_ = max + 1;
    allocate_values();
}

void evaluator::set_return_value_ptr(granite::expression_value* cell) {
    // Before a build the pointer is only remembered, and allocate_values puts it in place. The
    // cell is not owned here.
    return_cell_ = cell;
    if (value_slots_ != nullptr && value_count_ != 0) {
        value_slots_[0] = cell != nullptr ? cell : &values_[0];
    }
}

granite::expression_value* evaluator::get_result() const {
    if (value_slots_ != nullptr) {
        return value_slots_[0];
    }
    return return_cell_;
}

granite::expression_value* evaluator::eval(value_ptrs const& vars, bool track) const {
    // Needs a list built before, because the root is used without a test.
    root_->eval(value_slots_.get(), vars, track);
    return value_slots_[0];
}

granite::expression_value* evaluator::get_const_variable_ptr(value_ptrs const& vars) const {
    // Only a root that is a bare variable has such a cell; any other root gives null.
    if (root_ == nullptr || root_->get_kind() != evTermVar) {
        return nullptr;
    }
    return vars.at(root_->get_var_index());
}

void evaluator::set_time(double t) {
    // An empty evaluator has both pointers null, so the loop does not run.
    for (term* s = terms_.get(); s != terms_end_; ++s) {
        if (history_function* h = s->get_history()) {
            h->set_time(t);
        }
    }
}

void evaluator::reset_history() {
    for (term* s = terms_.get(); s != terms_end_; ++s) {
        if (history_function* h = s->get_history()) {
            h->reset_history();
        }
    }
}

void evaluator::advance_history() {
    for (term* s = terms_.get(); s != terms_end_; ++s) {
        if (history_function* h = s->get_history()) {
            h->advance_history();
        }
    }
}

std::uint64_t evaluator::get_mem_usage() const {
    // An estimate from fixed weights, not from sizeof: 5 terms with 3 cells give 64 + 80 + 96 + 24
    // = 264 bytes before the terms' and branches' own shares.
    std::uint64_t bytes = 64;
    if (terms_ != nullptr) {
        bytes += 16 * term_count_;
        for (std::uint64_t i = 0; i < term_count_; ++i) {
            bytes += terms_[i].get_mem_usage();
        }
    }
    if (values_ != nullptr) {
        bytes += 32 * value_count_;
        for (std::uint64_t i = 0; i < value_count_; ++i) {
            if (!values_[i].get_branch().is_null()) {
                bytes += values_[i].get_branch().entry_bytes();
            }
        }
    }
    if (value_slots_ != nullptr) {
        bytes += 8 * value_count_;
    }
    return bytes;
}

std::ostream& operator<<(std::ostream& os, evaluator const& e) {
    // Printed in slot order, so an operation comes before its operands, unlike in the list it was
    // built from.
    for (std::uint64_t i = 0; i < e.get_term_count(); ++i) {
        if (i != 0) {
            os << ' ';
        }
        os << e.get_terms()[i];
    }
    return os;
}

} // namespace granite::expression_impl
