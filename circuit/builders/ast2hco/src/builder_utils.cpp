/*
 * Helpers that the statement walkers share. They unpack the three boost::any values of a walker
 * callback, look up languages by name, compile expression text, turn syntax nodes into pins and
 * selectors, and send error packets. Reporting and failing are separate steps: error_output only
 * sends a packet and mark_failed only raises the database's status, so a caller that wants both
 * must call both. The one piece of state kept for speed is the type description that held
 * remembers for each type.
 */
#include "granite/circuit/ast2hco/builder_utils.h"

#include "channels.h"

#include <granite/ast/info.h>
#include <granite/ast/node.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/circuit/hierarchical/pin.h>
#include <granite/circuit/hierarchical/selector.h>
#include <granite/language/framework.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <locale>
#include <typeinfo>

namespace granite::circuit::ast2hco {

namespace {

// boost::any_cast<T&>, remembering the type description the value last matched: the walker's
// values are made in another library, whose description of the same type is another object,
// so the full check compares the types' names (a string comparison) at every statement. A
// description that matched once describes T for good. Inline: three values at every statement.
template <class T> [[gnu::always_inline]] inline T& held(boost::any& value) {
    // One slot for each T, shared by the threads. Relaxed order is enough because the pointer is
    // only compared: a thread that reads an old value merely takes the checked cast below.
    static std::atomic<std::type_info const*> fsMatched{&typeid(T)};
    std::type_info const& type = value.type();
    if (&type == fsMatched.load(std::memory_order_relaxed)) {
        // The unchecked cast is sound only because a matching address is either typeid(T) itself
        // or was stored after any_cast had accepted it.
        return *boost::unsafe_any_cast<T>(&value);
    }
    T& found = boost::any_cast<T&>(value); // throws boost::bad_any_cast as before
    fsMatched.store(&type, std::memory_order_relaxed);
    return found;
}

} // namespace

callback_values::callback_values(boost::any& node_value, boost::any& directory_value,
                                 boost::any& language_value)
    : node(held<ast::node*>(node_value)), directory(held<std::string>(directory_value)),
      language(held<std::string>(language_value)) {}

granite::language::base const& get_language(std::string const& language_name) {
    return granite::language::framework::instance().get_language(language_name);
}

// Gives the id alone; body_walkers::language_id takes evIdNone from here to mean that the name was
// not found.
granite::language::et_id get_language_id(std::string const& language_name) {
    return granite::language::framework::instance().find_language_id(language_name);
}

granite::expression make_expression(std::string const& text, std::string const& language_name) {
    granite::expression e;
    e.language = static_cast<granite::expression::et_language>(
        get_language(language_name).expression_dialect);
    // Compile afresh, value only, without the optimiser's rewrites.
    e.needs_init = true;
    // The marks are set and the evaluators freed before set_expstr, so that the text is taken
    // under these settings.
    e.needs_parse = true;
    e.derivatives = false;
    e.optimized = false;
    e.free_evaluators();
    e.set_expstr(text);
    return e;
}

granite::expression make_checked_expression(std::string const& text,
                                            std::string const& language_name) {
    granite::expression e;
    e.language = static_cast<granite::expression::et_language>(
        get_language(language_name).expression_dialect);
    e.check_expstr(text); // leaves the marks of a fresh compile, derivatives and optimiser off
    return e;
}

// Nothing is thrown, so the walk goes on and later statements can still report their own errors.
void mark_failed(granite::circuit::hierarchical& database) {
    database.status.raise(granite::status::evError);
}

// Compares the whole word without regard to case: "Yes" and "ON" give true, while "no", "2", the
// empty string and " yes" with a leading blank give false. An unknown word is not reported.
bool convert_boolean_value(std::string const& text) {
    std::string lower = text;
    std::locale const locale;
    for (char& c : lower) {
        // This overload takes a plain char, so it needs no cast to unsigned char as the C function
        // would.
        c = std::tolower(c, locale);
    }
    static std::array<char const*, 6> const fsTrue{"y", "yes", "t", "true", "1", "on"};
    return std::any_of(fsTrue.begin(), fsTrue.end(),
                       [&lower](char const* word) { return lower == word; });
}

// The net comes first in the pin and the name second, the reverse of their nesting in the tree. A
// named value "d" with the child "n1" gives {"n1", "d"}; a plain "n1" gives {"n1", ""}.
granite::circuit::hierarchy::pin ast_to_pin(ast::node* pin_node) {
    ast::node const* first = (*pin_node)[0];
    if (first->get_type() == ast::evNamedValue) {
        return {(*first)[0]->get_value(), first->get_value()};
    }
    return {first->get_value(), std::string()};
}

void append_pin(std::vector<granite::circuit::hierarchy::pin>& pins, ast::node* pin_node) {
    // The checked index only for a pin without children, where it throws missing_children.
    ast::node const* first = pin_node->child_count() != 0 ? pin_node->child(0) : (*pin_node)[0];
    if (first->get_type() == ast::evNamedValue) {
        // Same order as in ast_to_pin, net and then pin name, but built in place at the end of the
        // vector.
        pins.emplace_back((*first)[0]->get_value(), first->get_value());
    } else {
        pins.emplace_back(first->get_value(), std::string());
    }
}

void populate_selector(granite::selector& selector, ast::node const& selector_node) {
    selector.pattern = selector_node.get_value();
    // Runs with the kind the selector already has; it is repeated below once a new kind is set.
    selector.update_regex();
    std::int32_t kind = granite::selector::evNone;
    switch (selector_node.get_type()) {
    case ast::evSelectorExact:
        kind = granite::selector::evExact;
        break;
    case ast::evSelectorStartsWith:
        kind = granite::selector::evStartsWith;
        break;
    case ast::evSelectorEndsWith:
        kind = granite::selector::evEndsWith;
        break;
    case ast::evSelectorWildcard:
        kind = granite::selector::evWildcard;
        break;
    case ast::evSelectorRegexPosixBasic:
        kind = granite::selector::evRegexPosixBasic;
        break;
    case ast::evSelectorRegexPosixExtended:
        kind = granite::selector::evRegexPosixExtended;
        break;
    default:
        // The kind is not reset here, so a selector that is filled again keeps its earlier one.
        return; // a group node or anything else: the pattern alone
    }
    selector.kind = kind;
    selector.update_regex();
}

// An empty string stands for "no location"; read_expand tests for it to decide whether to add one.
std::string location_text(granite::parser::info const* location) {
    return location != nullptr ? location->format_info() : std::string();
}

void error_output(std::string const& id, std::string const& name,
                  granite::parser::info const* location) {
    if (location != nullptr) {
        channels::error().do_named_packet(id, name, location->format_info());
    } else {
        channels::error().do_named_packet(id, name);
    }
}

// Sends the existing location before the new one, the reverse of the parameter order. When either
// is null neither is sent, so a packet has both locations or none.
void error_output(std::string const& id, std::string const& name,
                  granite::parser::info const* new_location,
                  granite::parser::info const* existing_location) {
    if (new_location != nullptr && existing_location != nullptr) {
        channels::error().do_named_packet(id, name, existing_location->format_info(),
                                          new_location->format_info());
    } else {
        channels::error().do_named_packet(id, name);
    }
}

} // namespace granite::circuit::ast2hco
