// The entry points of voltaic_punch: init makes the one node-voltage writer, exit deletes it.
#include "punch_output.h"

#include <osprey/plugin_instance.h>

OSPREY_PLUGIN_INSTANCE(voltaic_punch, voltaic::plugin::output::punch_output);
OSPREY_PLUGIN_EMPTY_MAIN(voltaic_punch);
