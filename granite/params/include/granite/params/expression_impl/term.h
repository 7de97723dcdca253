// The unit of compiled expression code. Compiled lists hold terms in postfix order (operands
// first, then the function term). A shared term stands, in place, for all the terms of another
// list, so that a rule can use an operand's list without copying it: a list reads as its
// flattened form (flatten). An evaluation array holds terms in prefix order: each function or
// history term is followed by one argument term per operand, each branch term by one argument
// term for what it wraps. A term evaluated at stack position p writes its result into
// *values[0] (cell p) and uses the cells above as scratch; operand i is evaluated at p + i.
#pragma once

#include "granite/params/export.h"
#include "granite/params/expression_branch.h"

#include <boost/container/small_vector.hpp>

#include <atomic>
#include <complex>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace granite {
class expression_value;
}

namespace granite::expression_impl {

class term;
class history_function;
struct shared_terms;

// The expression's variable cells, indexed by variable terms. The first slot is held in place:
// most expressions read one name, and every expression and every copy of one would allocate
// for it. Nothing keeps the array's address: evaluation is handed it each time.
using value_ptrs = boost::container::small_vector<granite::expression_value*, 1>;
// The caller's cells receiving the results, by index (null: the program's own cell). The
// value's slot is held in place: most expressions have no derivatives, and every expression
// is made with that one slot.
using result_cells = boost::container::small_vector<granite::expression_value*, 1>;
// Evaluation routine of an operation: values is the stack at the function term's position.
using routine = void (*)(granite::expression_value** values, term const* self,
                         value_ptrs const& vars, bool track);

enum et_term_kind : std::uint32_t {
    evTermConst = 0,
    evTermVar = 1,
    evTermFunc = 2,
    evTermHistFunc = 3,
    evTermBranch = 4,
    evTermArg = 5, // operand slot, only in evaluation arrays
    evTermRef = 6, // stands for another term, written by the optimiser
    evTermNone = 7,
    evTermShared = 8, // the terms of a shared list, in place; never in evaluation arrays
};

enum et_const_code : std::uint32_t {
    evConstReal = 0,
    evConstComplex = 1,
    evConstText = 2,
};

class GRANITE_PARAMS_API term {
public:
    enum et_function : std::uint32_t {
        evOpAdd = 0,
        evOpSubtract = 1,
        evOpNegate = 2,
        evOpMultiply = 3,
        evOpDivide = 4,
        evOpSign = 5,
        evOpInteger = 6,
        evOpSelect = 7,
        evOpSquare = 8,
        evOpBooleanAnd = 9,
        evOpBooleanOr = 10,
        evOpBooleanNot = 11,
        evOpBooleanGt = 12,
        evOpBooleanGte = 13,
        evOpBooleanLt = 14,
        evOpBooleanLte = 15,
        evOpBooleanEq = 16,
        evOpBooleanNeq = 17,
        evOpBooleanIf = 18,
        evOpNone = 19,
        evFunctionAbs = 20,
        evFunctionAcos = 21,
        evFunctionAcosh = 22,
        evFunctionAsin = 23,
        evFunctionAsinh = 24,
        evFunctionAtan = 25,
        evFunctionAtanh = 26,
        evFunctionCeil = 27,
        evFunctionCos = 28,
        evFunctionCosh = 29,
        evFunctionExp = 30,
        evFunctionFloor = 31,
        evFunctionLimit = 32,
        evFunctionLimitSelect = 33,
        evFunctionLog = 34,
        evFunctionLog10 = 35,
        evFunctionMax = 36,
        evFunctionMin = 37,
        evFunctionMod = 38,
        evFunctionPow = 39,
        evFunctionRnorm = 40,
        evFunctionRound = 41,
        evFunctionRunif = 42,
        evFunctionSin = 43,
        evFunctionSinh = 44,
        evFunctionSqrt = 45,
        evFunctionTan = 46,
        evFunctionTanh = 47,
        evFunctionConvReal = 48,
        evFunctionConvImag = 49,
        evFunctionConvPhase = 50,
        evFunctionConvMag = 51,
        evFunctionConvMagDb = 52,
        evFunctionNone = 53,
    };

    enum et_history_function : std::uint32_t {
        evHistoryDdt = 0,
        evHistorySdt = 1,
        evHistoryDt = 2,
    };

    term() = default; // none term
    explicit term(double x);
    explicit term(std::complex<double> const& z);
    explicit term(std::string const& s);
    explicit term(char const* s) : term(std::string(s)) {}
    explicit term(std::uint64_t var_index);
    explicit term(et_function f);
    explicit term(et_history_function h);
    explicit term(granite::expression_branch const& b);
    // An argument term (operand slot) designating target.
    explicit term(term const* target);
    term(term const& other);
    term(term&& other) noexcept;
    term& operator=(term const& other);
    term& operator=(term&& other) noexcept;
    ~term();

    // A reference term standing for target (the optimiser's forwarding).
    static term make_reference(term const* target);
    // A shared term standing for the terms of list, which it keeps alive (list must not change
    // while it is shared).
    static term make_shared(shared_terms const* list);

    // Binds the evaluation routine of f; values without one leave the routine unchanged.
    void map_function_funcptr(et_function f);
    // Becomes a deep copy of other; this term must hold no storage (clear() first).
    void clone(term const& other);
    // Releases owned storage (constants, history function, branch object); kind and code stay.
    void clear() { free_local_storage(); }
    void free_local_storage();

    // Loads a constant into cell (real in place, complex and text owned); the cell's branch
    // path is left alone. Other kinds leave the cell unchanged.
    void get_value(granite::expression_value& cell) const;
    // Loads a variable: the cell becomes a copy of vars[index], or the real 0 when the index
    // is out of range or the pointer is null.
    void get_value(granite::expression_value& cell, value_ptrs const& vars) const;

    // Operand slots: the table count for function terms (2 + N for select, N read from next
    // when it is a real constant), the history function's count, 0 for everything else.
    [[nodiscard]] std::uint64_t get_num_args(term const* next) const;
    // Raises max to the deepest stack position this term reaches, starting at depth.
    void get_num_values(std::uint64_t depth, std::uint64_t& max, std::string const& indent) const;

    // Evaluates this term at values[0]; see the class comment for the stack discipline.
    void eval(granite::expression_value** values, value_ptrs const& vars, bool track) const;
    void eval_branch(granite::expression_value** values, term const* self, value_ptrs const& vars,
                     bool track) const;
    void eval_history_function(granite::expression_value** values, term const* self,
                               value_ptrs const& vars, bool track) const;
    void eval_reference(granite::expression_value** values, term const* self,
                        value_ptrs const& vars, bool track) const;

    // Bytes of the record plus what it owns.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // The optimiser: folds constant operations and drops neutral operands below and at this
    // term of an evaluation array, in place, never changing what the array computes for any
    // binding of its variables. `referring` is the operand slot through which this term was
    // reached, or an empty term for the root of a list (the root may then become a reference
    // term, whose target the caller takes as the new root). `kinds`, when given, tells per
    // variable index what the variable certainly holds (the expression_value kind bit real,
    // complex or text; 0 for unknown); without it nothing is assumed of variables. A fold
    // that evaluation would reject is left to evaluation, which reports it.
    void optimize(term& referring, std::vector<std::uint8_t> const* kinds = nullptr);
    // Becomes a constant holding a copy of v when v is real, complex or text (releasing what
    // the term owned); any other kind leaves the term unchanged.
    void change_to_const_value(granite::expression_value const& v);
    // The optimiser's rewrite of a function term into another operation (its routine bound
    // anew); the operand slots stay.
    void change_function(et_function f);

    [[nodiscard]] et_term_kind get_kind() const { return kind_; }
    [[nodiscard]] std::uint32_t get_code() const { return code_; }
    [[nodiscard]] et_function get_function() const { return static_cast<et_function>(code_); }
    [[nodiscard]] routine get_routine() const { return kind_ == evTermFunc ? data_.fn : nullptr; }
    [[nodiscard]] std::uint64_t get_var_index() const { return data_.index; }
    // The target of an argument or reference term.
    [[nodiscard]] term const* get_target() const { return data_.target; }
    // Re-points an argument or reference term (used when an evaluation array is copied).
    void set_target(term const* target) { data_.target = target; }
    [[nodiscard]] history_function* get_history() const {
        return kind_ == evTermHistFunc ? data_.hist : nullptr;
    }
    [[nodiscard]] granite::expression_branch const* get_branch() const {
        return kind_ == evTermBranch ? data_.branch : nullptr;
    }
    // The list a shared term stands for, else null.
    [[nodiscard]] shared_terms const* get_shared() const {
        return kind_ == evTermShared ? data_.shared : nullptr;
    }
    [[nodiscard]] bool is_const() const { return kind_ == evTermConst; }
    // For constants of the matching code only.
    [[nodiscard]] double get_real() const { return *data_.real; }
    [[nodiscard]] std::complex<double> const& get_complex() const { return *data_.cplx; }
    [[nodiscard]] std::string const& get_text() const { return *data_.text; }

    // The printed name of an operation ("+", "neg", "sin", ...); "" above the enumeration.
    static char const* function_name(std::uint32_t f);

private:
    union payload {
        void* ptr;
        double* real;
        std::complex<double>* cplx;
        std::string* text;
        std::uint64_t index;
        routine fn;
        history_function* hist;
        granite::expression_branch* branch;
        term const* target;
        shared_terms const* shared;
    };

    et_term_kind kind_ = evTermNone;
    std::uint32_t code_ = 0;
    payload data_{nullptr};
};

GRANITE_PARAMS_API std::ostream& operator<<(std::ostream& os, term const& t);

// A list of terms held by reference count: by the values whose lists they are and by the shared
// terms that stand for them. Immutable while shared. Releasing the last reference frees a chain
// of nested lists without recursion.
struct GRANITE_PARAMS_API shared_terms {
    std::vector<term> terms;
    mutable std::atomic<std::uint32_t> refs{1};

    void acquire() const { refs.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; frees the list (and what only it held) at the last.
    void release() const;

    // Pending frees while a release is running (an intrusive list, so freeing never allocates).
    mutable shared_terms const* next_free = nullptr;
};

// The terms of list with every shared term replaced by the terms it stands for (deep copies).
// Iterative: the nesting of shared lists may be as deep as the expression.
[[nodiscard]] GRANITE_PARAMS_API std::vector<term> flatten(std::vector<term> const& list);
// True when list holds a shared term at its top level.
[[nodiscard]] GRANITE_PARAMS_API bool has_shared(std::vector<term> const& list);

// The largest argument count a select term honours; far beyond what a text can hold.
GRANITE_PARAMS_API inline constexpr std::uint64_t max_select_count = std::uint64_t{1} << 24;
// The count N of a select term read from a real: the truncated value when it lies in
// [0, max_select_count], else 0. Negative, not-a-number and huge values are compared, never
// cast (a cast would be undefined).
[[nodiscard]] GRANITE_PARAMS_API std::uint64_t select_count(double x);

} // namespace granite::expression_impl
