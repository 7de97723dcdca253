// The entry of the digital plug-in: it registers the five digital kinds in their fixed order.
// As in the other device plug-ins, a registry error must not cross the C entry: it is reported
// and the load fails.
#include "voltaic/devpack_digital/digital_a2d.h"
#include "voltaic/devpack_digital/digital_d2a.h"
#include "voltaic/devpack_digital/digital_ff.h"
#include "voltaic/devpack_digital/digital_gate.h"
#include "voltaic/devpack_digital/digital_vco.h"

#include <osprey/plugin.h>

#include <exception>
#include <iostream>

int osprey_plugin_init_devpack_digital() {
    voltaic::plugin::device::digital_a2d::init_device();
    voltaic::plugin::device::digital_d2a::init_device();
    voltaic::plugin::device::digital_gate::init_device();
    voltaic::plugin::device::digital_ff::init_device();
    voltaic::plugin::device::digital_vco::init_device();
    return 1;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_devpack_digital() {
    try {
        return osprey_plugin_init_devpack_digital();
    } catch (std::exception const& e) {
        std::cerr << e.what() << std::endl;
        return 0;
    }
}
