// Test plug-in with an init only; counts its inits so reference counting can be seen.
#include "osprey/plugin.h"

namespace {
int inits = 0;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_osprey_test_plain() {
    return ++inits;
}
OSPREY_PLUGIN_EXPORT int osprey_test_plain_init_count() {
    return inits;
}
