// The entry points of voltaic_ascii_output: init makes the one writer, exit deletes it.
#include "voltaic/ascii_output/ascii_output.h"

#include <osprey/plugin_instance.h>

OSPREY_PLUGIN_INSTANCE(voltaic_ascii_output, voltaic::plugin::output::ascii_output);
OSPREY_PLUGIN_EMPTY_MAIN(voltaic_ascii_output);
