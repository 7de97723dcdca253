/*
 * A context kind with no blocks or settings of its own: it sets the type label "pss" and prints a
 * heading and its properties before the base class prints the rest, indented further.
 */
#include "wavxapi/context_pss.h"

#include <iostream>

namespace wavxapi {

context_pss::context_pss(std::string const& context_name, std::string const& context_title)
    : context(context_name, context_title) {
    context_type = "pss";
}

context_pss::~context_pss() = default;

context* context_pss::create_context(std::string const& context_name,
                                     std::string const& context_title) {
    return new context_pss(context_name, context_title);
}

void context_pss::debug(std::string const& indent) {
    std::cout << indent << "Context PSS [" << name << "] - " << title << std::endl;
    proplist::debug(indent);
    context::debug(indent + "    ");
}

} // namespace wavxapi
