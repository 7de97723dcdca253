// The entry points of csdf_writer: init makes the one writer, exit deletes it.
#include "voltaic/csdf_writer/csdf_writer.h"

#include <osprey/plugin_instance.h>

OSPREY_PLUGIN_INSTANCE(csdf_writer, voltaic::plugin::output::csdf_writer);
OSPREY_PLUGIN_EMPTY_MAIN(csdf_writer);
