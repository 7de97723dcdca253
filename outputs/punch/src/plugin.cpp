// The entry points of voltaic_punch_output, each under two names (with and without the
// leading underscore): init makes the one node-voltage writer, exit deletes it.
#include "punch_output.h"

#include <osprey/plugin.h>

extern "C" {
__attribute__((visibility("default"))) voltaic::plugin::output::punch_output* fsVoltaicPUNCHoutputPtr =
    nullptr;
}

OSPREY_PLUGIN_EXPORT int osprey_plugin_init_voltaic_punch() {
    fsVoltaicPUNCHoutputPtr = new voltaic::plugin::output::punch_output();
    return 1;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_voltaic_punch() {
    return osprey_plugin_init_voltaic_punch();
}

OSPREY_PLUGIN_EXPORT void osprey_plugin_main_voltaic_punch() {}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_main_voltaic_punch() {}

// The pointer is cleared, so that a second exit cannot delete the instance again.
OSPREY_PLUGIN_EXPORT void osprey_plugin_exit_voltaic_punch() {
    delete fsVoltaicPUNCHoutputPtr;
    fsVoltaicPUNCHoutputPtr = nullptr;
}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_exit_voltaic_punch() {
    osprey_plugin_exit_voltaic_punch();
}
