/*
 * A complex sweep that also carries gain margin, phase margin and probe as properties. It stores
 * no data blocks of its own: the real and imaginary parts, the views derived from them and the
 * sweep axis are all handled by context_sweep_complex and its base.
 */
#include "wavxapi/context_stb.h"

#include "context_kinds.h"

#include <iostream>

namespace wavxapi {

context_stb::context_stb(std::string const& context_name, std::string const& context_title)
    : context_sweep_complex(context_name, context_title) {
    // The base constructors run first and set their own kinds, so this assignment must come last
    // for "stb" to stand.
    context_type = "stb";
}

context_stb::~context_stb() = default;

context* context_stb::create_context(std::string const& context_name,
                                     std::string const& context_title) {
    return new context_stb(context_name, context_title);
}

void context_stb::debug(std::string const& indent) {
    std::cout << indent << "Context STB [" << name << "] - " << title << std::endl;
    proplist::debug(indent);
    std::cout << indent << "  gain margin:       ["
              << detail::number_text(detail::get_double(*this, "GainMargin")) << "]" << std::endl;
    std::cout << indent << "  gain margin freq:  ["
              << detail::number_text(detail::get_double(*this, "GainMarginFreq")) << "]"
              << std::endl;
    std::cout << indent << "  phase margin:      ["
              << detail::number_text(detail::get_double(*this, "PhaseMargin")) << "]" << std::endl;
    std::cout << indent << "  phase margin freq: ["
              << detail::number_text(detail::get_double(*this, "PhaseMarginFreq")) << "]"
              << std::endl;
    std::cout << indent << "  pmflag:            [" << detail::get_int(*this, "PmFlag") << "]"
              << std::endl;
    std::cout << indent << "  probe:             [" << get_prop_string("Probe") << "]" << std::endl;
    std::cout << std::endl;
    // The base gets a fixed indent, not the caller's. It prints the properties again and computes
    // the magnitude and phase views if they are not held yet, so a dump can add blocks to the
    // context.
    context_sweep_complex::debug("    ");
}

void context_stb::free_data() {
    context_sweep_complex::free_data();
}

} // namespace wavxapi
