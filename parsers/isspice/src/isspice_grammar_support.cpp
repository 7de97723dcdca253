/*
 * Builds the tree nodes that only the IsSpice grammar's actions need: element values, equations,
 * option names and the transient analysis. Nodes and locations arrive as raw pointers and go into
 * an owning pointer at once, so a throw from a later step frees them; results leave through
 * release(), and the caller then owns them. Text that becomes an expression passes through the
 * driver's prepare_expression before it is stored. voltage_control makes the control text that
 * offset_gain_equation joins with the two values.
 */
#include "isspice_grammar_support.h"

#include "isspice_driver.h"

#include <string>

namespace granite_parser_implementation::grammar {

namespace ast = granite::ast;

// A null pointer counts as empty, just like an empty string. When the result is false the string
// is untouched and the caller still holds it.
bool take_empty_value(isspice_driver& driver, std::string*& value, location const& where) {
    if (value != nullptr && !value->empty())
        return false;
    return_token_text(take(value));
    driver.context_error(where, "missing value");
    return true;
}

node* identifier_resistance(isspice_driver& driver, std::string* identifier,
                            granite::parser::info* where) {
    std::unique_ptr<granite::parser::info> owned_where(where);
    std::string value = text(identifier);
    driver.prepare_expression(value);
    // The search runs on the prepared text, which is lower-cased, so "/GMIN" is found too. For
    // example, "1k/gmin" becomes "1k".
    std::size_t const gmin = value.rfind("/gmin");
    if (gmin != std::string::npos)
        value.erase(gmin);
    auto result = std::make_unique<node>(ast::evExpressionValue, value);
    result->set_parser_info(owned_where.release());
    return result.release();
}

node* assigned_capacitance(isspice_driver& driver, node* element, std::string* expression,
                           granite::parser::info* where) {
    node_ptr owned(element);
    std::unique_ptr<granite::parser::info> owned_where(where);
    std::string value = text(expression);
    driver.prepare_expression(value);
    // Whether the text reads a voltage decides the device: "1n*v(1)" becomes an equation, "1u" a
    // plain "c" value. The location is not attached on the equation path; owned_where deletes it
    // on return.
    if (value.find("v(") != std::string::npos) {
        owned->add_named_value("charge", ast::evIntegerValue, "0");
        node* function = owned->add_child(ast::evSpecialFunction, "equation");
        function->add_named_value("equation", ast::evExpressionValue, value);
        add_device(*owned, "nonlinear_capacitor");
        return owned.release();
    }
    auto capacitance = std::make_unique<node>(ast::evExpressionValue, value);
    capacitance->set_parser_info(owned_where.release());
    owned->add_child(named("c", capacitance.release()));
    add_device(*owned, "capacitor");
    return owned.release();
}

node* nonlinear_source(isspice_driver& driver, node* element, std::string* expression,
                       std::string const& master) {
    node_ptr owned(element);
    std::string value = text(expression);
    driver.prepare_expression(value);
    node* function = owned->add_child(ast::evSpecialFunction, "equation");
    function->add_named_value("equation", ast::evExpressionValue, value);
    add_device(*owned, master);
    return owned.release();
}

std::string voltage_control(node* plus, node* minus) {
    node_ptr const owned_plus(plus);
    node_ptr const owned_minus(minus);
    // A pin without a child contributes empty text instead of failing. Pins on nets 1 and 0 give
    // "v(1,0)". Both pin pointers must be non-null, since they are dereferenced.
    auto net = [](node const& pin) {
        return pin.has_children() ? pin[0]->get_value() : std::string();
    };
    return "v(" + net(*owned_plus) + "," + net(*owned_minus) + ")";
}

node* offset_gain_equation(isspice_driver& driver, node* offset, node* gain,
                           std::string const& control) {
    node_ptr const owned_offset(offset);
    node_ptr const owned_gain(gain);
    // Offset 2, gain 3 and control "v(1,0)" give "2+3*v(1,0)". The parts are joined first so that
    // the whole text is prepared in one pass.
    std::string equation =
        owned_offset->get_value() + "+" + owned_gain->get_value() + "*" + control;
    driver.prepare_expression(equation);
    auto function = std::make_unique<node>(ast::evSpecialFunction, "equation");
    function->add_named_value("equation", ast::evExpressionValue, equation);
    return function.release();
}

// The comparison is exact, so the name must already be lower case to be translated.
std::string native_option(std::string name) {
    if (name == "abstol")
        return "iabstol";
    if (name == "vntol")
        return "vabstol";
    if (name == "itl4")
        return "analysis::transient::maxiters";
    if (name == "method")
        return "analysis::transient::method";
    if (name == "tres")
        return "analysis::transient::tres";
    return name;
}

node* transient_analysis(node* values, node* parameters) {
    node_ptr owned_values(values);
    node_ptr owned_parameters(parameters);
    auto result = std::make_unique<node>(ast::evAnalysis, "transient");
    static char const* const csNames[] = {"tstep", "tstop", "tstart", "tmax", "tshift", "tmin"};
    // Position alone picks the name: two values 10u and 5m become "tstep" and "tstop". The values
    // are copied because owned_values deletes the originals on return.
    std::size_t at = 0;
    // A seventh value and later ones are dropped.
    for (node const* value : children_of(owned_values.get())) {
        if (at == std::size(csNames))
            break;
        result->add_child(named(csNames[at++], copy_value(*value)));
    }
    take_all(*result, owned_parameters.release());
    return result.release();
}

} // namespace granite_parser_implementation::grammar
