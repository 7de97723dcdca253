// The entry points of voltaic_resdb: init makes the one repository output, exit deletes it.
#include "voltaic/resdb/resdb_output.h"

#include <osprey/plugin_instance.h>

OSPREY_PLUGIN_INSTANCE(voltaic_resdb, voltaic::plugin::output::resdb_output);
OSPREY_PLUGIN_EMPTY_MAIN(voltaic_resdb);
