/*
 * Builds the nodes for controlled sources and transformers from the pins, coefficient and
 * parameters the grammar has parsed. For a linear source the parameter list is scanned first:
 * without max or min it stays a plain linear device, otherwise it becomes a nonlinear one, written
 * as a pwl_smooth function or, for a negative delta, as a limit() equation. The limiter's numbers
 * are kept as prepared text throughout. Each builder extends the head node it receives, returns
 * it, and owns its other pointers until they are moved into it.
 */
#include "controlled_source_support.h"

#include "voltaic3_driver.h"

#include <granite/dialect_support/text.h>

#include <cctype>
#include <charconv>
#include <optional>

namespace granite_parser_implementation::grammar {

namespace ast = granite::ast;

namespace {

bool is_number(node const& value) {
    return value.get_type() == ast::evDoubleValue || value.get_type() == ast::evIntegerValue;
}

// A number text prepared the way the limiter needs it: lower case, then the exponent or the
// scale form of the number preparation.
std::string prepared_number(voltaic3_driver& driver, std::string const& value) {
    // Lower case comes first so that "1E3" is also seen as an exponent form. The letter e anywhere
    // in the text selects the exponent preparation; "10K" becomes "10k" and takes the scale path.
    std::string result = lower_copy(value);
    if (result.find('e') != std::string::npos)
        driver.prepare_exp_number(result);
    else
        (void)driver.prepare_number(result);
    return result;
}

// The text of a limiter value prepared by the value's type.
std::string limiter_text(voltaic3_driver& driver, node const& value) {
    switch (value.get_type()) {
    case ast::evDoubleValue:
        return prepared_number(driver, value.get_value());
    case ast::evIntegerValue: {
        // An integer has no exponent, so it goes straight to the number preparation.
        std::string result = lower_copy(value.get_value());
        (void)driver.prepare_number(result);
        return result;
    }
    case ast::evExpressionValue: {
        std::string result = value.get_value();
        driver.prepare_expression(result);
        return result;
    }
    default:
        // Other types, such as plain names, pass through unchanged.
        return value.get_value();
    }
}

// The sign of a delta: its number part read as a decimal (a scale suffix or unit after it does
// not change the sign); nullopt when the text does not start with a number.
std::optional<bool> is_negative(std::string const& value) {
    // from_chars doesn't accept a leading plus, so it is dropped first.
    std::string_view digits = value;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    double number = 0;
    auto const result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (result.ec != std::errc() || result.ptr == digits.data())
        return std::nullopt;
    // Only letters may follow the number: "-0.1meg" reads as -0.1 and is negative, while "0.1+x"
    // gives nullopt. Zero, even "-0", counts as not negative.
    for (char const* rest = result.ptr; rest != digits.data() + digits.size(); ++rest)
        if (std::isalpha(static_cast<unsigned char>(*rest)) == 0)
            return std::nullopt;
    return number < 0;
}

// The net a control pin connects: the pin's first child, or that child's child for a named
// connection.
std::string control_net(node const& pin) {
    // A pin without children is itself the net name. With the chain pin, p, out the result is
    // "out"; with just pin, out it is "out" as well.
    if (!pin.has_children())
        return pin.get_value();
    node const* first = pin[0];
    return first->has_children() ? (*first)[0]->get_value() : first->get_value();
}

// What scan_limiter found, with defaults for the rest. Giving only max = 5 still yields a complete
// range, from -1e9 to 5. The abs prefix and suffix stay empty unless abs is on, so they can be
// concatenated unconditionally.
struct limiter {
    bool limited = false;
    bool smooth = true;
    std::string max = "1e9";
    std::string min = "-1e9";
    std::string delta = "0.25";
    std::string abs = "off";
    std::string abs_prefix;
    std::string abs_suffix;
};

// Reads the list without changing it, so the caller can still move every parameter into the
// result. Only max and min switch the limiter on; a delta or abs alone leaves the source linear.
// If max, min or delta is repeated, the last value is kept.
limiter scan_limiter(voltaic3_driver& driver, node const* parameters,
                     voltaic3_parser::location_type const& where) {
    limiter settings;
    if (parameters == nullptr || !parameters->has_children())
        return settings;
    for (node const* parameter : parameters->get_children()) {
        // Named values without a child are skipped, which makes the access to the first child
        // below valid.
        if (parameter->get_type() != ast::evNamedValue || !parameter->has_children())
            continue;
        std::string const& name = parameter->get_value();
        node const& value = *(*parameter)[0];
        if (name == "max" || name == "min" || name == "delta") {
            std::string const prepared = limiter_text(driver, value);
            if (name == "max") {
                settings.max = prepared;
                settings.limited = true;
            } else if (name == "min") {
                settings.min = prepared;
                settings.limited = true;
            } else {
                auto const negative = is_negative(prepared);
                // An unreadable delta is reported but doesn't stop the scan: smooth keeps its
                // current setting and the text is stored as it is.
                if (!negative)
                    driver.context_error(
                        where, "DELTA of a limited controlled source is not a number: " + prepared);
                else if (*negative)
                    settings.smooth = false;
                settings.delta = prepared;
            }
        } else if (name == "abs") {
            // Any value other than the word "on", in either case, leaves abs off.
            if (value.get_type() == ast::evStringButMightBeExpressionValue &&
                lower_copy(value.get_value()) == "on") {
                settings.abs = "on";
                settings.abs_prefix = " abs( ";
                settings.abs_suffix = " ) ";
            }
        }
    }
    return settings;
}

} // namespace

// The head must not be null. A current-controlled source uses only the source name, and its pins
// are not looked at; a voltage-controlled one needs both pins. In the limited forms the pins and,
// for pwl_smooth, the coefficient are only read for their text and freed on return.
node* linear_controlled_source(voltaic3_driver& driver, controlled_kind const& kind, node* head,
                               node* control_p, node* control_n, std::string* source,
                               node* coefficient, node* parameters,
                               voltaic3_parser::location_type const& where) {
    node_ptr result(head);
    node_ptr pin_p(control_p);
    node_ptr pin_n(control_n);
    std::string const source_name = text(source);
    node_ptr gain(coefficient);
    node_ptr list(parameters);

    // Must run before take_all empties the list into the result.
    limiter const settings = scan_limiter(driver, list.get(), where);
    if (!settings.limited) {
        if (kind.current) {
            result->add_named_value("vctrl", ast::evStringValue, source_name);
        } else {
            result->add_child(pin_p.release());
            result->add_child(pin_n.release());
        }
        result->add_child(named("coeff", gain.release()));
        take_all(*result, list.release());
        add_device(*result, kind.linear);
        return result.release();
    }

    // The net names are copied as text, because the limited forms refer to the controls by name
    // instead of holding the pin nodes.
    std::string const first_control = kind.current ? source_name : control_net(*pin_p);
    std::string const second_control = kind.current ? std::string() : control_net(*pin_n);
    // A number is prepared as a number; an expression or a name keeps its text and its type.
    std::string const coefficient_text =
        is_number(*gain) ? prepared_number(driver, gain->get_value()) : gain->get_value();
    // An integer coefficient is stored as a double once prepared; other types are kept.
    auto const coefficient_type = is_number(*gain) ? ast::evDoubleValue : gain->get_type();

    if (settings.smooth) {
        node smooth(ast::evSpecialFunction, "pwl_smooth");
        smooth.add_named_value("dimension", ast::evIntegerValue, "1");
        if (kind.current) {
            smooth.add_named_value("ctrl1", ast::evStringValue, first_control);
        } else {
            smooth.add_named_value("ctrl1p", ast::evStringValue, first_control);
            smooth.add_named_value("ctrl1n", ast::evStringValue, second_control);
        }
        smooth.add_named_value("coeff", coefficient_type, coefficient_text);
        smooth.add_named_value("max", ast::evDoubleValue, settings.max);
        smooth.add_named_value("min", ast::evDoubleValue, settings.min);
        smooth.add_named_value("delta", ast::evDoubleValue, settings.delta);
        smooth.add_named_value("abs", ast::evStringValue, settings.abs);
        result->add_child(smooth);
        take_all(*result, list.release());
        add_device(*result, kind.nonlinear);
        return result.release();
    }

    // The coefficient's text was copied above, so its node can now go to the result.
    result->add_child(named("coeff", gain.release()));
    std::string const control = kind.current ? " * I(" + first_control + ")"
                                             : " * V(" + first_control + "," + second_control + ")";
    // With coefficient text 2, limits 5 and -5 and nets a and b this gives "limit( 2 * V(a,b), 5,
    // -5)" before preparation; abs on wraps it in " abs( " and " ) ". The upper limit comes before
    // the lower one.
    std::string expression = settings.abs_prefix + "limit( " + coefficient_text + control + ", " +
                             settings.max + ", " + settings.min + ")" + settings.abs_suffix;
    driver.prepare_expression(expression);
    take_all(*result, list.release());
    add_device(*result, kind.nonlinear);
    // The equation goes in last, after the parameters and the device.
    result->add_child(ast::evSpecialFunction, "equation")
        ->add_named_value("equation", ast::evExpressionValue, expression);
    return result.release();
}

// The function node is taken as the grammar built it, with no limiter scan, so max or min here are
// ordinary parameters. Child order is function, parameters, device.
node* nonlinear_controlled_source(controlled_kind const& kind, node* head, node* function,
                                  node* parameters) {
    node_ptr result(head);
    node_ptr owned_function(function);
    node_ptr list(parameters);
    result->add_child(owned_function.release());
    take_all(*result, list.release());
    add_device(*result, kind.nonlinear);
    return result.release();
}

// Both pins follow the head's existing children in the order given, ahead of the parameters.
node* transformer_source(node* head, node* first_pin, node* second_pin, node* parameters) {
    node_ptr result(head);
    node_ptr first(first_pin);
    node_ptr second(second_pin);
    node_ptr list(parameters);
    result->add_child(first.release());
    result->add_child(second.release());
    take_all(*result, list.release());
    add_device(*result, "transformer");
    return result.release();
}

} // namespace granite_parser_implementation::grammar
