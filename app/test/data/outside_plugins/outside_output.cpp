// An output plug-in of an outside developer: it subscribes to the operating point's result
// events and writes one line "<node> <voltage>" per node to outside_output.txt in the working
// directory, the nodes named by the operating point's header.
#include <voltaic/output/events.h>
#include <voltaic/output/header.h>
#include <voltaic/output/result_records.h>

#include <osprey/event/tracker.h>
#include <osprey/plugin.h>

#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace {

namespace vo = voltaic::output;
namespace ev = voltaic::output::events;

// Joins two event streams: the header events fill a map from (serial, sub) to node name, and the
// node value events look each voltage's id up there and write its line. A header must therefore
// arrive before the values it names. The plug-in's init creates the one global instance and its
// exit destroys it.
struct outside_output : osprey::event::tracker {
    outside_output() : file("outside_output.txt") {
        // 17 significant digits let a double be read back exactly.
        file.precision(17);
        track(ev::nsOpPointHeaders.connect(
            [this](osprey::id const&, vo::output_id const&, vo::header* const& h) {
                // Both handlers take this lock, since they share the name map.
                std::lock_guard guard(lock);
                for (vo::result_header const& entry : h->results)
                    names[{entry.serial, entry.sub}] = entry.name;
            }));
        track(ev::nsInit.node_values.connect([this](osprey::id const&, vo::output_id const&,
                                                    vo::sweep_point const* const&,
                                                    vo::node_results* const& r) {
            std::lock_guard guard(lock);
            for (auto const& [id, v] : r->voltages) {
                auto const found = names.find({id.serial, id.sub});
                // A node without a header entry is still written, under the name "?".
                file << (found != names.end() ? found->second : "?") << ' ' << v << '\n';
            }
            // Puts the lines on disk now; the stream itself stays open until the plug-in's exit.
            file.flush();
        }));
    }
    // The handlers capture this, so they are disconnected before the file, map and mutex are
    // destroyed.
    ~outside_output() override { disconnect_all(); }

    std::ofstream file;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> names;
    std::mutex lock;
};

std::unique_ptr<outside_output> glOutput;

} // namespace

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_outside_output() {
    try {
        glOutput = std::make_unique<outside_output>();
        return 1;
    } catch (std::exception const& e) {
        std::cerr << "outside_output: " << e.what() << '\n';
        return 0;
    }
}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_exit_outside_output() {
    glOutput.reset();
}
