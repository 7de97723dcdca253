// The entry points of the compiler plug-in, each also under the name with a leading
// underscore, which is the one the plug-in manager looks up.
#include "front_end.h"

#include "polefit/fatal_error.h"

#include <osprey/main.h>
#include <osprey/plugin.h>

OSPREY_PLUGIN_EXPORT int osprey_plugin_init_polefit() {
    return polefit::front_end::initialise();
}
OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_polefit() {
    return osprey_plugin_init_polefit();
}

OSPREY_PLUGIN_EXPORT void osprey_plugin_main_polefit() {
    try {
        polefit::front_end::run();
    } catch (polefit::fatal_error const& e) {
        // Reported where it was found; the framework's exit shuts down (temporary files
        // included) and ends with the code.
        osprey::main::exit(e.exit_code());
    }
}
OSPREY_PLUGIN_EXPORT void _osprey_plugin_main_polefit() {
    osprey_plugin_main_polefit();
}

OSPREY_PLUGIN_EXPORT void osprey_plugin_exit_polefit() {}
OSPREY_PLUGIN_EXPORT void _osprey_plugin_exit_polefit() {
    osprey_plugin_exit_polefit();
}
