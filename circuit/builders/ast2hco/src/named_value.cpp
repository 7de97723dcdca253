// Named values of the parse tree stored as parameters of a scope.
#include "granite/circuit/ast2hco/builder_utils.h"

#include <granite/ast/node.h>
#include <granite/params/scope.h>
#include <granite/util/string.h>

#include <locale>
#include <stdexcept>
#include <utility>

namespace granite::circuit::ast2hco {

namespace {

// Lengths are compared first, then each character is folded to lower case against the constant, so
// "Model" and "MODEL" match while "models" fails on its size alone.
bool is_model_name(std::string const& name) {
    static std::string const fsModel = "model";
    if (name.size() != fsModel.size()) {
        return false;
    }
    std::locale const locale;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(name[i], locale) != fsModel[i]) {
            return false;
        }
    }
    return true;
}

// The report of a value that could not be stored: the ".2" form with the value's location,
// the ".1" form without.
bool report(char const* with_location, char const* without_location, ast::node const& value) {
    if (auto const* location = value.get_parser_info()) {
        error_output(with_location, value.get_value(), location);
    } else {
        error_output(without_location, value.get_value(), nullptr);
    }
    return false;
}

// Takes the named value's first child as the value and lets its node type choose the scope call.
// False comes back only for a number or an expression that cannot be stored, after the report has
// gone out; a value left out on purpose counts as success.
bool store(granite::scope& scope, std::string const& name, ast::node* named_value,
           std::string const& language_name, bool take_expressions, bool compile_later) {
    // The checked index only for a value without children, where it throws missing_children.
    ast::node const& value =
        named_value->child_count() != 0 ? *named_value->child(0) : *(*named_value)[0];
    std::string const& text = value.get_value();
    ast::et_node_type const type = value.get_type();

    // This test has to come before the switch, where the same node would be treated as an
    // expression or, with take_expressions false, not be stored at all.
    if (type == ast::evExpressionValue && is_model_name(name) &&
        get_language(language_name).model_expression_is_text) {
        scope.set_param(name, text, false); // a model name, not an expression to evaluate
        return true;
    }
    switch (type) {
    case ast::evStringValue:
        scope.set_param(name, text, false);
        return true;
    case ast::evDoubleValue:
    case ast::evIntegerValue: {
        double number = 0;
        try {
            // Integers take this path too and are stored as double, so "3" becomes 3.0.
            number = granite::util::string::to_double(text);
        } catch (std::runtime_error const&) {
            return report("EXPRESSION-11.2", "EXPRESSION-11.1", value);
        }
        scope.set_param(name, number, false);
        return true;
    }
    case ast::evBooleanValue:
        scope.set_param(name, convert_boolean_value(text) ? 1 : 0, false);
        return true;
    case ast::evStringButMightBeExpressionValue:
    case ast::evExpressionValue: {
        // Skipping is not a failure: the caller gets true and nothing is written to the scope.
        if (!take_expressions) {
            return true;
        }
        auto const kind = type == ast::evExpressionValue
                              ? granite::scope::param::evExpression
                              : granite::scope::param::evStringExpression;
        try {
            if (compile_later) { // checked where it is kept, as make_checked_expression checks
                auto const dialect = static_cast<granite::expression::et_language>(
                    get_language(language_name).expression_dialect);
                // The text itself is handed over with its kind and dialect, where the other two
                // branches pass the result of make_expression; an invalid_expression from any of
                // the three ends in the catch below.
                scope.set_param_checked(name, kind, dialect, text, false);
            } else if (kind == granite::scope::param::evExpression) {
                scope.set_param(name, make_expression(text, language_name), false);
            } else {
                scope.set_param_str_expr(name, make_expression(text, language_name), false);
            }
        } catch (granite::invalid_expression const&) {
            return report("EXPRESSION-10.2", "EXPRESSION-10.1", value);
        }
        return true;
    }
    default:
        return true; // vectors, hashes and the rest have no stored form
    }
}

} // namespace

// The parameter is named by the node itself, and both flags are passed through to store.
bool extract_named_value(granite::scope* scope, ast::node* named_value,
                         std::string const& /*directory*/, std::string const& language_name,
                         bool take_expressions, bool compile_later) {
    return store(*scope, named_value->get_value(), named_value, language_name, take_expressions,
                 compile_later);
}

// For a caller that picks the name, such as the w of x1.r1.w; expressions are always taken and
// compile_later is off.
bool extract_named_value(granite::scope* scope, std::string const& name, ast::node* named_value,
                         std::string const& /*directory*/, std::string const& language_name) {
    return store(*scope, name, named_value, language_name, true, false);
}

} // namespace granite::circuit::ast2hco
