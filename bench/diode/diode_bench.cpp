// The diode at scale.
//   eval/N/threads   one full evaluation (static characteristic, charge, gmin, multiplicity)
//                    of N diodes with series resistance and capacitance, through the engine's
//                    parallel evaluation visitor over the diode container; counter s_per_diode.
//                    The set-up (preprocessing, nodes, stamps) is not timed. Forward biased
//                    (0.55 to 0.65 V, above fc·vj: the charge is the linear continuation).
//   eval_reverse/N   the same on one thread, reverse biased (-0.5 to -5 V: the depletion
//                    charge's power law), where a rectifier's diodes spend most of a period.
//   ladder_dc        a 1000-point DC sweep of a 100-stage diode ladder (100 Ω and a diode per
//                    stage) through the run command, wall time of the whole process;
//   ngspice_ladder   the same circuit in ngspice -b (Debian's, as a separate program), with
//                    the same gmin; skipped when ngspice cannot be started.
// Aims: per-diode evaluation within 1.2x of ngspice's device load; 1e5 diodes at least 3x
// faster on 8 threads than on 1.
#include "voltaic/devpack_diode/diode.h"

#include <voltaic/base/device_input.h>
#include <voltaic/devices/evaluation_visitors.h>
#include <voltaic/simulation/option_table.h>
#include <voltaic/base/sim_interface_server.h>
#include <voltaic/solver/circuit.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/models.h>
#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/nodes.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <granite/util/status.h>
#include <osprey/options.h>
#include <osprey/platform/process.h>

#include <benchmark/benchmark.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace gc = granite::circuit;
namespace fs = std::filesystem;
using voltaic::plugin::device::diode;

bool register_once()
{
    static bool const done = [] {
        voltaic::register_options(osprey::options::instance());
        diode::init_device();
        return true;
    }();
    return done;
}

// N diodes, each from its own net to ground, set up as the engine sets them up.
struct bank {
    explicit bank(std::int64_t n, bool reverse = false)
    {
        fc.add_subcircuit("", gc::subcircuit());
        auto& names = fc.get_names().get_map(gc::id::evModel);
        gc::model* card = fc.get_models().create_model_full(names.add_name("dmod"), 64);
        card->set_name("dmod");
        card->set_parameter_table(&gc::devices::get_model_parameter_table("diode"));
        card->set_preprocessor(gc::devices::get_model_preprocessor("diode"));
        for (auto const& [key, value] : {std::pair{"is", 1e-14}, {"rs", 10.0}, {"cjo", 1e-12}, {"tt", 1e-9}, {"tnom", 27.0}}) {
            card->get_scope().set_param(key, value, false);
        }
        static_cast<void>(card->extract_parameters(true));
        for (std::int64_t i = 0; i < n; ++i) {
            gc::expansion::full_device d("d" + std::to_string(i), "");
            d.master = "diode";
            d.model = "dmod";
            d.pins.emplace_back("a" + std::to_string(i), "p");
            d.pins.emplace_back("0", "n");
            granite::status status;
            static_cast<void>(fc.create_device(d, status));
        }
        fc.get_topology_graph().update_device_mapping(fc.get_devices().optimize_devices());
        fc.get_devices().update_device_groups();
        c.sim_interface = &server;
        c.fc = &fc;
        c.temperature = 300.15;
        static_cast<void>(c.preprocess());
        c.create_internal_nodes();
        static_cast<void>(c.stamp_devices());
        count = n;
        x.assign(static_cast<std::size_t>(2 * n + 2), 0.0);
        for (std::size_t k = 1; k < x.size(); ++k) {
            x[k] = reverse ? -0.5 - 4.5e-2 * static_cast<double>(k % 100) : 0.55 + 1e-3 * static_cast<double>(k % 100);
        }
        input.device_gmin = 1e-12;
        input.mode_flags = voltaic::devices::device_input::evLimiting;
    }
    bool registered = register_once(); // the options before the device input reads them
    gc::flattened fc;
    voltaic::simulation_impl::sim_interface_server server;
    voltaic::solver::circuit c;
    std::vector<double> x;
    voltaic::devices::device_input input;
    std::int64_t count = 0;
};

void eval_bank(benchmark::State& state, bank& b)
{
    ::tbb::global_control const limit(::tbb::global_control::max_allowed_parallelism,
                                      static_cast<std::size_t>(state.range(1)));
    voltaic::devices::evaluate_all_visitor v(b.x.data(), b.input);
    for (auto _ : state) {
        b.fc.get_devices().parallel_foreach_group("nonlinear", v);
        benchmark::ClobberMemory();
    }
    state.counters["diodes"] = static_cast<double>(b.count);
    // Seconds per diode evaluation (printed with an SI prefix: 60n is 60 ns).
    state.counters["s_per_diode"] = benchmark::Counter(
        static_cast<double>(b.count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void eval(benchmark::State& state)
{
    bank b(state.range(0));
    eval_bank(state, b);
}

void eval_reverse(benchmark::State& state)
{
    bank b(state.range(0), true);
    eval_bank(state, b);
}

struct scratch {
    fs::path dir = fs::temp_directory_path() / ("devpack_diode_bench_" + std::to_string(::getpid()));
    scratch()
    {
        fs::create_directories(dir);
        std::ostringstream stages;
        for (int i = 0; i < 100; ++i) {
            stages << "R" << i << " n" << i << " n" << i + 1 << " 100\n";
            stages << "D" << i << " n" << i + 1 << " 0 dmod\n";
        }
        std::ofstream(dir / "ladder.vlt") << "Diode ladder\nV1 n0 0 dc 10\n" << stages.str()
                                          << ".MODEL dmod D (is=1e-14 tnom=27)\n.DC V1 0 9.99 0.01\n"
                                          << ".PUNCH DC V(n100)\n.END\n";
        std::ofstream(dir / "ladder.cir") << "Diode ladder\nV1 n0 0 dc 10\n" << stages.str()
                                          << ".model dmod d (is=1e-14)\n.options gmin=1e-12\n"
                                          << ".dc v1 0 9.99 0.01\n.print dc v(n100)\n.end\n";
    }
    scratch(scratch const&) = delete;
    scratch& operator=(scratch const&) = delete;
    ~scratch() { fs::remove_all(dir); }
};

void run_program(benchmark::State& state, std::vector<std::string> const& command)
{
    scratch s;
    for (auto _ : state) {
        osprey::platform::process p;
        osprey::platform::process::options o;
        o.working_directory = s.dir.string();
        if (!p.start(command, o)) {
            state.SkipWithError(("not started: " + p.get_error()).c_str());
            break;
        }
        std::string const output = p.read_all();
        int const code = p.wait();
        if (code != 0) {
            state.SkipWithError(("ended with " + std::to_string(code) + ": " + output.substr(0, 2000)).c_str());
            break;
        }
        benchmark::DoNotOptimize(output.size());
    }
}

void ladder_dc(benchmark::State& state)
{
    run_program(state, {OSPREY_BUILD_ROOT "/bin/osprey", "--plugin", "voltaic", "ladder.vlt", "-o", "none"});
}

void ngspice_ladder(benchmark::State& state) { run_program(state, {"ngspice", "-b", "ladder.cir"}); }

double minimum(std::vector<double> const& v) { return *std::min_element(v.begin(), v.end()); }

} // namespace

BENCHMARK(eval)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 2, 4, 8}})
    ->ArgNames({"n", "threads"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(eval_reverse)
    ->ArgsProduct({{1000, 100000}, {1}})
    ->ArgNames({"n", "threads"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(ladder_dc)->Iterations(1)->Repetitions(3)->ComputeStatistics("min", minimum)->Unit(benchmark::kMillisecond);
BENCHMARK(ngspice_ladder)->Iterations(1)->Repetitions(3)->ComputeStatistics("min", minimum)->Unit(benchmark::kMillisecond);
