// The entry points of voltaic_output_std: init makes the one console printer, exit deletes it.
#include "std_output.h"

#include <osprey/plugin_instance.h>

OSPREY_PLUGIN_INSTANCE(voltaic_output_std, voltaic::plugin::output::std_output);
