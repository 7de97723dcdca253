/*
 * Builds the special function nodes of sources and other controlled elements: functions with a
 * dimension, Laplace, equation and table forms. Expression tokens go through the driver's
 * preparation before they are stored. For functions with a dimension, the driver also tells how
 * many fields name one control, and the flat field list is consumed from front to back: controls
 * first, then coefficients or a model. Table pairs are built one at a time by table_pair and
 * numbered later by table_function.
 */
#include "granite/dialect_support/function_build.h"

#include "granite/dialect_support/dialect_driver.h"

#include <charconv>
#include <limits>
#include <vector>

namespace granite_parser_implementation::grammar {

namespace ast = granite::ast;

namespace {

// An expression token, prepared, as a new evExpressionValue.
node* prepared_expression(dialect_driver& driver, std::string* expression) {
    std::string prepared = text(expression);
    driver.prepare_expression(prepared);
    return new node(ast::evExpressionValue, prepared);
}

} // namespace

// Reads a whole number with an optional sign: "+3" gives 3. An empty text, a lone sign, trailing
// characters as in "12x" and a value beyond 64 bits give no result.
std::optional<std::uint64_t> dimension_count(std::string const& text) {
    std::size_t at = 0;
    bool negative = false;
    // The sign is taken off here because from_chars accepts none for an unsigned type; a second
    // sign therefore fails.
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    if (at == text.size())
        return std::nullopt;
    std::uint64_t value = 0;
    char const* const first = text.data() + at;
    char const* const last = text.data() + text.size();
    auto const [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last)
        return std::nullopt;
    // Unsigned arithmetic wraps: -1 is the largest count, as an unsigned read of it gives.
    return negative ? std::numeric_limits<std::uint64_t>::max() - value + 1 : value;
}

node* dimension_function(dialect_driver& driver, char const* function, node* dimension,
                         node* fields, location const& where, et_dimension_overflow overflow) {
    node_ptr const owned_dimension(dimension);
    node_ptr const owned_fields(fields);
    // Any function name other than "poly" follows the PWL path below.
    bool const polynomial = std::string_view(function) == "poly";
    auto result = std::make_unique<node>(ast::evSpecialFunction, std::string(function));
    // Without an integer dimension the fields cannot be divided up, so the function comes back
    // with no children and no error is reported.
    if (!owned_dimension || owned_dimension->get_type() != ast::evIntegerValue)
        return result.release();
    std::string const& written = owned_dimension->get_value();
    std::optional<std::uint64_t> const count = dimension_count(written);
    if (!count) {
        driver.context_error(where, "The dimension " + written + " of " +
                                        (polynomial ? std::string("POLY") : std::string("PWL")) +
                                        " does not fit a count.");
        return result.release();
    }
    // The dimension is stored as written, sign included, not as the converted count.
    result->add_named_value("dimension", ast::evIntegerValue, written);

    std::vector<node*> const given = children_of(owned_fields.get());
    std::size_t next = 0;
    std::uint64_t per_dimension = driver.get_dimension_source_count();
    if (per_dimension == 0) {
        // A resistor's controls: one source name (V...) or two nodes.
        std::string const& first = given.empty() ? std::string() : given.front()->get_value();
        // Both outcomes are non-zero, which the division in the overflow check below relies on.
        per_dimension = !first.empty() && (first.front() == 'v' || first.front() == 'V') ? 1 : 2;
    }
    // Control fields beyond what a count holds cannot be written: a typing error in the
    // dimension, refused (where the dialect says so) rather than read as a function of that
    // many controls.
    if (overflow == evDimensionOverflowRefused &&
        *count > std::numeric_limits<std::uint64_t>::max() / per_dimension) {
        // Reached when count times fields per dimension exceeds 64 bits. With two fields each that
        // is a count above 9223372036854775807, so a dimension of -1 ends here; with one field
        // each no count is too large.
        driver.context_error(where, "The dimension " + written + " of " +
                                        (polynomial ? std::string("POLY") : std::string("PWL")) +
                                        " needs more control fields than a count holds.");
        return result.release();
    }
    // The naming ends with the fields, whatever the count says.
    for (std::uint64_t i = 1; i <= *count && next < given.size(); ++i) {
        // With two fields per dimension, a count of 2 names them ctrl1p, ctrl1n, ctrl2p and
        // ctrl2n; with one field they are ctrl1 and ctrl2. Since next runs on across both loops,
        // it points to the first field after the controls when they end.
        for (std::uint64_t j = 1; j <= per_dimension && next < given.size(); ++j) {
            std::string name = "ctrl" + std::to_string(i);
            if (per_dimension == 2)
                name += j == 1 ? "p" : "n";
            result->add_named_value(name, ast::evStringValue, given[next++]->get_value());
        }
    }
    if (polynomial) {
        std::uint64_t coefficients = 0;
        // What is left are the coefficients, numbered from 0. For a count of 1, two fields per
        // dimension and the fields a b 0 2, a and b are the controls, p0 is 0, p1 is 2 and
        // num_coeff is 2. String fields are stored as expressions, others keep their type.
        for (; next < given.size(); ++next) {
            node const& field = *given[next];
            et_node_type const type = field.get_type() == ast::evStringValue
                                          ? et_node_type(ast::evExpressionValue)
                                          : field.get_type();
            result->add_named_value("p" + std::to_string(coefficients++), type, field.get_value());
        }
        result->add_named_value("num_coeff", ast::evIntegerValue, std::to_string(coefficients));
        return result.release();
    }
    // For PWL the first field after the controls names the model. A leading '%' marks an alias,
    // which is prepared on a copy because the field itself is read-only here.
    if (next < given.size()) {
        node const& model = *given[next++];
        std::string const& name = model.get_value();
        if (!name.empty() && name.front() == '%') {
            std::string alias = name;
            driver.prepare_model_alias(alias);
            result->add_named_value("model_alias", ast::evStringValue, alias);
        } else {
            result->add_child(named("model", copy_value(model)));
        }
    }
    // One more field is the scale; fields after it are not read.
    if (next < given.size())
        result->add_child(named("scale", copy_value(*given[next])));
    return result.release();
}

node* laplace_function(dialect_driver& driver, std::string* lhs, std::string* rhs) {
    // Held while the left side is prepared, so an exception there does not leak the right side.
    token_text owned_rhs(rhs);
    auto result = std::make_unique<node>(ast::evSpecialFunction, "laplace");
    result->add_child(named("lhs", prepared_expression(driver, lhs)));
    result->add_child(named("rhs", prepared_expression(driver, owned_rhs.release())));
    return result.release();
}

node* equation_function(dialect_driver& driver, std::string* expression) {
    auto result = std::make_unique<node>(ast::evSpecialFunction, "equation");
    result->add_child(named("equation", prepared_expression(driver, expression)));
    return result.release();
}

// Puts "xi" first and "yi" second. table_function relies on this order, as it tells the two apart
// by position and not by name.
node* table_pair(node* x, node* y) {
    node_ptr owned_y(y);
    node_ptr result(collector(named("xi", x)));
    result->add_child(named("yi", owned_y.release()));
    return result.release();
}

node* table_function(dialect_driver& driver, std::string* input, location const& input_where,
                     node* pairs) {
    node_ptr const owned_pairs(pairs);
    auto result = std::make_unique<node>(ast::evSpecialFunction, "table");
    node_ptr expression(prepared_expression(driver, input));
    // The input keeps its own position, separate from that of the whole function.
    expression->set_parser_info(dialect_driver::node_location(input_where));
    result->add_child(named("input", expression.release()));
    std::vector<node*> const entries = children_of(owned_pairs.get());
    std::size_t pair = 0;
    // Takes the entries two by two: the points (0,1) and (2,5) become val1_0=0, data_0=1, val1_1=2
    // and data_1=5. Testing at + 1 keeps the second read in range and skips an entry left without
    // a partner.
    for (std::size_t at = 0; at + 1 < entries.size(); at += 2, ++pair) {
        std::string const k = std::to_string(pair);
        // An entry without a child gives a null pointer, and its value is then stored as an empty
        // text.
        node const* x = entries[at]->has_children() ? (*entries[at])[0] : nullptr;
        node const* y = entries[at + 1]->has_children() ? (*entries[at + 1])[0] : nullptr;
        result->add_named_value("val1_" + k, ast::evDoubleValue,
                                x ? x->get_value() : std::string());
        result->add_named_value("data_" + k, ast::evDoubleValue,
                                y ? y->get_value() : std::string());
    }
    return result.release();
}

} // namespace granite_parser_implementation::grammar
