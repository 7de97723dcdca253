// The entry of the coupled-line plug-in: it registers the kind "mtline". The plug-in is not in
// the engine's default device list; a run loads it before the simulator:
//
//   osprey --plugin devpack_mtline --plugin voltaic NETLIST
//
// A registry error must not cross the C entry: it is reported and the load fails.
#include "voltaic/devpack_mtline/mtline.h"

#include <osprey/plugin.h>

#include <exception>
#include <iostream>

int osprey_plugin_init_devpack_mtline() {
    voltaic::plugin::device::mtline::init_device();
    return 1;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_devpack_mtline() {
    try {
        return osprey_plugin_init_devpack_mtline();
    } catch (std::exception const& e) {
        std::cerr << e.what() << std::endl;
        return 0;
    }
}
