/*
 * A complex-valued sweep over frequency that belongs to one numbered harmonic. The number is a
 * property that may be absent, while the sweep base holds and frees the data.
 */
#include "wavxapi/context_harmonic.h"

#include "context_kinds.h"

#include <iostream>

namespace wavxapi {

context_harmonic::context_harmonic(std::string const& context_name,
                                   std::string const& context_title)
    : context_sweep_complex(context_name, context_title) {
    context_type = "harmonic";
    // Set at construction, so a new harmonic has a sweep variable before any values are added.
    set_sweep_variable("Frequency");
}

context_harmonic::~context_harmonic() = default;

context* context_harmonic::create_context(std::string const& context_name,
                                          std::string const& context_title) {
    return new context_harmonic(context_name, context_title);
}

void context_harmonic::set_harmonic(int harmonic) {
    prop_set_val<std::int32_t, prop::prop_int>("Harmonic", harmonic);
}

void context_harmonic::debug(std::string const& indent) {
    std::cout << indent << "Context Harmonic [" << name << "] - " << title << std::endl;
    // An unset harmonic prints as -1, which keeps it distinct from harmonic 0.
    int const harmonic =
        detail::has_prop(*this, "Harmonic") ? detail::get_int(*this, "Harmonic") : -1;
    std::cout << indent << "  harmonic:  [" << harmonic << "]" << std::endl;
    std::cout << std::endl;
    context_sweep_complex::debug("    ");
}

void context_harmonic::free_data() {
    context_sweep_complex::free_data();
}

} // namespace wavxapi
