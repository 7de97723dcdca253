// The entry points of the netlist checking tool, each also under the name with a leading
// underscore, which is the one the plug-in manager looks up. No exception crosses them.
#include "netlist_tool.h"

#include <osprey/output/proxy.h>
#include <osprey/plugin.h>

#include <exception>
#include <string>

namespace {

void report_failure(std::exception const& e) {
    osprey::output::proxy("osprey/error").output(std::string(e.what()));
}

} // namespace

// A device kind of the tool registered already (a device plug-in loaded first) fails the init:
// the reason is reported and what the init did so far is undone.
OSPREY_PLUGIN_EXPORT int osprey_plugin_init_granite_netlist() {
    try {
        return granite::initialise_tool();
    } catch (std::exception const& e) {
        report_failure(e);
        granite::finish_tool();
        return 0;
    }
}
OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_granite_netlist() {
    return osprey_plugin_init_granite_netlist();
}

// Bad input ends the run through the framework's exit with the tool's codes. An exception here
// is an internal fault, which the framework reports and ends with its code 5: a main routine
// cannot exit with a code below 20 itself.
OSPREY_PLUGIN_EXPORT void osprey_plugin_main_granite_netlist() {
    granite::run_tool();
}
OSPREY_PLUGIN_EXPORT void _osprey_plugin_main_granite_netlist() {
    osprey_plugin_main_granite_netlist();
}

OSPREY_PLUGIN_EXPORT void osprey_plugin_exit_granite_netlist() {
    try {
        granite::finish_tool();
    } catch (std::exception const& e) {
        report_failure(e);
    }
}
OSPREY_PLUGIN_EXPORT void _osprey_plugin_exit_granite_netlist() {
    osprey_plugin_exit_granite_netlist();
}
