// Initialisation of the parser framework when loaded as the plug-in granite_parser. The
// registry that dialects fill is the one of the linked library libgranite_parser, so there is
// nothing to set up: it returns 1.
#pragma once

#include "granite/parser/export.h"

namespace granite::parser {

GRANITE_PARSER_API int osprey_plugin_init_granite_parser();

} // namespace granite::parser
