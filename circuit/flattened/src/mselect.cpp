/*
 * Decides whether a device instance fits a model card by testing quantities against the card's
 * bounds. Each match object takes one value from the instance, either a parameter, the temperature
 * or the result of an expression, and looks up its two bounds in the model scope or, failing that,
 * in the defaults of the model type. mselect::check accepts only when all its matches do. A
 * missing value or bound is a refusal, not an error.
 */
#include "granite/circuit/flattened/devices_impl/mselect.h"

#include "granite/circuit/flattened/devices.h"

#include <granite/params/expression.h>
#include <granite/params/expression_value.h>
#include <granite/params/scope.h>

#include <iostream>
#include <optional>

namespace granite::circuit::devices_impl {

namespace {

// One unit in the last place of 1 either way: the bounds are inclusive within rounding.
constexpr double csLowerWidening = 0.9999999999999998; // 1 - 2^-52
constexpr double csUpperWidening = 1.0000000000000002; // 1 + 2^-52

// A bound from the model scope, else the default the model type's table registers for it.
std::optional<double> find_bound(std::string const& name, granite::scope const& model,
                                 std::string const& model_type, std::string const& polarity) {
    // An entry on the card wins over the table's default. Without either, the result is empty and
    // the match fails.
    if (granite::scope::param const* entry = model.find_entry(name)) {
        return model.get_double(*entry);
    }
    if (!devices::has_model_parameter_table(model_type)) {
        return std::nullopt;
    }
    parameter_table const& table = devices::get_model_parameter_table(model_type);
    if (!table.has_parameter(name)) {
        return std::nullopt;
    }
    parameter const& p = table.get_parameter(name);
    // Any polarity other than "p" takes the general default.
    return polarity == "p" ? p.get_default_p<double>() : p.get_default<double>();
}

struct bounds {
    double lower;
    double upper;
};

std::optional<bounds> find_bounds(std::string const& min_param, std::string const& max_param,
                                  granite::scope const& model, std::string const& model_type,
                                  std::string const& polarity) {
    std::optional<double> const lower = find_bound(min_param, model, model_type, polarity);
    // Both bounds are required: a range open on one side never matches.
    if (!lower) {
        return std::nullopt;
    }
    std::optional<double> const upper = find_bound(max_param, model, model_type, polarity);
    if (!upper) {
        return std::nullopt;
    }
    // An upper bound of 10 becomes about 10.000000000000002, so a value one rounding step above 10
    // still passes. A bound of 0 stays exactly 0.
    return bounds{*lower * csLowerWidening, *upper * csUpperWidening};
}

// A value equal to a bound is within. Comparisons with NaN are false, so a NaN value, or a NaN
// bound on its side, excludes nothing.
bool within(double value, bounds const& b) {
    return !(value > b.upper) && !(b.lower > value);
}

} // namespace

mselect_match::~mselect_match() = default;

mselect_match_param::mselect_match_param(std::string instance_parameter, std::string lower,
                                         std::string upper)
    : instance_param(std::move(instance_parameter)), min_param(std::move(lower)),
      max_param(std::move(upper)) {}

mselect_match_param::~mselect_match_param() = default;

bool mselect_match_param::check(granite::scope const& instance, granite::scope const& model,
                                std::string const& model_type, std::string const& polarity) const {
    granite::scope::param const* entry = instance.find_entry(instance_param);
    // Without the parameter the instance is refused before any bound is looked up.
    if (entry == nullptr) {
        return false;
    }
    double const value = instance.get_double(*entry);
    std::optional<bounds> const b = find_bounds(min_param, max_param, model, model_type, polarity);
    return b && within(value, *b);
}

mselect_match_temp::~mselect_match_temp() = default;

bool mselect_match_temp::check(granite::scope const& instance, granite::scope const& model,
                               std::string const& model_type, std::string const& polarity) const {
    granite::scope::param const* entry = instance.find_entry(instance_param);
    // The instance's own temperature parameter takes precedence; the general temperature entry is
    // used only in its absence.
    if (entry == nullptr) {
        entry = instance.find_entry("granite::temperature");
    }
    if (entry == nullptr) {
        return false;
    }
    double const value = instance.get_double(*entry);
    std::optional<bounds> const b = find_bounds(min_param, max_param, model, model_type, polarity);
    return b && within(value, *b);
}

mselect_match_expression::mselect_match_expression(std::string expression, std::string lower,
                                                   std::string upper)
    : expression_text(std::move(expression)), min_param(std::move(lower)),
      max_param(std::move(upper)) {}

mselect_match_expression::~mselect_match_expression() = default;

// The bounds come first, so a card without them is refused before the expression is built and
// without an error message about its variables.
bool mselect_match_expression::check(granite::scope const& instance, granite::scope const& model,
                                     std::string const& model_type,
                                     std::string const& polarity) const {
    std::optional<bounds> const b = find_bounds(min_param, max_param, model, model_type, polarity);
    if (!b) {
        return false;
    }
    granite::expression e(expression_text);
    // Only a result of 2 leads to evaluation; any other prints the names the expression depends on
    // and refuses the card.
    if (instance.resolve_expression(e, 0, "") == 2) {
        granite::expression_value const* v = e.eval();
        // A missing or non-real result counts as 0, so it matches bounds of -1 and 1 but not
        // bounds of 1 and 2.
        double const value = v != nullptr && v->is_real() ? v->get_double() : 0.0;
        return within(value, *b);
    }
    for (std::string const& name : e.get_param_names(false, granite::expression::param::evNormal)) {
        std::cout << "ERROR: Unable to resolve variable \"" << name << "\" in mselect expression \""
                  << expression_text << "\"" << std::endl;
    }
    return false;
}

mselect::~mselect() = default;

// Stops at the first match that refuses, so later expressions are not evaluated. An empty list
// accepts every instance.
bool mselect::check(granite::scope const& instance, granite::scope const& model,
                    std::string const& polarity) const {
    for (auto const& match : matches) {
        if (!match->check(instance, model, model_type, polarity)) {
            return false;
        }
    }
    return true;
}

} // namespace granite::circuit::devices_impl
