// The entry points of voltaic_assert_output, each under two names (with and without the
// leading underscore): init makes the one assertion output, exit deletes it.
#include "assert_output.h"

#include <osprey/plugin.h>

extern "C" {
__attribute__((visibility("default"))) voltaic::plugin::output::assert_output* fsAssertOutputPtr =
    nullptr;
}

OSPREY_PLUGIN_EXPORT int osprey_plugin_init_voltaic_assert_output() {
    fsAssertOutputPtr = new voltaic::plugin::output::assert_output();
    return 1;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_voltaic_assert_output() {
    return osprey_plugin_init_voltaic_assert_output();
}

OSPREY_PLUGIN_EXPORT void osprey_plugin_main_voltaic_assert_output() {}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_main_voltaic_assert_output() {}

// The pointer is cleared, so that a second exit cannot delete the instance again.
OSPREY_PLUGIN_EXPORT void osprey_plugin_exit_voltaic_assert_output() {
    delete fsAssertOutputPtr;
    fsAssertOutputPtr = nullptr;
}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_exit_voltaic_assert_output() {
    osprey_plugin_exit_voltaic_assert_output();
}
