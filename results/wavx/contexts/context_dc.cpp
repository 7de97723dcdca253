/*
 * A real-valued sweep with its own kind text: storing, printing and freeing of the data are left
 * to the sweep base, and debug only puts a heading line in front.
 */
#include "wavxapi/context_dc.h"

#include <iostream>

namespace wavxapi {

context_dc::context_dc(std::string const& context_name, std::string const& context_title)
    : context_sweep_real(context_name, context_title) {
    // Assigned after the base constructors, so this text is the one that remains.
    context_type = "dc";
}

context_dc::~context_dc() = default;

context* context_dc::create_context(std::string const& context_name,
                                    std::string const& context_title) {
    return new context_dc(context_name, context_title);
}

void context_dc::debug(std::string const& indent) {
    std::cout << indent << "Context DC [" << name << "] - " << title << std::endl;
    context_sweep_real::debug("    ");
}

void context_dc::free_data() {
    context_sweep_real::free_data();
}

} // namespace wavxapi
