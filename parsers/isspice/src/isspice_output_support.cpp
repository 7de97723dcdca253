/*
 * Builds the output requests in steps. output_signal makes a collector holding "match",
 * add_output_modifier appends fields to it, and typed_output turns it into an item;
 * expression_output makes an item directly from an expression. aliased_output may put an alias in
 * front, and output_statement finally moves the entries of the items into evOutput nodes. Each
 * step takes ownership of the node it is given and returns a new or extended one, so a caller must
 * go on with the returned pointer only.
 */
#include "isspice_output_support.h"

#include "isspice_driver.h"

#include <memory>
#include <vector>

namespace granite_parser_implementation::grammar {

namespace ast = granite::ast;

namespace {

// Splits at the colons, joins the parts from the last down to the second, then appends the first.
// "v1:x2:x1" gives the parts v1, x2, x1, then "x1.x2" and finally "x1.x2.v1". The loop stops at 1
// because k is unsigned and the first part is added separately.
std::string hierarchical_name(std::string const& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t const colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string::npos ? colon : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    if (parts.size() == 1)
        return text;
    std::string name;
    for (std::size_t k = parts.size() - 1; k >= 1; --k) {
        if (name.empty())
            name = parts[k];
        else
            name += "." + parts[k];
    }
    return name + "." + parts[0];
}

// The last part of a dotted name (a run of dots separates once).
std::string last_part(std::string const& name) {
    // "x1.x2" gives "x2". A name that ends in a dot gives an empty string, so callers must check
    // before reading its first character.
    std::size_t const dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

} // namespace

// Lower-casing here matters later: typed_output compares the name with "allx" and looks for a
// leading "x" in lower case only.
node* output_signal(std::string* name, bool hierarchical) {
    std::string value = lower(name);
    if (hierarchical)
        value = hierarchical_name(value);
    auto signal = std::make_unique<node>();
    signal->add_named_value("match", ast::evStringValue, value);
    return signal.release();
}

node* add_output_modifier(node* signal, std::string* modifier) {
    node_ptr owned(signal);
    owned->add_child(ast::evOutputModifier, lower(modifier));
    return owned.release();
}

node* typed_output(std::string const& type, node* signal) {
    node_ptr const owned(signal);
    std::string match;
    // The name has to be known before the children are distributed, because it decides whether
    // they are kept; hence a separate pass. If there were several "match" entries, the last would
    // count.
    for (node* child : owned->get_children())
        if (child->get_type() == ast::evNamedValue && child->get_value() == "match" &&
            child->has_children())
            match = (*child)[0]->get_value();
    bool const all_instances = (type == "i" || type == "p") && match == "allx";
    auto item = std::make_unique<node>();
    std::vector<std::string> modifiers;
    // "ta" is tested first, so it means a time average for V and VDB as well, not a difference to
    // a node called "ta". With ALLX only the children that are not modifiers are dropped; the
    // modifiers still take effect.
    for (node* child : owned->get_children()) {
        if (child->get_type() == ast::evOutputModifier) {
            if (child->get_value() == "ta")
                item->add_named_value("timeavg", ast::evIntegerValue, "1");
            else if (type == "v" || type == "vdb")
                item->add_named_value("diff", ast::evStringValue, child->get_value());
            else
                modifiers.push_back(child->get_value());
        } else if (!all_instances) {
            item->add_child(*child);
        }
    }
    std::string word = type;
    if (type == "i" || type == "p") {
        std::string const instance_word = type == "i" ? "xi" : "xp";
        if (all_instances) {
            word = instance_word;
        } else {
            // For type "i", "x1.x2" ends in "x2", so the type becomes "xi" and "changed_to_xi" is
            // set. "x1.r3" ends in "r3" and stays "i".
            std::string const last = last_part(match);
            if (!last.empty() && last[0] == 'x') {
                word = instance_word;
                item->add_named_value("changed_to_" + instance_word, ast::evIntegerValue, "1");
            }
        }
    }
    item->add_named_value("type", ast::evStringValue, word);
    if (!modifiers.empty()) {
        node* list = item->add_child(ast::evNamedValue, "modifiers");
        for (auto const& m : modifiers)
            list->add_child(ast::evStringValue, m);
    }
    return item.release();
}

// The alias is added before the children move over, which keeps it first. The emptied item is
// freed on return.
node* aliased_output(std::string* name, node* item) {
    node_ptr owned(item);
    auto result = std::make_unique<node>();
    result->add_named_value("alias", ast::evStringValue, lower(name));
    result->take_children(*owned);
    return result.release();
}

node* expression_output(isspice_driver& driver, std::string* expression,
                        granite::parser::info* where) {
    std::unique_ptr<granite::parser::info> owned_where(where);
    std::string text = grammar::text(expression);
    driver.prepare_expression(text);
    auto item = std::make_unique<node>();
    node* value =
        item->add_child(ast::evNamedValue, "expr")->add_child(ast::evExpressionValue, text);
    value->set_parser_info(owned_where.release());
    return item.release();
}

node* output_statement(std::string const& analysis, node* items) {
    node_ptr const owned(items);
    auto statement = std::make_unique<node>();
    // A null or empty list gives a statement without children, not a null pointer.
    if (owned && owned->has_children())
        for (node* item : owned->get_children()) {
            if (!item->has_children())
                continue;
            node* output = statement->add_child(ast::evOutput, std::string());
            output->add_named_value("anal", ast::evStringValue, analysis);
            output->take_children(*item);
        }
    return statement.release();
}

// These outputs carry no "match" entry; "matchtype" with "hier_start" stands in its place.
node* probe_everything() {
    auto result = std::make_unique<node>();
    for (char const* type : {"v", "i"}) {
        node* output = result->add_child(ast::evOutput, std::string());
        output->add_named_value("anal", ast::evStringValue, "transient");
        output->add_named_value("type", ast::evStringValue, type);
        output->add_named_value("matchtype", ast::evStringValue, "hier_start");
    }
    return result.release();
}

} // namespace granite_parser_implementation::grammar
