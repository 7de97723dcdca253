/*
 * Describes a pole-zero result: nodes, type and scale are stored as named properties, while the
 * roots are child contexts sorted into four named sets. The add methods differ only in the set
 * name they pass to add_root. debug reads the properties back under the same names that the
 * setters use.
 */
#include "wavxapi/context_pole_zero.h"

#include "context_kinds.h"
#include "wavxapi/context_pole_zero_root.h"

#include <iostream>

namespace wavxapi {

context_pole_zero::context_pole_zero(std::string const& context_name,
                                     std::string const& context_title)
    : context(context_name, context_title) {
    context_type = "pole zero";
}

context_pole_zero::~context_pole_zero() = default;

context* context_pole_zero::create_context(std::string const& context_name,
                                           std::string const& context_title) {
    return new context_pole_zero(context_name, context_title);
}

// Each node is stored under its own key, so the setters can be called in any order and one can
// change without the others.
void context_pole_zero::set_input_node1(std::string const& node) {
    prop_set_val<std::string, prop::prop_string>("Input Node1", node);
}

void context_pole_zero::set_input_node2(std::string const& node) {
    prop_set_val<std::string, prop::prop_string>("Input Node2", node);
}

void context_pole_zero::set_output_node1(std::string const& node) {
    prop_set_val<std::string, prop::prop_string>("Output Node1", node);
}

void context_pole_zero::set_output_node2(std::string const& node) {
    prop_set_val<std::string, prop::prop_string>("Output Node2", node);
}

void context_pole_zero::set_type(std::string const& type) {
    prop_set_val<std::string, prop::prop_string>("Type", type);
}

// Factor and power are separate properties; neither setter combines them or adjusts the other.
void context_pole_zero::set_scale_factor(double factor) {
    prop_set_val<double, prop::prop_double>("Scale Factor", factor);
}

void context_pole_zero::set_scale_power(int power) {
    prop_set_val<std::int32_t, prop::prop_int>("Scale Power", power);
}

// Files a root under the set named by root_list. A null root is ignored before the set is
// requested, and if the set cannot be obtained the root is not added and not deleted, so it
// remains the caller's.
void context_pole_zero::add_root(char const* root_list, context_pole_zero_root* root) {
    if (root == nullptr) {
        return;
    }
    if (context* list = obtain_context("set", root_list, "")) {
        list->add_context(root);
    }
}

// The set name is all that records whether a root is a pole or a zero and significant or cancelled
// here; the root itself is not changed.
void context_pole_zero::add_sig_pole(context_pole_zero_root* root) {
    add_root("Significant Poles", root);
}

void context_pole_zero::add_sig_zero(context_pole_zero_root* root) {
    add_root("Significant Zeros", root);
}

void context_pole_zero::add_cancel_pole(context_pole_zero_root* root) {
    add_root("Cancelled Poles", root);
}

void context_pole_zero::add_cancel_zero(context_pole_zero_root* root) {
    add_root("Cancelled Zeros", root);
}

void context_pole_zero::debug(std::string const& indent) {
    std::cout << indent << "Context Pole Zero [" << name << "] - " << title << std::endl;
    proplist::debug(indent);
    std::cout << indent << "  input node1:  [" << get_prop_string("Input Node1") << "]"
              << std::endl;
    std::cout << indent << "  input node2:  [" << get_prop_string("Input Node2") << "]"
              << std::endl;
    std::cout << indent << "  output node1: [" << get_prop_string("Output Node1") << "]"
              << std::endl;
    std::cout << indent << "  output node2: [" << get_prop_string("Output Node2") << "]"
              << std::endl;
    std::cout << indent << "  type:         [" << get_prop_string("Type") << "]" << std::endl;
    // number_text formats in a stream of its own, so precision or flags left on standard output do
    // not alter the figure: 1234567.0 prints as 1.23457e+06.
    std::cout << indent << "  scale factor: ["
              << detail::number_text(detail::get_double(*this, "Scale Factor")) << "]" << std::endl;
    std::cout << indent << "  scale power:  [" << detail::get_int(*this, "Scale Power") << "]"
              << std::endl;
    context::debug(indent + "    ");
}

} // namespace wavxapi
