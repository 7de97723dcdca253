// The entry points of voltaic_output_std, each under two names (with and without the leading
// underscore): init makes the one console printer, exit deletes it.
#include "std_output.h"

#include <osprey/plugin.h>

// The instance the plug-in's init made.
extern "C" {
__attribute__((visibility("default"))) voltaic::plugin::output::std_output* fsSTDoutputPtr = nullptr;
}

OSPREY_PLUGIN_EXPORT int osprey_plugin_init_voltaic_output_std() {
    fsSTDoutputPtr = new voltaic::plugin::output::std_output();
    return 1;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_voltaic_output_std() {
    return osprey_plugin_init_voltaic_output_std();
}

// The pointer is cleared, so that a second exit cannot delete the instance again.
OSPREY_PLUGIN_EXPORT void osprey_plugin_exit_voltaic_output_std() {
    delete fsSTDoutputPtr;
    fsSTDoutputPtr = nullptr;
}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_exit_voltaic_output_std() {
    osprey_plugin_exit_voltaic_output_std();
}
