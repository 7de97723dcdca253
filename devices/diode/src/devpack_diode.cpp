// The entry of the diode plug-in: it registers the diode and then its PSpice variant. As in
// the basic-elements plug-in, a registry error must not cross the C entry: it is reported and
// the load fails.
#include "voltaic/devpack_diode/diode.h"
#include "voltaic/devpack_diode/diode_pspice.h"

#include <osprey/plugin.h>

#include <exception>
#include <iostream>

int osprey_plugin_init_devpack_diode() {
    voltaic::plugin::device::diode::init_device();
    voltaic::plugin::device::diode_pspice::init_device();
    return 1;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_devpack_diode() {
    try {
        return osprey_plugin_init_devpack_diode();
    } catch (std::exception const& e) {
        std::cerr << e.what() << std::endl;
        return 0;
    }
}
