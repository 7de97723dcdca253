// The entry points of psdat_output: init makes the one writer, exit deletes it.
#include "voltaic/psdat_output/psdat_output.h"

#include <osprey/plugin_instance.h>

OSPREY_PLUGIN_INSTANCE(psdat_output, voltaic::plugin::output::psdat_output);
OSPREY_PLUGIN_EMPTY_MAIN(psdat_output);
