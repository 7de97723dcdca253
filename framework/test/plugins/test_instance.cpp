// Test plug-in made of one object through the instance entries; counts the objects alive.
#include "osprey/plugin_instance.h"

namespace {

int alive = 0;

class counted {
public:
    counted() { ++alive; }
    counted(counted const&) = delete;
    counted& operator=(counted const&) = delete;
    ~counted() { --alive; }
};

} // namespace

OSPREY_PLUGIN_INSTANCE(osprey_test_instance, counted);
OSPREY_PLUGIN_EMPTY_MAIN(osprey_test_instance);

OSPREY_PLUGIN_EXPORT int osprey_test_instance_alive() {
    return alive;
}
