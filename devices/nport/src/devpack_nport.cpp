// The entry of the n-port plug-in: it registers the kind "nport". A registry error must not
// cross the C entry: it is reported and the load fails.
#include "voltaic/devpack_nport/nport.h"

#include <osprey/plugin.h>

#include <exception>
#include <iostream>

int osprey_plugin_init_devpack_nport() {
    voltaic::plugin::device::nport::init_device();
    return 1;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_devpack_nport() {
    try {
        return osprey_plugin_init_devpack_nport();
    } catch (std::exception const& e) {
        std::cerr << e.what() << std::endl;
        return 0;
    }
}
