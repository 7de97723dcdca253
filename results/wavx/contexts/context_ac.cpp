/*
 * Provides the "ac" kind of the complex sweep context. The constructor replaces the type its base
 * has set, create_context makes another object of the same class, and debug prints title,
 * properties and time point before it hands on to the base class.
 */
#include "wavxapi/context_ac.h"

#include "context_kinds.h"

#include <iostream>

namespace wavxapi {

context_ac::context_ac(std::string const& context_name, std::string const& context_title)
    : context_sweep_complex(context_name, context_title) {
    context_type = "ac";
}

context_ac::~context_ac() = default;

context* context_ac::create_context(std::string const& context_name,
                                    std::string const& context_title) {
    return new context_ac(context_name, context_title);
}

void context_ac::debug(std::string const& indent) {
    std::cout << indent << "Context AC [" << name << "] - " << title << std::endl;
    proplist::debug(indent);
    // -1 tells a missing time point from one stored (0 for one of another type).
    double const time_point =
        detail::has_prop(*this, "TimePoint") ? detail::get_double(*this, "TimePoint") : -1.0;
    std::cout << indent << "  timepoint: [" << detail::number_text(time_point) << "]" << std::endl;
    std::cout << std::endl;
    // The base class part is indented by four spaces, whatever indent the caller gave.
    context_sweep_complex::debug("    ");
}

void context_ac::free_data() {
    context_sweep_complex::free_data();
}

} // namespace wavxapi
