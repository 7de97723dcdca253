#include "granite/ast/walker.h"

#include "granite/ast/node.h"
#include "granite/ast/section_lookup.h"

#include <osprey/output/proxy.h>

#include <utility>
#include <vector>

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

namespace {

// One step of a walk: a node to enter, or a node whose children are being walked.
struct walk_item {
    node* n;
    std::string directory;
    std::string language;
    bool skip;
    bool entered = false;
    std::size_t next = 0;
};

} // namespace

void walker::real_walk_hierarchy(node* n, std::string const& directory,
                                 std::string const& language, bool skip)
{
    // Through an explicit stack: a tree may be as deep as its text is long.
    std::vector<walk_item> open;
    open.push_back({n, directory, language, skip});
    while (!open.empty()) {
        walk_item& top = open.back();
        if (top.entered) {
            // By index, re-reading the count: a callback may have appended children.
            if (top.next >= top.n->child_count()) {
                open.pop_back();
                continue;
            }
            node* child = top.n->child(top.next++);
            if (child != nullptr && child->get_type() != evSectionContainer) {
                walk_item next{child, top.directory, top.language, false};
                open.push_back(std::move(next));
            }
            continue;
        }
        node* const here = top.n;
        if (here == nullptr) {
            open.pop_back();
            continue;
        }
        et_node_type const type = here->get_type();
        std::string here_directory =
            (type == evNetlistContainer || type == evIncludeContainer) && !here->get_value().empty()
                ? netlist_directory(here->get_value())
                : top.directory;
        std::string here_language = type == evLanguage ? here->get_value() : top.language;
        if (!top.skip) {
            if (!restricted || restriction_set.count(type) != 0) {
                boost::any any_node(here);
                boost::any any_directory(here_directory);
                boost::any any_language(here_language);
                fire(pre_callbacks, type, any_node, any_directory, any_language);
                fire(pre_callbacks, evAnyNode, any_node, any_directory, any_language);
                fire(callbacks, type, any_node, any_directory, any_language);
                fire(callbacks, evAnyNode, any_node, any_directory, any_language);
            }
            if (skip_set.count(type) != 0) {
                open.pop_back();
                continue;
            }
        }
        walk_item& item = open.back(); // callbacks cannot touch the stack, but stay exact
        if (type == evIncludeContainer) {
            // The include is walked as the node it names, in its place.
            item.n = include_target(here);
            item.directory = std::move(here_directory);
            item.language = std::move(here_language);
            item.skip = false;
            continue;
        }
        item.entered = true;
        item.next = 0;
        item.directory = std::move(here_directory);
        item.language = std::move(here_language);
    }
}

node* walker::include_target(node* include)
{
    std::size_t const count = include->child_count();
    if (count == 0) {
        return nullptr;
    }
    node const* section_child = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        node const* child = include->child(i);
        if (child != nullptr && child->get_type() == evNamedValue && child->get_value() == "section" &&
            child->has_children()) {
            section_child = child; // the last one written counts
        }
    }
    if (section_child == nullptr) {
        return include->child(0); // the anchor netlist
    }
    std::string const section = section_child->child(0)->get_value();
    if (node* found = find_section(*include, section)) {
        return found;
    }
    osprey::output::proxy("granite/parser/error")
        .do_named_packet("PARSER-13", section, include->get_value());
    return nullptr;
}

} // namespace granite::ast
