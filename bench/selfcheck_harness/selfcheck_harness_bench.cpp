// The device-model check harness against the device check fixture, on 10^4 golden sets.
//   harness/<kind>   one dc_test over a golden file of 10^4 sets: each line read, parsed, the
//                    device evaluated (evaluate_dc) at its voltage, the current copied into the
//                    check and compared, one or more lines printed per set;
//   fixture/<kind>   the same 10^4 evaluations and comparisons through the fixture's named
//                    outputs (voltaic_test::device_check::outputs), the values given in code.
// Standard output goes to a file under the temporary folder for both (the harness's lines are
// its cost); counters: sets_per_s, and failures (the harness's failed runs, the fixture's
// failed sets; 0 when the closed forms hold).
// Each side reads the output through a results record and the manifest's reader made once per
// driver call: the fixture's call is one set, the harness's dc_test all 10^4 (the check
// program makes them in set_node_index, which a driver calls once before its sets).
// Kinds: a 1 kOhm resistor (i = v / 1000) and a diode with is = 1e-14 at 27 degrees Celsius
// (id = is * (e^(v/vt) - 1) + gmin * v), v from 0.6 to 0.7 V.
// Aim: the harness within 1.2x of the fixture.
#include "voltaic/testing/device_tester.h"
#include "voltaic/testing/one_device.h"
#include "voltaic/testing/test.h"

#include "voltaic_test/device_check.h"

#include "voltaic/circuit/results.h"
#include "voltaic/devpack_common/resistor.h"
#include "voltaic/devpack_diode/diode.h"

#include <granite/circuit/flattened/device_info/manifest.h>

#include <benchmark/benchmark.h>
#include <boost/any.hpp>

#include <algorithm>
#include <limits>
#include <memory>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using voltaic::device_tester;
using voltaic::one_device;
using voltaic::test;
using voltaic::devices::device;

constexpr int csSets = 10000;
constexpr double csVt = 8.617086918058125e-5 * 300.15;
constexpr double csIs = 1e-14;
constexpr double csGmin = 1e-12;

struct kind_case {
    char const* kind;
    char const* output; // the fixture's output and the check's value
    one_device::params instance;
    one_device::params card;
    double (*expected)(double v);
};

kind_case const nsResistor{
    "resistor", "i", {{"r", 1000.0}}, {}, [](double v) { return v / 1000.0; }};
kind_case const nsDiode{"diode", "id", {}, {{"is", csIs}}, [](double v) {
                            return csIs * std::expm1(v / csVt) + csGmin * v;
                        }};

void register_kinds() {
    static bool const done = [] {
        voltaic::plugin::device::resistor::init_device();
        voltaic::plugin::device::diode::init_device();
        return true;
    }();
    static_cast<void>(done);
}

double volts(int k) {
    return 0.6 + 0.1 * static_cast<double>(k) / csSets;
}

using reader = double (*)(device const&, voltaic::solver::results const&);

// The reader of the device's named real output, found as the fixture finds it; null when the
// kind has no such output.
reader find_reader(device const& d, std::string const& name) {
    granite::circuit::device_info::manifest const& described = d.get_device_info_manifest();
    auto const& table = described.real_outputs.parameters.empty() && described.related != nullptr
                            ? described.related->real_outputs
                            : described.real_outputs;
    auto const found = table.parameters.find(name);
    if (found == table.parameters.end()) {
        return nullptr;
    }
    auto const* f = boost::any_cast<reader>(&found->second.reader);
    return f == nullptr ? nullptr : *f;
}

// What the check program keeps for one driver call, as the fixture keeps it for one of its
// calls: the results record the output is read through and the output's reader. Made in
// set_node_index, which every driver call makes once before its golden sets.
struct output_reader {
    std::unique_ptr<voltaic::solver::results> results;
    reader read = nullptr;

    void prepare(device const& d, std::string const& name, std::size_t size) {
        results = std::make_unique<voltaic::solver::results>(1, 1);
        results->size = size;
        results->allocate_solution_mem();
        read = find_reader(d, name);
    }
    // The output after an evaluation at `x`.
    double value(device const& d, double const* x) const {
        if (read == nullptr) {
            return std::numeric_limits<double>::quiet_NaN();
        }
        std::copy(x, x + results->size, results->solutions[0]);
        return read(d, *results);
    }
};

// Standard output into a file for the life of the object.
struct stdout_to_file {
    fs::path path;
    std::ofstream sink;
    std::streambuf* was;
    explicit stdout_to_file(std::string const& tag)
        : path(fs::temp_directory_path() /
               ("selfcheck_harness_" + tag + "_" + std::to_string(getpid()) + ".txt")),
          sink(path), was(std::cout.rdbuf(sink.rdbuf())) {}
    ~stdout_to_file() {
        std::cout.rdbuf(was);
        sink.close();
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    stdout_to_file(stdout_to_file const&) = delete;
    stdout_to_file& operator=(stdout_to_file const&) = delete;
};

void harness(benchmark::State& state, kind_case const& k) {
    register_kinds();
    one_device d(k.kind, {"a", "b"}, k.instance, k.card);
    if (!d.built()) {
        state.SkipWithError(("no device: " + d.failed_step()).c_str());
        return;
    }
    fs::path const golden =
        fs::temp_directory_path() / ("selfcheck_harness_golden_" + std::string(k.kind) + "_" +
                                     std::to_string(getpid()) + ".txt");
    {
        std::ofstream out(golden);
        out.precision(17);
        for (int s = 0; s < csSets; ++s) {
            out << "v=" << volts(s) << " " << k.output << "=" << k.expected(volts(s)) << "\n";
        }
    }
    device_tester h;
    test* t = h.create_test("c");
    t->rel_tol = 1e-6;
    t->abs_tol = 1e-9;
    t->golden_files = {golden.string()};
    std::string const output = k.output;
    output_reader out;
    h.set_node_index = [&out, &output](device& dev) {
        out.prepare(dev, output, device_tester::csSolutionSize);
    };
    double const* solution = nullptr;
    h.set_solution_array = [&solution](double* x, test& check, device& dev) {
        solution = x;
        x[dev.node_indices[0]] = check.golden.at("v");
        x[dev.node_indices[1]] = 0.0;
    };
    h.set_device_status = [](voltaic::devices::device_input&, test&) {};
    int failures = 0;
    h.set_testing = [&output, &out, &solution](device& dev, test& check) {
        check.parameters = {{output, out.value(dev, solution)}};
    };
    {
        stdout_to_file quiet(k.kind);
        for (auto _ : state) {
            t->golden_state = test::evGoldenFiles;
            failures += h.dc_test("c", d.device()) ? 0 : 1;
        }
    }
    std::error_code ignored;
    fs::remove(golden, ignored);
    state.counters["sets_per_s"] = benchmark::Counter(
        static_cast<double>(csSets), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["failures"] = failures;
}

void fixture(benchmark::State& state, kind_case const& k) {
    register_kinds();
    voltaic_test::device_check c(k.kind, {"a", "b"}, k.instance, k.card);
    if (!c.built()) {
        state.SkipWithError(("no device: " + c.failed_step()).c_str());
        return;
    }
    std::vector<voltaic_test::device_check::bias> points;
    std::vector<double> expected;
    for (int s = 0; s < csSets; ++s) {
        points.push_back({"set " + std::to_string(s), {volts(s), 0.0}});
        expected.push_back(k.expected(volts(s)));
    }
    int failures = 0;
    {
        stdout_to_file quiet(std::string(k.kind) + "_fixture");
        for (auto _ : state) {
            for (int s = 0; s < csSets; ++s) {
                auto const r = c.outputs(points[s], {{k.output, expected[s], 1e-6}},
                                         voltaic_test::device_check::evDc);
                failures += r.ok() ? 0 : 1;
            }
        }
    }
    state.counters["sets_per_s"] = benchmark::Counter(
        static_cast<double>(csSets), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["failures"] = failures;
}

void harness_resistor(benchmark::State& state) {
    harness(state, nsResistor);
}
void harness_diode(benchmark::State& state) {
    harness(state, nsDiode);
}
void fixture_resistor(benchmark::State& state) {
    fixture(state, nsResistor);
}
void fixture_diode(benchmark::State& state) {
    fixture(state, nsDiode);
}

} // namespace

BENCHMARK(harness_resistor)->Name("harness/resistor")->Unit(benchmark::kMillisecond);
BENCHMARK(fixture_resistor)->Name("fixture/resistor")->Unit(benchmark::kMillisecond);
BENCHMARK(harness_diode)->Name("harness/diode")->Unit(benchmark::kMillisecond);
BENCHMARK(fixture_diode)->Name("fixture/diode")->Unit(benchmark::kMillisecond);
