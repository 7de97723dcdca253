// The entry points of voltaic_parameter_output: init makes the one listing writer, exit deletes it.
#include "parameter_output.h"

#include <osprey/plugin_instance.h>

OSPREY_PLUGIN_INSTANCE(voltaic_parameter_output, voltaic::plugin::output::parameter_output);
