/*
 * A complex-valued sweep that may carry one extra data block, Distortion, which it prints and
 * frees itself before passing the call on to the sweep base.
 */
#include "wavxapi/context_fourier.h"

#include <iostream>

namespace wavxapi {

context_fourier::context_fourier(std::string const& context_name, std::string const& context_title)
    : context_sweep_complex(context_name, context_title) {
    context_type = "fourier";
}

context_fourier::~context_fourier() = default;

context* context_fourier::create_context(std::string const& context_name,
                                         std::string const& context_title) {
    return new context_fourier(context_name, context_title);
}

void context_fourier::debug(std::string const& indent) {
    std::cout << indent << "Context Fourier [" << name << "] - " << title << std::endl;
    debug_data_item("Distortion", indent);
    std::cout << std::endl;
    context_sweep_complex::debug("    ");
}

void context_fourier::free_data() {
    // Freed here by name, ahead of the base's own data; the name must match the one used in debug.
    free_data_item("Distortion");
    context_sweep_complex::free_data();
}

} // namespace wavxapi
