// The lossless line in the time domain, 100 lines with td = 10 ns and a step of 10 ps (the
// history holds a thousand points a line):
//   device/lines     per line and time point: the transient evaluation (interpolation one
//                    delay back) and the accepted point (recording, pruning, corner test).
//   circuit/lines    per time point: the Newton iteration of the time-stepping phase of a
//                    circuit of `lines` matched lines (source, 50 Ohm, line, 50 Ohm each, one
//                    ramped source) through the solver circuit, then the accepted point.
// Aim: the per-point time of the circuit row within that of ngspice's transient step on the
// same circuit (bench/lines/ngspice_lines.sh, same step as its maximum step).
#include "voltaic/devpack_common/resistor.h"
#include "voltaic/devpack_common/tline.h"
#include "voltaic/devpack_common/vsource.h"

#include "voltaic_test/option_guard.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/sim_interface_server.h>
#include <voltaic/circuit/results.h>
#include <voltaic/matrix/asmp.h>
#include <voltaic/newton/linsys.h>
#include <voltaic/newton/newton_op.h>
#include <voltaic/simulation/option_table.h>
#include <voltaic/solver/circuit.h>
#include <voltaic/sources/breakpoints.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <granite/util/status.h>
#include <osprey/options.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;
using voltaic::plugin::device::tline;

constexpr double csDelay = 10e-9;
// The step is a thousandth of the delay (10 ns / 10 ps), which sets how many recorded points lie
// between a wave entering a line and leaving it.
constexpr double csStep = 10e-12;

// The initialiser of the static runs on the first call only, so options and device kinds are
// registered once however many circuits are built. It has to come before the first device is
// added.
void register_once() {
    static bool const done = [] {
        voltaic::register_options(osprey::options::instance());
        voltaic::plugin::device::resistor::init_device();
        voltaic::plugin::device::vsource::init_device();
        tline::init_device();
        return true;
    }();
    static_cast<void>(done);
}

// Each pair in pins is the net first and the device's pin name second: {"s", "p"} ties pin p to
// net s. Devices that name the same net are thereby connected.
void add(gc::flattened& fc, std::string const& name, char const* kind,
         std::vector<std::pair<std::string, std::string>> const& pins,
         std::vector<std::pair<std::string, double>> const& values) {
    gc::expansion::full_device d(name, "");
    d.master = kind;
    for (auto const& [net, pin] : pins) {
        d.pins.emplace_back(net, pin);
    }
    for (auto const& [key, value] : values) {
        d.parameters.set_param(key, value, false);
    }
    granite::status status;
    static_cast<void>(fc.create_device(d, status));
}

// One source and `lines` matched lines, each behind its own 50 Ohm.
struct line_circuit {
    // The steps build on one another: devices first, then the topology mapping and device groups,
    // then preprocessing, internal nodes, stamps and the matrix. For 100 lines this makes 301
    // devices: one source and, per line, two resistors and the line itself.
    explicit line_circuit(int lines) {
        register_once();
        fc.add_subcircuit("", gc::subcircuit());
        add(fc, "vs", "vsource", {{"s", "p"}, {"0", "n"}}, {{"dc", 0.0}});
        for (int k = 0; k < lines; ++k) {
            std::string const i = std::to_string(k);
            add(fc, "rs" + i, "resistor", {{"s", "p"}, {"a" + i, "n"}}, {{"r", 50.0}});
            add(fc, "t" + i, "tline", {{"a" + i, "ip"}, {"0", "in"}, {"b" + i, "op"}, {"0", "on"}},
                {{"z0", 50.0}, {"td", csDelay}});
            add(fc, "rl" + i, "resistor", {{"b" + i, "p"}, {"0", "n"}}, {{"r", 50.0}});
        }
        fc.get_topology_graph().update_device_mapping(fc.get_devices().optimize_devices());
        fc.get_devices().update_device_groups();
        c.sim_interface = &server;
        c.fc = &fc;
        c.temperature = 300.15;
        ok = c.preprocess();
        c.create_internal_nodes();
        // The chain stops at the first step that fails, so later steps don't run on a half-built
        // circuit and ok stays false. Callers check ok before they call point().
        ok = ok && c.topology_check() == 0 && c.stamp_devices() && c.stamp_matrices() &&
             c.init_matrix(matrix, false);
        system.jacobian = &matrix;
        // The results are sized only now because equation_count is read here, after the internal
        // nodes have been created.
        results = std::make_unique<voltaic::solver::results>(1, 1);
        results->size = c.equation_count;
        results->allocate_solution_mem();
        // Devices are looked up by name once, so that the timed loops work through plain pointers
        // instead of searching by string.
        for (int k = 0; k < lines; ++k) {
            devices.push_back(dynamic_cast<tline*>(c.find_device("t" + std::to_string(k))));
        }
        source = dynamic_cast<voltaic::plugin::device::vsource*>(c.find_device("vs"));
    }

    // One time point: the ramped source, the Newton iteration, the accepted point.
    bool point(double time) {
        source->set_value(voltaic::plugin::device::evSrcDc, time < 1e-9 ? time / 1e-9 : 1.0, true);
        static_cast<void>(source->preprocess(300.15, &fc));
        c.input.analysis_kind = vd::device_input::evTran;
        c.input.phase = vd::device_input::evRunning;
        c.input.time = time;
        voltaic::newton::newton_op n(*results);
        n.init(&c, &system);
        n.setup_node_tolerance_source("pointlocal", "pointlocal");
        bool const converged = n.loop();
        // This adds up over all points, and bm_circuit divides it by the number of points at the
        // end.
        iterations += n.iterations;
        // Acceptance comes after the Newton loop, because the lines must record the solved
        // voltages of this time, not those of an intermediate iteration.
        for (tline* line : devices) {
            line->accept_timepoint(results->solutions[0], c.input, breaks);
        }
        return converged;
    }

    // Members are destroyed in reverse order, so the guard outlives everything below it. The
    // circuit holds the addresses of server and fc, and the linear system that of matrix, so those
    // stand before their users and the object must not be moved once built.
    voltaic_test::option_guard options;
    gc::flattened fc;
    voltaic::simulation_impl::sim_interface_server server;
    voltaic::solver::circuit c;
    voltaic::matrix::asmp matrix;
    voltaic::solver::linsys system;
    std::unique_ptr<voltaic::solver::results> results;
    std::vector<tline*> devices;
    voltaic::plugin::device::vsource* source = nullptr;
    voltaic::analysis::breakpoints breaks;
    std::uint64_t iterations = 0;
    bool ok = false;
};

void bm_device(benchmark::State& state) {
    auto const lines = static_cast<int>(state.range(0));
    line_circuit circuit(lines);
    if (!circuit.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    // A full delay of history first, from real solutions.
    double time = 0.0;
    // About 1200 untimed points, up to 12 ns. The ramp ends at 1 ns and its end reaches the far
    // side at 11 ns, so the voltages have settled by the time the loop starts.
    for (; time <= 1.2 * csDelay; time += csStep) {
        static_cast<void>(circuit.point(time));
    }
    // Solution and input are copied so that each timed iteration evaluates the same voltages; only
    // the time moves on, which keeps the history growing and being pruned as in a real run.
    std::vector<double> x(circuit.results->solutions[0],
                          circuit.results->solutions[0] + circuit.c.equation_count);
    vd::device_input input = circuit.c.input;
    std::uint64_t count = 0;
    for (auto _ : state) {
        input.time = time;
        for (tline* line : circuit.devices) {
            line->evaluate_all(x.data(), input);
            line->accept_timepoint(x.data(), input, circuit.breaks);
        }
        time += csStep;
        ++count;
    }
    // kIsRate divides by the measured time and kInvert turns the quotient over, which leaves
    // seconds per line and point: an iteration of 50 us over 100 lines gives 5e-7.
    state.counters["per_line_point_ns"] =
        benchmark::Counter(static_cast<double>(count * static_cast<std::uint64_t>(lines)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["history_points"] =
        static_cast<double>(circuit.devices.front()->history().points.size());
}
BENCHMARK(bm_device)->Name("device")->Arg(100)->Unit(benchmark::kMicrosecond);

void bm_circuit(benchmark::State& state) {
    auto const lines = static_cast<int>(state.range(0));
    line_circuit circuit(lines);
    if (!circuit.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    // Unlike the device case, this starts at time 0 with no history, so the ramp and the first
    // delay are part of the measurement.
    double time = 0.0;
    std::uint64_t points = 0;
    for (auto _ : state) {
        if (!circuit.point(time)) {
            state.SkipWithError("no convergence");
            return;
        }
        time += csStep;
        ++points;
    }
    // The divisor falls back to 1 so that a run without points doesn't divide by zero.
    state.counters["iterations_per_point"] =
        static_cast<double>(circuit.iterations) / static_cast<double>(points > 0 ? points : 1);
    // A plausibility value: the 50 Ohm source resistor and the matched line halve the 1 V source,
    // so the far end of the first line should settle near 0.5 V once the ramp has passed through.
    state.counters["far_end"] =
        circuit.results->solutions[0][circuit.c.find_device("t0") != nullptr
                                          ? circuit.devices.front()->node(tline::evOp)
                                          : 0];
}
// 3000 points of 10 ps cover 30 ns, three times the delay, so most points lie after the wave's
// first arrival.
BENCHMARK(bm_circuit)->Name("circuit")->Arg(100)->Unit(benchmark::kMicrosecond)->Iterations(3000);

} // namespace

BENCHMARK_MAIN();
