// Entry point of the plug-in granite_parser_isspice.
#include "granite/parser_isspice/parser_isspice.h"

#include <osprey/plugin.h>

#include <exception>
#include <iostream>

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_granite_parser_isspice() {
    // No exception may cross the plug-in boundary.
    try {
        return granite::parser::osprey_plugin_init_granite_parser_isspice();
    } catch (std::exception const& e) {
        std::cerr << "granite_parser_isspice: " << e.what() << std::endl;
        return 0;
    }
}
