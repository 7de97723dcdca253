// Building blocks of the PSpice grammar's device statements that only this dialect has: the
// placeholder of an unsupported digital line. The model, subcircuit and device blocks of the
// PSpice family are in granite/dialect_support/device_build.h.
#pragma once

#include "pspice_parser.hh"

#include <granite/ast/node.h>
#include <granite/dialect_support/device_build.h>
#include <granite/dialect_support/tree_build.h>

#include <string>

namespace granite_parser_implementation {

class pspice_driver;

namespace grammar {

// A digital line, which is not supported: the error at the location and the evIgnoreNode
// "digital" in its place (the name and the type are consumed; the type may be null).
[[nodiscard]] node* digital_placeholder(pspice_driver& driver, std::string* name, std::string* type,
                                        location const& where, char const* message);

} // namespace grammar
} // namespace granite_parser_implementation
