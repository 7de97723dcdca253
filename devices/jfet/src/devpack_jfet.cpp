// The entry of the JFET plug-in: it registers "jfet", then "oxjfet", which borrows the first
// one's tables and manifest. No exception crosses the C entry: a registry error is reported on
// the framework's error channel and the load fails.
#include "voltaic/devpack_jfet/jfet.h"
#include "voltaic/devpack_jfet/oxjfet.h"

#include <osprey/output/proxy.h>
#include <osprey/plugin.h>

#include <exception>
#include <string>

// The entry with ordinary linkage; the framework calls the C export below.
int osprey_plugin_init_devpack_jfet() {
    try {
        voltaic::plugin::device::jfet::init_device();
        voltaic::plugin::device::oxjfet::init_device();
        return 1;
    } catch (std::exception const& e) {
        osprey::output::proxy("osprey/error")
            .do_named_packet("OSPREY-11", std::string("devpack_jfet"), std::string(e.what()));
    } catch (...) {
        osprey::output::proxy("osprey/error")
            .do_named_packet("OSPREY-11", std::string("devpack_jfet"),
                             std::string("unknown exception"));
    }
    return 0;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_devpack_jfet() {
    return osprey_plugin_init_devpack_jfet();
}
