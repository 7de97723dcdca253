/*
 * Holds an expression as a tree of typed nodes with a text value, each owning its children through
 * raw pointers. Copying, freeing, measuring and printing walk the tree with an explicit work list,
 * so a deep tree costs heap and not call stack. Ownership moves by emptying the old list of
 * children, as take_children and free_subtrees do; a pointer left in two lists would be deleted
 * twice.
 */
#include "granite/params/expression_impl/node.h"

#include "osprey/mem_info.h"

#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace granite::expression_impl {

node::node(et_node_type type, std::string const& value) : type_(type), value_(value) {}

namespace {

// Frees the subtrees of children through a work list: a tree is as deep as its text is long
// (nested parentheses), so no walk over it recurses.
void free_subtrees(std::vector<node*>& children) {
    std::vector<node*> work;
    work.swap(children);
    while (!work.empty()) {
        node* n = work.back();
        work.pop_back();
        std::vector<node*>& grand = n->get_children();
        work.insert(work.end(), grand.begin(), grand.end());
        // Must be empty before the delete: ~node frees whatever children are left, and these are
        // already in work.
        grand.clear();
        delete n;
    }
}

} // namespace

node::node(node const& other) : type_(other.type_), value_(other.value_) {
    std::vector<std::pair<node const*, node*>> work{{&other, this}};
    try {
        while (!work.empty()) {
            auto const [source, copy] = work.back();
            work.pop_back();
            // With the room reserved, push_back cannot throw between new and storing the pointer,
            // so no node is lost. The child is attached before emplace_back, which may throw.
            copy->children_.reserve(source->children_.size());
            for (node const* child : source->children_) {
                copy->children_.push_back(new node(child->type_, child->value_));
                work.emplace_back(child, copy->children_.back());
            }
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the nodes
        // attached so far are freed here.
        free_subtrees(children_);
        throw;
    }
}

node::~node() {
    free_subtrees(children_);
}

node const& node::operator[](std::size_t const& i) const {
    if (i >= children_.size()) {
        throw std::out_of_range("vector::_M_range_check");
    }
    return *children_[i];
}

node* node::add_child(et_node_type type, std::string const& value) {
    children_.push_back(new node(type, value));
    return children_.back();
}

// Adds a deep copy, finished before it is attached, so n may be this node itself. The new child
// belongs to this node; callers must not delete the returned pointer.
node* node::add_child(node const& n) {
    children_.push_back(new node(n));
    return children_.back();
}

void node::take_children(node& other) {
    if (other.children_.empty()) {
        return;
    }
    // Only pointers move, in order and to the end of the list, so pointers to the moved nodes stay
    // valid.
    children_.insert(children_.end(), other.children_.begin(), other.children_.end());
    other.children_.clear();
}

std::string node::type_to_string() const {
    switch (type_) {
    case evNone:
        return "evNone";
    case evOperator:
        return "evOperator";
    case evValRadixHex:
        return "evValRadixHex";
    case evValRadixDec:
        return "evValRadixDec";
    case evValRadixOct:
        return "evValRadixOct";
    case evValRadixBin:
        return "evValRadixBin";
    case evValDouble:
        return "evValDouble";
    case evWordFuncNodeVolt:
        return "evWordFuncNodeVolt";
    case evWordFuncNodeCurr:
        return "evWordFuncNodeCurr";
    case evWordFuncNodeHierCurr:
        return "evWordFuncNodeHierCurr";
    case evWordFuncNodeCharge:
        return "evWordFuncNodeCharge";
    case evWordFuncNodeMeasure:
        return "evWordFuncNodeMeasure";
    case evWordFuncNodeConst:
        return "evWordFuncNodeConst";
    case evWordFuncNodeParam:
        return "evWordFuncNodeParam";
    case evWordFunc:
        return "evWordFunc";
    case evWordVar:
        return "evWordVar";
    case evWordNodeVar:
        return "evWordNodeVar";
    case evWordNode:
        return "evWordNode";
    default:
        break; // the ternary and analysis types have no printed name
    }
    return std::to_string(static_cast<std::int16_t>(type_));
}

void node::extract_mem_usage(osprey::mem_info& report) const {
    osprey::mem_info& value = report.get_member("value");
    osprey::mem_info& type = report.get_member("type");
    osprey::mem_info& overhead = report.get_member("overhead");
    real_extract_mem_usage(overhead, type, value);
}

void node::real_extract_mem_usage(osprey::mem_info& overhead, osprey::mem_info& type,
                                  osprey::mem_info& value) const {
    osprey::mem_info& object = overhead.get_member("object");
    osprey::mem_info& children = overhead.get_member("children");
    std::vector<node const*> work{this};
    while (!work.empty()) {
        node const* n = work.back();
        work.pop_back();
        object.add_size(30);
        type.add_size(2);
        // Capacity counts rather than size, as it is what the string and the vector have reserved.
        value.add_size(n->value_.capacity() + 8);
        children.add_size(n->children_.capacity() * sizeof(node*));
        work.insert(work.end(), n->children_.begin(), n->children_.end());
    }
}

// An operator + over the doubles 1 and 2 prints as
// {t:evOperator,v:+,c:[{t:evValDouble,v:1},{t:evValDouble,v:2}]}; a leaf has no c part.
std::ostream& operator<<(std::ostream& os, node const& n) {
    // Depth first with an explicit stack: each entry is a node and its next child to print.
    std::vector<std::pair<node const*, std::size_t>> open{{&n, 0}};
    os << "{t:" << n.type_to_string() << ",v:" << n.get_value();
    while (!open.empty()) {
        auto& [current, next] = open.back();
        auto const& children = current->get_children();
        if (next == children.size()) {
            if (!children.empty()) {
                os << ']';
            }
            os << '}';
            open.pop_back();
            continue;
        }
        os << (next == 0 ? ",c:[" : ",");
        // next has to advance before emplace_back, which may move the entries of open and leave
        // current and next dangling.
        node const* child = children[next++];
        os << "{t:" << child->type_to_string() << ",v:" << child->get_value();
        open.emplace_back(child, 0);
    }
    return os;
}

} // namespace granite::expression_impl
