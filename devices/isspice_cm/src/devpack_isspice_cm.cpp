// The entry of the hysteresis code model plug-in: it registers the kind "isspice_cm_hyst". No
// exception crosses the C entry: a registry error is reported on the framework's error channel
// and the load fails.
#include "voltaic/devpack_isspice_cm/isspice_cm_hyst.h"

#include <osprey/output/proxy.h>
#include <osprey/plugin.h>

#include <exception>
#include <string>

// Both entries are exported: the framework looks up the one with the leading underscore, and
// a host that links the module directly may call the plain one.
OSPREY_PLUGIN_EXPORT int osprey_plugin_init_devpack_isspice_cm() {
    try {
        voltaic::plugin::device::isspice_cm_hyst::init_device();
        return 1;
    } catch (std::exception const& e) {
        osprey::output::proxy("osprey/error")
            .do_named_packet("OSPREY-11", std::string("devpack_isspice_cm"), std::string(e.what()));
    } catch (...) {
        osprey::output::proxy("osprey/error")
            .do_named_packet("OSPREY-11", std::string("devpack_isspice_cm"),
                             std::string("unknown exception"));
    }
    return 0;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_devpack_isspice_cm() {
    return osprey_plugin_init_devpack_isspice_cm();
}
