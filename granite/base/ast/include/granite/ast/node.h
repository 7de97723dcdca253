// The parse-tree node: a type, a value text, an optional ordered child list and an optional
// owned location.
//
// A node owns its children and deletes them with itself, except a node of type
// evReferenceContainer: its children are references to nodes owned elsewhere (an include of a
// file read before points to that file's tree), which it neither deletes nor copies deeply.
// Ownership follows the type at the time of destruction, so a caller that retypes a node to
// evReferenceContainer takes over its current children.
//
// The storage is in one of four layouts: 0 nothing, 1 location only, 2 child list only, 3 child
// list and location. A list, once created, stays (possibly empty); a location stays until
// replaced.
#pragma once

#include "granite/ast/exceptions.h"
#include "granite/ast/node_type.h"
#include "granite/parser/info.h"

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace osprey {
class mem_info;
}

namespace granite::ast {

class node {
public:
    using children_type = std::vector<node*>;

    // An evNetlistContainer with an empty value, used by the grammars to collect lists.
    node();
    node(et_node_type const& type, std::string const& value);
    // Deep copy: type, value, a copy of each child in order (made the same way) and a copy of
    // the location. A reference container's copy refers to the same nodes as the original.
    node(node const& other);
    node& operator=(node const&) = delete;
    ~node();

    [[nodiscard]] et_node_type get_type() const { return type_; }
    void set_type(et_node_type const& type) { type_ = type; }
    [[nodiscard]] std::string const& get_value() const { return value_; }
    void set_value(std::string const& value) { value_ = value; }

    // True when the node has a child list holding at least one child.
    [[nodiscard]] bool has_children() const { return children_ && !children_->empty(); }
    // The ordered child list; throws missing_children when the node has no list.
    [[nodiscard]] children_type& get_children();
    [[nodiscard]] children_type const& get_children() const;
    // Child index; throws missing_children when the node has no children (an empty list too)
    // and std::out_of_range for an index at or past the end.
    [[nodiscard]] node* operator[](std::size_t index) const;

    // Appends child as the last child and takes ownership of it; returns it. A null child
    // throws std::invalid_argument.
    node* add_child(node* child);
    // Appends a new node of that type and value; returns it.
    node* add_child(et_node_type const& type, std::string const& value);
    // Appends a deep copy of other; returns the copy.
    node* add_child(node const& other);
    // Appends an evNamedValue whose value is name, holding one child of the type and value;
    // returns the named-value node.
    node* add_named_value(std::string const& name, et_node_type const& type,
                          std::string const& value);
    // Appends an evPin with an empty value holding one evStringValue child with the name;
    // returns the pin node.
    node* add_pin(std::string const& name);
    // Appends deep copies of the source's children in order. A source without children changes
    // nothing (this node's storage stays as it was).
    void copy_children(node const& source);
    // Moves the source's child pointers, in order, to the end of this list; the source keeps
    // an empty list and its location. A source without children changes nothing.
    void take_children(node& source);
    // Empties the list without deleting any node; no effect without a list.
    void clear_children();
    // The child list, created when missing (a location stays), with room for n more children.
    // Reference containers collect the nodes they refer to in it.
    children_type& create_meta_children(std::size_t n);

    // Takes ownership of that very location and deletes the one held before.
    void set_parser_info(parser::info* info);
    // The location, or null.
    [[nodiscard]] parser::info* get_parser_info() const { return info_.get(); }

    // 0 nothing, 1 location only, 2 child list only, 3 child list and location.
    [[nodiscard]] int get_storage_layout() const;

    // Adds the bytes of this subtree (nodes, texts and child lists; the referenced nodes of a
    // reference container are not counted) to the record.
    void extract_mem_usage(osprey::mem_info& record) const;

    // The enumerator name ("evIgnoreNode", ...); other values as decimal text.
    [[nodiscard]] static std::string type_to_string(et_node_type type);

private:
    void delete_owned_children();

    std::string value_;
    std::unique_ptr<children_type> children_;
    std::unique_ptr<parser::info> info_;
    et_node_type type_;
};

// Writes the tree as text, one node a line indented by two blanks a level: the type name, the
// value in double quotes when not empty, and " @ " with the location's text when it has one.
// The nodes a reference container refers to are listed after "-> " without their subtrees.
std::ostream& operator<<(std::ostream& os, node const& tree);

} // namespace granite::ast
