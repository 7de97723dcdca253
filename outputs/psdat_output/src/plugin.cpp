// The entry points of psdat_output, each under two names (with and without the leading
// underscore): init makes the one writer, exit deletes it.
#include "voltaic/psdat_output/psdat_output.h"

#include <osprey/plugin.h>

namespace {
voltaic::plugin::output::psdat_output* fsPsdatOutputPtr = nullptr;
}

OSPREY_PLUGIN_EXPORT int osprey_plugin_init_psdat_output()
{
    fsPsdatOutputPtr = new voltaic::plugin::output::psdat_output();
    return 1;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_psdat_output() { return osprey_plugin_init_psdat_output(); }

OSPREY_PLUGIN_EXPORT void osprey_plugin_main_psdat_output() {}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_main_psdat_output() {}

// The pointer is cleared, so that a second exit cannot delete the writer again.
OSPREY_PLUGIN_EXPORT void osprey_plugin_exit_psdat_output()
{
    delete fsPsdatOutputPtr;
    fsPsdatOutputPtr = nullptr;
}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_exit_psdat_output() { osprey_plugin_exit_psdat_output(); }
