#include "granite/ast/node.h"

#include <osprey/mem_info.h>

#include <stdexcept>

namespace granite::ast {

node::node() : type_(evNetlistContainer) {}

node::node(et_node_type const& type, std::string const& value) : value_(value), type_(type) {}

node::node(node const& other) : value_(other.value_), type_(other.type_)
{
    if (other.info_) {
        info_.reset(other.info_->copy());
    }
    if (!other.children_) {
        return;
    }
    children_ = std::make_unique<children_type>();
    if (other.type_ == evReferenceContainer) {
        // Copying the referenced nodes would leave copies that nobody owns.
        *children_ = *other.children_;
        return;
    }
    children_->reserve(other.children_->size());
    try {
        for (node const* child : *other.children_) {
            auto copy = std::make_unique<node>(*child);
            children_->push_back(copy.get());
            copy.release();
        }
    } catch (...) {
        delete_owned_children(); // the destructor does not run for a failed constructor
        throw;
    }
}

node::~node()
{
    if (type_ != evReferenceContainer) {
        delete_owned_children();
    }
}

void node::delete_owned_children()
{
    if (!children_) {
        return;
    }
    for (node* child : *children_) {
        delete child;
    }
    children_->clear();
}

node::children_type& node::get_children()
{
    if (!children_) {
        throw missing_children();
    }
    return *children_;
}

node::children_type const& node::get_children() const
{
    if (!children_) {
        throw missing_children();
    }
    return *children_;
}

node* node::operator[](std::size_t index) const
{
    if (!has_children()) {
        throw missing_children();
    }
    return children_->at(index);
}

node* node::add_child(node* child)
{
    if (child == nullptr) {
        throw std::invalid_argument("granite::ast::node::add_child: null child");
    }
    std::unique_ptr<node> owned(child); // deleted if the list cannot grow
    if (!children_) {
        children_ = std::make_unique<children_type>();
    }
    children_->push_back(child);
    return owned.release();
}

node* node::add_child(et_node_type const& type, std::string const& value)
{
    return add_child(new node(type, value));
}

node* node::add_child(node const& other)
{
    return add_child(new node(other));
}

node* node::add_named_value(std::string const& name, et_node_type const& type,
                            std::string const& value)
{
    auto named = std::make_unique<node>(evNamedValue, name);
    named->add_child(type, value);
    return add_child(named.release());
}

node* node::add_pin(std::string const& name)
{
    auto pin = std::make_unique<node>(evPin, std::string());
    pin->add_child(evStringValue, name);
    return add_child(pin.release());
}

void node::copy_children(node const& source)
{
    if (!source.has_children()) {
        return;
    }
    // By index and count: the source may be this node, whose list grows meanwhile.
    std::size_t const count = source.children_->size();
    for (std::size_t i = 0; i < count; ++i) {
        add_child(*(*source.children_)[i]);
    }
}

void node::take_children(node& source)
{
    if (&source == this || !source.has_children()) {
        return;
    }
    if (!children_) {
        children_ = std::make_unique<children_type>();
    }
    children_->insert(children_->end(), source.children_->begin(), source.children_->end());
    source.children_->clear();
}

void node::clear_children()
{
    if (children_) {
        children_->clear();
    }
}

node::children_type& node::create_meta_children(std::size_t n)
{
    if (!children_) {
        children_ = std::make_unique<children_type>();
    }
    children_->reserve(children_->size() + n);
    return *children_;
}

void node::set_parser_info(parser::info* info)
{
    if (info != info_.get()) {
        info_.reset(info);
    }
}

int node::get_storage_layout() const
{
    return (children_ ? 2 : 0) + (info_ ? 1 : 0);
}

void node::extract_mem_usage(osprey::mem_info& record) const
{
    record.add_size(sizeof(node) + value_.capacity());
    if (info_) {
        record.add_size(sizeof(void*));
    }
    if (!children_) {
        return;
    }
    record.add_size(sizeof(children_type) + children_->capacity() * sizeof(node*));
    if (type_ == evReferenceContainer) {
        return; // the referenced nodes are counted where they are owned
    }
    for (node const* child : *children_) {
        child->extract_mem_usage(record);
    }
}

} // namespace granite::ast
