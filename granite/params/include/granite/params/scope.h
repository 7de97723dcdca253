// granite::scope: named parameters and user functions with a parent chain (global parameters,
// a subcircuit, an instance, a model). Names are looked up innermost first, then outwards.
//
//   granite::scope global, inner;
//   global.set_param("vdd", 1.8, false);
//   inner.set_parent(&global);
//   inner.set_param("half", granite::expression("vdd/2"), false);  // unresolved expression
//   inner.resolve_expressions(0);                                   // binds vdd, evaluates
//   double h = inner.get_double("half");                            // 0.9
//   if (!ok) inner.report_unresolved_errors();                      // "SCOPE-1" per leftover
//
// A parameter holds a real, a text, an expression with a real value, or a text expression (a
// netlist word that may be a literal or a reference). It is resolved once its value is known
// and may be locked against being overwritten by a value of its own kind and by the copy
// operations. A scope owns its stores and functions, never its parent; the parent must outlive
// the child, and a chain can never loop (set_parent refuses). Stored expressions keep their
// addresses while further parameters are added. One thread at a time per scope chain.
#pragma once

#include "granite/params/export.h"
#include "granite/params/expression.h"
#include "granite/params/function.h"
#include "granite/params/scope_store.h"

#include <boost/container/small_vector.hpp>

#include <cstdint>
#include <exception>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace granite {

class scope;

namespace scope_impl {

class GRANITE_PARAMS_API param {
public:
    enum et_type : std::int32_t {
        evDouble = 0,
        evString = 1,
        evStringExpression = 2,
        evExpression = 3,
        evUndefined = 4,
    };

    static constexpr std::uint32_t resolved_flag = 0x1;
    static constexpr std::uint32_t locked_flag = 0x2;

    param() = default;
    param(std::uint32_t f, et_type t, std::uint64_t i) : flags(f), type(t), index(i) {}
    param(param const&) = default;
    param& operator=(param const&) = default;
    virtual ~param() = default;

    [[nodiscard]] bool is_resolved() const { return (flags & resolved_flag) != 0; }
    [[nodiscard]] bool is_locked() const { return (flags & locked_flag) != 0; }
    [[nodiscard]] bool is_expression() const {
        return type == evExpression || type == evStringExpression;
    }
    void set_resolved(bool on) { flags = on ? (flags | resolved_flag) : (flags & ~resolved_flag); }
    void set_locked(bool on) { flags = on ? (flags | locked_flag) : (flags & ~locked_flag); }

    std::uint32_t flags = 0;
    et_type type = evUndefined;
    std::uint64_t index = 0; // the slot in the store of its kind
};

// The result of a lookup: the entry and the scope that holds it (both null: not found).
class GRANITE_PARAMS_API lookup_param {
public:
    lookup_param() = default;
    lookup_param(param const* p, granite::scope const* s) : entry(p), holder(s) {}

    [[nodiscard]] bool found() const { return entry != nullptr; }
    // The entry's value as read by the scope that holds it.
    [[nodiscard]] double get_double() const;
    [[nodiscard]] std::string get_string() const;
    [[nodiscard]] granite::expression const& get_expression() const;

    param const* entry = nullptr;
    granite::scope const* holder = nullptr;
};

// "lookup_param(<entry address> , <scope address>)".
GRANITE_PARAMS_API std::ostream& operator<<(std::ostream& os, lookup_param const& l);

class GRANITE_PARAMS_API invalid : public std::exception {
public:
    invalid() = default;
    [[nodiscard]] char const* what() const noexcept override { return message_.c_str(); }
    static std::type_info const& csTypeInfo;

protected:
    explicit invalid(std::string message) : message_(std::move(message)) {}

private:
    std::string message_;
};

// A name that no scope of the chain holds.
class GRANITE_PARAMS_API invalid_parameter : public invalid {
public:
    explicit invalid_parameter(std::string const& name)
        : invalid("granite::scope_impl::invalid_parameter: Invalid parameter requested: " + name) {}
    static std::type_info const& csTypeInfo;
};

// A parameter asked for a form its kind cannot give ("string", "expression").
class GRANITE_PARAMS_API invalid_parameter_type : public invalid {
public:
    invalid_parameter_type(std::string const& type, std::string const& detail)
        : invalid("granite::scope_impl::invalid_parameter_type: Invalid parameter type \"" + type +
                  "\"" + (detail.empty() ? std::string() : ": " + detail)) {}
    static std::type_info const& csTypeInfo;
};

// A function that no scope of the chain defines.
class GRANITE_PARAMS_API invalid_function : public invalid {
public:
    explicit invalid_function(std::string const& name)
        : invalid("granite::scope_impl::invalid_function: Invalid function requested: " + name) {}
    static std::type_info const& csTypeInfo;
};

// A parent that would make the chain loop (the scope itself or one of its descendants).
class GRANITE_PARAMS_API invalid_parent : public invalid {
public:
    explicit invalid_parent(std::string const& detail)
        : invalid("granite::scope_impl::invalid_parent: " + detail) {}
    static std::type_info const& csTypeInfo;
};

} // namespace scope_impl

class GRANITE_PARAMS_API scope {
public:
    using param = scope_impl::param;
    using param_map = std::map<std::string, param>;
    using function_map = std::map<std::string, granite::function>;
    using unresolved_map = std::map<std::string, param const*>;

    // Bits of the mode of the resolution operations.
    static constexpr int evModeControlsLater =
        0x01; // expressions left with node voltages and currents only are fine
    static constexpr int evModeParentFirst = 0x02; // ask the enclosing scopes before this one
    static constexpr int evModeRuntime = 0x04;     // "time" and "s" need no value
    static constexpr int evModeSnd = 0x08;         // names ending in "_snd" need no value
    static constexpr int evModeLiteral = 0x10; // unresolved text expressions stand for their text

    scope() = default;
    // Copies every member, the parent pointer included.
    scope(scope const& other);
    // Refuses (invalid_parent) when the copied parent pointer would make this scope its own
    // ancestor.
    scope& operator=(scope const& other);
    // Take every member; the other scope is left empty, keeping its parent. The assignment
    // refuses as the copy does.
    scope(scope&& other) noexcept = default;
    scope& operator=(scope&& other);
    ~scope();

    // Empties parameters, stores and functions; the parent stays.
    void clear();

    // ---- parent chain -----------------------------------------------------------------------

    // Throws invalid_parent when p is this scope or has it as an ancestor; null detaches.
    void set_parent(scope const* p);
    [[nodiscard]] scope const* get_parent() const { return parent_; }

    // ---- storage --------------------------------------------------------------------------------

    // Creates or assigns the parameter. A locked parameter keeps a value of its own kind
    // (and its lock); a value of another kind replaces it in a new slot. Afterwards the lock
    // follows `lock`; reals and texts are resolved, expressions are not.
    void set_param(std::string const& name, double value, bool lock);
    void set_param(std::string const& name, int value, bool lock);
    void set_param(std::string const& name, std::string const& value, bool lock);
    void set_param(std::string const& name, char const* value, bool lock) {
        set_param(name, std::string(value), lock);
    }
    void set_param(std::string const& name, expression const& value, bool lock);
    void set_param_str_expr(std::string const& name, expression const& value, bool lock);
    // The same, moving value in (it is left empty, or as it was when the entry is locked).
    void set_param(std::string const& name, expression&& value, bool lock);
    void set_param_str_expr(std::string const& name, expression&& value, bool lock);
    // What set_param (kind evExpression) or set_param_str_expr (evStringExpression) of an
    // expression in dialect whose text check_expstr checked stores, the expression made and
    // checked in its slot rather than made apart and moved in. A text that does not compile
    // throws invalid_expression, after check_expstr's reports, and leaves the scope as it was.
    void set_param_checked(std::string const& name, param::et_type kind,
                           expression::et_language dialect, std::string const& text, bool lock);

    // Locking, on this scope's own entries only.
    void lock_param(std::string const& name);
    void unlock_param(std::string const& name);
    void lock_params();
    [[nodiscard]] bool is_locked(std::string const& name) const;

    // Reading an entry of this scope. Expression kinds are evaluated (a result that is not
    // real reads as 0; a text expression that is unresolved, or not a text, reads as its
    // source text). Asking for a form the kind cannot give throws invalid_parameter_type.
    [[nodiscard]] double get_double(param const& entry) const;
    [[nodiscard]] std::string get_string(param const& entry) const;
    [[nodiscard]] expression const& get_expression(param const& entry) const;
    [[nodiscard]] expression& get_expression(param const& entry);

    // Reading by name along the chain, innermost first. An absent name reads as 0 for
    // get_double and throws invalid_parameter for the others; the non-constant
    // get_expression looks in this scope only.
    [[nodiscard]] double get_double(std::string const& name) const;
    [[nodiscard]] std::string get_string(std::string const& name) const;
    [[nodiscard]] expression const& get_expression(std::string const& name) const;
    [[nodiscard]] expression& get_expression(std::string const& name);
    // Decided by the first scope of the chain that has the name; false when none has.
    [[nodiscard]] bool is_double(std::string const& name) const;
    [[nodiscard]] bool is_string(std::string const& name) const;
    [[nodiscard]] bool is_expression(std::string const& name) const;
    [[nodiscard]] bool is_resolved(std::string const& name) const;

    // This scope's own entry, or null.
    [[nodiscard]] param const* find_entry(std::string const& name) const;
    [[nodiscard]] param_map const& get_params() const { return params_; }

    // ---- functions ----------------------------------------------------------------------------

    // Adds a copy unless this scope already has a function of that name (the first stays).
    void set_function(std::string const& name, granite::function const& f, bool unused = false);
    // Innermost first; throws invalid_function when no scope has it.
    [[nodiscard]] granite::function const& get_function(std::string const& name) const;
    [[nodiscard]] bool is_function(std::string const& name) const;
    [[nodiscard]] function_map const& get_functions() const { return held().functions; }

    // ---- lookup -------------------------------------------------------------------------------

    // The entry of name: in this scope (unless the name is `exclude`), then in the chain; with
    // evModeParentFirst the chain first. "granite::inst_multiplicity" is only ever taken from
    // this scope.
    [[nodiscard]] scope_impl::lookup_param lookup_param(std::string const& name, int mode,
                                                        std::string const& exclude) const;
    // True when a copy of this scope put under parent would come out of
    // resolve_expressions(0) unchanged: no unresolved expression names a function or a value
    // that this scope (another entry than its own) or parent's chain defines, and none is
    // complete (each keeps node functions or an unbound name). Such a copy reads as this scope.
    [[nodiscard]] bool resolves_to_itself_under(scope const& parent) const;

    // ---- resolution ---------------------------------------------------------------------------

    // Binds the expression's undefined functions and unbound names against this scope and its
    // chain. 2: complete (no controls, nothing unbound that the mode does not tolerate);
    // 1: incomplete but something was bound; 0: incomplete and nothing bound.
    int resolve_expression(expression& e, int mode, std::string const& exclude) const;
    // Resolves and evaluates one expression parameter of this scope; false when it is not one,
    // is resolved already, or stays incomplete.
    bool resolve_expression(std::string const& name, int mode);
    // Resolves every expression parameter of this scope in repeated passes; true when nothing
    // counts as left over. A refused evaluation ends it with false.
    bool resolve_expressions(int mode);
    // Every expression parameter unresolved again, every stored expression's variables unbound.
    void unresolve_expressions();
    // Every resolved expression parameter becomes a real parameter holding its value.
    void replace_expressions();
    // The unresolved expression parameters that count as errors (not a text expression whose
    // only unbound name stands for its own text).
    [[nodiscard]] unresolved_map get_unresolved_expressions() const;
    // Adds every unresolved entry of this scope (existing keys keep their entry).
    void get_unresolved_expressions(unresolved_map& map) const;
    // The names still unbound in this scope's expression parameters.
    [[nodiscard]] std::set<std::string> get_expression_variables() const;
    // "SCOPE-1" (parameter, unbound names joined by ", ") on "granite/packet/error" per
    // unresolved expression parameter.
    void report_unresolved_errors() const;

    // ---- copying ------------------------------------------------------------------------------

    // Takes every parameter of other (expressions as expressions, unresolved); locked entries
    // of this scope keep theirs; functions are added. Returns true.
    bool copy_from(scope const& other);
    // The same with values only: expressions are evaluated into reals or texts. Returns true.
    bool copy_values_from(scope const& other);
    // The values of the whole chain into target, outermost first (inner values win).
    bool flatten_into(scope& target) const;
    // Becomes a child of parent, takes other's parameters and locks them, then resolves.
    bool override_from(scope const& other, scope const* parent, int mode);
    // Sets name to the value of other's own parameter source (evaluated when an expression);
    // false when other has no resolved such parameter. The lock of name does not stop it.
    bool override_param_from(std::string const& name, scope const& other,
                             std::string const& source);
    // Every parameter name gets the prefix; functions keep their names.
    void add_param_prefix(std::string const& prefix);

    // ---- comparison, printing, memory -----------------------------------------------------------

    // Same names and kinds; reals within 1e-20, texts and expression texts equal. Functions
    // and parents are not compared.
    [[nodiscard]] bool operator==(scope const& other) const;
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    // Value is a const or rvalue reference: the value is copied or moved in.
    template <class Store, class Value>
    void store(std::string const& name, param::et_type kind, Store& s, Value&& value, bool lock);
    [[nodiscard]] std::uint64_t slot_count(param::et_type kind) const;
    // Appends a copy of other's value of entry e (kind kind) to this scope's store of kind.
    void append_value_of(scope const& other, param const& e, param::et_type kind);
    void overwrite_value_of(param const& mine, scope const& other, param const& e);
    // The entry of name in the first scope of the chain that has it, with that scope.
    [[nodiscard]] scope_impl::lookup_param find_in_chain(std::string const& name) const;
    void copy_entries_from(scope const& other, bool lock_them);

    // What most scopes never hold (an instance of a device gives numbers, seldom an
    // expression or a function): kept apart and made at the first use, so that an empty or
    // plain scope stays small. The stores keep their addresses wherever the scope moves.
    struct rare_stores {
        scope_impl::stable_store<expression> expressions;        // evExpression
        scope_impl::stable_store<expression> string_expressions; // evStringExpression
        function_map functions;
    };
    // The stores to read (empty ones when none were made), and to write (made when missing).
    [[nodiscard]] rare_stores const& held() const;
    rare_stores& rare();

    // The first text and the first real lie in the scope itself: most scopes (an instance's)
    // hold one of each at most.
    using string_store = boost::container::small_vector<std::string, 1>;
    using double_store = boost::container::small_vector<double, 1>;

    param_map params_;
    std::unique_ptr<rare_stores> rare_;
    string_store strings_; // evString
    double_store doubles_; // evDouble
    scope const* parent_ = nullptr;
};

// "{params[name=value,...],funcs[name=function,...],parent[...]}".
GRANITE_PARAMS_API std::ostream& operator<<(std::ostream& os, scope const& s);

} // namespace granite
