// A test-only plug-in that makes the run fail the way the environment variable
// VOLTAIC_TEST_FAULT asks, once the simulation has begun: "segv", "fpe", "exit25",
// "bad_alloc" or "boom" (a std::runtime_error); or, with "measure_result", a std::runtime_error
// out of the handler of every measure's published result, so that each measure's finalisation
// fails.
#include <voltaic/measures/measure.h>
#include <voltaic/output/events.h>
#include <voltaic/output/exit_exception.h>

#include <osprey/event/tracker.h>
#include <osprey/event/transmitter.h>
#include <osprey/plugin.h>

#include <boost/any.hpp>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// A real invalid write; the address is hidden from the optimiser so the store is emitted.
__attribute__((noinline, no_sanitize("address", "undefined"))) void invalid_write() {
    std::uintptr_t address = 16;
    asm volatile("" : "+r"(address));
    *reinterpret_cast<volatile int*>(address) = 1;
}

void fail_now() {
    char const* fault = std::getenv("VOLTAIC_TEST_FAULT");
    std::string const f = fault != nullptr ? fault : "";
    if (f == "segv")
        invalid_write();
    if (f == "fpe")
        std::raise(SIGFPE);
    if (f == "exit25")
        throw voltaic::exit_exception(25);
    if (f == "bad_alloc")
        throw std::bad_alloc();
    if (f == "boom")
        throw std::runtime_error("boom");
}

struct fault_injector : osprey::event::tracker {
    fault_injector() {
        track(osprey::event::connect("output::sim_begin", [](boost::any&) { fail_now(); }));
        char const* fault = std::getenv("VOLTAIC_TEST_FAULT");
        if (fault != nullptr && std::string(fault) == "measure_result") {
            track(voltaic::output::events::nsMeasureResult.connect(
                [](osprey::id, voltaic::output::output_id const&,
                   voltaic::output::measure_result*) {
                    throw std::runtime_error("the result could not be kept");
                }));
        }
    }
};

std::unique_ptr<fault_injector> glInjector;

} // namespace

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_voltaic_test_faults() {
    glInjector = std::make_unique<fault_injector>();
    return 1;
}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_exit_voltaic_test_faults() {
    glInjector.reset();
}
