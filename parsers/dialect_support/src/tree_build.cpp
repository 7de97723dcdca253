/*
 * Turns token texts and partial trees into the nodes and name texts of a parse tree. Texts and
 * nodes come in as raw pointers that the called function takes over, usually by putting them in an
 * owner at once, so that an exception frees them; results go out as raw pointers the caller then
 * owns. Lists grow through the append functions, which make the list at its first entry. An
 * element line starts in element_base with its pins and is finished by value_form or coupling,
 * which add the value and, last, the master and its kind.
 */
#include "granite/dialect_support/tree_build.h"

#include <granite/ast/info.h>
#include <granite/parser/channels.h>
#include <granite/parser/driver_base.h>
#include <osprey/output/proxy.h>

namespace granite_parser_implementation::grammar {

namespace {

// A named object, because text_of returns a reference: an empty temporary in its place would
// dangle.
std::string const csNoText;

// The token's text, or the empty text for a token without one.
std::string const& text_of(token_text const& value) {
    return value ? *value : csNoText;
}

// A number token lower-cased in place (an empty text for none).
token_text lowered_number(std::string* number) {
    // The result is never null, so the field functions below dereference it unchecked.
    token_text value(number != nullptr ? number : make_token_text("", 0));
    lower_case_ascii(*value);
    return value;
}

} // namespace

// Consumes the token text: its content moves to the result and the string object goes back through
// return_token_text. The pointer must not be used afterwards.
std::string text(std::string* value) {
    if (value == nullptr)
        return std::string();
    // The content has to leave before the next line gives the object away.
    std::string result = std::move(*value);
    return_token_text(value);
    return result;
}

std::string lower(std::string* value) {
    token_text owned(value);
    if (!owned)
        return std::string();
    lower_case_ascii(*owned);
    // The result is built from the moved content before owned is destroyed and disposes of the
    // string.
    return std::move(*owned);
}

std::string* new_text(std::string value) {
    return new std::string(std::move(value));
}

// Works in place and hands the same pointer back, so ownership passes through. A null becomes a
// new empty text, so the result is never null.
std::string* lowered(std::string* value) {
    if (value == nullptr)
        return new std::string();
    lower_case_ascii(*value);
    return value;
}

node* collector() {
    return new node();
}

// The item has an owner before the list is allocated; a failing allocation would otherwise leak
// it.
node* collector(node* item) {
    node_ptr owned(item);
    auto list = std::make_unique<node>();
    list->add_child(owned.release());
    return list.release();
}

// A null item changes nothing, and a null list then stays null: the list is only made once there
// is something to put in it. Callers must go on with the returned pointer, not the one they
// passed.
node* append(node* list, node* item) {
    node_ptr owned(item);
    if (!owned)
        return list;
    if (!list)
        list = collector();
    list->add_child(owned.release());
    return list;
}

// A single evNamedValue is one entry and is added whole, since taking its children would lose its
// name. A node of another type is treated as a collection: its children move over and the emptied
// node is freed.
node* append_entries(node* list, node* entries) {
    node_ptr owned(entries);
    if (!owned)
        return list;
    if (!list)
        list = collector();
    if (owned->get_type() == granite::ast::evNamedValue)
        list->add_child(owned.release());
    else
        list->take_children(*owned);
    return list;
}

// The opposite default of append_entries: just an evNetlistContainer is opened up and its children
// moved, while other nodes are added whole.
node* append_flat(node* list, node* item) {
    node_ptr owned(item);
    if (!owned)
        return list;
    if (!list)
        list = collector();
    if (owned->get_type() == granite::ast::evNetlistContainer)
        list->take_children(*owned);
    else
        list->add_child(owned.release());
    return list;
}

// The pointers are borrowed: the list still owns its children, so they are valid only while it
// keeps them. A null list gives an empty vector.
std::vector<node*> children_of(node const* list) {
    // By index: a list of one child is held in place, and asking for the list would make it.
    std::vector<node*> out;
    std::size_t const count = list != nullptr ? list->child_count() : 0;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(list->child(i));
    return out;
}

// Moves the children to the end of target and frees the list node itself; a null list adds
// nothing.
void take_all(node& target, node* list) {
    node_ptr owned(list);
    if (owned)
        target.take_children(*owned);
}

location span(location const& first, location const& last) {
    return location(first.begin, last.end);
}

// The driver sees the lower-cased text before the node is made, because its answer picks the type:
// true gives evDoubleValue, false evIntegerValue.
node* integer_field(granite::parser::driver_base& driver, std::string* number) {
    token_text const value = lowered_number(number);
    bool const scaled = driver.prepare_number(*value);
    return new node(scaled ? granite::ast::evDoubleValue : granite::ast::evIntegerValue, *value);
}

// The fields, pins and element parts of every element line: flattened, so that the helpers of
// this file they use are inlined into them.
[[gnu::flatten]] node* double_field(granite::parser::driver_base& driver, std::string* number) {
    // The type is evDoubleValue whatever prepare_number answers, so its result is dropped.
    token_text const value = lowered_number(number);
    (void)driver.prepare_number(*value);
    return new node(granite::ast::evDoubleValue, *value);
}

node* exponential_field(granite::parser::driver_base& driver, std::string* number) {
    token_text const value = lowered_number(number);
    driver.prepare_exp_number(*value);
    return new node(granite::ast::evDoubleValue, *value);
}

// Takes over both the text and the location. The location has an owner from the first line, as
// preparing the text or making the node may throw; a null one leaves the node without parser info.
node* expression_field(granite::parser::driver_base& driver, std::string* expression,
                       granite::parser::info* where) {
    std::unique_ptr<granite::parser::info> location(where);
    std::string value = text(expression);
    driver.prepare_expression(value);
    auto result = std::make_unique<node>(granite::ast::evExpressionValue, value);
    if (location)
        result->set_parser_info(location.release());
    return result.release();
}

// Same path as expression_field, but the type leaves open whether the text is a string or an
// expression; option later settles it as a string.
node* identifier_value_field(granite::parser::driver_base& driver, std::string* identifier,
                             granite::parser::info* where) {
    std::unique_ptr<granite::parser::info> location(where);
    std::string value = text(identifier);
    driver.prepare_expression(value);
    auto result = std::make_unique<node>(granite::ast::evStringButMightBeExpressionValue, value);
    if (location)
        result->set_parser_info(location.release());
    return result.release();
}

// Copies the type and value alone: children and parser info of the original are not carried over.
node* copy_value(node const& value) {
    return new node(value.get_type(), value.get_value());
}

namespace {

// A template so that a fixed_text reaches the node constructor as it is, without becoming a
// std::string first. A null value gives a named node without a child.
template <class Name> node* named_value(Name const& name, node* value) {
    node_ptr owned(value);
    auto result = std::make_unique<node>(granite::ast::evNamedValue, name);
    if (owned)
        result->add_child(owned.release());
    return result.release();
}

} // namespace

node* named(std::string const& name, node* value) {
    return named_value(name, value);
}

node* named(granite::ast::fixed_text const& name, node* value) {
    return named_value(name, value);
}

// A plain string value is retyped as one that might be an expression; values of other types keep
// theirs. option does the reverse.
node* free_parameter(std::string* name, node* value) {
    node_ptr owned(value);
    std::string const parameter = text(name);
    if (owned && owned->get_type() == granite::ast::evStringValue)
        owned->set_type(granite::ast::evStringButMightBeExpressionValue);
    return named(parameter, owned.release());
}

node* option(std::string const& name, node* value) {
    node_ptr owned(value);
    if (owned && owned->get_type() == granite::ast::evStringButMightBeExpressionValue)
        owned->set_type(granite::ast::evStringValue);
    auto result = std::make_unique<node>(granite::ast::evOption, name);
    if (owned)
        result->add_child(owned.release());
    return result.release();
}

// Only the head is lower-cased, the other parts keep their case: NET, [, A, ] and _X give
// net[A]_X. Null parts count as empty.
std::string* bracket_name(std::string* head, std::string* open, std::string* index,
                          std::string* close, std::string* tail) {
    std::string result = lower(head);
    result += text(open);
    result += text(index);
    result += text(close);
    result += text(tail);
    return new_text(std::move(result));
}

// Here the whole name is lower-cased, separator included, and the parentheses are added. V, OUT,
// separator ":" and tail X give v(out):x; with a null tail the separator is left out too, giving
// v(out).
std::string* call_name(std::string* head, std::string* inner, std::string const& separator,
                       std::string* tail) {
    std::string result = text(head);
    result += "(";
    result += text(inner);
    result += ")";
    if (tail) {
        result += separator;
        result += text(tail);
    }
    return new_text(lower_copy(std::move(result)));
}

// As in bracket_name, just the first part is lower-cased: X and R1 give xR1.
std::string* prefixed_name(std::string* prefix, std::string* name) {
    std::string result = lower(prefix);
    result += text(name);
    return new_text(std::move(result));
}

// The pin node itself has an empty value; the net name is in its evStringValue child, which is
// empty for a null net.
[[gnu::flatten]] node* pin(std::string* net) {
    token_text const owned(net);
    auto result = std::make_unique<node>(granite::ast::evPin, csNoText);
    result->add_child(granite::ast::evStringValue, text_of(owned));
    return result.release();
}

node* function_pin(std::string const& function, std::string* net) {
    auto result = std::make_unique<node>(granite::ast::evPin, std::string());
    result->add_named_value(function, granite::ast::evStringValue, text(net));
    return result.release();
}

// Unlike append, this makes no list: list must exist as soon as there is a name to add. The
// text_list is freed on return.
node* append_names(node* list, text_list* names) {
    std::unique_ptr<text_list> owned(names);
    if (owned)
        for (auto const& name : *owned)
            list->add_child(granite::ast::evStringValue, name);
    return list;
}

node* append_pins(node* list, text_list* names) {
    std::unique_ptr<text_list> owned(names);
    if (owned)
        for (auto const& name : *owned)
            list->add_pin(name);
    return list;
}

namespace {

// Not a new text, nor its key worked out anew, at every element.
granite::ast::fixed_text const& device_word() {
    static granite::ast::fixed_text const fsDevice("device");
    return fsDevice;
}

// Two pins, the value, the master and its kind: a two-pin element without parameters.
constexpr std::size_t csElementChildren = 5;

} // namespace

// Adds the master and then its kind, the word "device" whatever the master is. Callers do this
// last, after value and parameters.
void add_device(node& instance, std::string const& device) {
    instance.add_child(granite::ast::evInstanceMaster, device);
    instance.add_child(granite::ast::evInstanceMasterType, device_word());
}

void add_device(node& instance, granite::ast::fixed_text const& device) {
    instance.add_child(granite::ast::evInstanceMaster, device);
    instance.add_child(granite::ast::evInstanceMasterType, device_word());
}

// Both pins are owned before the instance is allocated. The result has no value or master yet.
[[gnu::flatten]] node* element_base(std::string* name, node* first_pin, node* second_pin) {
    node_ptr first(first_pin);
    node_ptr second(second_pin);
    token_text const owned(name);
    auto result = std::make_unique<node>(granite::ast::evInstance, text_of(owned));
    // Room for the pins, the value, the master and its kind at once: growing the list from two
    // children cost two more allocations per element line.
    (void)result->create_meta_children(csElementChildren);
    result->add_child(first.release());
    result->add_child(second.release());
    return result.release();
}

// The children follow the pins in a fixed order: value, parameters, master, kind. With the words r
// and resistor that is r=value, then the parameters, resistor and device. A null value still
// leaves a named node, without a child.
[[gnu::flatten]] node* value_form(node* element, value_words const& words, node* value,
                                  node* parameters) {
    node_ptr result(element);
    node_ptr owned_value(value);
    node_ptr owned_parameters(parameters);
    result->add_child(named(words.parameter, owned_value.release()));
    take_all(*result, owned_parameters.release());
    add_device(*result, words.device);
    return result.release();
}

// Like value_form without parameters, and with a fixed master.
node* coupling(node* element, std::string const& name, node* value) {
    node_ptr result(element);
    result->add_child(named(name, value));
    add_device(*result, "mutual_inductor");
    return result.release();
}

// Only reports: no node is touched, so leaving the parameter out is up to the caller.
void warn_ignored_parameter(std::string const& parameter, std::string const& element,
                            std::string const& where) {
    osprey::output::proxy(granite::parser::nsWarnChannel)
        .do_named_packet("PARSER-17", parameter, element, where);
}

} // namespace granite_parser_implementation::grammar
