// The entry points of altiumcsv_writer, each under two names (with and without the leading
// underscore): init makes the one writer, exit deletes it.
#include "voltaic/altiumcsv_writer/altiumcsv_writer.h"

#include <osprey/plugin.h>

namespace {
voltaic::plugin::output::altiumcsv_writer* fsAltiumCsvWriterPtr = nullptr;
}

OSPREY_PLUGIN_EXPORT int osprey_plugin_init_altiumcsv_writer()
{
    fsAltiumCsvWriterPtr = new voltaic::plugin::output::altiumcsv_writer();
    return 1;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_altiumcsv_writer() { return osprey_plugin_init_altiumcsv_writer(); }

OSPREY_PLUGIN_EXPORT void osprey_plugin_main_altiumcsv_writer() {}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_main_altiumcsv_writer() {}

// The pointer is cleared, so that a second exit cannot delete the writer again.
OSPREY_PLUGIN_EXPORT void osprey_plugin_exit_altiumcsv_writer()
{
    delete fsAltiumCsvWriterPtr;
    fsAltiumCsvWriterPtr = nullptr;
}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_exit_altiumcsv_writer() { osprey_plugin_exit_altiumcsv_writer(); }
