// The entry points of the simulator plug-in, each also under the name with a leading
// underscore, which is the one the plug-in manager looks up.
#include "main_routine.h"
#include "simulator_options.h"
#include "usage_record.h"

#include <osprey/plugin.h>

OSPREY_PLUGIN_EXPORT int osprey_plugin_init_voltaic() {
    return voltaic::initialise_simulator();
}
OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_voltaic() {
    return osprey_plugin_init_voltaic();
}

OSPREY_PLUGIN_EXPORT void osprey_plugin_main_voltaic() {
    voltaic::run_simulator();
}
OSPREY_PLUGIN_EXPORT void _osprey_plugin_main_voltaic() {
    osprey_plugin_main_voltaic();
}

OSPREY_PLUGIN_EXPORT void osprey_plugin_exit_voltaic() {
    voltaic::write_usage_record();
}
OSPREY_PLUGIN_EXPORT void _osprey_plugin_exit_voltaic() {
    osprey_plugin_exit_voltaic();
}
