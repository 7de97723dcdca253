// The entry points of voltaic_parameter_output, each under two names (with and without the
// leading underscore): init makes the one listing writer, exit deletes it.
#include "parameter_output.h"

#include <osprey/plugin.h>

extern "C" {
__attribute__((visibility("default"))) voltaic::plugin::output::parameter_output* fsOutputParmPtr =
    nullptr;
}

OSPREY_PLUGIN_EXPORT int osprey_plugin_init_voltaic_parameter_output() {
    fsOutputParmPtr = new voltaic::plugin::output::parameter_output();
    return 1;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_voltaic_parameter_output() {
    return osprey_plugin_init_voltaic_parameter_output();
}

// The pointer is cleared, so that a second exit cannot delete the instance again.
OSPREY_PLUGIN_EXPORT void osprey_plugin_exit_voltaic_parameter_output() {
    delete fsOutputParmPtr;
    fsOutputParmPtr = nullptr;
}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_exit_voltaic_parameter_output() {
    osprey_plugin_exit_voltaic_parameter_output();
}
