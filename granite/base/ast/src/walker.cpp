#include "granite/ast/walker.h"

#include "granite/ast/node.h"
#include "granite/ast/section_lookup.h"

#include <osprey/output/proxy.h>

namespace granite::ast {

walker::walker() : skip_set{evIgnoreNode} {}

walker::~walker() = default;

boost::signals2::connection walker::register_event_callback(et_node_type const& type,
                                                            callback_type callback)
{
    auto& slot = callbacks[type];
    if (!slot) {
        slot = std::make_unique<signal_type>();
    }
    return slot->connect(callback, boost::signals2::at_back);
}

void walker::walk_hierarchy(node* root)
{
    if (root != nullptr) {
        real_walk_hierarchy(root, std::string(), std::string(), skip_root);
    }
}

void walker::fire(table_type const& table, et_node_type type, boost::any& n,
                  boost::any& directory, boost::any& language) const
{
    auto const found = table.find(type);
    if (found != table.end() && found->second) {
        (*found->second)(n, directory, language);
    }
}

std::string netlist_directory(std::string const& path)
{
    std::size_t const last = path.find_last_of("/\\");
    if (last == std::string::npos) {
        return std::string();
    }
    std::size_t end = last;
    while (end > 0 && (path[end - 1] == '/' || path[end - 1] == '\\')) {
        --end;
    }
    return end == 0 ? path.substr(0, 1) : path.substr(0, end);
}

void walker::real_walk_hierarchy(node* n, std::string const& directory,
                                 std::string const& language, bool skip)
{
    if (n == nullptr) {
        return;
    }
    et_node_type const type = n->get_type();
    std::string const here_directory =
        (type == evNetlistContainer || type == evIncludeContainer) && !n->get_value().empty()
            ? netlist_directory(n->get_value())
            : directory;
    std::string const& here_language = type == evLanguage ? n->get_value() : language;

    if (!skip) {
        if (!restricted || restriction_set.count(type) != 0) {
            boost::any any_node(n);
            boost::any any_directory(here_directory);
            boost::any any_language(here_language);
            fire(pre_callbacks, type, any_node, any_directory, any_language);
            fire(pre_callbacks, evAnyNode, any_node, any_directory, any_language);
            fire(callbacks, type, any_node, any_directory, any_language);
            fire(callbacks, evAnyNode, any_node, any_directory, any_language);
        }
        if (skip_set.count(type) != 0) {
            return;
        }
    }

    if (type == evIncludeContainer) {
        walk_include(n, here_directory, here_language);
        return;
    }
    if (!n->has_children()) {
        return;
    }
    // By index, re-reading the size: a callback may have appended children.
    auto const& children = n->get_children();
    for (std::size_t i = 0; i < children.size(); ++i) {
        node* child = children[i];
        if (child != nullptr && child->get_type() != evSectionContainer) {
            real_walk_hierarchy(child, here_directory, here_language, false);
        }
    }
}

void walker::walk_include(node* include, std::string const& directory,
                          std::string const& language)
{
    if (!include->has_children()) {
        return;
    }
    node const* section_child = nullptr;
    for (node const* child : include->get_children()) {
        if (child != nullptr && child->get_type() == evNamedValue &&
            child->get_value() == "section" && child->has_children()) {
            section_child = child; // the last one written counts
        }
    }
    if (section_child == nullptr) {
        real_walk_hierarchy((*include)[0], directory, language, false);
        return;
    }
    std::string const section = (*section_child)[0]->get_value();
    if (node* found = find_section(*include, section)) {
        real_walk_hierarchy(found, directory, language, false);
        return;
    }
    osprey::output::proxy("granite/parser/error")
        .do_named_packet("PARSER-13", section, include->get_value());
}

} // namespace granite::ast
