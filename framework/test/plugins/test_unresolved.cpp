// Test plug-in that needs a function no library defines: it must be refused as it is opened,
// before its init could run (and the call fail).
#include "osprey/plugin.h"

extern "C" int osprey_test_function_nobody_defines();

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_osprey_test_unresolved() {
    return osprey_test_function_nobody_defines();
}
