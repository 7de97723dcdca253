#include "granite/expression_impl/node.h"

#include "osprey/mem_info.h"

#include <ostream>
#include <stdexcept>

namespace granite::expression_impl {

node::node(et_node_type type, std::string const& value) : type_(type), value_(value) {}

node::node(node const& other) : type_(other.type_), value_(other.value_)
{
    children_.reserve(other.children_.size());
    for (node const* child : other.children_) {
        children_.push_back(new node(*child));
    }
}

node::~node()
{
    for (node* child : children_) {
        delete child;
    }
}

node const& node::operator[](std::size_t const& i) const
{
    if (i >= children_.size()) {
        throw std::out_of_range("vector::_M_range_check");
    }
    return *children_[i];
}

node* node::add_child(et_node_type type, std::string const& value)
{
    children_.push_back(new node(type, value));
    return children_.back();
}

node* node::add_child(node const& n)
{
    children_.push_back(new node(n));
    return children_.back();
}

void node::take_children(node& other)
{
    if (other.children_.empty()) {
        return;
    }
    children_.insert(children_.end(), other.children_.begin(), other.children_.end());
    other.children_.clear();
}

std::string node::type_to_string() const
{
    switch (type_) {
    case evNone: return "evNone";
    case evOperator: return "evOperator";
    case evValRadixHex: return "evValRadixHex";
    case evValRadixDec: return "evValRadixDec";
    case evValRadixOct: return "evValRadixOct";
    case evValRadixBin: return "evValRadixBin";
    case evValDouble: return "evValDouble";
    case evWordFuncNodeVolt: return "evWordFuncNodeVolt";
    case evWordFuncNodeCurr: return "evWordFuncNodeCurr";
    case evWordFuncNodeHierCurr: return "evWordFuncNodeHierCurr";
    case evWordFuncNodeCharge: return "evWordFuncNodeCharge";
    case evWordFuncNodeMeasure: return "evWordFuncNodeMeasure";
    case evWordFuncNodeConst: return "evWordFuncNodeConst";
    case evWordFuncNodeParam: return "evWordFuncNodeParam";
    case evWordFunc: return "evWordFunc";
    case evWordVar: return "evWordVar";
    case evWordNodeVar: return "evWordNodeVar";
    case evWordNode: return "evWordNode";
    default: break; // the ternary and analysis types have no printed name
    }
    return std::to_string(static_cast<std::int16_t>(type_));
}

void node::extract_mem_usage(osprey::mem_info& report) const
{
    osprey::mem_info& value = report.get_member("value");
    osprey::mem_info& type = report.get_member("type");
    osprey::mem_info& overhead = report.get_member("overhead");
    real_extract_mem_usage(overhead, type, value);
}

void node::real_extract_mem_usage(osprey::mem_info& overhead, osprey::mem_info& type,
                                  osprey::mem_info& value) const
{
    overhead.get_member("object").add_size(30);
    type.add_size(2);
    value.add_size(value_.capacity() + 8);
    overhead.get_member("children").add_size(children_.capacity() * sizeof(node*));
    for (node const* child : children_) {
        child->real_extract_mem_usage(overhead, type, value);
    }
}

std::ostream& operator<<(std::ostream& os, node const& n)
{
    os << "{t:" << n.type_to_string() << ",v:" << n.get_value();
    auto const& children = n.get_children();
    if (!children.empty()) {
        os << ",c:[";
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (i != 0) {
                os << ',';
            }
            os << *children[i];
        }
        os << ']';
    }
    return os << '}';
}

} // namespace granite::expression_impl
