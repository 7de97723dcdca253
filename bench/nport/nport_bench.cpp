// The n-port at scale.
//   nport_ftd/N/P/dense   one recursive-convolution step (conductances, history, currents) of
//   nport_ftd/N/P/block   an N-port with P poles (a third of them in conjugate pairs) in the
//                         dense matrices the block form stands for, and in the block form at a
//                         fixed step; counter allocs = heap allocations per step (counted by
//                         the replaced operator new). Aim: 4 ports x 30 poles at most 5 us,
//                         no allocation.
//   nport_ladder/S        a 1 us transient (1 ns steps) of a ladder of S sections, each 50 ohm
//                         in series and the one-port 100 ohm || (50 ohm + 1 nF) to ground as a
//                         "type=1" n-port (no compiler), through the run command (S = 1e4
//                         for a quick look, 1e5 for the aim);
//   subckt_ladder         the same with each n-port replaced by its lumped subcircuit;
//   ngspice_ladder        the subcircuit ladder in ngspice -b (Debian's, a separate program).
//                         Aim: nport_ladder no slower than subckt_ladder; the waveforms agree
//                         within 1e-3 of the swing (checked by the test suite on one section).
//   nport_conv/T          the convolution method of the one-port over T accepted points:
//                         time per step (evaluation and acceptance) and the bytes the element
//                         holds at the end (counter bytes).
#include "voltaic/devpack_nport/nport.h"

#include "voltaic_test/device_check.h"

#include <voltaic/base/device_input.h>
#include <voltaic/sources/breakpoints.h>

#include <osprey/platform/process.h>
#include <prfapi/fitting_results.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {
std::atomic<std::uint64_t> allocations{0};
}

// Counting replacements of the global allocation functions (process wide). They pair operator
// new with free by design, which GCC flags once it inlines them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;
using cplx = std::complex<double>;
using voltaic::devices::device_input;
using voltaic::plugin::device::nport;

// The bench's files, in a directory of the process removed when the process ends.
fs::path scratch_dir() {
    struct directory {
        fs::path path;
        directory()
            : path(fs::temp_directory_path() / ("nport_bench_" + std::to_string(::getpid()))) {
            fs::create_directories(path);
        }
        directory(directory const&) = delete;
        directory& operator=(directory const&) = delete;
        ~directory() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    };
    static directory const dir;
    return dir.path;
}

// N ports, P poles (every third pole position a conjugate pair), random residues.
fs::path random_fit(std::uint64_t n, std::uint64_t p) {
    std::mt19937 gen(42);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    prfapi::fitting_results r;
    r.num_ports = n;
    while (r.poles.size() < p) {
        double const sigma = -1e8 * (1.0 + static_cast<double>(r.poles.size()));
        if (r.poles.size() % 3 == 1 && r.poles.size() + 2 <= p) {
            r.poles.emplace_back(sigma, 3e9);
            r.poles.emplace_back(sigma, -3e9);
        } else {
            r.poles.emplace_back(sigma, 0.0);
        }
    }
    r.num_poles = p;
    r.frequencies = {1e6, 1e7, 1e8};
    r.num_frequencies = 3;
    for (std::uint64_t key = 0; key < n * n; ++key) {
        auto& res = r.residues[key];
        for (std::uint64_t k = 0; k < p; ++k) {
            if (r.poles[k].imag() < 0.0) {
                res.push_back(std::conj(res.back()));
            } else {
                res.emplace_back(1e6 * u(gen), r.poles[k].imag() == 0.0 ? 0.0 : 1e6 * u(gen));
            }
        }
        r.dconsts.push_back(0.01);
        r.dc.push_back(0.01);
        r.s_dc.push_back(0.0);
        for (int f = 0; f < 3; ++f) {
            r.measured_y[key].emplace_back(0.01, 0.0);
            r.measured_s[key].emplace_back(0.3, 0.0);
        }
    }
    fs::path const path =
        scratch_dir() / ("fit_" + std::to_string(n) + "_" + std::to_string(p) + ".prf");
    r.write_result_file(path.string());
    return path;
}

std::unique_ptr<voltaic_test::device_check>
element(fs::path const& file, std::uint64_t n,
        std::vector<std::pair<std::string, std::string>> texts = {}) {
    static bool const registered = [] {
        nport::init_device();
        return true;
    }();
    static_cast<void>(registered);
    std::vector<std::string> nets;
    for (std::uint64_t k = 0; k < n; ++k) {
        nets.push_back("p" + std::to_string(k));
        nets.push_back("0");
    }
    texts.emplace_back("file", file.string());
    return std::make_unique<voltaic_test::device_check>(
        "nport", nets,
        voltaic_test::device_check::params{
            {"type", 1.0}, {"granite::nport_num_pins", 2.0 * static_cast<double>(n)}},
        voltaic_test::device_check::params{}, granite::circuit::model::evNType, false,
        granite::language::evIdVoltaic3, 300.15, texts);
}

device_input transient(double t) {
    device_input in;
    in.analysis_kind = device_input::evTran;
    in.phase = device_input::evRunning;
    in.time = t;
    return in;
}

void nport_ftd(benchmark::State& state) {
    auto const n = static_cast<std::uint64_t>(state.range(0));
    auto const p = static_cast<std::uint64_t>(state.range(1));
    bool const dense = state.range(2) == 0;
    auto check = element(random_fit(n, p), n);
    if (!check->built()) {
        state.SkipWithError(check->failed_step().c_str());
        return;
    }
    auto& e = dynamic_cast<nport&>(check->device());
    std::vector<double> x(4 * n + 8, 0.3);
    x[0] = 0.0;
    voltaic::analysis::breakpoints none;
    e.accept_timepoint(x.data(), transient(0.0), none);
    e.nport_ftd(1e-10, x.data());
    std::uint64_t const before = allocations.load();
    std::uint64_t steps = 0;
    for (auto _ : state) {
        if (dense) {
            e.nport_ftd_dense(1e-10, x.data());
        } else {
            e.nport_ftd(1e-10, x.data());
        }
        benchmark::DoNotOptimize(e.port_current(0));
        ++steps;
    }
    state.counters["allocs"] =
        static_cast<double>(allocations.load() - before) / static_cast<double>(steps);
}

// The ladder's netlists: S sections; the n-port reads the one-port's fitting results file.
struct ladder {
    fs::path dir;
    explicit ladder(int sections) {
        dir = scratch_dir() / ("ladder_" + std::to_string(sections));
        fs::create_directories(dir);
        prfapi::fitting_results r;
        r.num_ports = 1;
        r.num_poles = 1;
        r.poles = {cplx(-2e7, 0.0)};
        r.residues[0] = {cplx(-4e5, 0.0)};
        r.dconsts = {0.03};
        r.dc = {0.01};
        r.s_dc = {1.0 / 3.0};
        r.frequencies = {2e3 * M_PI, 2e9 * M_PI};
        r.num_frequencies = 2;
        for (double w : r.frequencies) {
            cplx const y = 0.03 - 4e5 / (cplx(0.0, w) + 2e7);
            r.measured_y[0].push_back(y);
            r.measured_s[0].push_back((1.0 - 50.0 * y) / (1.0 + 50.0 * y));
        }
        r.write_result_file((dir / "rc1.prf").string());
        std::ostringstream nports;
        std::ostringstream lumped;
        for (int i = 0; i < sections; ++i) {
            std::string const a = "n" + std::to_string(i);
            std::string const b = "n" + std::to_string(i + 1);
            nports << "R" << i << " " << a << " " << b << " 50\n"
                   << "S" << i << " " << b << " 0 file=\"rc1.prf\" type=1\n";
            lumped << "R" << i << " " << a << " " << b << " 50\n"
                   << "X" << i << " " << b << " one\n";
        }
        std::string const sub = ".SUBCKT one a\nRa a 0 100\nRb a m 50\nCb m 0 1n\n.ENDS\n";
        std::string const source = "V1 n0 0 PULSE(0 1 0 1n 1n 10u 20u)\n";
        std::ofstream(dir / "nport.vlt")
            << "N-port ladder\n"
            << source << nports.str() << ".TRAN 1n 1u stepctrl=const\n.END\n";
        std::ofstream(dir / "subckt.vlt")
            << "Subcircuit ladder\n"
            << source << sub << lumped.str() << ".TRAN 1n 1u stepctrl=const\n.END\n";
        std::ofstream(dir / "ladder.cir")
            << "Subcircuit ladder\n"
            << source << ".subckt one a\nRa a 0 100\nRb a m 50\nCb m 0 1n\n.ends\n"
            << lumped.str() << ".tran 1n 1u 0 1n\n.print tran v(n1)\n.end\n";
    }
};

void run_program(benchmark::State& state, std::vector<std::string> const& command) {
    // One ladder per size: a process that runs both sizes must not reuse the first one.
    static std::map<int, std::unique_ptr<ladder const>> made;
    auto& slot = made[static_cast<int>(state.range(0))];
    if (!slot) {
        slot = std::make_unique<ladder const>(static_cast<int>(state.range(0)));
    }
    ladder const& l = *slot;
    for (auto _ : state) {
        osprey::platform::process p;
        osprey::platform::process::options o;
        o.working_directory = l.dir.string();
        if (!p.start(command, o)) {
            state.SkipWithError(("not started: " + p.get_error()).c_str());
            break;
        }
        std::string const output = p.read_all();
        int const code = p.wait();
        if (code != 0) {
            state.SkipWithError(
                ("ended with " + std::to_string(code) + ": " + output.substr(0, 2000)).c_str());
            break;
        }
        benchmark::DoNotOptimize(output.size());
    }
}

void nport_ladder(benchmark::State& state) {
    run_program(
        state, {OSPREY_BUILD_ROOT "/bin/osprey", "--plugin", "voltaic", "nport.vlt", "-o", "none"});
}
void subckt_ladder(benchmark::State& state) {
    run_program(state, {OSPREY_BUILD_ROOT "/bin/osprey", "--plugin", "voltaic", "subckt.vlt", "-o",
                        "none"});
}
void ngspice_ladder(benchmark::State& state) {
    run_program(state, {"ngspice", "-b", "ladder.cir"});
}

// The one-port's measured data on a log grid from 1 kHz to 1 GHz, for the convolution method.
fs::path measured_one_port() {
    prfapi::fitting_results r;
    r.num_ports = 1;
    r.dc = {0.01};
    r.dconsts = {0.0};
    r.s_dc = {0.0};
    for (int k = 0; k <= 60; ++k) {
        double const w = 2.0 * M_PI * 1e3 * std::pow(10.0, k / 10.0);
        cplx const y = 0.03 - 4e5 / (cplx(0.0, w) + 2e7);
        r.frequencies.push_back(w);
        r.measured_y[0].push_back(y);
        r.measured_s[0].push_back((1.0 - 50.0 * y) / (1.0 + 50.0 * y));
    }
    r.num_frequencies = r.frequencies.size();
    r.residues[0] = {};
    fs::path const path = scratch_dir() / "measured.prf";
    r.write_result_file(path.string());
    return path;
}

void nport_conv(benchmark::State& state) {
    auto const points = static_cast<std::uint64_t>(state.range(0));
    auto check = element(measured_one_port(), 1, {{"method", "convolution"}});
    if (!check->built()) {
        state.SkipWithError(check->failed_step().c_str());
        return;
    }
    auto& e = dynamic_cast<nport&>(check->device());
    std::vector<double> x(8, 0.0);
    voltaic::analysis::breakpoints none;
    double const h = 1e-10;
    for (auto _ : state) {
        state.PauseTiming();
        e.accept_timepoint(x.data(), transient(0.0), none);
        state.ResumeTiming();
        double t = 0.0;
        for (std::uint64_t k = 1; k <= points; ++k) {
            t = static_cast<double>(k) * h;
            x[e.node(0)] = std::sin(2e7 * t);
            e.evaluate_all(x.data(), transient(t));
            e.accept_timepoint(x.data(), transient(t), none);
        }
        benchmark::DoNotOptimize(e.port_current(0));
    }
    state.counters["s_per_step"] = benchmark::Counter(
        static_cast<double>(points),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes"] = static_cast<double>(e.get_dev_mem_usage());
}

double minimum(std::vector<double> const& v) {
    return *std::min_element(v.begin(), v.end());
}

} // namespace

BENCHMARK(nport_ftd)
    ->ArgsProduct({{2, 4, 20}, {10, 30, 60}, {0, 1}})
    ->ArgNames({"n", "p", "block"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(nport_ladder)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(subckt_ladder)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ngspice_ladder)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(nport_conv)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
