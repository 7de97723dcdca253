/*
 * Holds a single data block under the name "Value", attached by set_value and reached by that same
 * name when printing or freeing.
 */
#include "wavxapi/context_operating_point.h"

#include <iostream>

namespace wavxapi {

context_operating_point::context_operating_point(std::string const& context_name,
                                                 std::string const& context_title)
    : context(context_name, context_title) {
    context_type = "operating point";
}

context_operating_point::~context_operating_point() = default;

// The object comes from new, so whoever receives the pointer must see to its deletion.
context* context_operating_point::create_context(std::string const& context_name,
                                                 std::string const& context_title) {
    return new context_operating_point(context_name, context_title);
}

// Accepts the general block type, so the shape and element type of the value are not checked here.
void context_operating_point::set_value(data* block) {
    set_data("Value", block);
}

void context_operating_point::debug(std::string const& indent) {
    std::cout << indent << "Context Operating Point [" << name << "] - " << title << std::endl;
    proplist::debug(indent);
    debug_data_item("Value", indent);
}

void context_operating_point::free_data() {
    free_data_item("Value");
}

} // namespace wavxapi
