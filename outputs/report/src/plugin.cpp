// The entry points of voltaic_report_output: init makes the one report writer, exit deletes it.
#include "report_output.h"

#include <osprey/plugin_instance.h>

OSPREY_PLUGIN_INSTANCE(voltaic_report_output, voltaic::plugin::output::report_output);
OSPREY_PLUGIN_EMPTY_MAIN(voltaic_report_output);
