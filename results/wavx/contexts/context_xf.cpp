/*
 * Extends the complex sweep context with a single "Frequency" property and leaves the data blocks
 * to the base class.
 */
#include "wavxapi/context_xf.h"

#include "context_kinds.h"

#include <iostream>

namespace wavxapi {

context_xf::context_xf(std::string const& context_name, std::string const& context_title)
    : context_sweep_complex(context_name, context_title) {
    // Runs after the base constructor, so this text replaces any type set there.
    context_type = "xf";
}

context_xf::~context_xf() = default;

context* context_xf::create_context(std::string const& context_name,
                                    std::string const& context_title) {
    return new context_xf(context_name, context_title);
}

void context_xf::set_frequency(double frequency) {
    // debug reads the value back under the same key, so the two must change together.
    prop_set_val<double, prop::prop_double>("Frequency", frequency);
}

void context_xf::debug(std::string const& indent) {
    std::cout << indent << "Context XF [" << name << "] - " << title << std::endl;
    std::cout << indent << "  Frequency: ["
              << detail::number_text(detail::get_double(*this, "Frequency")) << "]" << std::endl;
    std::cout << std::endl;
    context_sweep_complex::debug("    ");
}

void context_xf::free_data() {
    context_sweep_complex::free_data();
}

} // namespace wavxapi
