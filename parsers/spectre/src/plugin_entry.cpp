// Entry point of the plug-in granite_parser_spectre.
#include "granite/parser_spectre/parser_spectre.h"

#include <osprey/plugin.h>

#include <exception>
#include <iostream>

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_granite_parser_spectre() {
    // No exception may cross the plug-in boundary.
    try {
        return granite::parser::osprey_plugin_init_granite_parser_spectre();
    } catch (std::exception const& e) {
        std::cerr << "granite_parser_spectre: " << e.what() << std::endl;
        return 0;
    }
}
