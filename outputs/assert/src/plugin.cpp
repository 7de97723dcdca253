// The entry points of voltaic_assert_output: init makes the one assertion output, exit deletes it.
#include "assert_output.h"

#include <osprey/plugin_instance.h>

OSPREY_PLUGIN_INSTANCE(voltaic_assert_output, voltaic::plugin::output::assert_output);
OSPREY_PLUGIN_EMPTY_MAIN(voltaic_assert_output);
