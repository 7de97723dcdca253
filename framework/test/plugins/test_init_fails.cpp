// Test plug-in whose init reports failure.
#include "osprey/plugin.h"

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_osprey_test_init_fails() {
    return 0;
}
