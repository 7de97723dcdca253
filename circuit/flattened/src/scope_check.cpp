/*
 * Decides whether a device instance, with or without its model, meets a tree of conditions on
 * parameters. Leaves compare a parameter with a number, test for its absence, ask whether it is an
 * expression with controls, or read a registered default; groups join them with AND or OR. A
 * nonlinear_check owns a copy of such a tree and a settle_plan flattened from it. Its holds() asks
 * the plan first and runs the tree's own check() when the plan returns nothing, so the plan has to
 * stop and answer just as the groups do.
 */
#include "granite/circuit/flattened/devices_impl/scope_check.h"

#include "granite/circuit/flattened/devices.h"
#include "scope_check_settle.h"

#include <granite/params/expression_value.h>
#include <granite/params/scope.h>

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
    // Kept apart from `value` because check_scope tells three cases apart: absent, present without
    // a number, and present with one.
    bool present = false;
    std::optional<double> value;
};

read_result read_parameter(granite::scope const& scope, std::string const& name) {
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
                             granite::scope const* model) {
    if (source == scope_check::evInstance) {
        return &instance;
    }
    // With one scope this is null, so a check on any source but the instance ends as false in
    // check_scope, even when its test is evNotAvailable.
    return model;
}

std::string source_text(scope_check::et_source source, std::string const& name) {
    return (source == scope_check::evInstance ? "I[" : "M[") + name + "]";
}

} // namespace

scope_check::~scope_check() = default;

std::uint64_t scope_check::get_mem_usage() const {
    return sizeof(*this);
}

std::ostream& operator<<(std::ostream& os, scope_check const& check) {
    return os << check.to_string();
}

// ---- scope_check_param
// ---------------------------------------------------------------------------

scope_check_param::scope_check_param(et_source check_source, std::string parameter,
                                     et_test check_test, double check_value)
    : name(std::move(parameter)), value(check_value), source(check_source), test(check_test) {}

scope_check_param::scope_check_param(scope_check_param const& other) : scope_check(other) {
    clone(other);
}

scope_check_param& scope_check_param::operator=(scope_check_param const& other) {
    clone(other);
    return *this;
}

scope_check_param::~scope_check_param() = default;

// Plain member copies, so assigning an object to itself changes nothing. The clone of a group
// appends instead and needs a guard.
void scope_check_param::clone(scope_check_param const& other) {
    name = other.name;
    value = other.value;
    source = other.source;
    test = other.test;
}

bool scope_check_param::check(granite::scope const& instance) const {
    return check_scope(choose(source, instance, nullptr));
}

bool scope_check_param::check(granite::scope const& instance, granite::scope const& model) const {
    return check_scope(choose(source, instance, &model));
}

bool scope_check_param::check_scope(granite::scope const* chosen) const {
    if (chosen == nullptr) {
        return false;
    }
    read_result const read = read_parameter(*chosen, name);
    // Absence satisfies the n/a test and nothing else: with no entry `w`, `I[w] n/a` is true while
    // `I[w] != 0` is false.
    if (!read.present) {
        return test == evNotAvailable;
    }
    // A text has no value, so each comparison with it is false, `!=` included. A present parameter
    // fails n/a whatever it holds.
    if (test == evNotAvailable || !read.value) {
        return false;
    }
    return check_value(*read.value);
}

bool scope_check_param::check_value(double x) const {
    return compare(test, x, value);
}

// Compares exactly, with no tolerance, so a NaN passes evNotEqual alone. evNotAvailable falls to
// the default and is false, because presence has decided it before this point. settle_plan calls
// this too, which keeps both paths in agreement.
bool scope_check_param::compare(et_test test, double x, double value) {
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

std::unique_ptr<scope_check> scope_check_param::copy() const {
    return std::make_unique<scope_check_param>(*this);
}

std::string scope_check_param::to_string() const {
    std::ostringstream os;
    os << source_text(source, name) << " ";
    switch (test) {
    // The n/a form returns early because it has no value to print: `I[w] n/a`, against `I[w] > 2`
    // for a comparison.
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
    // Uses the stream's default of six significant digits, so 0.12345678 prints as 0.123457; the
    // text is not an exact record of the value.
    os << value;
    return os.str();
}

std::uint64_t scope_check_param::get_mem_usage() const {
    return sizeof(*this) + name.capacity();
}

// ---- scope_check_expression
// ----------------------------------------------------------------------

scope_check_expression::scope_check_expression(et_source check_source, std::string parameter)
    : name(std::move(parameter)), source(check_source) {}

scope_check_expression::scope_check_expression(scope_check_expression const& other)
    : scope_check(other) {
    clone(other);
}

scope_check_expression& scope_check_expression::operator=(scope_check_expression const& other) {
    clone(other);
    return *this;
}

scope_check_expression::~scope_check_expression() = default;

void scope_check_expression::clone(scope_check_expression const& other) {
    name = other.name;
    source = other.source;
}

bool scope_check_expression::check(granite::scope const& instance) const {
    return check_scope(choose(source, instance, nullptr));
}

bool scope_check_expression::check(granite::scope const& instance,
                                   granite::scope const& model) const {
    return check_scope(choose(source, instance, &model));
}

bool scope_check_expression::check_scope(granite::scope const* chosen) const {
    if (chosen == nullptr) {
        return false;
    }
    granite::scope::param const* entry = chosen->find_entry(name);
    // The order of the tests matters: get_expression is reached only for an entry that exists and
    // is an expression. Nothing is evaluated here.
    return entry != nullptr && entry->is_expression() &&
           chosen->get_expression(*entry).has_controls();
}

std::unique_ptr<scope_check> scope_check_expression::copy() const {
    return std::make_unique<scope_check_expression>(*this);
}

std::string scope_check_expression::to_string() const {
    return source_text(source, name) + " expression";
}

std::uint64_t scope_check_expression::get_mem_usage() const {
    return sizeof(*this) + name.capacity();
}

// ---- scope_check_group
// ---------------------------------------------------------------------------

scope_check_group::scope_check_group(et_test group_test) : test(group_test) {}

scope_check_group::scope_check_group(scope_check_group const& other) : scope_check(other) {
    clone(other);
}

scope_check_group& scope_check_group::operator=(scope_check_group const& other) {
    // clone appends to `checks`, so the old members have to go first. Without this test, assigning
    // a group to itself would clear the very members it is about to copy.
    if (this != &other) {
        clear();
        clone(other);
    }
    return *this;
}

scope_check_group::~scope_check_group() = default;

void scope_check_group::clone(scope_check_group const& other) {
    test = other.test;
    // Copying a group onto itself would append to the vector while the loop below walks it.
    if (this == &other) {
        return;
    }
    // Each member is copied through its own copy(), so nested groups are duplicated in full and
    // the two trees share no members.
    for (auto const& check : other.checks) {
        checks.push_back(check->copy());
    }
}

void scope_check_group::clear() {
    checks.clear();
}

// Stores a copy, so later changes to the caller's object do not reach the group. Returning the
// group lets calls be chained.
scope_check_group& scope_check_group::add_check(scope_check const& check) {
    checks.push_back(check.copy());
    return *this;
}

// Asks the members in the order they were added and stops once the result is fixed, so later ones
// are not evaluated. An empty AND is true and an empty OR is false; any other test asks every
// member and gives false. settle_plan::run follows the same rules, so a change here has to be made
// there as well.
bool scope_check_group::check(granite::scope const& instance) const {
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

// Stops like the one-scope form, but hands the model down, so members that read the model can
// hold.
bool scope_check_group::check(granite::scope const& instance, granite::scope const& model) const {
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

std::unique_ptr<scope_check> scope_check_group::copy() const {
    return std::make_unique<scope_check_group>(*this);
}

// Nested groups bring their own brackets, so the text shows the shape of the tree, as in `[ I[w] >
// 2 AND [ I[l] n/a OR I[m] == 1 ] ]`.
std::string scope_check_group::to_string() const {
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

std::uint64_t scope_check_group::get_mem_usage() const {
    // Counts one pointer for each member's place in the vector; the loop then adds the member
    // objects themselves, nested groups included.
    std::uint64_t bytes = sizeof(*this) + checks.size() * sizeof(void*);
    for (auto const& member : checks) {
        bytes += member->get_mem_usage();
    }
    return bytes;
}

// ---- scope_check_defaults
// ------------------------------------------------------------------------

scope_check_defaults::scope_check_defaults(std::string type, et_source check_source,
                                           std::string parameter, et_device_type default_kind,
                                           et_test check_test, double check_value)
    : scope_check_param(check_source, std::move(parameter), check_test, check_value),
      device_type(std::move(type)), kind(default_kind) {}

scope_check_defaults::scope_check_defaults(scope_check_defaults const& other)
    : scope_check_param(other) {
    clone(other);
}

scope_check_defaults& scope_check_defaults::operator=(scope_check_defaults const& other) {
    clone(other);
    return *this;
}

scope_check_defaults::~scope_check_defaults() = default;

void scope_check_defaults::clone(scope_check_defaults const& other) {
    scope_check_param::clone(other);
    device_type = other.device_type;
    kind = other.kind;
}

// The scope is not read: the answer comes from the defaults registered for device_type. With one
// scope just the instance table applies, so a check on a model default is false.
bool scope_check_defaults::check(granite::scope const& /*instance*/) const {
    return source == evInstance && check_table(false);
}

bool scope_check_defaults::check(granite::scope const& /*instance*/,
                                 granite::scope const& /*model*/) const {
    // Any source but evInstance selects the model table.
    return check_table(source != evInstance);
}

bool scope_check_defaults::check_table(bool model_table) const {
    // Every resistor instance asks this: one look-up each for the table and the parameter.
    parameter_table const* const table = model_table
                                             ? devices::find_model_parameter_table(device_type)
                                             : devices::find_instance_parameter_table(device_type);
    // A device type without a table fails every test, n/a included, while a name missing from an
    // existing table satisfies n/a just below.
    if (table == nullptr) {
        return false;
    }
    parameter const* const stored = table->find_parameter(name);
    if (stored == nullptr) {
        return test == evNotAvailable;
    }
    parameter const& root = stored->root();
    // The type is judged by default_n alone, even when default_p is the one read later. Defaults
    // that are neither double nor int fail whatever the test is.
    bool const real = root.default_n.type() == typeid(double);
    if (!real && root.default_n.type() != typeid(int)) {
        return false;
    }
    boost::any const* chosen = nullptr;
    switch (kind) {
    // Both kinds read default_n; default_p is read for evPType alone.
    case evNType:
    case evAny:
        chosen = &root.default_n;
        break;
    case evPType:
        chosen = &root.default_p;
        break;
    }
    // A kind outside the three cases is tested as if its default were 0.
    if (chosen == nullptr) {
        return check_value(0.0);
    }
    // The cast follows the type found in default_n. boost::any_cast throws bad_any_cast when
    // default_p holds another type, so the two defaults need the same one.
    double const x = real ? boost::any_cast<double>(*chosen)
                          : static_cast<double>(boost::any_cast<int>(*chosen));
    return check_value(x);
}

std::unique_ptr<scope_check> scope_check_defaults::copy() const {
    return std::make_unique<scope_check_defaults>(*this);
}

std::string scope_check_defaults::to_string() const {
    // Indexed by `kind`, so the order here has to match the values of the enumerators. The range
    // test on the next line keeps other values from reading outside the array.
    char const* marks[] = {"(defN)", "(defP)", "(def)"};
    char const* mark = kind >= evNType && kind <= evAny ? marks[kind] : "(def)";
    return device_type + mark + scope_check_param::to_string();
}

std::uint64_t scope_check_defaults::get_mem_usage() const {
    return sizeof(*this) + name.capacity() + device_type.capacity();
}

// ---- nonlinear_check
// -----------------------------------------------------------------------------

// ---- nonlinear checks
// ------------------------------------------------------------------------------

nonlinear_check::nonlinear_check() = default;

// The plan is built from the stored copy, so `condition` has to be declared before `plan_` in the
// class: members are initialised in declaration order, whatever the order of this list.
nonlinear_check::nonlinear_check(std::string alternative, scope_check const& check)
    : nonlinear_type(std::move(alternative)), condition(check.copy()),
      plan_(std::make_unique<settle_plan>(*condition)) {}

// The plan is rebuilt from the copied condition instead of being taken from `other`, so the new
// record's plan matches its own tree.
nonlinear_check::nonlinear_check(nonlinear_check const& other)
    : nonlinear_type(other.nonlinear_type),
      condition(other.condition ? other.condition->copy() : nullptr),
      plan_(condition ? std::make_unique<settle_plan>(*condition) : nullptr) {}

nonlinear_check& nonlinear_check::operator=(nonlinear_check const& other) {
    if (this != &other) {
        nonlinear_type = other.nonlinear_type;
        condition = other.condition ? other.condition->copy() : nullptr;
        plan_ = condition ? std::make_unique<settle_plan>(*condition) : nullptr;
    }
    return *this;
}

// Moving hands over the condition and the plan together; the record moved from is left without a
// condition, and holds() on it gives false.
nonlinear_check::nonlinear_check(nonlinear_check&&) noexcept = default;
nonlinear_check& nonlinear_check::operator=(nonlinear_check&&) noexcept = default;
nonlinear_check::~nonlinear_check() = default;

bool nonlinear_check::holds(granite::scope const& instance) const {
    if (!condition) {
        return false;
    }
    // A record whose condition was replaced after it was made has no plan of it.
    std::optional<bool> const settled = plan_ ? plan_->settle(instance) : std::nullopt;
    return settled ? *settled : condition->check(instance);
}

// ---- settling by the instance's values ---------------------------------------------------------

namespace {

// Whether the class is exactly the named one, by the address of its type record: a cheap test
// (type_info's operator== may compare the mangled names). A second copy of a record for the
// same class makes the plan give up there, which is never wrong.
template <class T> bool is_exactly(scope_check const& check) {
    // The exact class matters because scope_check_defaults derives from scope_check_param: a test
    // that accepted derived classes would treat a registered default as a value of the instance.
    return &typeid(check) == &typeid(T);
}

} // namespace

settle_plan::settle_plan(scope_check const& tree) {
    add(tree);
    // With more than csNames names the table stays empty, which settle() takes as nothing to
    // settle with. The limit also keeps the table to 256 answers and every slot within the
    // `entries` array of settle().
    if (names_.size() > csNames) {
        return;
    }
    // A present parameter that is neither an expression nor a compared real answers every
    // step as a text would: an n/a test and a comparison are false, and it names no circuit
    // quantity.
    by_present_.resize(std::size_t{1} << names_.size());
    for (std::size_t present = 0; present < by_present_.size(); ++present) {
        // For the single step `I[w] n/a`, index 0 (absent) gives evYes and index 1 (present) gives
        // evNo.
        by_present_[present] = run(0, [present](step const& s) {
            bool const here = ((present >> s.slot) & 1U) != 0;
            return s.kind == evParam && !here && s.test == scope_check_param::evNotAvailable ? evYes
                                                                                             : evNo;
        });
    }
}

// Gives each distinct name one slot, in order of first use, so steps that read the same parameter
// share a bit.
std::uint16_t settle_plan::slot_of(std::string const& name) {
    for (std::size_t k = 0; k < names_.size(); ++k) {
        if (names_[k] == name) {
            return static_cast<std::uint16_t>(k);
        }
    }
    names_.push_back(name);
    return static_cast<std::uint16_t>(names_.size() - 1);
}

// Appends the tree in pre-order, each group before its members. An AND of one parameter check and
// an OR of two others becomes AND, param, OR, param, param, and both groups get `end` 5.
void settle_plan::add(scope_check const& check) {
    step made;
    if (is_exactly<scope_check_group>(check)) {
        auto const& group = static_cast<scope_check_group const&>(check);
        made.kind = group.test == scope_check_group::evAnd  ? evAnd
                    : group.test == scope_check_group::evOr ? evOr
                                                            : evOtherGroup;
        // An index is kept, not a reference, because the nested add() calls may reallocate
        // `steps_` before `end` is filled in.
        std::size_t const at = steps_.size();
        steps_.push_back(made);
        for (auto const& member : group.checks) {
            add(*member);
        }
        steps_[at].end = static_cast<std::uint32_t>(steps_.size());
        return;
    }
    if (is_exactly<scope_check_param>(check)) {
        auto const& param = static_cast<scope_check_param const&>(check);
        if (param.source != scope_check::evInstance) {
            made.kind = evNo; // the one-scope form has no model
        } else {
            made.kind = evParam;
            made.test = param.test;
            made.value = param.value;
            made.slot = slot_of(param.name);
            // Shifting a 32-bit value by 32 or more is undefined. Higher slots can go unrecorded,
            // since a plan with that many names is past csNames and settles nothing.
            if (made.slot < 32) {
                by_param_ |= std::uint32_t{1} << made.slot;
                // An n/a test depends on presence alone, so it stays out of `compared_`; a real
                // that is read by such tests only does not force a walk by value.
                if (param.test != scope_check_param::evNotAvailable) {
                    compared_ |= std::uint32_t{1} << made.slot;
                }
            }
        }
    } else if (is_exactly<scope_check_expression>(check)) {
        auto const& expr = static_cast<scope_check_expression const&>(check);
        if (expr.source != scope_check::evInstance) {
            made.kind = evNo;
        } else {
            made.kind = evControls;
            // The slot is not entered in `by_param_`, so an expression without controls that is
            // read here alone still lets settle() answer from the table.
            made.slot = slot_of(expr.name);
        }
    } else if (is_exactly<scope_check_defaults>(check)) {
        auto const& defaults = static_cast<scope_check_defaults const&>(check);
        // The p-type default may hold another type than the general one it is tested by.
        made.kind = defaults.source != scope_check::evInstance       ? evNo
                    : defaults.kind == scope_check_defaults::evPType ? evGiveUp
                                                                     : evOpen;
    } else {
        // A class not matched above could answer in any way, so the full check has to run.
        made.kind = evGiveUp;
    }
    steps_.push_back(made);
}

std::optional<bool> settle_plan::settle(granite::scope const& instance) const {
    if (by_present_.empty()) {
        return std::nullopt;
    }
    // The instance's own entries of the names the plan reads, in one walk over its few
    // parameters (lengths compared first); a scope with many asks its map per name. Each
    // entry is weighed as it is found: only the entries of the present names are read.
    std::array<granite::scope::param const*, csNames> entries; // set for the present names
    std::size_t present = 0;
    bool by_value = false;
    // Notes a present name and sets `by_value` when presence alone no longer decides. For `I[w] >
    // 2`, a real `w` of 3 sets it, because the table answers as if `w` were a text; a `w` that
    // holds a text does not.
    auto const take = [&](std::size_t k, granite::scope::param const* entry) {
        entries[k] = entry;
        present |= std::size_t{1} << k;
        if (entry->is_expression()) {
            // Read only as to whether it names circuit quantities: one that names none
            // answers as a text does.
            by_value = by_value || ((by_param_ >> k) & 1U) != 0 ||
                       instance.get_expression(*entry).has_controls();
        } else if (entry->type == granite::scope::param::evDouble && ((compared_ >> k) & 1U) != 0) {
            by_value = true;
        }
    };
    granite::scope::param_map const& params = instance.get_params();
    std::size_t const names = names_.size();
    if (params.size() <= 2 * csNames) {
        for (auto const& [key, entry] : params) {
            for (std::size_t k = 0; k < names; ++k) {
                if (names_[k].size() == key.size() && names_[k].compare(key) == 0) {
                    take(k, &entry);
                    // The names of the plan are distinct, so a key matches one slot at most and
                    // the search can stop.
                    break;
                }
            }
        }
    } else {
        for (std::size_t k = 0; k < names; ++k) {
            if (granite::scope::param const* entry = instance.find_entry(names_[k])) {
                take(k, entry);
            }
        }
    }
    // The table answers when no value matters: with names `w` and `l`, and `w` alone present as a
    // text, `present` is 1 and by_present_[1] is the result. Otherwise the steps are walked again
    // with the entries found.
    et_kind const answer = !by_value ? by_present_[present] : run(0, [&](step const& s) {
        // `entries` is not initialised, so a slot may be read only when its bit in `present` is
        // set.
        granite::scope::param const* entry =
            ((present >> s.slot) & 1U) != 0 ? entries[s.slot] : nullptr;
        if (s.kind == evControls) {
            // Whether an expression names circuit quantities is read off it, not evaluated.
            return entry != nullptr && entry->is_expression() &&
                           instance.get_expression(*entry).has_controls()
                       ? evYes
                       : evNo;
        }
        if (entry == nullptr) {
            return s.test == scope_check_param::evNotAvailable ? evYes : evNo;
        }
        if (entry->is_expression()) {
            return evGiveUp; // its evaluation may report
        }
        if (s.test == scope_check_param::evNotAvailable ||
            entry->type != granite::scope::param::evDouble) {
            return evNo;
        }
        return scope_check_param::compare(s.test, instance.get_double(*entry), s.value) ? evYes
                                                                                        : evNo;
    });
    switch (answer) {
    case evNo:
        return false;
    case evYes:
        return true;
    // evOpen and evGiveUp both end here: either a default would decide or the walk could not go
    // on, and the caller has to run check().
    default:
        return std::nullopt;
    }
}

template <class Leaf>
settle_plan::et_kind settle_plan::run(std::size_t at, Leaf const& leaf) const {
    step const& s = steps_[at];
    if (s.kind == evParam || s.kind == evControls) {
        return leaf(s);
    }
    // A tree of a single leaf whose answer was fixed when the plan was made: evNo, evOpen or
    // evGiveUp.
    if (s.kind != evAnd && s.kind != evOr && s.kind != evOtherGroup) {
        return s.kind;
    }
    // As scope_check_group::check: AND stops at the first false, OR at the first true, any
    // other test reads every member and is false.
    bool const is_and = s.kind == evAnd;
    bool const is_or = s.kind == evOr;
    // Starts from what an empty group gives: true for AND, false for the others.
    et_kind result = is_and ? evYes : evNo;
    for (std::size_t k = at + 1; k < s.end;) {
        step const& member = steps_[k];
        et_kind got = member.kind;
        if (got == evAnd || got == evOr || got == evOtherGroup) {
            got = run(k, leaf);
            // Jumps past the members of the nested group, which the recursive call has already
            // dealt with.
            k = member.end;
        } else {
            if (got == evParam || got == evControls) {
                got = leaf(member);
            }
            ++k;
        }
        // Ends the enclosing groups too, even if a later member would decide, because check()
        // would evaluate this member before reaching that one.
        if (got == evGiveUp) {
            return got;
        }
        // An unknown default leaves AND and OR open, but the walk goes on, since a later member
        // may still decide: in an AND, open then false gives false, while open then true stays
        // open. A group of another kind is false either way and ignores it.
        if (got == evOpen) {
            if (is_and || is_or) {
                result = evOpen;
            }
        } else if ((is_and && got == evNo) || (is_or && got == evYes)) {
            return got;
        }
    }
    return result;
}

// Builds the whole plan, table included, on each call. To ask about many instances with one tree,
// keep a settle_plan instead.
std::optional<bool> settle_by_instance(scope_check const& tree, granite::scope const& instance) {
    return settle_plan(tree).settle(instance);
}

} // namespace granite::circuit::devices_impl
