// Test plug-in made through the instance entries whose one object cannot be made.
#include "osprey/plugin_instance.h"

#include <stdexcept>

namespace {

class refusing {
public:
    refusing() { throw std::runtime_error("no object today"); }
};

} // namespace

OSPREY_PLUGIN_INSTANCE(osprey_test_instance_fails, refusing);
