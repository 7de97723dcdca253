// The entry of the Mextram transistor plug-in: it registers the kind "mextram". No exception
// crosses the C entry: a registry error is reported on the framework's error channel and the
// load fails.
#include "voltaic/devpack_mextram/mextram.h"

#include <osprey/output/proxy.h>
#include <osprey/plugin.h>

#include <exception>
#include <string>

// The entry with ordinary linkage; the framework calls the C export below.
int osprey_plugin_init_devpack_mextram() {
    try {
        voltaic::plugin::device::mextram::init_device();
        return 1;
    } catch (std::exception const& e) {
        osprey::output::proxy("osprey/error")
            .do_named_packet("OSPREY-11", std::string("devpack_mextram"), std::string(e.what()));
    } catch (...) {
        osprey::output::proxy("osprey/error")
            .do_named_packet("OSPREY-11", std::string("devpack_mextram"),
                             std::string("unknown exception"));
    }
    return 0;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_devpack_mextram() {
    return osprey_plugin_init_devpack_mextram();
}
