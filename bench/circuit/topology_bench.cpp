// The topology check and the RC reducer at netlist scale (minimum of several runs; time per
// item is what must stay flat across the sizes).
//   topology_check/<kind>/<devices>   check_topology on a generated circuit: a resistor chain,
//                                     a 2-D resistor mesh, a random graph of four-pin
//                                     transistor-like devices with resistors and sources
//                                     (items = devices; aim linear, 1e6 devices under 2 s)
//   reducer/<kind>/<nodes>            the reducer with the callers' settings on an RC ladder
//                                     (resistor chain, a capacitor at every eighth node) and
//                                     an RC mesh (items = eliminated nodes; new_devices is the
//                                     fill-in the report carries)
//   short_loops/<loops>               the short-loop graph of separate pairs of parallel
//                                     sources, against a plain Boost breadth-first search
//                                     built from the same table
// Graphs are built before timing; each timed run uses a fresh check object or reducer.
#include "granite/circuit/flattened/device.h"
#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/nodes.h"
#include "granite/circuit/flattened/reducer/config.h"
#include "granite/circuit/flattened/reducer/engine.h"
#include "granite/circuit/flattened/reducer/report.h"
#include "granite/circuit/flattened/topology/check.h"
#include "granite/circuit/flattened/topology/dcshort_graph.h"
#include "granite/circuit/flattened/topology/graph.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>

#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using granite::circuit::id;
namespace topology = granite::circuit::topology;
namespace reducer = granite::circuit::reducer;

// A device whose hook records what a simple model of its kind would: resistors and sources
// conduct at DC, sources also drive and are voltage-defined, a transistor conducts from its
// first pin to its third.
class bench_device : public granite::circuit::device {
public:
    enum et_kind { evResistor, evCapacitor, evSource, evTransistor };

    bench_device(et_kind kind, double value) : kind_(kind), value_(value) {
        static char const* const csTypes[] = {"resistor", "capacitor", "vsource", "mos"};
        set_type_name(csTypes[kind]);
    }

    void init(granite::circuit::expansion::device const& /*expanded*/, granite::status& /*status*/,
              granite::circuit::flattened& /*circuit*/) override {}
    void check_topology(topology::graph const& graph, topology::check& check) override {
        if (kind_ == evCapacitor) {
            return;
        }
        topology::device self = graph.find_device(get_id());
        std::vector<id> nets;
        for (auto const& [pin, net] : self.get_nets(false)) {
            nets.push_back(net->get_id());
        }
        id const& a = nets.at(0);
        id const& b = nets.at(kind_ == evTransistor ? 2 : 1);
        check.dc_links[a].insert(b);
        check.dc_links[b].insert(a);
        if (kind_ == evSource) {
            check.source_links[a].insert(b);
            check.source_links[b].insert(a);
            check.const_source_links[a].insert(b);
            check.const_source_links[b].insert(a);
            check.short_loop_branches.emplace(get_id(), std::make_pair(a, b));
        }
    }
    [[nodiscard]] reducer::et_dev_type get_reducer_device_type() const override {
        return kind_ == evResistor    ? reducer::evResistor
               : kind_ == evCapacitor ? reducer::evCapacitor
                                      : reducer::evOther;
    }
    [[nodiscard]] double get_reducer_rc_val() const override { return value_; }

private:
    et_kind kind_;
    double value_;
};

// A generated circuit: names, nodes, graph and the devices the graph points at.
struct circuit {
    granite::circuit::names names;
    granite::circuit::nodes nodes;
    topology::graph graph;
    std::deque<bench_device> devices;
    std::int64_t count = 0;

    circuit() { add_net("0"); }

    id add_net(std::string const& name) {
        id const n = names.get_map(id::evNet).add_name(name);
        graph.add_net(n);
        nodes.add_node(n);
        return n;
    }
    void add(bench_device::et_kind kind, double value, std::vector<std::string> const& nets) {
        bench_device& d = devices.emplace_back(kind, value);
        d.set_id(names.get_map(id::evDevice).add_name("x" + std::to_string(count++)));
        graph.add_device(d.get_id(), &d);
        char pin = 'a';
        for (std::string const& n : nets) {
            graph.add_connection(d.get_id(), std::string(1, pin++), add_net(n), true);
        }
    }
};

std::string net_name(std::int64_t i) {
    return i == 0 ? "0" : "top.block" + std::to_string(i % 1000) + ".n" + std::to_string(i);
}

void build_chain(circuit& c, std::int64_t devices) {
    c.add(bench_device::evSource, 0.0, {net_name(1), "0"});
    for (std::int64_t i = 1; i < devices; ++i) {
        c.add(bench_device::evResistor, 1000.0, {net_name(i), net_name(i + 1)});
    }
}

void build_mesh(circuit& c, std::int64_t devices) {
    auto side = static_cast<std::int64_t>(std::sqrt(static_cast<double>(devices) / 2.0));
    side = std::max<std::int64_t>(side, 2);
    auto at = [side](std::int64_t row, std::int64_t col) { return 1 + row * side + col; };
    c.add(bench_device::evSource, 0.0, {net_name(at(0, 0)), "0"});
    for (std::int64_t row = 0; row < side; ++row) {
        for (std::int64_t col = 0; col < side; ++col) {
            if (col + 1 < side) {
                c.add(bench_device::evResistor, 100.0,
                      {net_name(at(row, col)), net_name(at(row, col + 1))});
            }
            if (row + 1 < side) {
                c.add(bench_device::evResistor, 100.0,
                      {net_name(at(row, col)), net_name(at(row + 1, col))});
            }
        }
    }
}

void build_random(circuit& c, std::int64_t devices) {
    std::mt19937_64 random(7);
    std::int64_t const nets = std::max<std::int64_t>(devices / 2, 4);
    std::uniform_int_distribution<std::int64_t> pick(0, nets - 1);
    for (std::int64_t i = 0; i < devices; ++i) {
        if (i % 50 == 0) {
            c.add(bench_device::evSource, 0.0, {net_name(pick(random)), "0"});
        } else if (i % 3 == 0) {
            c.add(bench_device::evResistor, 1e4, {net_name(pick(random)), net_name(pick(random))});
        } else {
            c.add(bench_device::evTransistor, 0.0,
                  {net_name(pick(random)), net_name(pick(random)), net_name(pick(random)), "0"});
        }
    }
}

using builder = void (*)(circuit&, std::int64_t);

void topology_check(benchmark::State& state, builder build) {
    auto c = std::make_unique<circuit>();
    build(*c, state.range(0));
    for (auto _ : state) {
        auto check = std::make_unique<topology::check>();
        benchmark::DoNotOptimize(&check->check_topology(c->graph, c->nodes));
        state.PauseTiming();
        check.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * c->count);
    state.counters["devices"] = static_cast<double>(c->count);
}

// A resistor chain between two sources with a capacitor to ground at every eighth node.
void build_ladder(circuit& c, std::int64_t nodes) {
    c.add(bench_device::evSource, 0.0, {net_name(1), "0"});
    c.add(bench_device::evSource, 0.0, {net_name(nodes), "0"});
    for (std::int64_t i = 1; i < nodes; ++i) {
        c.add(bench_device::evResistor, 10.0, {net_name(i), net_name(i + 1)});
        if (i % 8 == 0) {
            c.add(bench_device::evCapacitor, 1e-15, {net_name(i), "0"});
        }
    }
}

// A resistor mesh held at its corners, a capacitor to ground at every fifth node.
void build_rc_mesh(circuit& c, std::int64_t nodes) {
    auto side = static_cast<std::int64_t>(std::sqrt(static_cast<double>(nodes)));
    auto at = [side](std::int64_t row, std::int64_t col) { return 1 + row * side + col; };
    for (std::int64_t corner : {at(0, 0), at(side - 1, side - 1)}) {
        c.add(bench_device::evSource, 0.0, {net_name(corner), "0"});
    }
    for (std::int64_t row = 0; row < side; ++row) {
        for (std::int64_t col = 0; col < side; ++col) {
            if (col + 1 < side) {
                c.add(bench_device::evResistor, 50.0,
                      {net_name(at(row, col)), net_name(at(row, col + 1))});
            }
            if (row + 1 < side) {
                c.add(bench_device::evResistor, 50.0,
                      {net_name(at(row, col)), net_name(at(row + 1, col))});
            }
            if (at(row, col) % 5 == 0) {
                c.add(bench_device::evCapacitor, 2e-15, {net_name(at(row, col)), "0"});
            }
        }
    }
}

void reduce(benchmark::State& state, builder build) {
    auto c = std::make_unique<circuit>();
    build(*c, state.range(0));
    reducer::value_config const settings = reducer::value_config::standard();
    std::size_t eliminated = 0;
    std::size_t made = 0;
    for (auto _ : state) {
        auto out = std::make_unique<reducer::report>();
        auto run = std::make_unique<reducer::engine>(c->graph, settings, *out);
        run->run_reducer();
        eliminated = out->removed_nodes.size();
        made = out->new_devices.size();
        state.PauseTiming();
        run.reset();
        out.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(eliminated));
    state.counters["eliminated"] = static_cast<double>(eliminated);
    // The fill-in the eliminations left behind: a mesh's later eliminations meet wider nodes,
    // so its time per eliminated node follows this figure rather than the size.
    state.counters["new_devices"] = static_cast<double>(made);
}

// Separate pairs of parallel sources: one loop per pair.
topology::dcshort_graph::branch_table loop_table(granite::circuit::names& names,
                                                 std::int64_t loops) {
    topology::dcshort_graph::branch_table table;
    for (std::int64_t i = 0; i < loops; ++i) {
        id const a = names.get_map(id::evNet).add_name("a" + std::to_string(i));
        id const b = names.get_map(id::evNet).add_name("b" + std::to_string(i));
        for (int k = 0; k < 2; ++k) {
            id const v = names.get_map(id::evDevice)
                             .add_name("v" + std::to_string(i) + "_" + std::to_string(k));
            table.emplace(v, std::make_pair(a, b));
        }
    }
    return table;
}

void short_loops(benchmark::State& state) {
    granite::circuit::names names;
    auto const table = loop_table(names, state.range(0));
    for (auto _ : state) {
        topology::dcshort_graph const shorts(table);
        benchmark::DoNotOptimize(shorts.dcshort_loops.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The reference: the same graph built from the table and searched once.
void short_loops_plain_bfs(benchmark::State& state) {
    granite::circuit::names names;
    auto const table = loop_table(names, state.range(0));
    using plain = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
    for (auto _ : state) {
        plain g;
        std::map<id, plain::vertex_descriptor> vertex_of;
        auto vertex = [&](id const& n) {
            auto const [found, added] = vertex_of.emplace(n, 0);
            if (added) {
                found->second = boost::add_vertex(g);
            }
            return found->second;
        };
        for (auto const& [device, nets] : table) {
            boost::add_edge(vertex(nets.first), vertex(nets.second), g);
        }
        std::vector<boost::default_color_type> colours(boost::num_vertices(g));
        auto colour_map =
            boost::make_iterator_property_map(colours.begin(), boost::get(boost::vertex_index, g));
        for (plain::vertex_descriptor v = 0; v < boost::num_vertices(g); ++v) {
            if (colours[v] == boost::white_color) {
                boost::breadth_first_visit(
                    g, v, boost::visitor(boost::default_bfs_visitor()).color_map(colour_map));
            }
        }
        benchmark::DoNotOptimize(colours.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK_CAPTURE(topology_check, chain, build_chain)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(topology_check, mesh, build_mesh)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(topology_check, random, build_random)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reduce, ladder, build_ladder)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reduce, mesh, build_rc_mesh)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(short_loops)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(short_loops_plain_bfs)->Arg(10000)->Unit(benchmark::kMillisecond);
