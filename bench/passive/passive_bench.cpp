// The basic elements at circuit scale, and the CSDF writer:
//   mesh/N             N resistors of a square mesh created through the registry as the
//                      expansion creates them, then compacted; counters: bytes per device
//                      (the memory report of the devices), the compaction's share.
//   setup/N            preprocessing and stamping of the N resistors.
//   visit/N/threads    one parallel reducing visit over the resistors (each piece on its own
//                      visitor copy) on at most `threads` threads; threads 1 is the serial
//                      figure to compare with.
//   csdf/points/sigs   points × signals values through the CSDF writer into a file, per value.
//   nlcap/N            one full evaluation of N nonlinear capacitors in capacitance mode
//                      (C = 1e-12·(1 + V(a) + 0.5·V(b)), so each integrates its charge), per
//                      device.
//   sizes              a copy of one unstamped device of each basic kind; counters: the object
//                      sizes (sizeof) of the engine device base and of each kind.
// Aims: the parallel visit at least 4x the serial one on 8 cores; CSDF writing under 10 % of
// a transient's time (compare the time per point with a transient step of the same circuit).
#include "voltaic/csdf_writer/csdf_writer.h"
#include "voltaic/devpack_common/capacitor.h"
#include "voltaic/devpack_common/inductor.h"
#include "voltaic/devpack_common/isource.h"
#include "voltaic/devpack_common/nonlinear_capacitor.h"
#include "voltaic/devpack_common/resistor.h"
#include "voltaic/devpack_common/vsource.h"

#include "voltaic_test/option_guard.h"

#include <voltaic/base/device_input.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/output/events.h>

#include <granite/circuit/flattened/device_visitor.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <granite/params/expression.h>
#include <granite/util/status.h>
#include <osprey/mem_info.h>
#include <osprey/options.h>

#include <benchmark/benchmark.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using voltaic::plugin::device::resistor;

// Every benchmark that creates devices in a circuit calls this first. The static local runs the
// lambda on the first call only, so repeated calls from several benchmarks do not register a kind
// twice.
void register_once() {
    static bool const done = [] {
        resistor::init_device();
        voltaic::plugin::device::capacitor::init_device();
        voltaic::plugin::device::nonlinear_capacitor::init_device();
        return true;
    }();
    static_cast<void>(done);
}

// A mesh of side k: k(k-1) horizontal and (k-1)k vertical resistors (about N = 2k²).
std::unique_ptr<granite::circuit::flattened> mesh(std::uint64_t n, double& compaction_seconds) {
    auto circuit = std::make_unique<granite::circuit::flattened>();
    circuit->add_subcircuit("", granite::circuit::subcircuit());
    // side is the number of nodes along one edge. For n = 100000, sqrt(50000) is about 223.6,
    // which the cast cuts to 223, and side becomes 224.
    auto const side = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n) / 2.0)) + 1;
    auto node = [side](std::uint64_t r, std::uint64_t c) {
        // Row-major numbering gives each grid point a name of its own as long as c stays below
        // side: with side 224, row 1 and column 2 give n226.
        return "n" + std::to_string(r * side + c);
    };
    std::uint64_t made = 0;
    granite::status status;
    for (std::uint64_t r = 0; r < side && made < n; ++r) {
        for (std::uint64_t c = 0; c < side && made < n; ++c) {
            // Direction 0 links to the next column and direction 1 to the next row, so an edge is
            // met once, from its lower-numbered end. All three loops test made < n, so n is an
            // upper limit that can end the mesh in the middle of a row.
            for (int dir = 0; dir < 2 && made < n; ++dir) {
                std::uint64_t const r2 = dir == 0 ? r : r + 1;
                std::uint64_t const c2 = dir == 0 ? c + 1 : c;
                // Nodes in the last row or column have no neighbour on that side. Skipping leaves
                // made unchanged, so the names r0, r1, r2 and so on stay without gaps.
                if (r2 >= side || c2 >= side) {
                    continue;
                }
                granite::circuit::expansion::full_device d("r" + std::to_string(made), "");
                d.master = resistor::csType;
                d.pins.emplace_back(node(r, c), "p");
                d.pins.emplace_back(node(r2, c2), "n");
                d.parameters.set_param("r", 100.0, false);
                static_cast<void>(circuit->create_device(d, status));
                ++made;
            }
        }
    }
    // This clock covers compaction and regrouping but not the creation above. Regrouping follows
    // compaction, and both are finished before the benchmarks walk the devices by group.
    auto const start = std::chrono::steady_clock::now();
    static_cast<void>(circuit->get_devices().optimize_devices());
    circuit->get_devices().update_device_groups();
    compaction_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return circuit;
}

// Times the creation and compaction of a whole circuit. The share of the compaction can be read by
// setting compaction_s against the benchmark's time, which contains it; both counters keep the
// figures of the last iteration.
void bm_mesh(benchmark::State& state) {
    voltaic_test::option_guard options;
    register_once();
    auto const n = static_cast<std::uint64_t>(state.range(0));
    double compaction = 0.0;
    double bytes = 0.0;
    for (auto _ : state) {
        auto circuit = mesh(n, compaction);
        state.PauseTiming();
        osprey::mem_info report("devices");
        circuit->get_devices().extract_mem_usage(report);
        bytes = static_cast<double>(report.get_size()) / static_cast<double>(n);
        // The circuit is freed by hand while the timer is paused; left to the end of the scope,
        // its destruction would run after ResumeTiming and be counted.
        circuit.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_device"] = bytes;
    state.counters["compaction_s"] = compaction;
}
BENCHMARK(bm_mesh)->Name("mesh")->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Prepares each resistor and then takes its stamp, in that order. Both pointers must be set before
// the walk, since store is dereferenced unchecked, and the cast is valid only for circuits made
// purely of resistors, as mesh builds them.
struct setup_visitor : granite::circuit::device_visitor {
    voltaic::solver::stamps* store = nullptr;
    granite::circuit::flattened* circuit = nullptr;
    void operator()(granite::circuit::device& d) override {
        auto& r = static_cast<resistor&>(d);
        static_cast<void>(r.preprocess(300.15, circuit));
        static_cast<void>(r.get_stamp(*store, circuit));
    }
    // The copy takes over both pointers, so it works on the same store and circuit as the visitor
    // it came from; neither is owned here.
    [[nodiscard]] std::unique_ptr<granite::circuit::device_visitor> copy() const override {
        return std::make_unique<setup_visitor>(*this);
    }
};

// Measures the walk alone. Each iteration builds a new mesh and an empty store with the timer
// paused, so preprocessing and stamping always start on devices that have not been through them
// before.
void bm_setup(benchmark::State& state) {
    voltaic_test::option_guard options;
    register_once();
    auto const n = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        double compaction = 0.0;
        auto circuit = mesh(n, compaction);
        voltaic::solver::stamps store;
        setup_visitor v;
        v.store = &store;
        v.circuit = circuit.get();
        state.ResumeTiming();
        circuit->get_devices().foreach_group(granite::circuit::devices::csAllDevices, v);
        state.PauseTiming();
        circuit.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(bm_setup)->Name("setup")->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Sums 1/R over the resistors. Each piece of the parallel walk sums into its own copy and the
// copies are folded afterwards (the walk's reduction form); one shared accumulator would make
// every device a write to the same cache line and measure that contention instead.
struct sum_visitor : granite::circuit::device_visitor_return<double> {
    void operator()(granite::circuit::device& d) override {
        auto& r = static_cast<resistor&>(d);
        // Mesh resistors are all 100 ohms, so each adds 0.01. The work per device is deliberately
        // tiny next to the cost of reaching it.
        result += 1.0 / r.get_value(resistor::evR);
    }
    [[nodiscard]] std::unique_ptr<granite::circuit::device_visitor> copy() const override {
        return std::make_unique<sum_visitor>(*this);
    }
};

void bm_visit(benchmark::State& state) {
    voltaic_test::option_guard options;
    register_once();
    auto const n = static_cast<std::uint64_t>(state.range(0));
    // The limit holds for as long as this object lives, so it has to stay in scope until the timed
    // loop is over. It is a ceiling: asking for 8 does not promise that 8 threads take part.
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                static_cast<std::size_t>(state.range(1)));
    double compaction = 0.0;
    auto circuit = mesh(n, compaction);
    // The mesh is built once, before the loop, because the visit only reads resistor values;
    // building and compaction therefore do not enter the figures.
    sum_visitor v;
    double total = 0.0;
    for (auto _ : state) {
        total = circuit->get_devices().parallel_foreach_group_return<double>(
            granite::circuit::devices::csAllDevices, v);
        benchmark::DoNotOptimize(total);
    }
    state.counters["ns_per_device"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(bm_visit)
    ->Name("visit")
    ->ArgsProduct({{100000}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond);

// Drives the writer purely through events, without calling a method on it. The order is run begin,
// headers, then for each point begin, results and end, and last the analysis end and the finish of
// the output.
void bm_csdf(benchmark::State& state) {
    voltaic_test::option_guard options;
    auto const points = static_cast<std::uint64_t>(state.range(0));
    auto const count = static_cast<std::uint64_t>(state.range(1));
    std::filesystem::path const path = std::filesystem::temp_directory_path() / "passive_bench.csd";
    // Path and flavor are set before the loop, so they are in place when each iteration constructs
    // its writer.
    osprey::options::instance().set_option_as<std::string>("cml::csdf_path", path.string());
    osprey::options::instance().set_option_as<std::string>("cml::csdf_flavor", "voltaic");
    namespace ev = voltaic::output::events;
    voltaic::output::header h;
    // The header entries and the values below are numbered alike, from 1 with sub-index 1, so that
    // entry k of one describes value k of the other. Changing either loop means changing both.
    for (std::uint64_t k = 1; k <= count; ++k) {
        voltaic::output::result_header e;
        e.serial = k;
        e.sub = 1;
        e.kind = voltaic::output::evNodeVoltage;
        e.name = "n" + std::to_string(k);
        e.units = "volts";
        h.results.push_back(e);
    }
    osprey::id run;
    voltaic::output::output_id const oid(1, "transient", "", 7);
    voltaic::output::node_results values;
    for (std::uint64_t k = 1; k <= count; ++k) {
        values.voltages.emplace_back(voltaic::output::result_id(k, 1), 0.5);
    }
    for (auto _ : state) {
        voltaic::plugin::output::csdf_writer writer;
        ev::nsSimBegin.fire(run);
        voltaic::output::header* hp = &h;
        ev::nsHeaders.fire(run, oid, hp);
        voltaic::output::sweep_point p;
        p.values.push_back({"time", "seconds", "", 0.0});
        voltaic::output::node_results* vp = &values;
        for (std::uint64_t i = 0; i < points; ++i) {
            // The sweep value is updated in place, 1 ns per point: point 100 lies at 1e-7 s. Entry
            // 0 is the only one in p.
            p.values[0].value = 1e-9 * static_cast<double>(i);
            // Values with all their digits, as a waveform has, changing at every point.
            for (std::uint64_t k = 0; k < count; ++k) {
                // For k = 1 the first factor is 0.1 + 0.45 = 0.55; at point 100 the second is
                // 1.00001, which gives 0.5500055.
                values.voltages[k].second = (0.1 + 0.9 / static_cast<double>(k + 1)) *
                                            (1.0 + 1e-7 * static_cast<double>(i));
            }
            voltaic::output::sweep_point const* pp = &p;
            ev::nsSweepPointBegin.fire(run, oid, pp);
            ev::nsNodeResults.fire(run, oid, vp);
            ev::nsSweepPointEnd.fire(run, oid);
        }
        ev::nsAnalysisEnd.fire(run, oid);
        ev::nsFinishOutput.fire(run);
    }
    std::filesystem::remove(path);
    // The inverted rate is elapsed time divided by points and iterations. One point carries all
    // the signals, so with 100 of them the cost of a single value is a hundredth of this counter.
    state.counters["ns_per_point"] = benchmark::Counter(
        static_cast<double>(points),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(bm_csdf)->Name("csdf")->Args({100000, 100})->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

namespace {

// Gathers device addresses into a vector owned by the caller. Copies share that vector and
// push_back takes no lock, so the walk must not run copies concurrently; the cast requires a
// circuit holding nonlinear capacitors only.
struct collect_visitor : granite::circuit::device_visitor {
    std::vector<voltaic::plugin::device::nonlinear_capacitor*>* found = nullptr;
    void operator()(granite::circuit::device& d) override {
        found->push_back(&static_cast<voltaic::plugin::device::nonlinear_capacitor&>(d));
    }
    [[nodiscard]] std::unique_ptr<granite::circuit::device_visitor> copy() const override {
        return std::make_unique<collect_visitor>(*this);
    }
};

// Times evaluate_all alone: building the circuit, preprocessing and stamping all happen once
// before the loop. Each capacitor sits between a node of its own and node 0, and its expression
// names that node as well as b.
void bm_nonlinear_capacitor(benchmark::State& state) {
    using voltaic::plugin::device::nonlinear_capacitor;
    voltaic_test::option_guard options;
    register_once();
    auto const n = static_cast<std::uint64_t>(state.range(0));
    auto circuit = std::make_unique<granite::circuit::flattened>();
    circuit->add_subcircuit("", granite::circuit::subcircuit());
    granite::status status;
    for (std::uint64_t k = 0; k < n; ++k) {
        std::string const a = "a" + std::to_string(k);
        granite::circuit::expansion::full_device d("c" + std::to_string(k), "");
        d.master = nonlinear_capacitor::csType;
        d.pins.emplace_back(a, "p");
        d.pins.emplace_back("0", "n");
        d.parameters.set_param("c", granite::expression("1e-12*(1+v(" + a + ")+0.5*v(b))"), false);
        d.parameters.set_param("charge", 0, false);
        static_cast<void>(circuit->create_device(d, status));
    }
    static_cast<void>(circuit->get_devices().optimize_devices());
    circuit->get_devices().update_device_groups();
    std::vector<nonlinear_capacitor*> devices;
    collect_visitor v;
    v.found = &devices;
    // The addresses are collected after compaction and regrouping, so they refer to the devices as
    // those steps left them. They stay usable only while circuit lives.
    circuit->get_devices().foreach_group(granite::circuit::devices::csAllDevices, v);
    voltaic::solver::stamps store;
    std::uint64_t last = 0;
    // Internal nodes are created and the stamp is taken before the node indices are read, so the
    // search for the largest index covers the internal nodes too.
    for (nonlinear_capacitor* c : devices) {
        static_cast<void>(c->preprocess(300.15, circuit.get()));
        c->create_internal_nodes(circuit.get());
        static_cast<void>(c->get_stamp(store, circuit.get()));
        for (std::uint64_t k = 0; k < c->node_indices.size(); ++k) {
            last = std::max(last, c->node(k));
        }
    }
    // One entry for each index from 0 to last, so no device node reads past the end; starting last
    // at 0 keeps x[0] valid even with no devices. Index 0 is held at 0 V and the rest at 0.7 V.
    // With both controlling voltages at 0.7, C is 1e-12 * (1 + 0.7 + 0.35) = 2.05e-12.
    std::vector<double> x(last + 1, 0.7);
    x[0] = 0.0;
    voltaic::devices::device_input input;
    double sum = 0.0;
    for (auto _ : state) {
        for (nonlinear_capacitor* c : devices) {
            c->evaluate_all(x.data(), input);
            // Adding up a result of each evaluation, and handing the sum to DoNotOptimize after
            // the loop, keeps the work from being discarded as unused.
            sum += c->charge_entry();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["s_per_device"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(bm_nonlinear_capacitor)->Name("nlcap")->Arg(1000)->Unit(benchmark::kMillisecond);

// The timed part copies a resistor and a capacitor that were default constructed outside any
// circuit, so nothing is registered first. The inductor and the two sources contribute only their
// sizeof.
void bm_sizes(benchmark::State& state) {
    namespace pd = voltaic::plugin::device;
    pd::resistor const r;
    pd::capacitor const c;
    for (auto _ : state) {
        pd::resistor r_copy(r);
        pd::capacitor c_copy(c);
        benchmark::DoNotOptimize(r_copy);
        benchmark::DoNotOptimize(c_copy);
    }
    // These are compile-time object sizes in bytes; memory that a device holds on the heap is not
    // included, unlike the usage report behind bytes_per_device in the mesh benchmark, which asks
    // the device container itself.
    state.counters["device_base"] = static_cast<double>(sizeof(voltaic::devices::device));
    state.counters["resistor"] = static_cast<double>(sizeof(pd::resistor));
    state.counters["capacitor"] = static_cast<double>(sizeof(pd::capacitor));
    state.counters["inductor"] = static_cast<double>(sizeof(pd::inductor));
    state.counters["vsource"] = static_cast<double>(sizeof(pd::vsource));
    state.counters["isource"] = static_cast<double>(sizeof(pd::isource));
}
BENCHMARK(bm_sizes)->Name("sizes");

} // namespace
