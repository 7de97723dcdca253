// The entry of the diode3 plug-in: it registers the diode and then its Spectre-compatible
// variant. A registry error must not cross the C entry: it is reported and the load fails.
#include "voltaic/devpack_diode3/diode3.h"
#include "voltaic/devpack_diode3/diode_spectre.h"

#include <osprey/plugin.h>

#include <exception>
#include <iostream>

int osprey_plugin_init_devpack_diode3() {
    voltaic::plugin::device::diode3::init_device();
    voltaic::plugin::device::diode_spectre::init_device();
    return 1;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_devpack_diode3() {
    try {
        return osprey_plugin_init_devpack_diode3();
    } catch (std::exception const& e) {
        std::cerr << e.what() << std::endl;
        return 0;
    }
}
