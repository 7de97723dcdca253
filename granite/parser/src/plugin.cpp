/*
 * The exported plug-in entry forwards to this function, which just returns 1.
 */
#include "granite/parser/plugin.h"

namespace granite::parser {

int osprey_plugin_init_granite_parser() {
    return 1;
}

} // namespace granite::parser
