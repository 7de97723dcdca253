// Result publication at circuit scale: a ladder of N sections of the engine's three-pin test
// device (section k joins n<k>, n<k+1> and ground), all node voltages and ten device outputs
// requested, one transient output stream.
//   send_results/N/writer/grain   one send_results of a point: node values gathered and fired,
//                                 the device extraction loop, the (empty) measure pass.
//                                 writer 0: nobody subscribed; 1: one writer that copies the
//                                 node and device values under a lock, as the file writers do.
//                                 grain: devices per task of the extraction loop (1 as the
//                                 engine runs it).
// Aim: publication under 10 % of a transient point's time with one writer. The simulator's own
// transient is not built yet; bench/output/ngspice_ladder.sh gives ngspice's time per point on the
// same ladder for comparison.
#include "voltaic/assertions/assertions.h"
#include "voltaic/circuit/results.h"
#include "voltaic/output/device_extractor.h"
#include "voltaic/output/events.h"
#include "voltaic/output/output_parameter.h"
#include "voltaic/output/result_records.h"
#include "voltaic/output/selector.h"
#include "voltaic/output_control/controller.h"
#include "voltaic/simulation/option_table.h"

#include "voltaic_test/test_devices.h"

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/nodes.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <granite/util/status.h>
#include <osprey/event/tracker.h>
#include <osprey/options.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace vo = voltaic::output;
namespace gc = granite::circuit;
using voltaic_test::star_device;

class ladder {
public:
    explicit ladder(std::int64_t sections) {
        voltaic::register_options(osprey::options::instance());
        voltaic_test::register_test_devices();
        auto& kind = gc::device_info::manifest::lookup(star_device::csType);
        vo::output_parameter i("i");
        i.value_type = 1;
        i.reader = vo::real_reader([](voltaic::devices::device& d,
                                      voltaic::solver::results const& r) {
            auto const& s = static_cast<star_device&>(d);
            return (r.solutions[0][d.node_indices[0]] - r.solutions[0][d.node_indices[1]]) / s.r;
        });
        kind.real_outputs.pin_currents.emplace("a", i);
        circuit = std::make_unique<gc::flattened>();
        circuit->add_subcircuit("", gc::subcircuit());
        for (std::int64_t k = 0; k < sections; ++k) {
            gc::expansion::full_device d("r" + std::to_string(k), "");
            d.master = star_device::csType;
            d.pins.emplace_back("n" + std::to_string(k), "a");
            d.pins.emplace_back("n" + std::to_string(k + 1), "b");
            d.pins.emplace_back("0", "c");
            granite::status status;
            auto* made = static_cast<voltaic::devices::device*>(circuit->create_device(d, status));
            made->node_indices = {circuit->get_nodes()
                                      .find_node(circuit->get_names().lookup_id(
                                          gc::id::evNet, "n" + std::to_string(k)))
                                      ->get_index(),
                                  circuit->get_nodes()
                                      .find_node(circuit->get_names().lookup_id(
                                          gc::id::evNet, "n" + std::to_string(k + 1)))
                                      ->get_index()};
        }
        static_cast<void>(circuit->get_devices().optimize_devices());
        circuit->get_devices().update_device_groups();

        // Every node, and the current of ten sections spread along the ladder.
        nodes =
            std::make_unique<vo::node_selector>(new vo::selector_all, vo::node_selector::csVoltage);
        variables.pin_currents = {"a"};
        std::string pattern = "^(";
        for (std::int64_t k = 0; k < 10; ++k) {
            pattern += (k ? "|r" : "r") + std::to_string(k * sections / 10);
        }
        pattern += ")$";
        selected = std::make_unique<vo::selector_regex>(pattern);
        devices = std::make_unique<vo::device_selector>(selected.get(), &variables);
        vo::collection* requests = ctl.create_analysis("transient")->create_collection("");
        requests->node_selectors.emplace(0, nodes.get());
        requests->device_selectors.push_back(devices.get());
        ctl.task_circuits[task] = circuit.get();
        oid = ctl.register_analysis(task, "transient", "", voltaic::anal_id::evTran, &scope);
        ctl.start_analysis(task, oid, registry);

        solution = voltaic::solver::results(1, 1);
        solution.size = circuit->get_nodes().get_num_nodes();
        solution.allocate_solution_mem();
        for (std::uint64_t k = 0; k < solution.size; ++k) {
            solution.solutions[0][k] = 1.0 / static_cast<double>(k + 1);
        }
        point = vo::sweep_point(oid, 1);
        point.values[0].name = "time";
        point.is_time_point = true;
    }
    ~ladder() { ctl.stop_analysis(task, oid); }

    std::unique_ptr<gc::flattened> circuit;
    std::unique_ptr<vo::node_selector> nodes;
    std::unique_ptr<vo::selector_regex> selected;
    std::unique_ptr<vo::device_selector> devices;
    vo::variable_selector variables;
    vo::controller ctl;
    vo::assertions registry;
    granite::scope scope;
    osprey::id task{"base"};
    vo::output_id oid;
    voltaic::solver::results solution;
    vo::sweep_point point;
};

// A writer as the file writers are: it copies what it receives under a lock.
class copying_writer : public osprey::event::tracker {
public:
    copying_writer() {
        track(vo::events::nsNodeResults.connect(
            [this](osprey::id const&, vo::output_id const&, vo::node_results* r) {
                std::lock_guard<std::mutex> lock(mutex);
                voltages = r->voltages;
            }));
        track(vo::events::nsDeviceResults.connect(
            [this](osprey::id const&, vo::output_id const&, vo::device_results* r) {
                std::lock_guard<std::mutex> lock(mutex);
                for (auto const& [id, value] : r->values.real_currents) {
                    currents.emplace_back(id, value);
                }
            }));
    }
    std::mutex mutex;
    std::vector<std::pair<vo::result_id, double>> voltages;
    std::vector<std::pair<vo::result_id, double>> currents;
};

void send_results(benchmark::State& state) {
    static std::unique_ptr<ladder> glLadder;
    static std::int64_t glSections = 0;
    if (glSections != state.range(0)) {
        glLadder.reset();
        glLadder = std::make_unique<ladder>(state.range(0));
        glSections = state.range(0);
    }
    ladder& l = *glLadder;
    l.ctl.extraction_grain = static_cast<std::uint64_t>(state.range(2));
    std::unique_ptr<copying_writer> writer;
    if (state.range(1) != 0) {
        writer = std::make_unique<copying_writer>();
    }
    for (auto _ : state) {
        l.point.values[0].value += 1e-9;
        l.ctl.send_results(l.task, l.oid, l.point, l.solution);
        if (writer) {
            writer->currents.clear();
        }
    }
    state.counters["devices_with_output"] = static_cast<double>(l.ctl.output_devices.size());
}

} // namespace

BENCHMARK(send_results)
    ->ArgsProduct({{10000}, {0, 1}, {1, 4, 64}})
    ->ArgNames({"N", "writer", "grain"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
