// The entry points of voltaic_report_output, each under two names (with and without the
// leading underscore): init makes the one report writer, exit deletes it.
#include "report_output.h"

#include <osprey/plugin.h>

extern "C" {
__attribute__((visibility("default"))) voltaic::plugin::output::report_output* fsReportOutputPtr =
    nullptr;
}

OSPREY_PLUGIN_EXPORT int osprey_plugin_init_voltaic_report_output() {
    fsReportOutputPtr = new voltaic::plugin::output::report_output();
    return 1;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_voltaic_report_output() {
    return osprey_plugin_init_voltaic_report_output();
}

OSPREY_PLUGIN_EXPORT void osprey_plugin_main_voltaic_report_output() {}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_main_voltaic_report_output() {}

// The pointer is cleared, so that a second exit cannot delete the instance again.
OSPREY_PLUGIN_EXPORT void osprey_plugin_exit_voltaic_report_output() {
    delete fsReportOutputPtr;
    fsReportOutputPtr = nullptr;
}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_exit_voltaic_report_output() {
    osprey_plugin_exit_voltaic_report_output();
}
