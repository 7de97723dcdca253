/*
 * A thin kind on top of context_sweep_real that sets its own type label and debug heading and
 * leaves data handling to that base.
 */
#include "wavxapi/context_noise.h"

#include <iostream>

namespace wavxapi {

// The base constructor runs first, so the label assigned here is the one that stays.
context_noise::context_noise(std::string const& context_name, std::string const& context_title)
    : context_sweep_real(context_name, context_title) {
    context_type = "noise";
}

context_noise::~context_noise() = default;

context* context_noise::create_context(std::string const& context_name,
                                       std::string const& context_title) {
    return new context_noise(context_name, context_title);
}

void context_noise::debug(std::string const& indent) {
    std::cout << indent << "Context Noise [" << name << "] - " << title << std::endl;
    context_sweep_real::debug("    ");
}

void context_noise::free_data() {
    context_sweep_real::free_data();
}

} // namespace wavxapi
