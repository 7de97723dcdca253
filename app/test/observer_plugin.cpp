// A test-only plug-in that prints, on standard output, every vavo summary and every assertion
// record the engine publishes, with full precision, so that the program tests can check them
// against closed forms:
//   "VAVO <serial> <vavo_results printed form>"
//   "ASSERT_DATA <serial> name=<name> subject=<net> dynamic=<0|1> level=<n> entry=<t> exit=<t>
//    duration=<t>"
//   "MEASURE_RESULT <serial> name=<name> kind=<kind text> value=<first real value>"
#include <voltaic/assertions/assert_data.h>
#include <voltaic/measures/measure.h>
#include <voltaic/output/events.h>
#include <voltaic/output/vavo_results.h>

#include <osprey/event/tracker.h>
#include <osprey/plugin.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>

namespace {

namespace vo = voltaic::output;

double result_of(vo::assert_data const& d, char const* name) {
    auto const it = d.results.find(name);
    return it != d.results.end() ? it->second : -1.0;
}

struct observer : osprey::event::tracker {
    observer() {
        track(vo::events::nsVavoResults.connect(
            [this](osprey::id, vo::output_id const& oid, vo::vavo_results* r) {
                std::ostringstream line;
                line.precision(17);
                line << "VAVO " << oid.serial << " " << *r << "\n";
                print(line.str());
            }));
        track(vo::events::nsAssertData.connect(
            [this](osprey::id, vo::output_id const& oid, vo::assert_data* d) {
                std::ostringstream line;
                line.precision(17);
                line << "ASSERT_DATA " << oid.serial << " name=" << d->assert_name
                     << " subject=" << d->subject_name << " dynamic=" << d->dynamic
                     << " level=" << d->level << " entry=" << result_of(*d, "entry_time")
                     << " exit=" << result_of(*d, "exit_time")
                     << " duration=" << result_of(*d, "duration") << "\n";
                print(line.str());
            }));
        track(vo::events::nsMeasureResult.connect(
            [this](osprey::id, vo::output_id const& oid, vo::measure_result* r) {
                std::ostringstream line;
                line.precision(17);
                line << "MEASURE_RESULT " << oid.serial << " name=" << r->name
                     << " kind=" << r->kind_text
                     << " value=" << (r->values.empty() ? std::nan("") : r->values.front()) << "\n";
                print(line.str());
            }));
    }
    ~observer() override { disconnect_all(); }
    // The events may come from the workers that evaluate the measures.
    void print(std::string const& text) {
        std::lock_guard guard(lock);
        std::cout << text << std::flush;
    }
    std::mutex lock;
};

std::unique_ptr<observer> glObserver;

} // namespace

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_voltaic_test_observer() {
    glObserver = std::make_unique<observer>();
    return 1;
}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_exit_voltaic_test_observer() {
    glObserver.reset();
}
