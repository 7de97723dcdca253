#include "granite/circuit/devices_impl/scope_check.h"

#include "granite/circuit/devices.h"
#include "scope_check_settle.h"

#include <granite/expression_value.h>
#include <granite/scope.h>

#include <boost/any.hpp>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <typeinfo>

namespace granite::circuit::devices_impl {

namespace {

// The real value of a parameter the scope itself holds: a real, or an expression's value (0
// when it is not real). Nothing for a parameter that is not present or holds a text.
struct read_result {
    bool present = false;
    std::optional<double> value;
};

read_result read_parameter(granite::scope const& scope, std::string const& name)
{
    read_result result;
    granite::scope::param const* entry = scope.find_entry(name);
    if (entry == nullptr) {
        return result;
    }
    result.present = true;
    if (entry->type == granite::scope::param::evDouble) {
        result.value = scope.get_double(*entry);
    } else if (entry->is_expression()) {
        granite::expression_value const* v = scope.get_expression(*entry).eval();
        result.value = v != nullptr && v->is_real() ? v->get_double() : 0.0;
    }
    return result;
}

// The one-scope form reads only instance checks; the two-scope form picks by the source.
granite::scope const* choose(scope_check::et_source source, granite::scope const& instance,
                             granite::scope const* model)
{
    if (source == scope_check::evInstance) {
        return &instance;
    }
    return model;
}

std::string source_text(scope_check::et_source source, std::string const& name)
{
    return (source == scope_check::evInstance ? "I[" : "M[") + name + "]";
}

} // namespace

scope_check::~scope_check() = default;

std::uint64_t scope_check::get_mem_usage() const
{
    return sizeof(*this);
}

std::ostream& operator<<(std::ostream& os, scope_check const& check)
{
    return os << check.to_string();
}

// ---- scope_check_param ---------------------------------------------------------------------------

scope_check_param::scope_check_param(et_source check_source, std::string parameter,
                                     et_test check_test, double check_value)
    : name(std::move(parameter)), value(check_value), source(check_source), test(check_test)
{
}

scope_check_param::scope_check_param(scope_check_param const& other) : scope_check(other)
{
    clone(other);
}

scope_check_param& scope_check_param::operator=(scope_check_param const& other)
{
    clone(other);
    return *this;
}

scope_check_param::~scope_check_param() = default;

void scope_check_param::clone(scope_check_param const& other)
{
    name = other.name;
    value = other.value;
    source = other.source;
    test = other.test;
}

bool scope_check_param::check(granite::scope const& instance) const
{
    return check_scope(choose(source, instance, nullptr));
}

bool scope_check_param::check(granite::scope const& instance, granite::scope const& model) const
{
    return check_scope(choose(source, instance, &model));
}

bool scope_check_param::check_scope(granite::scope const* chosen) const
{
    if (chosen == nullptr) {
        return false;
    }
    read_result const read = read_parameter(*chosen, name);
    if (!read.present) {
        return test == evNotAvailable;
    }
    if (test == evNotAvailable || !read.value) {
        return false;
    }
    return check_value(*read.value);
}

bool scope_check_param::check_value(double x) const
{
    switch (test) {
    case evNotEqual:
        return x != value;
    case evEqual:
        return x == value;
    case evGreater:
        return x > value;
    case evGreaterEqual:
        return x >= value;
    case evLess:
        return x < value;
    case evLessEqual:
        return x <= value;
    default:
        return false;
    }
}

std::unique_ptr<scope_check> scope_check_param::copy() const
{
    return std::make_unique<scope_check_param>(*this);
}

std::string scope_check_param::to_string() const
{
    std::ostringstream os;
    os << source_text(source, name) << " ";
    switch (test) {
    case evNotAvailable:
        os << "n/a";
        return os.str();
    case evNotEqual:
        os << "!= ";
        break;
    case evEqual:
        os << "== ";
        break;
    case evGreater:
        os << "> ";
        break;
    case evGreaterEqual:
        os << ">= ";
        break;
    case evLess:
        os << "< ";
        break;
    case evLessEqual:
        os << "<= ";
        break;
    }
    os << value;
    return os.str();
}

std::uint64_t scope_check_param::get_mem_usage() const
{
    return sizeof(*this) + name.capacity();
}

// ---- scope_check_expression ----------------------------------------------------------------------

scope_check_expression::scope_check_expression(et_source check_source, std::string parameter)
    : name(std::move(parameter)), source(check_source)
{
}

scope_check_expression::scope_check_expression(scope_check_expression const& other)
    : scope_check(other)
{
    clone(other);
}

scope_check_expression& scope_check_expression::operator=(scope_check_expression const& other)
{
    clone(other);
    return *this;
}

scope_check_expression::~scope_check_expression() = default;

void scope_check_expression::clone(scope_check_expression const& other)
{
    name = other.name;
    source = other.source;
}

bool scope_check_expression::check(granite::scope const& instance) const
{
    return check_scope(choose(source, instance, nullptr));
}

bool scope_check_expression::check(granite::scope const& instance,
                                   granite::scope const& model) const
{
    return check_scope(choose(source, instance, &model));
}

bool scope_check_expression::check_scope(granite::scope const* chosen) const
{
    if (chosen == nullptr) {
        return false;
    }
    granite::scope::param const* entry = chosen->find_entry(name);
    return entry != nullptr && entry->is_expression() &&
           chosen->get_expression(*entry).has_controls();
}

std::unique_ptr<scope_check> scope_check_expression::copy() const
{
    return std::make_unique<scope_check_expression>(*this);
}

std::string scope_check_expression::to_string() const
{
    return source_text(source, name) + " expression";
}

std::uint64_t scope_check_expression::get_mem_usage() const
{
    return sizeof(*this) + name.capacity();
}

// ---- scope_check_group ---------------------------------------------------------------------------

scope_check_group::scope_check_group(et_test group_test) : test(group_test) {}

scope_check_group::scope_check_group(scope_check_group const& other) : scope_check(other)
{
    clone(other);
}

scope_check_group& scope_check_group::operator=(scope_check_group const& other)
{
    if (this != &other) {
        clear();
        clone(other);
    }
    return *this;
}

scope_check_group::~scope_check_group() = default;

void scope_check_group::clone(scope_check_group const& other)
{
    test = other.test;
    if (this == &other) {
        return;
    }
    for (auto const& check : other.checks) {
        checks.push_back(check->copy());
    }
}

void scope_check_group::clear()
{
    checks.clear();
}

scope_check_group& scope_check_group::add_check(scope_check const& check)
{
    checks.push_back(check.copy());
    return *this;
}

bool scope_check_group::check(granite::scope const& instance) const
{
    for (auto const& member : checks) {
        bool const passed = member->check(instance);
        if (test == evAnd && !passed) {
            return false;
        }
        if (test == evOr && passed) {
            return true;
        }
    }
    return test == evAnd;
}

bool scope_check_group::check(granite::scope const& instance, granite::scope const& model) const
{
    for (auto const& member : checks) {
        bool const passed = member->check(instance, model);
        if (test == evAnd && !passed) {
            return false;
        }
        if (test == evOr && passed) {
            return true;
        }
    }
    return test == evAnd;
}

std::unique_ptr<scope_check> scope_check_group::copy() const
{
    return std::make_unique<scope_check_group>(*this);
}

std::string scope_check_group::to_string() const
{
    std::string text = "[ ";
    bool first = true;
    for (auto const& member : checks) {
        if (!first) {
            text += test == evAnd ? " AND " : " OR ";
        }
        first = false;
        text += member->to_string();
    }
    return text + " ]";
}

std::uint64_t scope_check_group::get_mem_usage() const
{
    std::uint64_t bytes = sizeof(*this) + checks.size() * sizeof(void*);
    for (auto const& member : checks) {
        bytes += member->get_mem_usage();
    }
    return bytes;
}

// ---- scope_check_defaults ------------------------------------------------------------------------

scope_check_defaults::scope_check_defaults(std::string type, et_source check_source,
                                           std::string parameter, et_device_type default_kind,
                                           et_test check_test, double check_value)
    : scope_check_param(check_source, std::move(parameter), check_test, check_value),
      device_type(std::move(type)), kind(default_kind)
{
}

scope_check_defaults::scope_check_defaults(scope_check_defaults const& other)
    : scope_check_param(other)
{
    clone(other);
}

scope_check_defaults& scope_check_defaults::operator=(scope_check_defaults const& other)
{
    clone(other);
    return *this;
}

scope_check_defaults::~scope_check_defaults() = default;

void scope_check_defaults::clone(scope_check_defaults const& other)
{
    scope_check_param::clone(other);
    device_type = other.device_type;
    kind = other.kind;
}

bool scope_check_defaults::check(granite::scope const& /*instance*/) const
{
    return source == evInstance && check_table(false);
}

bool scope_check_defaults::check(granite::scope const& /*instance*/,
                                 granite::scope const& /*model*/) const
{
    return check_table(source != evInstance);
}

bool scope_check_defaults::check_table(bool model_table) const
{
    // Every resistor instance asks this: one look-up each for the table and the parameter.
    parameter_table const* const table = model_table ? devices::find_model_parameter_table(device_type)
                                                     : devices::find_instance_parameter_table(device_type);
    if (table == nullptr) {
        return false;
    }
    parameter const* const stored = table->find_parameter(name);
    if (stored == nullptr) {
        return test == evNotAvailable;
    }
    parameter const& root = stored->root();
    bool const real = root.default_n.type() == typeid(double);
    if (!real && root.default_n.type() != typeid(int)) {
        return false;
    }
    boost::any const* chosen = nullptr;
    switch (kind) {
    case evNType:
    case evAny:
        chosen = &root.default_n;
        break;
    case evPType:
        chosen = &root.default_p;
        break;
    }
    if (chosen == nullptr) {
        return check_value(0.0);
    }
    double const x = real ? boost::any_cast<double>(*chosen)
                          : static_cast<double>(boost::any_cast<int>(*chosen));
    return check_value(x);
}

std::unique_ptr<scope_check> scope_check_defaults::copy() const
{
    return std::make_unique<scope_check_defaults>(*this);
}

std::string scope_check_defaults::to_string() const
{
    char const* marks[] = {"(defN)", "(defP)", "(def)"};
    char const* mark = kind >= evNType && kind <= evAny ? marks[kind] : "(def)";
    return device_type + mark + scope_check_param::to_string();
}

std::uint64_t scope_check_defaults::get_mem_usage() const
{
    return sizeof(*this) + name.capacity() + device_type.capacity();
}

// ---- nonlinear_check -----------------------------------------------------------------------------

nonlinear_check::nonlinear_check(std::string alternative, scope_check const& check)
    : nonlinear_type(std::move(alternative)), condition(check.copy())
{
}

nonlinear_check::nonlinear_check(nonlinear_check const& other)
    : nonlinear_type(other.nonlinear_type),
      condition(other.condition ? other.condition->copy() : nullptr)
{
}

nonlinear_check& nonlinear_check::operator=(nonlinear_check const& other)
{
    if (this != &other) {
        nonlinear_type = other.nonlinear_type;
        condition = other.condition ? other.condition->copy() : nullptr;
    }
    return *this;
}

nonlinear_check::~nonlinear_check() = default;

// ---- settling by the instance's values ---------------------------------------------------------

namespace {

enum class et_settled {
    evNo,     // false, whatever the defaults hold
    evYes,    // true, whatever the defaults hold
    evOpen,   // a default would decide
    evGiveUp, // the full evaluation must run
};

et_settled settled_of(bool b)
{
    return b ? et_settled::evYes : et_settled::evNo;
}

// The scope's own entry of the name. An instance holds a few parameters, and a walk over them
// that compares the lengths first costs less than the ordered map's look-up.
granite::scope::param const* own_entry(granite::scope const& instance, std::string const& name)
{
    granite::scope::param_map const& params = instance.get_params();
    if (params.size() > 4) {
        return instance.find_entry(name);
    }
    for (auto const& [key, entry] : params) {
        if (key.size() == name.size() && key.compare(name) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

// As scope_check_param::check_scope with the instance chosen (a model check is false).
et_settled settle_param(scope_check_param const& check, granite::scope const& instance)
{
    if (check.source != scope_check::evInstance) {
        return et_settled::evNo;
    }
    granite::scope::param const* entry = own_entry(instance, check.name);
    if (entry == nullptr) {
        return settled_of(check.test == scope_check_param::evNotAvailable);
    }
    if (entry->is_expression()) {
        return et_settled::evGiveUp;
    }
    if (check.test == scope_check_param::evNotAvailable || entry->type != granite::scope::param::evDouble) {
        return et_settled::evNo;
    }
    return settled_of(check.check_value(instance.get_double(*entry)));
}

// As scope_check_group::check: AND stops at the first false, OR at the first true, any other
// test reads every member and is false. The classes are told apart by the address of their
// type record, a cheap test (type_info's operator== may compare the mangled names); a second
// copy of a record for the same class gives up, which is never wrong.
et_settled settle_group(scope_check_group const& group, granite::scope const& instance)
{
    bool const is_and = group.test == scope_check_group::evAnd;
    bool const is_or = group.test == scope_check_group::evOr;
    et_settled result = is_and ? et_settled::evYes : et_settled::evNo;
    for (auto const& held : group.checks) {
        scope_check const& member = *held;
        std::type_info const* const kind = &typeid(member);
        et_settled got = et_settled::evGiveUp;
        if (kind == &typeid(scope_check_param)) {
            got = settle_param(static_cast<scope_check_param const&>(member), instance);
        } else if (kind == &typeid(scope_check_group)) {
            got = settle_group(static_cast<scope_check_group const&>(member), instance);
        } else if (kind == &typeid(scope_check_expression)) {
            auto const& expr = static_cast<scope_check_expression const&>(member);
            granite::scope::param const* entry =
                expr.source == scope_check::evInstance ? own_entry(instance, expr.name) : nullptr;
            // Whether an expression names circuit quantities is read off it, not evaluated.
            got = settled_of(entry != nullptr && entry->is_expression() &&
                             instance.get_expression(*entry).has_controls());
        } else if (kind == &typeid(scope_check_defaults)) {
            auto const& defaults = static_cast<scope_check_defaults const&>(member);
            // The p-type default may hold another type than the general one it is tested by.
            got = defaults.source != scope_check::evInstance ? et_settled::evNo
                  : defaults.kind == scope_check_defaults::evPType ? et_settled::evGiveUp
                                                                     : et_settled::evOpen;
        }
        if (got == et_settled::evGiveUp) {
            return got;
        }
        if (got == et_settled::evOpen) {
            if (is_and || is_or) {
                result = et_settled::evOpen;
            }
            continue;
        }
        if (is_and && got == et_settled::evNo) {
            return got;
        }
        if (is_or && got == et_settled::evYes) {
            return got;
        }
    }
    return result;
}

} // namespace

std::optional<bool> settle_by_instance(scope_check const& tree, granite::scope const& instance)
{
    // Registered trees are groups; a lone check of another class goes to the full evaluation.
    et_settled got = et_settled::evGiveUp;
    if (&typeid(tree) == &typeid(scope_check_group)) {
        got = settle_group(static_cast<scope_check_group const&>(tree), instance);
    } else if (&typeid(tree) == &typeid(scope_check_param)) {
        got = settle_param(static_cast<scope_check_param const&>(tree), instance);
    }
    switch (got) {
    case et_settled::evNo: return false;
    case et_settled::evYes: return true;
    default: return std::nullopt;
    }
}

} // namespace granite::circuit::devices_impl
