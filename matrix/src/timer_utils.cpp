// Named timers for stretches of matrix work, on the framework's statistics profiles.
#include "voltaic/matrix/sparse.h"

#include <osprey/os/stats.h>

namespace {

// The registry, reached once per operation; function-local statics are initialised
// thread-safely on the first call.
osprey::os::stats& registry_for_start() {
    static osprey::os::stats& registry = osprey::os::stats::instance();
    return registry;
}
osprey::os::stats& registry_for_stop() {
    static osprey::os::stats& registry = osprey::os::stats::instance();
    return registry;
}
osprey::os::stats& registry_for_print() {
    static osprey::os::stats& registry = osprey::os::stats::instance();
    return registry;
}

} // namespace

extern "C" {

void matrix_start_timer(const char* name) {
    registry_for_start().get_profile(name).start_timer();
}

void matrix_stop_timer(const char* name) {
    registry_for_stop().get_profile(name).stop_timer();
}

void matrix_print_timer(const char* name) {
    registry_for_print().output_time_summary(name);
}

} // extern "C"
