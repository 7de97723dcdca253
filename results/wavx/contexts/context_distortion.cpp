/*
 * A real-valued sweep that also records the name of a resistor. The sweep base keeps and frees the
 * data, while the resistor is a property that debug prints ahead of the base's part.
 */
#include "wavxapi/context_distortion.h"

#include <iostream>

namespace wavxapi {

context_distortion::context_distortion(std::string const& context_name,
                                       std::string const& context_title)
    : context_sweep_real(context_name, context_title) {
    context_type = "distortion";
}

context_distortion::~context_distortion() = default;

context* context_distortion::create_context(std::string const& context_name,
                                            std::string const& context_title) {
    return new context_distortion(context_name, context_title);
}

void context_distortion::set_resistor(std::string const& resistor) {
    // Not checked against any circuit; debug reads it back under this same key.
    prop_set_val<std::string, prop::prop_string>("Resistor", resistor);
}

void context_distortion::debug(std::string const& indent) {
    std::cout << indent << "Context Distortion [" << name << "] - " << title << std::endl;
    std::cout << indent << "  resistor: [" << get_prop_string("Resistor") << "]" << std::endl;
    context_sweep_real::debug("    ");
}

void context_distortion::free_data() {
    // The resistor is a property, so only the base's data is released.
    context_sweep_real::free_data();
}

} // namespace wavxapi
