// granite::expression: one expression of the expression language, compiled once and evaluated
// many times, with automatic partial derivatives. Every netlist stage, parameter scope, the
// engine and the device models use it.
//
// Plain use:
//   granite::expression e("a*sin(x)+b");   // parses and compiles; registers a, x and b
//   e.set_variable("a", 2.0);              // bind by value ...
//   e.set_variable_ptr("x", &x_storage);   // ... or to caller storage, read at every eval
//   double v = e.eval()->get_double();     // unbound names read as 0
//
// With derivatives (device models, source functions):
//   std::uint64_t k = e.mark_param_independent("x");   // x is independent variable k (1, 2, ...)
//   e.enable_derivatives();                             // next init compiles value + d/dx_k
//   e.set_result_ptr(&value_cell, 0);                   // results land in caller cells
//   e.set_result_ptr(&dx_cell, k);
//   e.eval_all();                                       // each iteration: fills both cells
//
// Evaluation index n: 0 the value, k (1 <= k <= get_deriv_count()) the partial derivative with
// respect to independent variable k. Binding values never compiles again; changing what the
// compiled terms depend on (a user function, an independent variable, the derivative switch)
// compiles once more at the next evaluation. Compiling takes time and memory in proportion to
// the text; the value and all derivatives are evaluated by one pass over a flat array of
// operations, each sub-result they share computed once (eval_all). A real result is evaluated
// without allocating.
//
// Errors: a syntax or compile error, and a value kind an operation rejects during evaluation,
// send "EXPRESSION-99" (with "EXPRESSION-100" or "EXPRESSION-101" where they apply) on
// "granite/packet/error" and throw granite::invalid_expression. An index beyond the compiled
// sub-expressions throws std::out_of_range. Asking about a name the text does not use sends
// "EXPRESSION-4" or "EXPRESSION-5" and gives a neutral answer; binding one does nothing.
//
// Ownership: an expression owns its names, user functions, compiled form and text. Storage bound
// by pointer and cells bound as results stay the caller's: they must outlive the binding and
// must not move; copies (copy construction, clone) share them. One thread at a time per
// expression; different expressions may run on different threads.
#pragma once

#include "granite/params/export.h"
#include "granite/params/expression_impl/auto_deriv_double.h"
#include "granite/params/expression_impl/evaluator.h"
#include "granite/params/expression_impl/exceptions.h"
#include "granite/params/expression_impl/function.h"
#include "granite/params/expression_impl/param.h"
#include "granite/params/expression_impl/strings.h"
#include "granite/params/expression_tables.h"
#include "granite/params/expression_value.h"
#include "granite/params/function.h"

#include <boost/functional/hash.hpp>
#include <boost/unordered_map.hpp>
#include <boost/unordered_set.hpp>

#include <complex>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace granite {

// The logic levels of threshold logic: the threshold, and the levels of logic one and zero.
// Read each time a rule is compiled, so an expression keeps the levels it was compiled with.
GRANITE_PARAMS_API extern double nsExpressionLogicThresh; // 1.5 at load
GRANITE_PARAMS_API extern double nsExpressionLogicOne;    // 3.5 at load
GRANITE_PARAMS_API extern double nsExpressionLogicZero;   // 0.3 at load

// Sets the three logic levels, in the order threshold, one, zero (once, before compiling).
GRANITE_PARAMS_API void set_expression_logic_threshold(double thresh, double one, double zero);

namespace expression_impl {
class compiler;
class program;
struct program_access;
} // namespace expression_impl

class GRANITE_PARAMS_API expression : public expression_tables {
public:
    using param = expression_impl::param;
    using param_map = boost::unordered_map<std::string, param, boost::hash<std::string>>;
    using function_map =
        boost::unordered_map<std::string, expression_impl::function, boost::hash<std::string>>;
    // Names compiled as given compiled values instead of variables (a user function's arguments).
    using arg_map = boost::unordered_map<std::string, expression_impl::auto_deriv_double,
                                         boost::hash<std::string>>;
    using name_list = std::vector<std::string>;
    using name_info_list = std::vector<std::pair<std::string, bool>>; // name, run-time mark
    using full_param_map =
        boost::unordered_map<std::uint32_t,
                             boost::unordered_set<std::string, boost::hash<std::string>>>;

    // ---- life cycle -------------------------------------------------------------------------

    // Empty: no text, nothing compiled (evaluating compiles the empty text, a syntax error).
    expression();
    // Normalises (pre_parse) and compiles text in voltaic4; throws invalid_expression.
    explicit expression(std::string const& text);
    // Deep copy; bound caller storage and result cells are shared (see clone).
    expression(expression const& other);
    expression& operator=(expression const& other);
    // What a copy would become, without copying the names and the compiled form; other is
    // left empty, as clear leaves it.
    expression(expression&& other) noexcept;
    expression& operator=(expression&& other) noexcept;
    ~expression();

    // Becomes a copy of other. Variables read this copy's own parameter cells afterwards: a
    // binding to a caller's value cell becomes the snapshot taken when it was bound, while
    // bindings by pointer to a double, complex or text keep reading the caller's storage.
    void clone(expression const& other);
    // Every variable reads this object's own parameter cell from now on, as after a copy or a
    // move: an unbound name its cell as it stands, a binding to a caller's value cell the
    // snapshot (bindings to a double, complex or text read on through their cells).
    void read_own_cells();
    // Empties the object for a new text; the dialect and the branch counter stay.
    void clear();
    // clear, then take, normalise and compile text; throws invalid_expression.
    void set_expstr(std::string const& text);
    // As set_expstr, but only proves that the text compiles (the same reports and exceptions)
    // and keeps no compiled form: the first evaluation compiles. For texts checked long before
    // they are evaluated, where set_expstr then reset_flags would build a program to drop it.
    void check_expstr(std::string const& text);
    // Marks for a new compile and drops the compiled form; derivatives off.
    void reset_flags();

    // ---- compiling ----------------------------------------------------------------------------

    // Removes every blank and turns ")then(" and ")else(" (any case) into ",".
    void pre_parse();
    // Compiles the text into result (names in args compile as the given values) and rebuilds
    // the compiled form. Returns true; every failure is reported and thrown.
    bool parse(expression_impl::auto_deriv_double& result,
               arg_map const& args = no_arguments()) const;
    // Compiles when needed, sizes the result slots and runs the optimiser when switched on.
    void init() const;
    // Lets the compiled form use fused operations (results within 1 ulp of the plain ones).
    void optimize() const;
    // Drops the compiled form (and the reference evaluators of get_evaluator).
    void free_evaluators() const;
    // Switches derivatives on (one result per independent variable besides the value) and,
    // by default, the optimiser; the next evaluation compiles.
    void enable_derivatives(bool optimise = true);

    // ---- evaluation ---------------------------------------------------------------------------

    // Evaluates sub-expression n and returns the cell holding its value (the caller's result
    // cell when one is bound to n). n > 0 without derivatives gives the shared bad value, a
    // real 0; n beyond the derivative count throws std::out_of_range.
    expression_value const* eval(std::uint64_t n = 0) const;
    // Evaluates the value and, with derivatives, every derivative in one pass; returns the
    // value's cell.
    expression_value const* eval_all() const;
    // The result cell of sub-expression n as it stands, without evaluating; std::out_of_range
    // when nothing compiled gives result n.
    [[nodiscard]] expression_value const* get_value(std::uint64_t n) const;
    // History of ddt and sdt: the present time, back to zero, accept the present point.
    void set_time(double t) const;
    void reset_history() const;
    void advance_history() const;

    // ---- names: registration (the compiler) ---------------------------------------------------

    // The parameter of that name, registered (with a new variable slot) when absent.
    param& find_param(std::string const& name) const;
    // The user function of that name, inserted undefined when absent.
    expression_impl::function& find_user_function(std::string const& name) const;
    // Copies a parameter record (slot index included) in; compiles again.
    void set_parameter(std::string const& name, param const& p);
    // Stores a copy of a compiled user function; compiles again.
    void set_function(std::string const& name, expression_impl::function const& f);

    // ---- names: binding values ----------------------------------------------------------------

    // Binds a name of the text to a value (names the text does not use are ignored). Binding an
    // automatic-differentiation value inlines it and compiles again; the others do not compile.
    void set_variable(std::string const& name, expression_value const& v);
    void set_variable(std::string const& name, double v);
    void set_variable(std::string const& name, std::complex<double> const& v);
    void set_variable(std::string const& name, std::string const& v);
    void set_variable(std::string const& name, expression_impl::auto_deriv_double const& v);
    // Binds to caller storage read at every evaluation. A value cell is read as it is at each
    // evaluation (the parameter keeps a snapshot for printing and copies).
    void set_variable_ptr(std::string const& name, expression_value* v);
    void set_variable_ptr(std::string const& name, double* v);
    void set_variable_ptr(std::string const& name, std::complex<double>* v);
    void set_variable_ptr(std::string const& name, std::string* v);
    // Defines a user function; registers the names its body needs from this expression and
    // inserts the functions it calls, undefined, so that callers can supply them in turn.
    // Throws invalid_expression when the body does not compile.
    void set_function(std::string const& name, granite::function const& f);
    // Marks every parameter and user function unresolved; the values stay bound until rebound.
    void reset_variables();

    // ---- derivatives and results --------------------------------------------------------------

    // Makes the parameter independent; returns its index (the same one when it already is).
    // An unknown name sends "EXPRESSION-4" and returns 0.
    std::uint64_t mark_param_independent(std::string const& name);
    // The parameter's independent index (0: not independent); "EXPRESSION-5" when unknown.
    [[nodiscard]] std::uint64_t get_param_index(std::string const& name) const;
    // Binds the caller's cell to receive sub-expression n (0 .. get_deriv_count(), else
    // std::out_of_range); the binding survives compiling again.
    void set_result_ptr(expression_value* cell, std::uint64_t n);
    [[nodiscard]] bool is_result_ptr(std::uint64_t n) const;

    // ---- inspection ---------------------------------------------------------------------------

    // Names with that resolved state and kind (map order), with their run-time marks.
    void get_param_names(name_list& names, bool resolved, param::et_type type) const;
    [[nodiscard]] name_list get_param_names(bool resolved, param::et_type type) const;
    void get_param_info(name_info_list& names, bool resolved, param::et_type type) const;
    [[nodiscard]] name_info_list get_param_info(bool resolved, param::et_type type) const;
    // Every parameter with that resolved state, grouped by kind.
    [[nodiscard]] full_param_map get_full_param_map(bool resolved) const;
    // The controls: unresolved node voltages and branch currents.
    void get_indep_param_names(name_list& names) const;
    [[nodiscard]] name_list get_indep_param_names() const;
    // User functions with that defined state.
    void get_function_info(name_list& names, bool defined) const;
    [[nodiscard]] name_list get_function_info(bool defined) const;
    [[nodiscard]] bool has_controls() const;
    [[nodiscard]] bool has_runtime_params() const;
    // Every parameter resolved, a node voltage or branch current, or (allow_runtime) "time"/"s".
    [[nodiscard]] bool has_only_controls(bool allow_runtime) const;
    // The kind, resolved state of one name; "EXPRESSION-5" and evTypeError/false when unknown.
    [[nodiscard]] param::et_type get_param_type(std::string const& name) const;
    [[nodiscard]] bool is_resolved(std::string const& name) const;
    // The name of the parameter read through variable slot i; name unchanged when none is.
    void get_var_name(std::string& name, std::uint64_t i) const;
    // The variable cell when sub-expression n is one plain variable, else null (no compile).
    [[nodiscard]] expression_value* get_const_variable_ptr(std::uint64_t n) const;

    [[nodiscard]] std::string const& get_text() const { return text_; }
    [[nodiscard]] std::uint64_t get_deriv_count() const { return deriv_count_; }
    [[nodiscard]] param_map const& get_params() const { return params_; }
    [[nodiscard]] function_map const& get_functions() const { return functions_; }
    [[nodiscard]] expression_impl::value_ptrs const& get_value_ptrs() const { return value_ptrs_; }
    // The number of sub-expressions the last compile gives (0 when nothing is compiled).
    [[nodiscard]] std::uint64_t get_evaluator_count() const { return evaluator_count_; }
    // For inspection and as a reference: the term evaluator of sub-expression n as the compiled
    // lists lay out (optimised with the variables' kinds when the optimiser is on), built on
    // the first request from the text and kept until the next compile or binding; null when
    // nothing is compiled. It is not bound to result cells. It flattens the lists, which can
    // be far larger than the compiled form (long products, deep nesting).
    [[nodiscard]] expression_impl::evaluator const* get_evaluator(std::uint64_t n) const;
    // The same evaluator of the value for a caller that may never need the compiled form (it
    // runs a plain form of its own where the lists allow one): get_evaluator(0) when compiled;
    // else, for an expression without derivatives or functions of its own whose text parsed,
    // built from the text without compiling. Null otherwise, or when that build fails (the
    // caller then evaluates, which compiles and says why).
    [[nodiscard]] expression_impl::evaluator const* get_value_evaluator() const;
    // What the value's list of a text of one node voltage alone, or with one operator and one
    // plain number ("v(out)", "v(out)-0.5", "0.5<v(out)"), computes: the operation (evNone
    // for the voltage alone), the voltage's variable slot and the constant, read from the
    // text as its compile in this dialect lays the list out. For the same expressions as
    // get_value_evaluator, not compiled, whose check registered the voltage; false for every
    // other text or state (then ask get_value_evaluator).
    struct plain_operation {
        static constexpr std::uint32_t evNone = ~std::uint32_t{0};
        std::uint32_t function = evNone; // an expression_impl::term::et_function
        std::uint64_t slot = 0;
        double constant = 0.0;
        bool constant_first = false;
    };
    [[nodiscard]] bool get_plain_operation(plain_operation& out) const;
    // The running branch counter, (0) until a branch is numbered.
    [[nodiscard]] expression_branch const& get_branch_counter() const;

    // ---- reporting ----------------------------------------------------------------------------

    // "EXPRESSION-99" (message, text, dialect) on "granite/packet/error"; throws.
    [[noreturn]] void expression_error(std::string const& message) const;
    // The same, adding "EXPRESSION-101" when the text holds both "?" and ":".
    [[noreturn]] void expression_error_ternary(std::string const& message) const;
    // "EXPRESSION-99" on "granite/packet/warn"; returns.
    void expression_warning(std::string const& message) const;

    // Byte estimate for memory reports.
    [[nodiscard]] std::uint64_t get_mem_usage() const;
    // Dumps the object to standard output (reference evaluators to standard error).
    std::ostream& debug() const;
    // Both size the result slots to get_deriv_count() + 1.
    void init_value_ptr_array() const;
    void init_storage() const;

    // The rule of an operator or function name in this expression's dialect, or null.
    [[nodiscard]] rule find_function(std::string const& name) const {
        return expression_tables::find_function(language, name);
    }
    using expression_tables::find_function;

    // ---- class-wide ---------------------------------------------------------------------------

    // The run-time parameter names, "time" and "s".
    static boost::unordered_set<std::string> const* init_runtime_params();
    static boost::unordered_set<std::string> const* csRuntimeParams;
    // What eval gives for a derivative index without derivatives: a real 0 nobody can change.
    static expression_value const csBadExpressionValue;
    static arg_map const& no_arguments();

    // ---- public state -------------------------------------------------------------------------

    // Compile and evaluation marks. Callers switch derivatives and the optimiser through them
    // (or enable_derivatives): set needs_parse and derivatives, free_evaluators, then set
    // needs_init and optimizing and clear optimized.
    mutable bool needs_init : 1 = true;      // the next evaluation runs init first
    mutable bool needs_parse : 1 = true;     // init compiles the text again
    mutable bool derivatives : 1 = false;    // compile one result per independent variable too
    mutable bool track_branches : 1 = false; // record branch paths in value cells
    mutable bool optimizing : 1 = false;     // init runs the optimiser
    mutable bool optimized : 1 = false;      // the optimiser has run over the current compiled form
    // The dialect; set it before compiling (a change takes effect at the next compile).
    et_language language = evLangVoltaic4;

private:
    friend class expression_impl::compiler;
    friend struct expression_impl::program_access;

    void mark_compile() const;
    // The move's part: takes other's state as clone copies it, then empties other.
    void take(expression& other) noexcept;
    // check_expstr's result for a text that is one name or one plain number: registers what
    // a compile would and says true; false for every other text.
    [[nodiscard]] bool check_lone_word() const;
    // The same for "v(node)" alone or with one plain number and an operator whose rule in
    // this dialect only lays out the list: registers the node voltage as a compile would.
    [[nodiscard]] bool check_plain_operation() const;
    // parse up to the compiled lists in result, without building the program from them.
    void compile_lists(expression_impl::auto_deriv_double& result, arg_map const& args) const;
    void bind(std::string const& name, expression_value const& content,
              expression_value* read_from);
    void rebuild_evaluators(expression_impl::auto_deriv_double const& value) const;
    void build_reference_evaluators() const;
    // Compiles (again) where eval(n) needs it; n beyond the derivatives throws.
    void prepare(std::uint64_t n) const;
    void copy_out_pointer_results(expression_value* cell) const;
    [[noreturn]] void report_evaluation_error(std::exception const& e) const;
    [[nodiscard]] std::vector<std::uint8_t> variable_kinds() const;
    [[nodiscard]] std::uint8_t binding_kind(param const& p) const;

    mutable expression_impl::value_ptrs value_ptrs_;
    mutable param_map params_;
    mutable function_map functions_;
    // No array stands for (0): most expressions number no branch, and every copy of a held
    // array would allocate. The compiler gives the rules a real (0) and takes it back.
    mutable expression_branch branch_counter_;
    mutable expression_impl::result_cells result_ptrs_{nullptr};
    mutable std::unique_ptr<expression_impl::program> program_;
    mutable std::uint64_t evaluator_count_ = 0;
    // The reference evaluators (get_evaluator), built on request.
    mutable std::unique_ptr<expression_impl::evaluator[]> evaluators_;
    std::string text_;
    std::uint64_t deriv_count_ = 0;
};

// "#" text "#".
GRANITE_PARAMS_API std::ostream& operator<<(std::ostream& os, expression const& e);

} // namespace granite
