/*
 * Builds syntax-tree nodes for control statements from the token texts and value lists handed over
 * by the grammar's actions. The list helpers put the incoming node under a unique_ptr and walk a
 * snapshot of its children, copying types and values into new nodes, so the list can be freed on
 * return.
 */
#include "statement_support.h"

#include "grammar_support.h"
#include "voltaic3_driver.h"

#include <granite/dialect_support/text.h>

#include <memory>

namespace granite_parser_implementation::grammar {

namespace ast = granite::ast;

namespace {

// The pointers are borrowed: the list still owns its children and must outlive the vector. A list
// without children gives an empty vector.
std::vector<node*> children_of(node const& list) {
    std::vector<node*> out;
    if (list.has_children())
        for (auto* child : list.get_children())
            out.push_back(child);
    return out;
}

} // namespace

node* scale_kind(et_node_type type, std::string const& kind, std::string const& polarity,
                 std::string const& default_level, node* level) {
    // Owning the level from the start frees it on return, whichever branch below is taken; null is
    // allowed and selects the default.
    std::unique_ptr<node> given(level);
    auto* scale = new node(type, kind);
    if (!polarity.empty())
        scale->add_child(ast::evScaleModelType, polarity);
    if (given)
        scale->add_child(ast::evScaleModelLevel, given->get_value());
    else if (!default_level.empty())
        scale->add_child(ast::evScaleModelLevel, default_level);
    return scale;
}

node* scale_pattern(voltaic3_driver& driver, et_node_type type, std::string* expression) {
    std::string pattern = text(expression);
    driver.prepare_expression(pattern);
    return new node(type, lower_copy(pattern));
}

// Lower-casing comes first, so whatever prepare_regex writes into the text keeps its case;
// scale_pattern works in the opposite order.
std::string prepared_pattern(voltaic3_driver& driver, std::string* pattern) {
    std::string prepared = lower(pattern);
    driver.prepare_regex(prepared);
    return prepared;
}

node* deprecated_subtol(node* values) {
    std::unique_ptr<node> list(values);
    auto statement = std::make_unique<node>();
    auto const items = children_of(*list);
    for (std::size_t i = 0; i < items.size(); i += 2) {
        // The name becomes a pattern anchored at its start, with dots made literal: x1.n2 gives
        // ^x1\.n2. Other characters pass through unchanged.
        std::string pattern = "^";
        for (char const c : items[i]->get_value()) {
            if (c == '.')
                pattern += "\\.";
            else
                pattern += c;
        }
        // With three values, the first pair is already built when i is 2 and 3 >= 3 ends the loop;
        // the unique_ptrs free that partial result and the list.
        if (i + 1 >= items.size())
            return nullptr;
        node* subtol = statement->add_child(ast::evSubtol, std::string());
        subtol->add_named_value("scope", ast::evStringValue, "node");
        subtol->add_named_value("name", ast::evStringValue, pattern);
        subtol->add_named_value("reltol", items[i + 1]->get_type(), items[i + 1]->get_value());
    }
    return statement.release();
}

// The list must not be null, but may be shorter than the names: two values with three names set
// just the first two.
void add_named_positions(node& target, node* values, std::vector<std::string> const& names) {
    std::unique_ptr<node> list(values);
    auto const items = children_of(*list);
    for (std::size_t i = 0; i < items.size() && i < names.size(); ++i)
        target.add_named_value(names[i], items[i]->get_type(), items[i]->get_value());
}

node* supply_group(et_node_type type, std::string* open, node* items, std::string* close) {
    delete open;
    delete close;
    auto* group = new node(type, std::string());
    take_all(*group, items);
    return group;
}

node* load_file(std::string* file_name, node* before, node* after) {
    std::unique_ptr<node> first(before), second(after);
    auto* file = new node(ast::evHdlFile, text(file_name));
    bool use_cache = false;
    // Both lists are dereferenced, so an absent one must come as an empty node, not null. Flags
    // count the same before or after the file name.
    for (auto const* flags : {first.get(), second.get()})
        for (auto const* flag : children_of(*flags)) {
            if (flag->get_type() != ast::evNamedValue)
                continue;
            if (flag->get_value() == "usecache")
                use_cache = true;
            else if (flag->get_value() == "debug")
                file->add_named_value("options", ast::evStringValue, "-G");
        }
    // Decided after both lists are read, since usecache may stand in either.
    if (!use_cache)
        file->add_named_value("force", ast::evBooleanValue, "y");
    return file;
}

} // namespace granite_parser_implementation::grammar
