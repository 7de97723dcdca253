/*
 * Multiplies named parameters of a scope in place by the factors of a scale. A first walk collects
 * the names that both sides hold. A second walk looks each one up again, reads it as a real and
 * stores the product as a plain real. A name with no usable number is reported and skipped, and
 * the result tells whether any was.
 */
#include "scale_scope.h"

#include <granite/circuit/hierarchical/scale.h>
#include <granite/params/expression_value.h>
#include <granite/params/scope.h>

#include <optional>

namespace granite::circuit::expansion {

namespace {

// The real value of an entry, or nothing when it has none to scale.
std::optional<double> numeric_value(granite::scope const& parameters,
                                    granite::scope::param const& entry) {
    switch (entry.type) {
    case granite::scope::param::evDouble:
        return parameters.get_double(entry);
    case granite::scope::param::evExpression:
        // An unresolved expression gives no value, so the caller leaves the entry as it stands
        // instead of scaling it.
        if (!entry.is_resolved()) {
            return std::nullopt;
        }
        return parameters.get_double(entry);
    case granite::scope::param::evStringExpression: {
        if (!entry.is_resolved()) {
            return std::nullopt;
        }
        granite::expression_value const* value = parameters.get_expression(entry).eval();
        if (value == nullptr || !value->is_real()) {
            return std::nullopt;
        }
        return value->get_double();
    }
    default:
        return std::nullopt;
    }
}

} // namespace

bool scale_scope(granite::scope& parameters, hierarchy::scale const& scale,
                 std::vector<std::string>* left) {
    // Storing a value may replace an entry, so walk the names first.
    std::vector<std::string> named;
    for (auto const& entry : parameters.get_params()) {
        if (scale.factors.count(entry.first) != 0) {
            named.push_back(entry.first);
        }
    }
    bool all_scaled = true;
    for (std::string const& name : named) {
        granite::scope::param const* entry = parameters.find_entry(name);
        std::optional<double> value;
        try {
            value = numeric_value(parameters, *entry);
        } catch (granite::invalid_expression const&) {
            value.reset(); // an expression that no longer evaluates has nothing to scale
        }
        if (!value) {
            all_scaled = false;
            if (left != nullptr) {
                left->push_back(name);
            }
            continue;
        }
        // The lock is read before the store, because `entry` may no longer be valid after it. It
        // is lifted for the store and then put back: a locked 2.0 with factor 3.0 ends as a locked
        // 6.0.
        bool const locked = entry->is_locked();
        parameters.unlock_param(name);
        parameters.set_param(name, *value * scale.factors.at(name), false);
        if (locked) {
            parameters.lock_param(name);
        }
    }
    return all_scaled;
}

} // namespace granite::circuit::expansion
