/*
 * Describes one transfer function result as three data blocks (two resistances and a value) and
 * four node names. Each setter files its argument under a fixed text key: blocks go through
 * set_data, node names through the property list. debug and free_data find the entries again by
 * the same text, so a key has to change in every place at once. No setter depends on another, so
 * they may be called in any order.
 */
#include "wavxapi/context_transfer_function.h"

#include <iostream>

namespace wavxapi {

context_transfer_function::context_transfer_function(std::string const& context_name,
                                                     std::string const& context_title)
    : context(context_name, context_title) {
    context_type = "transfer function";
}

context_transfer_function::~context_transfer_function() = default;

context* context_transfer_function::create_context(std::string const& context_name,
                                                   std::string const& context_title) {
    return new context_transfer_function(context_name, context_title);
}

void context_transfer_function::set_input_resistance(data* block) {
    set_data("Input Resistance", block);
}

void context_transfer_function::set_output_resistance(data* block) {
    set_data("Output Resistance", block);
}

void context_transfer_function::set_value(data* block) {
    set_data("Value", block);
}

// Node names are properties, not data blocks, which is why free_data has no entry for them.
void context_transfer_function::set_input_node1(std::string const& node) {
    prop_set_val<std::string, prop::prop_string>("Input Node1", node);
}

void context_transfer_function::set_input_node2(std::string const& node) {
    prop_set_val<std::string, prop::prop_string>("Input Node2", node);
}

void context_transfer_function::set_output_node1(std::string const& node) {
    prop_set_val<std::string, prop::prop_string>("Output Node1", node);
}

void context_transfer_function::set_output_node2(std::string const& node) {
    prop_set_val<std::string, prop::prop_string>("Output Node2", node);
}

void context_transfer_function::debug(std::string const& indent) {
    std::cout << indent << "Context Transfer Function [" << name << "] - " << title << std::endl;
    proplist::debug(indent);
    std::cout << indent << "  input node1:  [" << get_prop_string("Input Node1") << "]"
              << std::endl;
    std::cout << indent << "  input node2:  [" << get_prop_string("Input Node2") << "]"
              << std::endl;
    std::cout << indent << "  output node1: [" << get_prop_string("Output Node1") << "]"
              << std::endl;
    std::cout << indent << "  output node2: [" << get_prop_string("Output Node2") << "]"
              << std::endl;
    debug_data_item("Input Resistance", indent);
    debug_data_item("Output Resistance", indent);
    debug_data_item("Value", indent);
}

// Blocks are released by key, one by one, so a block stored under a new key needs its own line
// here and in debug.
void context_transfer_function::free_data() {
    free_data_item("Input Resistance");
    free_data_item("Output Resistance");
    free_data_item("Value");
}

} // namespace wavxapi
