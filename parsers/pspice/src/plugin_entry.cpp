// Entry point of the plug-in granite_parser_pspice.
#include "granite/parser_pspice/parser_pspice.h"

#include <osprey/plugin.h>

#include <exception>
#include <iostream>

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_granite_parser_pspice() {
    // No exception may cross the plug-in boundary.
    try {
        return granite::parser::osprey_plugin_init_granite_parser_pspice();
    } catch (std::exception const& e) {
        std::cerr << "granite_parser_pspice: " << e.what() << std::endl;
        return 0;
    }
}
