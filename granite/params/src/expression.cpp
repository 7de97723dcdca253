// The expression object: life cycle, compiling, initialisation, evaluation, history, the dump,
// the memory estimate and the error reports.
#include "granite/params/expression.h"

#include "channels.h"
#include "compiler.h"
#include "granite/params/expression_impl/factory.h"
#include "granite/params/expression_impl/node.h"
#include "granite/util/string.h"
#include "plain_text.h"
#include "program.h"

#include "osprey/output/proxy.h"

#include <boost/algorithm/string/replace.hpp>

#include <algorithm>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string_view>

namespace granite {

// Globals of the whole process: a change is not limited to one expression or one dialect.
double nsExpressionLogicThresh = 1.5;
double nsExpressionLogicOne = 3.5;
double nsExpressionLogicZero = 0.3;

void set_expression_logic_threshold(double thresh, double one, double zero) {
    nsExpressionLogicThresh = thresh;
    nsExpressionLogicOne = one;
    nsExpressionLogicZero = zero;
}

boost::unordered_set<std::string> const* expression::init_runtime_params() {
    // A local static is built on first use, so a caller in another file's static initialisation
    // can use this function even before csRuntimeParams has been set.
    static boost::unordered_set<std::string> const fsRuntimeParams{"time", "s"};
    return &fsRuntimeParams;
}

boost::unordered_set<std::string> const* expression::csRuntimeParams =
    expression::init_runtime_params();
// What eval returns for a derivative while derivatives are switched off; one shared object, so
// callers can compare the address.
expression_value const expression::csBadExpressionValue;

expression::arg_map const& expression::no_arguments() {
    static arg_map const fsNone;
    return fsNone;
}

namespace {

using expression_impl::auto_deriv_double;
using expression_impl::evaluator;

[[noreturn]] void index_error(char const* operation, std::uint64_t n, std::uint64_t limit) {
    throw std::out_of_range(std::string("granite::expression::") + operation + ": sub-expression " +
                            std::to_string(n) + " beyond the " + std::to_string(limit) +
                            " derivative(s) of the expression");
}

std::uint64_t branch_size(expression_branch const& b) {
    // A null branch has no entries to add, so only the object itself counts.
    return sizeof(expression_branch) + (b.is_null() ? 0 : b.entry_bytes());
}

// The operation a rule lays out for two operands and nothing else, or evNone (the threshold
// rules of some dialects add a selection).
std::uint32_t plain_function_of(expression_tables::rule r) {
    using term = expression_impl::term;
    // The rule's address decides, not the operator's name: a dialect that maps the same operator
    // to another rule falls through to evNone and takes the full compile.
    if (r == &auto_deriv_double::ADadd) {
        return term::evOpAdd;
    }
    if (r == &auto_deriv_double::ADsub) {
        return term::evOpSubtract;
    }
    if (r == &auto_deriv_double::ADmul) {
        return term::evOpMultiply;
    }
    if (r == &auto_deriv_double::ADdiv) {
        return term::evOpDivide;
    }
    if (r == &auto_deriv_double::ADgt) {
        return term::evOpBooleanGt;
    }
    if (r == &auto_deriv_double::ADge) {
        return term::evOpBooleanGte;
    }
    if (r == &auto_deriv_double::ADlt) {
        return term::evOpBooleanLt;
    }
    if (r == &auto_deriv_double::ADle) {
        return term::evOpBooleanLte;
    }
    return expression::plain_operation::evNone;
}

// The operation and constant of pieces in e's dialect (none for the voltage alone); false
// where the operator's rule does more than lay out the list or the number is refused.
bool read_operands(expression const& e, expression_impl::plain_operation_text const& pieces,
                   expression::plain_operation& out) {
    // out stays as the caller constructed it, which is how a voltage without an operation is told
    // apart.
    if (pieces.op.empty()) {
        return true;
    }
    out.function = plain_function_of(e.find_function(std::string(pieces.op)));
    if (out.function == expression::plain_operation::evNone) {
        return false;
    }
    try {
        // The conversion throws on a number it refuses. Reporting is left to the full compile, so
        // the failure only turns into false here.
        out.constant = granite::util::string::to_double(pieces.number);
    } catch (...) {
        return false;
    }
    // The order matters for subtraction, division and the comparisons: 5 minus a voltage is not
    // the voltage minus 5.
    out.constant_first = pieces.number_first;
    return true;
}

std::string node_voltage_name(std::string_view node) {
    // Has to be spelled the way the compile registers a node voltage, since get_plain_operation
    // looks the parameter up by this name: node out gives nv:out.
    std::string name = "nv:";
    name += node;
    return name;
}

} // namespace

// ---- life cycle -----------------------------------------------------------------------------

expression::expression() {
    reset_flags();
}

expression::expression(std::string const& text) : text_(text) {
    // Must precede the parse, which clears needs_parse. needs_init stays set, so the first
    // evaluation still runs init. A text that does not compile throws out of the constructor.
    reset_flags();
    pre_parse();
    auto_deriv_double value;
    parse(value);
}

expression::expression(expression const& other)
    : needs_init(false), needs_parse(false), derivatives(false), track_branches(false),
      optimizing(false), optimized(false) {
    clone(other);
}

expression& expression::operator=(expression const& other) {
    // Without this test clear() would wipe the source before it is copied.
    if (this != &other) {
        clear();
        clone(other);
    }
    return *this;
}

expression::expression(expression&& other) noexcept
    : needs_init(false), needs_parse(false), derivatives(false), track_branches(false),
      optimizing(false), optimized(false) {
    take(other);
}

expression& expression::operator=(expression&& other) noexcept {
    if (this != &other) {
        take(other);
    }
    return *this;
}

expression::~expression() = default;

void expression::take(expression& other) noexcept {
    // The maps' entries keep their addresses when the maps move, so the cells variables read
    // move with them; the rest is clone's.
    value_ptrs_ = std::move(other.value_ptrs_);
    params_ = std::move(other.params_);
    text_ = std::move(other.text_);
    branch_counter_ = other.branch_counter_;
    // Swapped rather than moved so that other keeps storage for the one slot its clear() assigns;
    // an exception in this noexcept function would end the process.
    result_ptrs_.swap(other.result_ptrs_);
    deriv_count_ = other.deriv_count_;
    needs_init = other.needs_init;
    needs_parse = other.needs_parse;
    derivatives = other.derivatives;
    track_branches = other.track_branches;
    optimizing = other.optimizing;
    optimized = other.optimized;
    functions_ = std::move(other.functions_);
    // The reference evaluators are not moved along; get_evaluator builds them again from the text
    // when asked.
    evaluators_.reset();
    program_.reset();
    evaluator_count_ = 0;
    if (!needs_parse && other.program_ != nullptr) { // a stale one is dropped, as clone does
        program_ = std::move(other.program_);
        evaluator_count_ = other.evaluator_count_;
    }
    language = other.language;
    // Also points slots that read a caller's cell back to this object's own parameter values.
    read_own_cells();
    other.clear(); // its result slots are this object's old ones: no allocation
}

// Copies the state and, unless it is stale, the compiled form. The variable slots still point into
// the source's parameters until read_own_cells runs at the end.
void expression::clone(expression const& other) {
    if (this == &other) {
        return;
    }
    value_ptrs_ = other.value_ptrs_;
    params_ = other.params_;
    text_ = other.text_;
    branch_counter_ = other.branch_counter_;
    // Copied as pointers, so a result slot bound to a caller's cell names the same cell in both
    // objects.
    result_ptrs_ = other.result_ptrs_;
    deriv_count_ = other.deriv_count_;
    needs_init = other.needs_init;
    needs_parse = other.needs_parse;
    derivatives = other.derivatives;
    track_branches = other.track_branches;
    optimizing = other.optimizing;
    optimized = other.optimized;
    functions_ = other.functions_;
    // Clears optimized when a program was present, which is why the flag is set once more below.
    free_evaluators();
    if (!needs_parse && other.program_ != nullptr) {
        program_ = std::make_unique<expression_impl::program>(*other.program_);
        evaluator_count_ = other.evaluator_count_;
        optimized = other.optimized;
    }
    language = other.language;
    read_own_cells();
}

// Points the slot of every parameter to the value held in this object's map. After a copy this is
// essential: otherwise the copy would read the source's cells, which may be gone by then.
void expression::read_own_cells() {
    for (auto& [name, p] : params_) {
        if (p.obTermVarIndex < value_ptrs_.size()) {
            value_ptrs_[p.obTermVarIndex] = &p.value;
        }
    }
}

// Back to an empty expression, except that the language and the branch counter stay. Parameters,
// functions and variable bindings are lost.
void expression::clear() {
    // One slot always remains, for the value itself; slots for derivatives come back with the next
    // init.
    result_ptrs_.assign(1, nullptr);
    params_.clear();
    functions_.clear();
    value_ptrs_.clear();
    free_evaluators();
    text_.clear();
    needs_init = true;
    needs_parse = true;
    derivatives = false;
    track_branches = false;
    optimizing = false;
    optimized = false;
    deriv_count_ = 0;
}

void expression::set_expstr(std::string const& text) {
    // Happens before the new text is looked at, so the old parameters and bindings are gone even
    // if the parse throws. Derivatives are off again and have to be enabled anew.
    clear();
    text_ = text;
    pre_parse();
    auto_deriv_double value;
    parse(value);
}

// Reports errors as set_expstr would but keeps no compiled form: only the text and the registered
// names stay, and the first evaluation compiles. The short tests come first because they avoid
// building a syntax tree.
void expression::check_expstr(std::string const& text) {
    clear();
    text_ = text;
    pre_parse();
    if (check_lone_word() || check_plain_operation()) {
        // The flags end up the same on the short and the full path, so later calls cannot tell
        // which one ran.
        reset_flags();
        return;
    }
    auto_deriv_double value;
    compile_lists(value, no_arguments());
    std::uint64_t const count = derivatives ? deriv_count_ + 1 : 1;
    bool checked = false;
    try {
        // False means the check could not decide, not that the text is wrong.
        checked = expression_impl::program::check(value, count);
    } catch (std::invalid_argument const&) {
        expression_error("Invalid expression");
    } catch (std::length_error const&) {
        expression_error("Expression too large");
    }
    if (!checked) {
        rebuild_evaluators(value); // only the build can tell; it reports as parse does
    }
    // Sets needs_parse again, which compile_lists cleared, and drops the program if one was built
    // just above.
    reset_flags();
}

bool expression::check_lone_word() const {
    // One name or one plain number always compiles, and what the compile leaves is known
    // without parsing: the name registered in the first variable slot, or nothing.
    if (expression_impl::is_lone_name(text_)) {
        static_cast<void>(find_param(text_));
        return true;
    }
    if (expression_impl::is_lone_number(text_)) {
        try {
            // Only whether it throws matters; the number itself is not used.
            static_cast<void>(granite::util::string::to_double(text_));
        } catch (...) {
            return false; // the full compile says why
        }
        return true;
    }
    return false;
}

bool expression::check_plain_operation() const {
    // The compile of these registers the node voltage and lays out [v c op] or [c v op]; a
    // number it refuses, or a rule that does more, takes the full check.
    expression_impl::plain_operation_text pieces;
    plain_operation read;
    if (!expression_impl::read_plain_operation(text_, pieces) ||
        !read_operands(*this, pieces, read)) {
        return false;
    }
    // Reached only after the operands were accepted, so a text that goes on to the full check has
    // registered nothing here.
    find_param(node_voltage_name(pieces.node)).obType = param::evNode;
    return true;
}

// Marks the compiled form as stale and drops it. Text, parameters, deriv_count_ and the wish to
// optimise are kept.
void expression::reset_flags() {
    needs_init = true;
    needs_parse = true;
    optimized = false;
    free_evaluators();
    derivatives = false;
}

// Compiles nothing itself. The next evaluation builds one result list for the value and one for
// each derivative, so deriv_count_ 2 gives three.
void expression::enable_derivatives(bool optimise) {
    needs_parse = true;
    derivatives = true;
    free_evaluators();
    needs_init = true;
    optimizing = optimise;
    optimized = false;
}

// ---- compiling ------------------------------------------------------------------------------

void expression::pre_parse() {
    // Has to come first, so that ") then (" is found as ")then(". For example "if(a>1) then (2)
    // else (3)" loses its blanks and then becomes "if(a>1,2,3)". Only the blank character is
    // removed, not tabs.
    std::erase(text_, ' ');
    // The case-blind replacement consults the locale at every character: only for texts with a
    // ')' before a 't' or an 'e', the only places the words can start.
    bool could_hold = false;
    for (std::size_t k = text_.find(')'); k != std::string::npos && k + 1 < text_.size();
         k = text_.find(')', k + 1)) {
        char const next = text_[k + 1];
        if (next == 't' || next == 'T' || next == 'e' || next == 'E') {
            could_hold = true;
            break;
        }
    }
    if (could_hold) {
        boost::algorithm::ireplace_all(text_, ")then(", ",");
        boost::algorithm::ireplace_all(text_, ")else(", ",");
    }
}

bool expression::parse(auto_deriv_double& result, arg_map const& args) const {
    // The lists hold everything the build needs, so the two steps stay separate and check_expstr
    // can stop after the first. Failure leaves as an exception; the return value is true whenever
    // there is one.
    compile_lists(result, args);
    rebuild_evaluators(result);
    return true;
}

void expression::compile_lists(auto_deriv_double& result, arg_map const& args) const {
    expression_impl::factory::entry const* entry = nullptr;
    try {
        // The entry belongs to the factory and is only read here.
        entry = expression_impl::factory::instance().parse(text_);
    } catch (std::bad_alloc const&) {
        // Has to stand before the handler for std::exception, its base class; otherwise running
        // out of memory would be reported as a syntax error.
        throw;
    } catch (std::exception const&) {
        entry = nullptr; // a failure of the scanner itself reads as a syntax error
    }
    // Cleared before the checks, so it is also false after a failed compile. That is why init
    // tests the evaluator count as well.
    needs_parse = false;
    if (entry == nullptr || !entry->ok || entry->root == nullptr ||
        entry->root->get_children().empty()) {
        expression_error("Syntax error.");
    }
    expression_impl::compiler const compile(*this);
    // The root is only a holder; its first child is the expression to compile.
    compile.eval_tree(result, (*entry->root)[0], args);
    // The compile can also mark the result as bad without throwing, so this has to be asked
    // separately.
    if (result.has_error()) {
        expression_error("Invalid expression");
    }
}

void expression::rebuild_evaluators(auto_deriv_double const& value) const {
    std::uint64_t const count = derivatives ? deriv_count_ + 1 : 1;
    std::unique_ptr<expression_impl::program> built;
    try {
        // Built in a local first: if the constructor throws, the former program and its count stay
        // untouched. The optimized flag must be read here, since free_evaluators clears it.
        built = std::make_unique<expression_impl::program>(value, count, optimizing || optimized);
    } catch (std::invalid_argument const&) {
        expression_error("Invalid expression");
    } catch (std::length_error const&) {
        expression_error("Expression too large");
    }
    free_evaluators();
    program_ = std::move(built);
    // Set after free_evaluators, which puts it to 0. The count and program_ have to change
    // together, because callers index by the count.
    evaluator_count_ = count;
}

// Brings the object to a state that can be evaluated: compile if needed, one result slot per list,
// then the optimisation if it was asked for.
void expression::init() const {
    if (needs_parse || evaluator_count_ == 0) {
        // Without a compiled form (a compile that failed, or one dropped) compile again.
        auto_deriv_double value;
        parse(value);
    }
    // Slots already bound keep their pointers; only added ones start as null.
    result_ptrs_.resize(deriv_count_ + 1, nullptr);
    if (optimizing && !optimized) {
        optimize();
    }
    needs_init = false;
    // Cleared so that a later init calls optimize again; that rebuilds only a program that is not
    // fused yet.
    optimized = false;
}

// The kind the optimiser may rely on for this variable, with 0 for one that must be left open.
std::uint8_t expression::binding_kind(param const& p) const {
    if (p.obTermVarIndex >= value_ptrs_.size()) {
        return 0;
    }
    expression_value const* cell = value_ptrs_[p.obTermVarIndex];
    if (cell == nullptr) {
        return expression_value::real; // an unbound variable reads as the real 0
    }
    if (cell != &p.value) {
        return 0; // the caller's cell may change its kind at any time
    }
    if (cell->is_real()) {
        return expression_value::real;
    }
    if (cell->is_complex()) {
        return expression_value::complex;
    }
    if (cell->is_text()) {
        return expression_value::text;
    }
    return 0;
}

std::vector<std::uint8_t> expression::variable_kinds() const {
    // A slot to which no parameter belongs stays 0, which makes no promise about its kind.
    std::vector<std::uint8_t> kinds(value_ptrs_.size(), 0);
    for (auto const& [name, p] : params_) {
        if (p.obTermVarIndex < kinds.size()) {
            kinds[p.obTermVarIndex] = binding_kind(p);
        }
    }
    return kinds;
}

void expression::optimize() const {
    // Fused operations come with a rebuild of the compiled form.
    if (program_ != nullptr && !program_->is_fused()) {
        // Set before the parse because rebuild_evaluators reads it to ask for the fused form. The
        // same rebuild clears it again when it frees the old program, hence the second assignment
        // below.
        optimized = true;
        auto_deriv_double value;
        parse(value);
    }
    optimized = true;
}

// Drops everything derived from the text, never the text or the parameters. needs_parse is not
// touched, but a count of 0 is enough to make init compile again.
void expression::free_evaluators() const {
    if (program_ != nullptr) {
        optimized = false;
    }
    program_.reset();
    evaluators_.reset();
    evaluator_count_ = 0;
}

void expression::build_reference_evaluators() const {
    // The lists as the last compile gave them: compiled again from the text, leaving the
    // branch counter (and every other name already registered) as it was.
    expression_impl::factory::entry const* entry =
        expression_impl::factory::instance().parse(text_);
    if (entry == nullptr || !entry->ok || entry->root == nullptr ||
        entry->root->get_children().empty()) {
        // evaluators_ stays null, and get_evaluator then returns null.
        return;
    }
    // Compiling may advance the counter, and this second pass over the same text must not count
    // its branches twice.
    expression_branch const counter = branch_counter_;
    auto_deriv_double value;
    {
        // The inner block ends the compiler's life before the counter is restored; its destructor
        // can still change the counter.
        expression_impl::compiler const compile(*this);
        compile.eval_tree(value, (*entry->root)[0], no_arguments());
    }
    branch_counter_ = counter;
    auto built = std::make_unique<evaluator[]>(evaluator_count_);
    std::vector<std::uint8_t> const kinds = variable_kinds();
    for (std::uint64_t i = 0; i < evaluator_count_; ++i) {
        built[i].copy_from_term_list(*value.get_term_list(i));
        if (optimizing && (i == 0 || derivatives)) {
            expression_impl::term referring;
            // May leave the root as a mere reference to another term. The root then moves to that
            // target, so a reader of the evaluator meets the term itself.
            built[i].get_root()->optimize(referring, &kinds);
            if (built[i].get_root()->get_kind() == expression_impl::evTermRef) {
                built[i].set_root(
                    const_cast<expression_impl::term*>(built[i].get_root()->get_target()));
            }
        }
    }
    // Stored only when all of them are complete; an exception on the way leaves none half built.
    evaluators_ = std::move(built);
}

// ---- evaluation -----------------------------------------------------------------------------

void expression::prepare(std::uint64_t n) const {
    // Checked before any compile, so an index out of range costs nothing and changes nothing.
    if (n > deriv_count_) {
        index_error("eval", n, deriv_count_);
    }
    // A caller that asked for a compile without asking for init gets the compile as well.
    if (needs_init || needs_parse) [[unlikely]] {
        init();
    }
    // Happens when the program was built for the value alone: with a count of 1 and a request for
    // n = 2, the recompile with two derivatives gives three. If the count is still too small
    // afterwards, derivatives are off and the index is refused.
    if (n >= evaluator_count_) [[unlikely]] {
        // Derivatives were switched on without asking for a compile: compile now.
        needs_parse = true;
        init();
        if (n >= evaluator_count_) {
            index_error("eval", n, evaluator_count_ - 1);
        }
    }
}

// Keeps a result valid on its own: without the copy it would change or dangle along with the
// variable it refers to.
void expression::copy_out_pointer_results(expression_value* cell) const {
    // A result that refers to storage outside the cell becomes a copy held in it.
    if (cell->is_pointer() && (cell->get_flags() & expression_value::owned) == 0) {
        if (cell->is_real()) {
            cell->set_double(cell->get_double());
        } else if (cell->is_complex()) {
            std::complex<double> const z = cell->get_complex();
            cell->set_complex(z);
        } else if (cell->is_text()) {
            // Copied to a local first, so the setter does not read from the storage it replaces.
            std::string const s = cell->get_string();
            cell->set_string(s);
        }
    }
}

expression_value const* expression::eval(std::uint64_t n) const {
    // Asking for a derivative without having enabled them is answered with the bad value, not an
    // exception; with derivatives on, an index above deriv_count_ throws instead.
    if (n > 0 && !derivatives) {
        return &csBadExpressionValue;
    }
    prepare(n);
    expression_value* cell = nullptr;
    try {
        cell = program_->eval(n, value_ptrs_, result_ptrs_, track_branches);
    } catch (expression_impl::invalid const& e) {
        // Does not return, as it ends in expression_error, so cell is set whenever the next line
        // is reached.
        report_evaluation_error(e);
    }
    copy_out_pointer_results(cell);
    // The cell is reused: the next evaluation of the same n overwrites what the pointer shows.
    return cell;
}

// Sends the cause, then one line per parameter with its value, and ends with the error that
// throws. The order matters, since nothing after expression_error would run.
void expression::report_evaluation_error(std::exception const& e) const {
    expression_impl::channels::packet_error().do_named_packet(
        "EXPRESSION-100",
        std::string("We ran into a variable combination that resulted in trying to perform an "
                    "operation that is not valid: ") +
            e.what());
    for (auto const& [name, p] : params_) {
        expression_impl::channels::packet_error().do_named_packet(
            "EXPRESSION-100", "    " + name + " = " + p.value.to_string());
    }
    expression_error("Please look into setting the above variables.");
}

expression_value const* expression::eval_all() const {
    // Without derivatives there is only the value, and eval handles that alone.
    if (!derivatives || deriv_count_ == 0) {
        return eval(0);
    }
    // The same conditions prepare would establish, tested inline so that the usual repeated call
    // skips it.
    if (!needs_init && !needs_parse && deriv_count_ < evaluator_count_) [[likely]] {
        // Compiled and ready: straight to the pass over every result.
        try {
            // A true return means no result needs the copy below; only otherwise are the cells
            // visited one by one.
            if (program_->eval_all(value_ptrs_, result_ptrs_, track_branches)) {
                return program_->result_cell(0, result_ptrs_);
            }
        } catch (expression_impl::invalid const& e) {
            report_evaluation_error(e);
        }
        for (std::uint64_t k = 0; k < evaluator_count_; ++k) {
            copy_out_pointer_results(program_->result_cell(k, result_ptrs_));
        }
        return program_->result_cell(0, result_ptrs_);
    }
    // Asking for the highest index makes sure that every lower one is compiled as well.
    prepare(deriv_count_);
    bool reals = false;
    try {
        reals = program_->eval_all(value_ptrs_, result_ptrs_, track_branches);
    } catch (expression_impl::invalid const& e) {
        report_evaluation_error(e);
    }
    if (!reals) {
        for (std::uint64_t k = 0; k < evaluator_count_; ++k) {
            copy_out_pointer_results(program_->result_cell(k, result_ptrs_));
        }
    }
    return program_->result_cell(0, result_ptrs_);
}

expression_value const* expression::get_value(std::uint64_t n) const {
    // Reads the last result without evaluating. Before any compile the count is 0, so even n = 0
    // throws.
    if (n >= evaluator_count_) {
        throw std::out_of_range("granite::expression::get_value: no evaluator " +
                                std::to_string(n) + " (" + std::to_string(evaluator_count_) +
                                " compiled)");
    }
    return program_->result_cell(n, result_ptrs_);
}

expression_impl::evaluator const* expression::get_value_evaluator() const {
    // Three cases in order: a compiled expression gives its reference evaluator, one built here
    // earlier is reused, and a text that was only checked is compiled quietly for the value alone.
    if (evaluator_count_ != 0) {
        return get_evaluator(0);
    }
    if (evaluators_ != nullptr) {
        return &evaluators_[0];
    }
    // What remains is the state check_expstr leaves: text present, no compiled form, no
    // derivatives and no functions.
    if (!needs_parse || derivatives || deriv_count_ != 0 || !functions_.empty()) {
        return nullptr;
    }
    // Only a text already parsed without fault: nothing here may speak.
    expression_impl::factory::entry const* entry = expression_impl::factory::instance().find(text_);
    expression_impl::plain_operation_text pieces;
    if (entry == nullptr &&
        (expression_impl::is_lone_name(text_) || expression_impl::is_lone_number(text_) ||
         expression_impl::read_plain_operation(text_, pieces))) {
        entry = expression_impl::factory::instance().parse(text_); // a check that did not parse
    }
    if (entry == nullptr || !entry->ok || entry->root == nullptr ||
        entry->root->get_children().empty()) {
        return nullptr;
    }
    expression_branch const counter = branch_counter_;
    auto_deriv_double value;
    try {
        expression_impl::compiler const compile(*this);
        compile.eval_tree(value, (*entry->root)[0], no_arguments());
    } catch (std::exception const&) {
        // Restored on this path too, so a failed attempt leaves the counter as it was found.
        branch_counter_ = counter;
        return nullptr;
    }
    branch_counter_ = counter;
    if (value.has_error()) {
        return nullptr;
    }
    auto built = std::make_unique<evaluator[]>(1);
    built[0].copy_from_term_list(*value.get_term_list(0));
    if (optimizing) {
        std::vector<std::uint8_t> const kinds = variable_kinds();
        expression_impl::term referring;
        built[0].get_root()->optimize(referring, &kinds);
        if (built[0].get_root()->get_kind() == expression_impl::evTermRef) {
            built[0].set_root(
                const_cast<expression_impl::term*>(built[0].get_root()->get_target()));
        }
    }
    // Holds a single evaluator while evaluator_count_ stays 0. This cannot be mistaken for a full
    // set, because a later build calls free_evaluators before it raises the count.
    evaluators_ = std::move(built);
    return &evaluators_[0];
}

bool expression::get_plain_operation(plain_operation& out) const {
    // Answers only for an expression that was checked and not compiled since; in every other state
    // the caller has to use the evaluator or the program.
    if (evaluator_count_ != 0 || evaluators_ != nullptr || !needs_parse || derivatives ||
        deriv_count_ != 0 || optimizing || !functions_.empty()) {
        return false;
    }
    expression_impl::plain_operation_text pieces;
    // Filled locally and copied to out at the very end, so out is unchanged whenever the result is
    // false.
    plain_operation read;
    if (!expression_impl::read_plain_operation(text_, pieces) ||
        !read_operands(*this, pieces, read)) {
        return false;
    }
    // Looks the name up without registering it: a voltage the check did not record gives false and
    // no new parameter.
    auto const found = params_.find(node_voltage_name(pieces.node));
    if (found == params_.end() || found->second.obTermVarIndex >= value_ptrs_.size()) {
        return false;
    }
    // The index into the variable slots, through which the caller finds the cell to read the
    // voltage from.
    read.slot = found->second.obTermVarIndex;
    out = read;
    return true;
}

expression_impl::evaluator const* expression::get_evaluator(std::uint64_t n) const {
    if (n >= evaluator_count_) {
        return nullptr;
    }
    // Built for all indices at once on the first request and then kept until the compiled form is
    // dropped.
    if (evaluators_ == nullptr) {
        build_reference_evaluators();
    }
    return evaluators_ != nullptr ? &evaluators_[n] : nullptr;
}

void expression::set_time(double t) const {
    // Compiles first if needed, since the history lives in the program and a time set before the
    // build would be lost.
    if (needs_init) {
        init();
    }
    if (program_ != nullptr) {
        // Only the program is told the time; the reference evaluators do not follow it.
        program_->set_time(t);
    }
}

void expression::reset_history() const {
    // As with set_time, an expression not yet initialised is compiled here, so this call can
    // report syntax errors.
    if (needs_init) {
        init();
    }
    if (program_ != nullptr) {
        program_->reset_history();
    }
}

void expression::advance_history() const {
    if (needs_init) {
        init();
    }
    if (program_ != nullptr) {
        // Reaches the histories of the program only, as the two calls above do.
        program_->advance_history();
    }
}

// ---- reporting ------------------------------------------------------------------------------

expression_branch const& expression::get_branch_counter() const {
    // A static, so the returned reference stays valid when the expression has no counter of its
    // own yet.
    static expression_branch const zero{0};
    return branch_counter_.is_null() ? zero : branch_counter_;
}

void expression::expression_error(std::string const& message) const {
    report_error(message, text_, language);
}

void expression::expression_error_ternary(std::string const& message) const {
    expression_impl::channels::packet_error().do_named_packet("EXPRESSION-99", message, text_,
                                                              std::string(language_name(language)));
    // The second report is sent only if the text holds both signs of a conditional, in whatever
    // order they appear.
    if (text_.find('?') != std::string::npos && text_.find(':') != std::string::npos) {
        expression_impl::channels::packet_error().do_named_packet("EXPRESSION-101");
    }
    // Thrown here directly, since this report does not go through report_error.
    throw invalid_expression(text_);
}

void expression::expression_warning(std::string const& message) const {
    // Same packet name as the error, but on the warning channel and without an exception: the
    // caller carries on.
    expression_impl::channels::packet_warn().do_named_packet("EXPRESSION-99", message, text_,
                                                             std::string(language_name(language)));
}

std::uint64_t expression::get_mem_usage() const {
    std::uint64_t bytes = sizeof(expression);
    // Up to the static capacity the slots lie inside the object and are already in
    // sizeof(expression); only larger arrays add bytes.
    if (value_ptrs_.capacity() > expression_impl::value_ptrs::static_capacity) {
        bytes += sizeof(void*) * value_ptrs_.capacity(); // the held slot is part of the object
    }
    for (expression_value const* cell : value_ptrs_) {
        if (cell != nullptr) {
            // Counts the cell a slot reads even when the caller owns it, so the total is an
            // estimate and not the memory held by this object alone.
            bytes += sizeof(expression_value) + branch_size(cell->get_branch());
        }
    }
    for (auto const& [name, p] : params_) {
        bytes += name.capacity() + branch_size(p.value.get_branch()) +
                 sizeof(param_map::value_type) + 2 * sizeof(void*) + sizeof(void*);
    }
    for (auto const& [name, f] : functions_) {
        bytes += f.get_mem_usage() + name.capacity() + sizeof(void*);
    }
    bytes += branch_size(get_branch_counter());
    bytes += sizeof(void*) * result_ptrs_.capacity();
    for (expression_value const* cell : result_ptrs_) {
        if (cell != nullptr) {
            bytes += sizeof(expression_value) + branch_size(cell->get_branch());
        }
    }
    // The reference evaluators are not part of the sum.
    if (program_ != nullptr) {
        bytes += program_->get_mem_usage();
    }
    bytes += text_.capacity();
    return bytes;
}

namespace {
char const* language_enumerator(expression::et_language language) {
    // Without a default label, a compiler can warn when an enumerator is added and not handled. A
    // value outside the list gives the empty text.
    switch (language) {
    case expression::evLangVoltaic4:
        return "evLangVoltaic4";
    case expression::evLangVoltaic3:
        return "evLangVoltaic3";
    case expression::evLangPspice:
        return "evLangPspice";
    case expression::evLangIsSpice:
        return "evLangIsSpice";
    case expression::evLangSpectre:
        return "evLangSpectre";
    }
    return "";
}
} // namespace

std::ostream& expression::debug() const {
    if (needs_init) {
        init();
    }
    // deriv_count_ can have grown since the last init, and the last loop below indexes up to and
    // including it.
    result_ptrs_.resize(deriv_count_ + 1, nullptr);
    std::ostream& out = std::cout;
    out << "expression::debug()\n";
    out << "    " << *this << "\n";
    out << "    lang[" << language_enumerator(language) << "]\n";
    for (auto const& [name, p] : params_) {
        out << "    arg[" << name << "] = " << p << "\n";
    }
    for (auto const& [name, f] : functions_) {
        out << "    function[" << name << "] = " << f << "\n";
    }
    for (std::uint64_t i = 0; i < evaluator_count_; ++i) {
        // Builds the reference evaluators if there are none yet, so a dump can compile the text a
        // second time.
        if (expression_impl::evaluator const* e = get_evaluator(i)) {
            std::cerr << "    evaluator[" << i << "] = " << *e << "\n";
        }
    }
    for (std::uint64_t j = 0; j <= deriv_count_; ++j) {
        out << "    result[" << j << " @ " << static_cast<void const*>(result_ptrs_[j]) << "]";
        if (result_ptrs_[j] != nullptr) {
            out << " = " << *result_ptrs_[j];
        }
        out << "\n";
    }
    return out;
}

void expression::init_value_ptr_array() const {
    // Only makes room for the result pointers: existing bindings stay, and nothing is compiled.
    result_ptrs_.resize(deriv_count_ + 1, nullptr);
}

void expression::init_storage() const {
    result_ptrs_.resize(deriv_count_ + 1, nullptr);
}

std::ostream& operator<<(std::ostream& os, expression const& e) {
    // Shows the text after pre_parse, so without blanks and with then and else already turned into
    // commas.
    return os << "#" << e.get_text() << "#";
}

} // namespace granite
