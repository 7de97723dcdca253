/*
 * Holds helpers that turn parsed pieces into tree nodes: moving statements into the netlist,
 * building special functions, attaching masters to instances and naming parameters. Raw pointers
 * are taken into owning holders on entry, so a refused or dropped piece is freed on return. The
 * poly and laplace builders walk one flat item list with a single running index, and report a bad
 * dimension through *error and a null result. Expressions and aliases pass through the driver
 * before their text is stored in a node, and warnings and errors about positional values go to the
 * driver too.
 */
#include "grammar_support.h"

#include "voltaic3_driver.h"

#include <granite/parser/channels.h>
#include <osprey/output/proxy.h>
#include <osprey/utils/string.h>

#include <charconv>
#include <optional>
#include <stdexcept>

namespace granite_parser_implementation::grammar {

namespace {

// Changes only the ASCII letters a to z, whatever the locale; other bytes pass through.
std::string upper_copy(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::size_t child_count(node const& n) {
    return n.has_children() ? n.get_children().size() : 0;
}

// A signed count written as decimal text with an optional sign; nullopt when it is not one.
std::optional<std::int64_t> read_count(std::string const& textual) {
    // from_chars does not accept a leading plus, so it is removed first: "+3" gives 3. "3x", an
    // empty text and a number beyond 64 bits give nullopt, while "-2" gives -2 and is left for the
    // caller to refuse.
    std::string digits = textual;
    if (!digits.empty() && digits.front() == '+')
        digits.erase(0, 1);
    std::int64_t value = 0;
    auto const* first = digits.data();
    auto const* last = digits.data() + digits.size();
    auto const result = std::from_chars(first, last, value);
    if (digits.empty() || result.ec != std::errc() || result.ptr != last)
        return std::nullopt;
    return value;
}

// The control names of input i: ctrl<i> for one item per input, ctrl<i>p and ctrl<i>n for pairs.
std::string control_name(std::uint64_t input, std::uint64_t item, std::uint64_t per_input) {
    // For input 2 the names are "ctrl2" with one item per input and "ctrl2p", "ctrl2n" with two; a
    // third item would be "ctrl2_3".
    std::string name = "ctrl" + std::to_string(input);
    if (per_input == 1)
        return name;
    if (item == 1)
        return name + "p";
    if (item == 2)
        return name + "n";
    return name + "_" + std::to_string(item);
}

} // namespace

void add_to_netlist(voltaic3_driver& driver, node* statement) {
    node_ptr owned(statement);
    // Without a top node the statement is not added anywhere, and `owned` frees it.
    if (auto* top = driver.get_ast_node())
        top->add_child(owned.release());
}

void move_to_netlist(voltaic3_driver& driver, node* list) {
    node_ptr owned(list);
    // The children move over to the top node; the list node itself is freed on return.
    if (auto* top = driver.get_ast_node(); top && owned)
        top->take_children(*owned);
}

node* change_container(et_node_type kind, std::string const& value) {
    auto container = std::make_unique<node>(granite::ast::evChangeContainer, value);
    container->add_child(kind, std::string());
    return container.release();
}

std::string* joined_character_name(voltaic3_driver& driver, std::string* character,
                                   std::string* name, voltaic3_parser::location_type const& where) {
    // Copied before prefixed_name receives the pointer, because the warning below still needs the
    // character by itself.
    std::string const stray = character != nullptr ? *character : std::string();
    // Held by an owner while the warning is sent, so the text is freed if that throws.
    std::unique_ptr<std::string> joined(prefixed_name(character, name));
    osprey::output::proxy(granite::parser::nsWarnChannel)
        .do_named_packet("PARSER-34", driver.location_to_string(where),
                         osprey::utils::string::quote_for_message(stray),
                         osprey::utils::string::quote_for_message(*joined));
    return joined.release();
}

node* poly_function(std::string const& kind, node* dimension, node* items, std::uint64_t sources,
                    voltaic3_driver& driver, std::string* error) {
    node_ptr owned_dimension(dimension);
    node_ptr list(items);
    auto result = std::make_unique<node>(granite::ast::evSpecialFunction, kind);
    // A dimension that is not an integer leaves the function empty, without a message.
    if (!owned_dimension || owned_dimension->get_type() != granite::ast::evIntegerValue)
        return result.release();

    std::size_t const available = list ? child_count(*list) : 0;
    auto const count = read_count(owned_dimension->get_value());
    // The sign is tested before the cast, as a negative count would turn into a huge unsigned one.
    // The limit is the number of items, not inputs times sources, so the walk below must still
    // watch `next`.
    if (!count || *count < 0 || static_cast<std::uint64_t>(*count) > available) {
        *error = "Invalid " + upper_copy(kind) + " dimension " + owned_dimension->get_value() +
                 ": it must not be negative or larger than the number of values given (" +
                 std::to_string(available) + ").";
        return nullptr;
    }
    result->add_named_value("dimension", granite::ast::evIntegerValue,
                            owned_dimension->get_value());

    std::size_t next = 0;
    // Dereferences `list`, which may be null. It is only called with an index below `available`,
    // and that is 0 for a null list.
    auto const item = [&](std::size_t i) -> node const& { return *(*list)[i]; };
    auto const inputs = static_cast<std::uint64_t>(*count);
    // For "poly" with dimension 2 and two sources, the items a b c d 1 2 give ctrl1p = a, ctrl1n =
    // b, ctrl2p = c, ctrl2n = d, then p0 = 1, p1 = 2 and num_coeff = 2.
    for (std::uint64_t i = 1; i <= inputs && next < available; ++i)
        for (std::uint64_t j = 1; j <= sources && next < available; ++j)
            result->add_named_value(control_name(i, j, sources), granite::ast::evStringValue,
                                    item(next++).get_value());

    if (kind == "poly") {
        std::uint64_t coefficients = 0;
        for (; next < available; ++next, ++coefficients) {
            node const& value = item(next);
            // A coefficient that arrives as a string is stored as an expression; other types are
            // kept.
            auto const type = value.get_type() == granite::ast::evStringValue
                                  ? granite::ast::evExpressionValue
                                  : value.get_type();
            result->add_named_value("p" + std::to_string(coefficients), type, value.get_value());
        }
        result->add_named_value("num_coeff", granite::ast::evIntegerValue,
                                std::to_string(coefficients));
        return result.release();
    }

    // A table: its model (or model alias), then its scale; further items are ignored.
    if (next < available) {
        node const& model = item(next++);
        if (!model.get_value().empty() && model.get_value().front() == '%') {
            // The node is const here, so the driver is given a local copy to work on. A leading
            // '%' is what sets an alias apart from a model.
            std::string alias = model.get_value();
            driver.prepare_model_alias(alias);
            result->add_named_value("model_alias", granite::ast::evStringValue, alias);
        } else {
            result->add_named_value("model", model.get_type(), model.get_value());
        }
    }
    if (next < available) {
        node const& scale = item(next++);
        result->add_named_value("scale", scale.get_type(), scale.get_value());
    }
    return result.release();
}

node* laplace_function(node* numerator, node* denominator, node* items, std::string* error) {
    node_ptr owned_numerator(numerator);
    node_ptr owned_denominator(denominator);
    node_ptr list(items);
    std::size_t const available = list ? child_count(*list) : 0;
    auto result = std::make_unique<node>(granite::ast::evSpecialFunction, "laplace");

    // A dimension that is not an integer counts as 0.
    auto const dimension = [&](node_ptr const& value, char const* name, std::uint64_t& out) {
        // A missing or non-integer dimension leaves 0 and adds no entry to the function, whereas a
        // written "0" is recorded. False is returned only after *error has been set.
        out = 0;
        if (!value || value->get_type() != granite::ast::evIntegerValue)
            return true;
        auto const count = read_count(value->get_value());
        if (!count || *count < 0 || static_cast<std::uint64_t>(*count) > available) {
            *error = "Invalid LAPLACE dimension " + value->get_value() +
                     ": it must not be negative or larger than the number of values given (" +
                     std::to_string(available) + ").";
            return false;
        }
        out = static_cast<std::uint64_t>(*count);
        result->add_named_value(name, granite::ast::evIntegerValue, value->get_value());
        return true;
    };
    std::uint64_t n = 0;
    std::uint64_t m = 0;
    // The numerator is checked first, and a refusal there skips the denominator, so *error holds
    // the first reason.
    if (!dimension(owned_numerator, "dim_num", n) || !dimension(owned_denominator, "dim_den", m))
        return nullptr;

    std::size_t next = 0;
    auto const item = [&](std::size_t i) -> node const& { return *(*list)[i]; };
    // With both dimensions 2, the items a b num 1 2 den 3 4 give ctrlp = a, ctrln = b, n0 = 1, n1
    // = 2, d0 = 3 and d1 = 4. Each step tests `next`, so a short list just ends the walk.
    if (next < available)
        result->add_named_value("ctrlp", granite::ast::evStringValue, item(next++).get_value());
    // The second control is optional: without it the numerator's marker follows.
    if (next < available) {
        // Compared in lower case, so "NUM" is recognised too. When it is the marker, `next` stays
        // put and the step below passes it.
        std::string const second = lower_copy(item(next).get_value());
        if (second != "num") {
            result->add_named_value("ctrln", granite::ast::evStringValue, second);
            ++next;
        }
    }
    if (next < available)
        ++next; // the numerator's marker
    for (std::uint64_t k = 0; k < n && next < available; ++k, ++next)
        result->add_named_value("n" + std::to_string(k), item(next).get_type(),
                                item(next).get_value());
    // This marker is skipped by position, without a look at its text, so n has to match the number
    // of numerator values written.
    if (next < available)
        ++next; // the denominator's marker
    for (std::uint64_t k = 0; k < m && next < available; ++k, ++next)
        result->add_named_value("d" + std::to_string(k), item(next).get_type(),
                                item(next).get_value());
    return result.release();
}

node* equation_function(voltaic3_driver& driver, std::string* expression) {
    std::string value = text(expression);
    // Works on the local string in place, so it must run before the value is stored in the node.
    driver.prepare_expression(value);
    auto result = std::make_unique<node>(granite::ast::evSpecialFunction, "equation");
    result->add_named_value("equation", granite::ast::evExpressionValue, value);
    return result.release();
}

void add_model_reference(voltaic3_driver& driver, node& instance, std::string const& model,
                         granite::parser::info* where, std::string const& device) {
    // Only the expression branch passes the location on; on the other path it is freed here.
    std::unique_ptr<granite::parser::info> location(where);
    // The first letter decides: "p1" becomes the "pparam" expression, with `device` as the master,
    // while "mod1" becomes the master itself with type "model". The empty test guards front().
    if (!model.empty() && (model.front() == 'p' || model.front() == 'P')) {
        instance.add_child(
            named("pparam", expression_field(driver, new_text(model), location.release())));
        add_device(instance, device);
        return;
    }
    instance.add_child(granite::ast::evInstanceMaster, model);
    instance.add_child(granite::ast::evInstanceMasterType, "model");
}

void add_alias_reference(voltaic3_driver& driver, node& instance, std::string* alias) {
    std::string value = text(alias);
    driver.prepare_expression(value);
    instance.add_child(granite::ast::evInstanceMasterAlias, value);
    instance.add_child(granite::ast::evInstanceMasterType, "model");
}

void add_positional_values(voltaic3_driver& driver, node& element, node* values,
                           voltaic3_parser::location_type const& where) {
    // The order is the rule: the value at index i gets the name at index i, so the third value
    // written becomes "w". Moving an entry changes the meaning of existing input.
    static char const* const csPositionalNames[] = {"tc1",   "tc2", "w",   "l",    "temp", "m",
                                                    "noise", "rth", "cth", "heat", "param"};
    constexpr std::size_t positions = sizeof(csPositionalNames) / sizeof(csPositionalNames[0]);
    node_ptr list(values);
    if (!list || !list->has_children())
        return;
    // Detach the values first: each one goes to the element or is freed here.
    std::vector<node_ptr> items;
    for (node* item : list->get_children())
        items.emplace_back(item);
    // Until this call the list and `items` hold the same pointers, so it has to run before either
    // of them is destroyed, or the values would be freed twice.
    list->clear_children();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Each of the first eleven values is accepted, with a warning. From the twelfth (i = 11)
        // on, each one raises an error and stays in `items`, which frees it.
        if (i < positions) {
            driver.context_warning(where, "Assigning invalid positional value for " +
                                              element.get_value() + ": " + csPositionalNames[i]);
            element.add_child(named(csPositionalNames[i], items[i].release()));
        } else {
            driver.context_error(where, "Invalid positional value for " + element.get_value());
        }
    }
}

node* default_type(std::string const& type, node* level) {
    node_ptr owned(level);
    auto result = std::make_unique<node>(granite::ast::evNamedValue, type);
    // A given level is stored as a "level" entry under the type; without one the type holds the
    // integer 1, as a flag would.
    if (owned)
        result->add_child(named("level", owned.release()));
    else
        result->add_child(granite::ast::evIntegerValue, "1");
    return result.release();
}

// Keeps all the values under the name and, unlike model_parameter, gives "level" no special
// treatment.
node* list_parameter(std::string* name, node* values) {
    node_ptr owned(values);
    auto result = std::make_unique<node>(granite::ast::evNamedValue, text(name));
    take_all(*result, owned.release());
    return result.release();
}

} // namespace granite_parser_implementation::grammar
