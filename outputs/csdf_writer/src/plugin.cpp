// The entry points of csdf_writer, each under two names (with and without the leading
// underscore): init makes the one writer, exit deletes it.
#include "voltaic/csdf_writer/csdf_writer.h"

#include <osprey/plugin.h>

namespace {
voltaic::plugin::output::csdf_writer* fsCsdfWriterPtr = nullptr;
}

OSPREY_PLUGIN_EXPORT int osprey_plugin_init_csdf_writer()
{
    fsCsdfWriterPtr = new voltaic::plugin::output::csdf_writer();
    return 1;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_csdf_writer() { return osprey_plugin_init_csdf_writer(); }

OSPREY_PLUGIN_EXPORT void osprey_plugin_main_csdf_writer() {}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_main_csdf_writer() {}

// The pointer is cleared, so that a second exit cannot delete the writer again.
OSPREY_PLUGIN_EXPORT void osprey_plugin_exit_csdf_writer()
{
    delete fsCsdfWriterPtr;
    fsCsdfWriterPtr = nullptr;
}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_exit_csdf_writer() { osprey_plugin_exit_csdf_writer(); }
