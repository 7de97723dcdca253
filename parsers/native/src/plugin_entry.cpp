// Entry point of the plug-in granite_parser_voltaic3.
#include "granite/parser_voltaic3/parser_voltaic3.h"

#include <osprey/plugin.h>

#include <exception>
#include <iostream>

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_granite_parser_voltaic3() {
    // No exception may cross the plug-in boundary.
    try {
        return granite::parser::osprey_plugin_init_granite_parser_voltaic3();
    } catch (std::exception const& e) {
        std::cerr << "granite_parser_voltaic3: " << e.what() << std::endl;
        return 0;
    }
}
