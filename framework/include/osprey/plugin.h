// What a plug-in needs to declare its entry points. The framework looks them up by the
// exact names "_osprey_plugin_init_<name>", "_osprey_plugin_main_<name>" and
// "_osprey_plugin_exit_<name>"; everything else in a plug-in stays hidden.
#pragma once

#define OSPREY_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// init returns non-zero on success; main and exit take and return nothing.
using osprey_plugin_init_fn = int (*)();
using osprey_plugin_main_fn = void (*)();
using osprey_plugin_exit_fn = void (*)();
