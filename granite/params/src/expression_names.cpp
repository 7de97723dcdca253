// The names of an expression: registration, binding values and storage, user functions,
// independent variables, result cells and the inspection of what is still unbound.
#include "granite/params/expression.h"

#include "channels.h"
#include "program.h"

#include "osprey/output/proxy.h"

#include <set>
#include <stdexcept>

namespace granite {

namespace {

// Reports and returns normally, so each caller must still hand back a neutral result such as 0,
// false or evTypeError.
void report_unknown(char const* id, std::string const& name, std::string const& text) {
    expression_impl::channels::packet_error().do_named_packet(id, name, text);
}

// Returns the pointer it was given so that it can sit inside the argument of bind; a null pointer
// throws before bind has changed anything.
template <class T> T* checked(T* storage, std::string const& name) {
    if (storage == nullptr) {
        throw std::invalid_argument(
            "granite::expression::set_variable_ptr: no storage given for \"" + name + "\"");
    }
    return storage;
}

} // namespace

// The strongest invalidation: the text must be parsed again and the evaluators are freed. It is
// const, as are the flags' users such as find_param, so these members are caches that change
// behind a const expression.
void expression::mark_compile() const {
    needs_parse = true;
    free_evaluators();
    needs_init = true;
    optimized = false;
}

// ---- registration -----------------------------------------------------------------------------

expression::param& expression::find_param(std::string const& name) const {
    // One look-up: the insert a new name needs is the one the search already placed.
    auto const [at, added] = params_.try_emplace(name);
    param& p = at->second;
    if (!added) {
        return p;
    }
    // The index is taken before the push, so it names the slot added on the next line: the first
    // name gets 0, the second 1. Evaluation pointers are found through this index, so the two
    // steps must stay together.
    p.obTermVarIndex = value_ptrs_.size();
    value_ptrs_.push_back(nullptr);
    if (csRuntimeParams->count(name) != 0) {
        p.set_runtime(true);
    }
    return p;
}

// An unknown name gets an entry built from the name alone, which lets a call be recorded before
// set_function supplies its body.
expression_impl::function& expression::find_user_function(std::string const& name) const {
    auto const found = functions_.find(name);
    if (found != functions_.end()) {
        return found->second;
    }
    return functions_.emplace(name, expression_impl::function(name)).first->second;
}

void expression::set_parameter(std::string const& name, param const& p) {
    params_[name] = p;
    mark_compile();
}

void expression::set_function(std::string const& name, expression_impl::function const& f) {
    expression_impl::function& entry = functions_[name];
    // The caller may pass the very entry stored under this name; it then needs no assignment, only
    // the recompilation below.
    if (&entry != &f) {
        entry = f;
    }
    mark_compile();
}

void expression::set_function(std::string const& name, granite::function const& f) {
    expression_impl::function& entry = find_user_function(name);
    // The body compiles in this expression's dialect, as it will when inlined here.
    entry.set_function(f, language);
    // Names used by the body are registered here, so its free variables can be bound and its
    // callees defined like those of the expression itself. Sets drop repeated names, and entry is
    // no longer used once find_user_function starts adding callees.
    std::set<std::string> variables;
    entry.get_var_names(variables);
    for (auto const& v : variables) {
        find_param(v);
    }
    std::set<std::string> called;
    entry.get_function_names(called);
    for (auto const& c : called) {
        find_user_function(c);
    }
    mark_compile();
}

// ---- binding --------------------------------------------------------------------------------

void expression::bind(std::string const& name, expression_value const& content,
                      expression_value* read_from) {
    auto const found = params_.find(name);
    // An unknown name is ignored without a report, unlike in the queries below.
    if (found == params_.end()) {
        return;
    }
    param& p = found->second;
    // Must be read before p.value is overwritten, as the comparison at the end needs the old kind.
    std::uint8_t const before = binding_kind(p);
    p.value = content;
    p.set_resolved(true);
    if (p.obTermVarIndex < value_ptrs_.size()) {
        // Evaluation reads through this slot. With read_from it points at the caller's cell, which
        // must then outlive its use here; otherwise it points at the copy kept in the parameter.
        value_ptrs_[p.obTermVarIndex] = read_from != nullptr ? read_from : &p.value;
    }
    // A new value needs no new parse, only initialisation and optimisation again. That keeps
    // repeated binding cheaper than mark_compile.
    needs_init = true;
    optimized = false;
    // The reference evaluators were optimised for the kinds the variables held then.
    if (binding_kind(p) != before) {
        evaluators_.reset();
    }
}

void expression::set_variable(std::string const& name, expression_value const& v) {
    bind(name, v, nullptr);
}

void expression::set_variable(std::string const& name, double v) {
    bind(name, expression_value(v), nullptr);
}

void expression::set_variable(std::string const& name, std::complex<double> const& v) {
    bind(name, expression_value(v), nullptr);
}

void expression::set_variable(std::string const& name, std::string const& v) {
    bind(name, expression_value(v), nullptr);
}

// Does not go through bind, because it also turns the parameter into a function argument. That
// change of obType calls for mark_compile, where a plain value would only need initialisation.
void expression::set_variable(std::string const& name,
                              expression_impl::auto_deriv_double const& v) {
    auto const found = params_.find(name);
    if (found == params_.end()) {
        return;
    }
    param& p = found->second;
    p.value = expression_value(v);
    p.obType = param::evFuncArg;
    p.set_resolved(true);
    if (p.obTermVarIndex < value_ptrs_.size()) {
        value_ptrs_[p.obTermVarIndex] = &p.value;
    }
    mark_compile();
}

// The caller's cell is both copied now and read directly later, so changes made to it afterwards
// are seen through value_ptrs_.
void expression::set_variable_ptr(std::string const& name, expression_value* v) {
    bind(name, *checked(v, name), v);
}

// Here the pointer itself is wrapped in an expression_value held by the parameter, and the slot
// points at that wrapper, since a double cannot stand in for an expression_value cell. The complex
// and string overloads work the same way.
void expression::set_variable_ptr(std::string const& name, double* v) {
    bind(name, expression_value(checked(v, name)), nullptr);
}

void expression::set_variable_ptr(std::string const& name, std::complex<double>* v) {
    bind(name, expression_value(checked(v, name)), nullptr);
}

void expression::set_variable_ptr(std::string const& name, std::string* v) {
    bind(name, expression_value(checked(v, name)), nullptr);
}

// Only the resolved marks of the parameters are dropped; their values, slots and derivative
// numbers stay.
void expression::reset_variables() {
    for (auto& [name, p] : params_) {
        p.set_resolved(false);
    }
    for (auto& [name, f] : functions_) {
        f.clear();
        // Reached only when functions are registered: without their bodies the parsed form no
        // longer holds. With variables alone, the parse and the evaluators are kept.
        needs_parse = true;
        free_evaluators();
    }
    needs_init = true;
    optimized = false;
}

// ---- derivatives and results ----------------------------------------------------------------

std::uint64_t expression::mark_param_independent(std::string const& name) {
    auto const found = params_.find(name);
    if (found == params_.end()) {
        report_unknown("EXPRESSION-4", name, text_);
        return 0;
    }
    param& p = found->second;
    // Marking twice is harmless: the number given first is returned and nothing is recompiled.
    if (p.obDerivIndex > 0) {
        return p.obDerivIndex;
    }
    // Numbers start at 1, which leaves 0 free to mean not independent. With two derivatives
    // present, the next name gets 3.
    p.obDerivIndex = ++deriv_count_;
    mark_compile();
    return deriv_count_;
}

// A result of 0 has two meanings: the name is unknown, which is also reported, or it was never
// marked independent.
std::uint64_t expression::get_param_index(std::string const& name) const {
    auto const found = params_.find(name);
    if (found == params_.end()) {
        report_unknown("EXPRESSION-5", name, text_);
        return 0;
    }
    return found->second.obDerivIndex;
}

void expression::set_result_ptr(expression_value* cell, std::uint64_t n) {
    // n equal to deriv_count_ is valid because slot 0 belongs to the expression itself. With 2
    // derivatives the slots are 0, 1 and 2, and 3 throws.
    if (n > deriv_count_) {
        throw std::out_of_range("granite::expression::set_result_ptr: result slot " +
                                std::to_string(n) + " beyond the " + std::to_string(deriv_count_) +
                                " derivative(s) of the expression");
    }
    // Sized on each call, since marking further parameters raises deriv_count_; cells set earlier
    // keep their slots.
    result_ptrs_.resize(deriv_count_ + 1, nullptr);
    result_ptrs_[n] = cell;
}

// A slot beyond the vector counts as unset, so this may be asked before any cell has been given.
bool expression::is_result_ptr(std::uint64_t n) const {
    return n < result_ptrs_.size() && result_ptrs_[n] != nullptr;
}

// ---- inspection -----------------------------------------------------------------------------

void expression::get_param_names(name_list& names, bool resolved, param::et_type type) const {
    // Matches are appended, so a list that already holds names keeps them; the returning overload
    // starts from an empty one.
    for (auto const& [name, p] : params_) {
        if (p.is_resolved() == resolved && p.obType == type) {
            names.push_back(name);
        }
    }
}

expression::name_list expression::get_param_names(bool resolved, param::et_type type) const {
    name_list names;
    get_param_names(names, resolved, type);
    return names;
}

void expression::get_param_info(name_info_list& names, bool resolved, param::et_type type) const {
    for (auto const& [name, p] : params_) {
        if (p.is_resolved() == resolved && p.obType == type) {
            names.emplace_back(name, p.is_runtime());
        }
    }
}

expression::name_info_list expression::get_param_info(bool resolved, param::et_type type) const {
    name_info_list names;
    get_param_info(names, resolved, type);
    return names;
}

// A type without a matching parameter gets no key at all, so callers must look types up rather
// than expect empty sets.
expression::full_param_map expression::get_full_param_map(bool resolved) const {
    full_param_map map;
    for (auto const& [name, p] : params_) {
        if (p.is_resolved() == resolved) {
            map[p.obType].insert(name);
        }
    }
    return map;
}

void expression::get_indep_param_names(name_list& names) const {
    for (auto const& [name, p] : params_) {
        if (p.is_control()) {
            names.push_back(name);
        }
    }
}

expression::name_list expression::get_indep_param_names() const {
    name_list names;
    get_indep_param_names(names);
    return names;
}

void expression::get_function_info(name_list& names, bool defined) const {
    for (auto const& [name, f] : functions_) {
        if (f.is_defined() == defined) {
            names.push_back(name);
        }
    }
}

expression::name_list expression::get_function_info(bool defined) const {
    name_list names;
    get_function_info(names, defined);
    return names;
}

bool expression::has_controls() const {
    for (auto const& [name, p] : params_) {
        if (p.is_control()) {
            return true;
        }
    }
    return false;
}

bool expression::has_runtime_params() const {
    for (auto const& [name, p] : params_) {
        if (p.is_runtime()) {
            return true;
        }
    }
    return false;
}

// True also for an expression without parameters. Resolved names, branches and nodes pass in
// either mode; an unresolved runtime parameter passes only with allow_runtime.
bool expression::has_only_controls(bool allow_runtime) const {
    for (auto const& [name, p] : params_) {
        bool const fine = p.is_resolved() || p.obType == param::evBranch ||
                          p.obType == param::evNode || (allow_runtime && p.is_runtime());
        if (!fine) {
            return false;
        }
    }
    return true;
}

expression::param::et_type expression::get_param_type(std::string const& name) const {
    auto const found = params_.find(name);
    if (found == params_.end()) {
        report_unknown("EXPRESSION-5", name, text_);
        return param::evTypeError;
    }
    return found->second.obType;
}

bool expression::is_resolved(std::string const& name) const {
    auto const found = params_.find(name);
    if (found == params_.end()) {
        report_unknown("EXPRESSION-5", name, text_);
        return false;
    }
    return found->second.is_resolved();
}

// Searches all parameters, as the map is keyed by name and not by slot. If no parameter has index
// i, name keeps its old content, so callers should set it beforehand.
void expression::get_var_name(std::string& name, std::uint64_t i) const {
    for (auto const& [n, p] : params_) {
        if (p.obTermVarIndex == i) {
            name = n;
            return;
        }
    }
}

expression_value* expression::get_const_variable_ptr(std::uint64_t n) const {
    if (n > deriv_count_) {
        throw std::out_of_range("granite::expression::get_const_variable_ptr: sub-expression " +
                                std::to_string(n) + " beyond the " + std::to_string(deriv_count_) +
                                " derivative(s) of the expression");
    }
    // A valid number may still have no evaluator, or derivatives may be switched off; both give
    // null, whereas a number beyond deriv_count_ throws. Number 0 is available without
    // derivatives.
    if (n < evaluator_count_ && (n == 0 || derivatives)) {
        return program_->const_variable(n, value_ptrs_);
    }
    return nullptr;
}

} // namespace granite
