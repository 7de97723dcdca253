// The entry points of voltaic_ascii_output, each under two names (with and without the
// leading underscore): init makes the one writer, exit deletes it.
#include "voltaic/ascii_output/ascii_output.h"

#include <osprey/plugin.h>

namespace {
voltaic::plugin::output::ascii_output* fsASCIIoutputPtr = nullptr;
}

OSPREY_PLUGIN_EXPORT int osprey_plugin_init_voltaic_ascii_output()
{
    fsASCIIoutputPtr = new voltaic::plugin::output::ascii_output();
    return 1;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_voltaic_ascii_output() { return osprey_plugin_init_voltaic_ascii_output(); }

OSPREY_PLUGIN_EXPORT void osprey_plugin_main_voltaic_ascii_output() {}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_main_voltaic_ascii_output() {}

// The pointer is cleared, so that a second exit cannot delete the writer again.
OSPREY_PLUGIN_EXPORT void osprey_plugin_exit_voltaic_ascii_output()
{
    delete fsASCIIoutputPtr;
    fsASCIIoutputPtr = nullptr;
}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_exit_voltaic_ascii_output() { osprey_plugin_exit_voltaic_ascii_output(); }
