// Building the records of a flattened circuit at the scale of a large netlist.
//   names_and_nodes   per net: intern the name, look it up again, add it as a node
//                     (items per second = nets per second; aim 1e6 nets at <= 1 us each)
//   topology_fill     per two-pin device: intern the device and its nets, add the device, both
//                     nets and both connections to the topology graph, as the expansion does
// Names are generated beforehand so only the circuit's own work is timed.
#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/nodes.h"
#include "granite/circuit/flattened/topology/graph.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using granite::circuit::id;

std::vector<std::string> make_names(char const* prefix, std::int64_t count) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        // Hierarchical names of realistic length.
        out.push_back(std::string(prefix) + "x_top.x_block" + std::to_string(i % 1000) + ".n" +
                      std::to_string(i));
    }
    return out;
}

void names_and_nodes(benchmark::State& state) {
    std::vector<std::string> const nets = make_names("", state.range(0));
    for (auto _ : state) {
        auto names_ptr = std::make_unique<granite::circuit::names>();
        auto nodes_ptr = std::make_unique<granite::circuit::nodes>();
        auto& names = *names_ptr;
        auto& nodes = *nodes_ptr;
        auto& map = names.get_map(id::evNet);
        nodes.add_node(map.add_name("0"));
        for (std::string const& name : nets) {
            id const& created = map.add_name(name);
            id const& found = names.lookup_id(id::evNet, name);
            benchmark::DoNotOptimize(nodes.add_node(found));
            benchmark::DoNotOptimize(created);
        }
        benchmark::DoNotOptimize(nodes.get_num_nodes());
        // Tearing down is not part of building.
        state.PauseTiming();
        nodes_ptr.reset();
        names_ptr.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void topology_fill(benchmark::State& state) {
    std::int64_t const devices = state.range(0);
    std::vector<std::string> const device_names = make_names("r", devices);
    std::vector<std::string> const net_names = make_names("", devices);
    for (auto _ : state) {
        auto names_ptr = std::make_unique<granite::circuit::names>();
        auto graph_ptr = std::make_unique<granite::circuit::topology::graph>();
        auto& names = *names_ptr;
        auto& graph = *graph_ptr;
        auto& nets = names.get_map(id::evNet);
        auto& devs = names.get_map(id::evDevice);
        id const ground = nets.add_name("0");
        graph.add_net(ground);
        // A chain: device i from net i to net i+1, every tenth one to ground.
        for (std::int64_t i = 0; i < devices; ++i) {
            auto const at = static_cast<std::size_t>(i);
            id const& d = devs.add_name(device_names[at]);
            id const& p = nets.add_name(net_names[at]);
            id const& n =
                i % 10 == 9 ? ground : nets.add_name(net_names[(at + 1) % net_names.size()]);
            graph.add_device(d, nullptr);
            graph.add_net(p);
            graph.add_connection(d, "p", p, true);
            graph.add_net(n);
            graph.add_connection(d, "n", n, true);
        }
        benchmark::DoNotOptimize(graph.get_num_connections());
        state.PauseTiming();
        graph_ptr.reset();
        names_ptr.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * devices);
}

} // namespace

BENCHMARK(names_and_nodes)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(topology_fill)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
