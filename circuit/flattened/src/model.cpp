/*
 * Fills the numbered parameters of a model card from the entries of its scope. extract_parameters
 * walks the card's parameter table, reads each value through the extract_user functions or takes
 * the default for the card's polarity and language, and hands it to set_parameter. Later passes
 * overwrite earlier ones: aliases, second names, then positional values. user_ids_ remembers which
 * parameters the scope gave by name. After the scopes change, override_global_scope resolves the
 * expressions anew and repeats the extraction without the preprocessor.
 */
#include "granite/circuit/flattened/model.h"

#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/model_preprocessor.h"
#include "granite/circuit/flattened/parameter.h"
#include "granite/circuit/flattened/parameter_table.h"

#include "channels.h"

#include <granite/params/expression_impl/exceptions.h>

#include <osprey/regex.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <type_traits>

namespace granite::circuit {

namespace {

// The stored value of a number given for a parameter of type T: a real as it is, an int
// truncated toward zero, held within the range of int (NaN reads as 0).
template <typename T> T to_stored(double value) {
    if constexpr (std::is_same_v<T, int>) {
        // The limits are tested before the cast because converting a NaN or a real outside the
        // range of int is undefined in C++. So 3e9 gives 2147483647, while -2.7 reaches the cast
        // and gives -2.
        if (std::isnan(value)) {
            return 0;
        }
        if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
            return std::numeric_limits<int>::min();
        }
        if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
            return std::numeric_limits<int>::max();
        }
        return static_cast<int>(value);
    } else {
        return value;
    }
}

} // namespace

model::model() = default;

model::~model() = default;

std::string model::to_string() const {
    return {};
}

bool model::is_user_parameter(std::uint64_t id) const {
    return user_ids_.count(id) != 0;
}

void model::set_parent_scope(granite::scope const* parent) {
    scope_.set_parent(parent);
}

// An answer of true makes extract_parameters store no default for a parameter that is absent from
// the scope.
bool model::is_override_model() const {
    return false;
}

// An estimate: the name counts by its capacity rather than its length, and each user id counts as
// eight bytes.
std::uint64_t model::get_mem_usage() const {
    return scope_.get_mem_usage() + name_.capacity() + 8 * user_ids_.size() + 296;
}

// The order matters: expressions are unresolved first so that none keeps a result from earlier
// scope values, and old values are cleaned up before new ones are stored. The extraction runs
// without the preprocessor, which models::reevaluate calls once all cards are done.
void model::override_global_scope() {
    scope_.unresolve_expressions();
    // The leftovers are reported by the extraction's defaults, not here.
    static_cast<void>(scope_.resolve_expressions(7));
    cleanup_before_extract_parameters();
    static_cast<void>(extract_parameters(false));
}

// Nothing to drop here; model_override clears its own values at this point.
void model::cleanup_before_extract_parameters() {}

// Returns true only when a value was stored. A parameter whose registered default is not a T is
// declined without a warning, so that extract_user_value can try the next type; an entry that is
// neither a real nor an expression is declined with one.
template <typename T>
bool model::extract_user_param_number(std::string const& scope_name, parameter const& p,
                                      granite::scope const& scope) {
    parameter const& root = p.root();
    if (root.default_n.type() != typeid(T)) {
        return false;
    }
    if (!scope.is_double(scope_name) && !scope.is_expression(scope_name)) {
        channels::expander_warn().do_named_packet("MODEL-2", get_real_name(), scope_name);
        return false;
    }
    T const value = to_stored<T>(scope.get_double(scope_name));
    set_parameter(p.id, value);
    // The check comes after the store and only warns: a value out of range is kept. It looks at
    // the stored form, so an int is tested after truncation, and it needs both limits to be given.
    if (!root.min.empty() && !root.max.empty() && !root.is_in_range<T>(value)) {
        channels::expander_warn().do_named_packet("MODEL-1", get_real_name(), scope_name, value);
    }
    return true;
}

template bool model::extract_user_param_number<double>(std::string const&, parameter const&,
                                                       granite::scope const&);
template bool model::extract_user_param_number<int>(std::string const&, parameter const&,
                                                    granite::scope const&);

bool model::extract_user_param_string(std::string const& scope_name, parameter const& p,
                                      granite::scope const& scope) {
    if (p.get_type() != parameter::evText) {
        return false;
    }
    if (scope.is_string(scope_name)) {
        set_parameter(p.id, scope.get_string(scope_name));
        return true;
    }
    channels::expander_warn().do_named_packet("MODEL-2", get_real_name(), scope_name);
    return false;
}

// Stores nothing and returns false when the registered default is not a string.
bool model::extract_default(parameter const& p) {
    if (p.root().default_n.type() != typeid(std::string)) {
        return false;
    }
    set_parameter(p.id, polarity_ == evPType ? p.get_default_p<std::string>(language_)
                                             : p.get_default_n<std::string>(language_));
    return true;
}

// Types other than real and integer go through extract_default, so a parameter without a string
// default keeps whatever its slot held.
void model::apply_default(parameter const& p) {
    bool const p_type = polarity_ == evPType;
    switch (p.get_type()) {
    case parameter::evReal:
        set_parameter(p.id, p_type ? p.get_default_p<double>(language_)
                                   : p.get_default_n<double>(language_));
        break;
    case parameter::evInteger:
        set_parameter(p.id,
                      p_type ? p.get_default_p<int>(language_) : p.get_default_n<int>(language_));
        break;
    default:
        static_cast<void>(extract_default(p));
        break;
    }
}

// Tries real, int and text in turn and stops at the first that stores. Each declines types other
// than its own, so at most one value is stored; false means the caller must decide what the
// parameter holds.
bool model::extract_user_value(std::string const& scope_name, parameter const& p) {
    return extract_user_param_number<double>(scope_name, p, scope_) ||
           extract_user_param_number<int>(scope_name, p, scope_) ||
           extract_user_param_string(scope_name, p, scope_);
}

// Returns false without a table, for an alias whose target is not in the table, for a positional
// value that cannot be stored, or when the preprocessor refuses. Values stored before a failure
// stay in the card.
bool model::extract_parameters(bool run_preprocessor) {
    if (table_ == nullptr) {
        return false;
    }
    ++generation_;
    bool result = true;
    bool const override_card = is_override_model();

    for (auto const& [name, p] : table_->get_parameters()) {
        if (scope_.find_entry(name) != nullptr) {
            // An entry that cannot be read as the parameter's type falls back to the default, on
            // an override card too, and its id still counts as given by the user.
            if (!extract_user_value(name, p)) {
                apply_default(p);
            }
            user_ids_.insert(p.id);
        } else if (!override_card) {
            apply_default(p);
        }
    }

    // Values under an alias are stored after those under the parameter's own name: they win.
    for (auto const& [alias, target] : table_->get_aliases()) {
        if (scope_.find_entry(alias) == nullptr) {
            continue;
        }
        auto const found = table_->get_parameters().find(target);
        if (found == table_->get_parameters().end()) {
            std::cerr << "ERROR: invalid .model parameter \"" << target << "\"" << std::endl;
            result = false;
            continue;
        }
        // No default is applied when this fails: the value from the first pass stays.
        static_cast<void>(extract_user_value(alias, found->second));
        user_ids_.insert(found->second.id);
    }

    // A parameter the card does not give under its own name may come under its second name.
    for (auto const& [name, second] : table_->get_proxies()) {
        // A second name is read only while the first is absent from the scope. Its value then
        // replaces the default stored in the first pass.
        if (scope_.find_entry(name) != nullptr || scope_.find_entry(second) == nullptr) {
            continue;
        }
        auto const found = table_->get_parameters().find(name);
        if (found == table_->get_parameters().end()) {
            continue; // a second name of a parameter that was never stored
        }
        static_cast<void>(extract_user_value(second, found->second));
        user_ids_.insert(found->second.id);
    }

    // Here the place of an entry in the scope, not its name, is the parameter id: the third entry
    // goes to id 2. These values overwrite those stored by name.
    if (table_->is_positional()) {
        std::uint64_t index = 0;
        for (auto const& [name, entry] : scope_.get_params()) {
            try {
                switch (entry.type) {
                case granite::scope::param::evDouble:
                case granite::scope::param::evStringExpression:
                case granite::scope::param::evExpression:
                    set_parameter(index, scope_.get_double(entry));
                    break;
                case granite::scope::param::evString:
                    set_parameter(index, scope_.get_string(entry));
                    break;
                default:
                    // An entry of another type stores nothing but still takes up its index, so the
                    // entries after it keep their places.
                    break;
                }
            } catch (granite::invalid_expression const&) {
                // Returning here ends the extraction at once: later entries are not stored and the
                // preprocessor is not called.
                return false;
            } catch (std::out_of_range const&) {
                return false; // more positional values than the card has slots
            }
            ++index;
        }
    }

    if (run_preprocessor && preprocessor_ != nullptr) {
        // The preprocessor runs even after a failure above, which its answer cannot hide.
        bool const prepared = (*preprocessor_)(*this);
        return result && prepared;
    }
    return result;
}

// Takes the readable name out of a composed one, for warnings: "sub(inv)mod(nch)" gives "inv.nch"
// and "mod(nch)" gives "nch". A name of neither form is returned whole.
std::string model::get_real_name() const {
    // Built once, on the first call. The language makes that first initialization thread-safe,
    // which matters because cards are extracted in parallel.
    static osprey::regex::pattern const csSubcircuitModel(".*sub\\((.+)\\)mod\\((.+)\\)$");
    static osprey::regex::pattern const csModel(".*mod\\((.+)\\)$");
    std::vector<std::string> match;
    // The longer form must be tried first: csModel also matches such a name and would lose the
    // subcircuit.
    if (csSubcircuitModel.match(name_, match)) {
        return match[1] + "." + match[2];
    }
    if (csModel.match(name_, match)) {
        return match[1];
    }
    return name_;
}

} // namespace granite::circuit
