// The entry of the MOSFET plug-in: it registers the three levels, "mos1", "mos2" and "mos3", in
// that order. No exception crosses the C
// entry: a registry error is reported on the framework's error channel and the load fails.
#include "voltaic/devpack_mos123/mos1.h"
#include "voltaic/devpack_mos123/mos2.h"
#include "voltaic/devpack_mos123/mos3.h"

#include <osprey/output/proxy.h>
#include <osprey/plugin.h>

#include <exception>
#include <string>

// The entry with ordinary linkage; the framework calls the C export below.
int osprey_plugin_init_devpack_mos123() {
    try {
        voltaic::plugin::device::mos1::init_device();
        voltaic::plugin::device::mos2::init_device();
        voltaic::plugin::device::mos3::init_device();
        return 1;
    } catch (std::exception const& e) {
        osprey::output::proxy("osprey/error")
            .do_named_packet("OSPREY-11", std::string("devpack_mos123"), std::string(e.what()));
    } catch (...) {
        osprey::output::proxy("osprey/error")
            .do_named_packet("OSPREY-11", std::string("devpack_mos123"),
                             std::string("unknown exception"));
    }
    return 0;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_devpack_mos123() {
    return osprey_plugin_init_devpack_mos123();
}
