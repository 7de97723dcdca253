/*
 * Represents one root as separate blocks for its real part, imaginary part and quality, plus a
 * root type property. The blocks are independent, so they can be set in any order, and debug and
 * free_data find them by the setters' names.
 */
#include "wavxapi/context_pole_zero_root.h"

#include <iostream>

namespace wavxapi {

context_pole_zero_root::context_pole_zero_root(std::string const& context_name,
                                               std::string const& context_title)
    : context(context_name, context_title) {
    context_type = "pole zero root";
}

context_pole_zero_root::~context_pole_zero_root() = default;

context* context_pole_zero_root::create_context(std::string const& context_name,
                                                std::string const& context_title) {
    return new context_pole_zero_root(context_name, context_title);
}

void context_pole_zero_root::set_real(data* block) {
    set_data("Real", block);
}

void context_pole_zero_root::set_imaginary(data* block) {
    set_data("Imaginary", block);
}

void context_pole_zero_root::set_quality(data* block) {
    set_data("Quality", block);
}

// The enumerator is stored as its 32-bit number, so renumbering et_root_type would change the
// meaning of values already stored. Readers must ask for the same integer property type.
void context_pole_zero_root::set_root_type(et_root_type type) {
    prop_set_val<std::int32_t, prop::prop_int>("Root Type", static_cast<std::int32_t>(type));
}

void context_pole_zero_root::debug(std::string const& indent) {
    std::cout << indent << "Context Pole Zero Root [" << name << "] - " << title << std::endl;
    proplist::debug(indent);
    debug_data_item("Real", indent);
    debug_data_item("Imaginary", indent);
    debug_data_item("Quality", indent);
}

void context_pole_zero_root::free_data() {
    free_data_item("Real");
    free_data_item("Imaginary");
    free_data_item("Quality");
}

} // namespace wavxapi
