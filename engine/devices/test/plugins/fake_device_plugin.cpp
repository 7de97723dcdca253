// A stand-in for a device plug-in: its init announces the plug-in's name on an event, so a
// test sees which plug-ins were initialised and in which order.
#include "osprey/event/transmitter.h"
#include "osprey/plugin.h"

#include <string>

#define FAKE_JOIN(a, b) a##b
#define FAKE_INIT(name) FAKE_JOIN(_osprey_plugin_init_, name)
#define FAKE_TEXT(name) FAKE_STRING(name)
#define FAKE_STRING(name) #name

OSPREY_PLUGIN_EXPORT int FAKE_INIT(FAKE_PLUGIN_NAME)() {
    osprey::event::fire("devices_test::plugin_init", std::string(FAKE_TEXT(FAKE_PLUGIN_NAME)));
    return 1;
}
