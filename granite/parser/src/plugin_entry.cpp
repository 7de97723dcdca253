// The entry of the plug-in granite_parser (not part of the library build).
#include "granite/parser/plugin.h"

#include <osprey/plugin.h>

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_granite_parser() {
    return granite::parser::osprey_plugin_init_granite_parser();
}
