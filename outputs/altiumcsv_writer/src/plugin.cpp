// The entry points of altiumcsv_writer: init makes the one writer, exit deletes it.
#include "voltaic/altiumcsv_writer/altiumcsv_writer.h"

#include <osprey/plugin_instance.h>

OSPREY_PLUGIN_INSTANCE(altiumcsv_writer, voltaic::plugin::output::altiumcsv_writer);
OSPREY_PLUGIN_EMPTY_MAIN(altiumcsv_writer);
