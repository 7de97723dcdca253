// N devices of one plug-in kind set up as the engine sets them up, for the device packs'
// evaluation benchmarks: one model card run through the kind's preprocessor, the devices
// created from the card, preprocessed at 27 C, with their internal nodes and stamps, and a
// solution vector over all nodes (zero) that the benchmark fills with its biases. Nothing of
// the set-up is timed by the caller.
//
//   device_bank b(&diode::init_device, "diode", {{"is", 1e-14}, {"tnom", 27.0}}, n,
//                 [](std::int64_t i) { return device_bank::pins{{"a" + std::to_string(i), "p"},
//                 {"0", "n"}}; });
//   ... b.x[d.node(k)] = bias ...
//   bench_support::evaluate_in_parallel(state, b, threads);
#pragma once

#include <voltaic/base/device_input.h>
#include <voltaic/base/sim_interface_server.h>
#include <voltaic/solver/circuit.h>

#include <granite/circuit/flattened/flattened.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench_support {

class device_bank {
public:
    // (net, pin name) of one device, in the kind's pin order.
    using pins = std::vector<std::pair<std::string, std::string>>;

    // `init_kind` registers the kind (run once per process, with the simulator's options,
    // before anything reads them); the devices are named "<kind's first letter><i>" on the
    // card "bank_card" of polarity n, with the pins `pins_of(i)`.
    device_bank(void (*init_kind)(), std::string const& kind,
                std::vector<std::pair<char const*, double>> const& card, std::int64_t n,
                std::function<pins(std::int64_t)> const& pins_of);

    device_bank(device_bank const&) = delete;
    device_bank& operator=(device_bank const&) = delete;

    // The name of device i, as find_device takes it.
    [[nodiscard]] std::string name(std::int64_t i) const;

    bool registered; // first: the options exist before the device input reads them
    granite::circuit::flattened fc;
    voltaic::simulation_impl::sim_interface_server server;
    voltaic::solver::circuit c;
    std::vector<double> x;                // one value per node, ground included
    voltaic::devices::device_input input; // gmin 1e-12, limiting on
    std::int64_t count = 0;

private:
    std::string prefix_;
};

// The benchmark loop: evaluate_all of every device of the group "nonlinear" through the
// engine's parallel evaluation visitor on at most `threads` threads, once per iteration; the
// counters "devices" and "s_per_device" (seconds per device evaluation, printed with an SI
// prefix: 60n is 60 ns).
void evaluate_in_parallel(benchmark::State& state, device_bank& b, std::size_t threads);

} // namespace bench_support
