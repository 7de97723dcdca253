/*
 * A sweep with one block of real values, "Values", beside the axis kept by its base. Printing and
 * freeing both deal with that block first and then pass on to context_sweep for the axis.
 */
#include "wavxapi/context_sweep_real.h"

#include <iostream>

namespace wavxapi {

context_sweep_real::context_sweep_real(std::string const& context_name,
                                       std::string const& context_title)
    : context_sweep(context_name, context_title) {
    context_type = "sweep real";
}

context_sweep_real::~context_sweep_real() = default;

context* context_sweep_real::create_context(std::string const& context_name,
                                            std::string const& context_title) {
    return new context_sweep_real(context_name, context_title);
}

void context_sweep_real::set_values(data* block) {
    set_data("Values", block);
}

void context_sweep_real::debug(std::string const& indent) {
    std::cout << indent << "Context Sweep Real [" << name << "] - " << title << std::endl;
    proplist::debug(indent);
    debug_data_item("Values", indent);
    std::cout << std::endl;
    // The base prints its own heading and the properties a second time, at a fixed indent.
    context_sweep::debug("    ");
}

void context_sweep_real::free_data() {
    free_data_item("Values");
    context_sweep::free_data();
}

} // namespace wavxapi
