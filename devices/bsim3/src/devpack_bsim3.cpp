// The entry of the BSIM3 plug-in: it registers the kind "bsim3" (native MOS level 8 and 49).
// No exception crosses the C entry: a registry error is reported on the framework's error
// channel and the load fails.
#include "voltaic/devpack_bsim3/bsim3.h"

#include <osprey/output/proxy.h>
#include <osprey/plugin.h>

#include <exception>
#include <string>

// The entry with ordinary linkage; the framework calls the C export below.
int osprey_plugin_init_devpack_bsim3() {
    try {
        voltaic::plugin::device::bsim3::init_device();
        return 1;
    } catch (std::exception const& e) {
        osprey::output::proxy("osprey/error")
            .do_named_packet("OSPREY-11", std::string("devpack_bsim3"), std::string(e.what()));
    } catch (...) {
        osprey::output::proxy("osprey/error")
            .do_named_packet("OSPREY-11", std::string("devpack_bsim3"),
                             std::string("unknown exception"));
    }
    return 0;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_devpack_bsim3() {
    return osprey_plugin_init_devpack_bsim3();
}
