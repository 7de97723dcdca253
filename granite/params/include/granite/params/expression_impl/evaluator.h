// The executable form of one compiled term list. The postfix list is laid out once into a fixed
// array of terms in prefix order (each function term directly followed by one operand slot per
// operand) together with the fixed working cells it evaluates on; after that, evaluating
// allocates nothing (for real results).
//
//   evaluator e;
//   e.copy_from_term_list(*value.get_term_list(0));
//   e.set_return_value_ptr(&cell);        // optional: the result is written into cell
//   expression_value* r = e.eval(vars, false);
//
// The optimiser rewrites the terms of the array in place; copies are deep and re-point every
// operand slot into their own array. An evaluator belongs to one thread at a time.
#pragma once

#include "granite/params/export.h"
#include "granite/params/expression_impl/term.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

namespace granite {
class expression_value;
}

namespace granite::expression_impl {

class GRANITE_PARAMS_API evaluator {
public:
    evaluator() = default;
    evaluator(evaluator const& other);
    evaluator& operator=(evaluator const& other);
    ~evaluator();

    // Becomes an independent deep copy of other (working cells fresh, the bound return cell
    // shared).
    void clone(evaluator const& other);
    // Releases terms, cells and slots; the evaluator is empty again (return cell unbound).
    void clear();

    // Builds from a postfix list (its shared terms flattened first): extract_sizes,
    // allocate_memory, assign_memory, the working cell count, allocate_values. An empty list
    // (or one that yields no value) evaluates to the real 0. A list whose operations lack
    // operands throws std::invalid_argument. The steps themselves take flat lists.
    void copy_from_term_list(std::vector<term> const& list);
    std::uint64_t extract_sizes(std::vector<term> const& list);
    void allocate_memory();
    void assign_memory(std::vector<term> const& list);
    void allocate_values();

    // Binds the caller's result cell (slot 0 of the working stack); null unbinds.
    void set_return_value_ptr(granite::expression_value* cell);

    // Runs the root term; returns the result cell (the bound return cell, or working cell 0).
    // The caller guarantees the evaluator is built.
    granite::expression_value* eval(value_ptrs const& vars, bool track) const;

    // The variable cell when the whole list is one variable term, else null. Throws
    // std::out_of_range for a variable index beyond vars.
    [[nodiscard]] granite::expression_value* get_const_variable_ptr(value_ptrs const& vars) const;

    // History terms: set the present time, reset every number, accept the present point.
    void set_time(double t);
    void reset_history();
    void advance_history();

    [[nodiscard]] std::uint64_t get_mem_usage() const;

    [[nodiscard]] bool is_built() const { return root_ != nullptr; }
    [[nodiscard]] term* get_root() const { return root_; }
    // Moves the root (the optimiser's forwarding of a whole list); t must be a slot of this array.
    void set_root(term* t) { root_ = t; }
    [[nodiscard]] term* get_terms() const { return terms_.get(); }
    [[nodiscard]] std::uint64_t get_term_count() const { return term_count_; }
    [[nodiscard]] std::uint64_t get_value_count() const { return value_count_; }
    [[nodiscard]] granite::expression_value** get_value_slots() const { return value_slots_.get(); }
    // The cell that receives the result: the bound return cell or working cell 0; null when
    // the evaluator is not built and no cell is bound.
    [[nodiscard]] granite::expression_value* get_result() const;
    [[nodiscard]] granite::expression_value* get_return_value_ptr() const { return return_cell_; }

private:
    std::unique_ptr<term[]> terms_;
    term* terms_end_ = nullptr;
    term* root_ = nullptr;
    std::uint64_t term_count_ = 0;
    std::unique_ptr<granite::expression_value[]> values_;
    std::unique_ptr<granite::expression_value*[]> value_slots_;
    granite::expression_value* return_cell_ = nullptr;
    std::uint64_t value_count_ = 0;
};

// Every slot with the term printer, separated by one blank.
GRANITE_PARAMS_API std::ostream& operator<<(std::ostream& os, evaluator const& e);

} // namespace granite::expression_impl
