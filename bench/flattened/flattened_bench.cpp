// The flattened circuit at netlist scale.
//   fill/N            N two-pin devices of a registered test type created the way the expansion
//                     walker creates them (find_container, get_shared_param_ptr, the container's
//                     add_device, extract_device), spread over 1000 subcircuits, then compacted
//                     and grouped. Counters: time per device, bytes per device beside the device
//                     objects themselves (aim: fill in at most half of ngspice's whole load of a
//                     flat netlist of N resistors, at most 500 bytes per device).
//   dump_report/N     the text report of such a circuit
//   reduce/N          applying a reduction report that removes every device and every inner net
//   ngspice_load/N    ngspice -b (Debian's, as a separate program) on a flat netlist of N
//                     resistors; skipped when ngspice is not installed
// Names and netlists are generated beforehand; tearing a circuit down is not timed.
#include "granite/circuit/flattened/devices_impl/container.h"
#include "granite/circuit/flattened/expansion/device.h"
#include "granite/circuit/flattened/flattened.h"
#include "granite/circuit/flattened/reducer/report.h"
#include "granite/circuit/flattened/subcircuit.h"

#include <osprey/platform/process.h>

#include <granite/util/status.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

// Live heap bytes of the process, to measure what the circuit keeps per device.
namespace {
std::atomic<std::int64_t> glLiveBytes{0};
} // namespace

// Counting replacements of the global allocation functions (process wide, libraries included).
// They pair operator new with free by design, which GCC flags once it inlines them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    glLiveBytes += static_cast<std::int64_t>(malloc_usable_size(p));
    return p;
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

void operator delete(void* p) noexcept {
    if (p != nullptr) {
        glLiveBytes -= static_cast<std::int64_t>(malloc_usable_size(p));
        std::free(p);
    }
}

void operator delete[](void* p) noexcept {
    operator delete(p);
}

void operator delete(void* p, std::size_t /*size*/) noexcept {
    operator delete(p);
}

void operator delete[](void* p, std::size_t /*size*/) noexcept {
    operator delete(p);
}
#pragma GCC diagnostic pop

namespace {

using granite::circuit::flattened;
using granite::circuit::id;
namespace reducer = granite::circuit::reducer;

// A resistor as a device plug-in would keep it: its value from the instance parameters.
class bench_resistor : public granite::circuit::device {
public:
    void init(granite::circuit::expansion::device const& expanded, granite::status& /*status*/,
              granite::circuit::flattened& /*circuit*/) override {
        auto const& full = static_cast<granite::circuit::expansion::full_device const&>(expanded);
        resistance = full.parameters.get_double("r");
    }
    [[nodiscard]] reducer::et_dev_type get_reducer_device_type() const override {
        return reducer::evResistor;
    }
    [[nodiscard]] double get_reducer_rc_val() const override { return resistance; }
    double resistance = 0.0;
};

constexpr std::int64_t csSubcircuits = 1000;

void register_type() {
    static bool const done = [] {
        granite::circuit::devices::register_device<bench_resistor>("bench_resistor");
        granite::circuit::devices::register_reducer_device(reducer::evResistor, "bench_resistor");
        return true;
    }();
    static_cast<void>(done);
}

// The expanded records' names: device i in subcircuit i % 1000, a chain of nets per subcircuit.
struct netlist {
    explicit netlist(std::int64_t count) {
        names.reserve(static_cast<std::size_t>(count));
        nets.reserve(static_cast<std::size_t>(count) + csSubcircuits);
        for (std::int64_t k = 0; k < csSubcircuits; ++k) {
            parents.push_back("x" + std::to_string(k));
        }
        for (std::int64_t i = 0; i < count; ++i) {
            std::int64_t const k = i % csSubcircuits;
            std::int64_t const j = i / csSubcircuits;
            names.push_back(parents[static_cast<std::size_t>(k)] + ".r" + std::to_string(j));
            nets.push_back(parents[static_cast<std::size_t>(k)] + ".n" + std::to_string(j));
        }
    }
    // Net j of subcircuit k; the chain's last net is ground.
    [[nodiscard]] std::string const& net(std::int64_t i) const {
        static std::string const ground = "0";
        return i < static_cast<std::int64_t>(nets.size()) ? nets[static_cast<std::size_t>(i)]
                                                          : ground;
    }

    std::vector<std::string> parents;
    std::vector<std::string> names;
    std::vector<std::string> nets;
};

std::unique_ptr<flattened> fill(netlist const& n) {
    auto circuit = std::make_unique<flattened>();
    granite::circuit::subcircuit record;
    circuit->add_subcircuit("", record);
    for (std::string const& parent : n.parents) {
        circuit->add_subcircuit(parent, record, "");
    }
    granite::circuit::expansion::full_device expanded("", "");
    expanded.master = "bench_resistor";
    expanded.parameters.set_param("r", 1000.0, false);
    expanded.pins = {{"", "p"}, {"", "n"}};
    granite::status status;
    auto const count = static_cast<std::int64_t>(n.names.size());
    for (std::int64_t i = 0; i < count; ++i) {
        expanded.name = n.names[static_cast<std::size_t>(i)];
        expanded.instparent = n.parents[static_cast<std::size_t>(i % csSubcircuits)];
        expanded.pins[0].node = n.net(i);
        expanded.pins[1].node = n.net(i + csSubcircuits);
        benchmark::DoNotOptimize(circuit->create_device(expanded, status));
    }
    circuit->get_topology_graph().update_device_mapping(circuit->get_devices().optimize_devices());
    circuit->get_devices().update_device_groups();
    return circuit;
}

void fill_bench(benchmark::State& state) {
    register_type();
    netlist const n(state.range(0));
    double bytes_per_device = 0.0;
    for (auto _ : state) {
        std::int64_t const before = glLiveBytes.load();
        std::unique_ptr<flattened> circuit = fill(n);
        state.PauseTiming();
        std::int64_t const kept = glLiveBytes.load() - before;
        bytes_per_device = static_cast<double>(kept) / static_cast<double>(state.range(0)) -
                           static_cast<double>(sizeof(bench_resistor));
        circuit.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_device"] = bytes_per_device;
    state.counters["device_bytes"] = static_cast<double>(sizeof(bench_resistor));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void dump_report_bench(benchmark::State& state) {
    register_type();
    netlist const n(state.range(0));
    std::unique_ptr<flattened> const circuit = fill(n);
    for (auto _ : state) {
        std::ostringstream os;
        circuit->dump_report(os);
        benchmark::DoNotOptimize(os.tellp());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void reduce_bench(benchmark::State& state) {
    register_type();
    netlist const n(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<flattened> circuit = fill(n);
        reducer::report report;
        for (std::string const& name : n.names) {
            report.removed_devices.insert(circuit->get_names().lookup_id(id::evDevice, name));
        }
        for (std::string const& net : n.nets) {
            report.removed_nodes.insert(circuit->get_names().lookup_id(id::evNet, net));
        }
        state.ResumeTiming();
        circuit->process_reducer_report(report);
        state.PauseTiming();
        benchmark::DoNotOptimize(circuit->get_nodes().get_num_nodes());
        circuit.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// ngspice loading a flat netlist of N resistors, timed from start to exit.
void ngspice_load(benchmark::State& state) {
    auto const dir = std::filesystem::temp_directory_path() /
                     ("granite_flattened_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto const file = dir / "flat.cir";
    {
        std::ofstream out(file);
        out << "* flat resistor netlist\nv1 n0 0 1\n";
        for (std::int64_t i = 0; i < state.range(0); ++i) {
            out << "r" << i << " n" << i << " n" << (i + 1) << " 1k\n";
        }
        out << "rlast n" << state.range(0) << " 0 1k\n.end\n";
    }
    for (auto _ : state) {
        osprey::platform::process p;
        if (!p.start({"ngspice", "-b", file.string()})) {
            state.SkipWithError(("ngspice not started: " + p.get_error()).c_str());
            break;
        }
        std::string const output = p.read_all();
        int const code = p.wait();
        // Without an analysis ngspice ends with 1 after loading the circuit ("Circuit: ...").
        if (code != 0 && output.find("Circuit:") == std::string::npos) {
            state.SkipWithError(("ngspice ended with " + std::to_string(code)).c_str());
            break;
        }
        benchmark::DoNotOptimize(output.size());
    }
    std::filesystem::remove_all(dir);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(fill_bench)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(dump_report_bench)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(reduce_bench)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ngspice_load)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
