// The solver circuit's set-up and loads at circuit scale, on flattened circuits built through
// the device registry from test devices (a linear conductance "test_g", the nonlinear
// "test_cubic" and a voltage source):
//   mesh/N      a k x k resistor mesh (N = k^2 nodes), one source at a corner;
//   ladder/N    an RC ladder of N sections: a series conductance and a nonlinear element
//               (static and dynamic entries) to ground at every node;
//   star/N      N stages on one supply node, each a nonlinear element from the supply and a
//               conductance to ground (a rectifier bank's pattern: the supply's row and column
//               hold N + 1 entries).
// Benchmarks:
//   stamp_devices/<kind>/N, stamp_matrices/<kind>/N, init_matrix/<kind>/N
//       one set-up phase each (the earlier phases untimed); counter ns_per_device. Aim: the
//       time per device within 2x from 1e4 to 1e6. init_matrix orders and factors the matrix
//       once: on a mesh that elimination grows as N^1.5 even for the best orderings, so only
//       the ladder (the 1e6 rows) can keep its time per device. On the star, mapping the
//       stores onto the solver matrix must not walk the supply's row per entry: its time per
//       device stays flat from 1e4 to 1e5.
//   entry_bytes/<kind>/N  the stamps' memory per entry object and per reserved position (a
//       quartet reserves four matrix positions; the devices' value slots are not counted).
//       Aim: at most 64 bytes per reserved entry.
//   jacobian_load/N and plain_load/N  one full Newton Jacobian load (nonlinear loaders, clear,
//       the static stores into the ordered solver matrix, gmin damping) beside a plain loop
//       that adds the same number of doubles through an index. Aim: within 2x.
//   loader/rows/threads  the nonlinear matrix loader alone at 1499 and 1500 rows (the switch
//       to its parallel form) and at 1e6 entries, on 1 to 8 threads. Aim: 4x on 8 threads.
// One circuit lives at a time; sizes above 1e5 take minutes to build on a loaded machine.
#include "solver_test_devices.h"

#include "voltaic/base/sim_interface_server.h"
#include "voltaic/matrix/asmp.h"
#include "voltaic/simulation/option_table.h"
#include "voltaic/solver/circuit.h"

#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <osprey/options.h>

#include <benchmark/benchmark.h>

#include <tbb/global_control.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using voltaic::solver::circuit;

enum class shape { mesh, ladder, star };

// A flattened circuit, its solver circuit and the server the set-up calls.
struct bench_circuit {
    bench_circuit(shape s, std::int64_t n) {
        voltaic::register_options(osprey::options::instance());
        osprey::options::instance().set_option_as<int>("fillctrl", 1000);
        solver_test::register_solver_test_devices();
        fc = std::make_unique<granite::circuit::flattened>();
        fc->add_subcircuit("", granite::circuit::subcircuit());
        if (s == shape::mesh)
            build_mesh(n);
        else if (s == shape::ladder)
            build_ladder(n);
        else
            build_star(n);
        solver_test::finish_expansion(*fc);
        c = std::make_unique<circuit>();
        c->sim_interface = &server;
        c->fc = fc.get();
        c->temperature = 300.15;
    }

    void add(std::string const& name, char const* kind, std::string const& p, std::string const& n,
             char const* parameter, double value) {
        solver_test::add_two_pin(*fc, name, kind, p, n, parameter, value);
        ++devices;
    }
    static std::string net(std::int64_t i, std::int64_t j) {
        return "n" + std::to_string(i) + "_" + std::to_string(j);
    }
    void build_mesh(std::int64_t n) {
        auto const k = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
        for (std::int64_t i = 0; i < k; ++i)
            for (std::int64_t j = 0; j < k; ++j) {
                if (i + 1 < k)
                    add("rv" + net(i, j), "test_g", net(i, j), net(i + 1, j), "g", 1e-3);
                if (j + 1 < k)
                    add("rh" + net(i, j), "test_g", net(i, j), net(i, j + 1), "g", 1e-3);
            }
        add("v1", "vsource", net(0, 0), "0", "v", 1.0);
        add("r0", "test_g", net(k - 1, k - 1), "0", "g", 1e-3);
    }
    void build_ladder(std::int64_t n) {
        add("v1", "vsource", "l0", "0", "v", 1.0);
        for (std::int64_t i = 0; i < n; ++i) {
            std::string const a = "l" + std::to_string(i);
            std::string const b = "l" + std::to_string(i + 1);
            add("r" + std::to_string(i), "test_g", a, b, "g", 1e-3);
            add("c" + std::to_string(i), "test_cubic", b, "0", nullptr, 0.0);
        }
    }

    void build_star(std::int64_t n) {
        add("v1", "vsource", "s", "0", "v", 1.0);
        for (std::int64_t i = 0; i < n; ++i) {
            std::string const k = "k" + std::to_string(i);
            add("d" + std::to_string(i), "test_cubic", "s", k, nullptr, 0.0);
            add("r" + std::to_string(i), "test_g", k, "0", "g", 1e-3);
        }
    }

    void preprocess_and_topology() {
        c->preprocess();
        c->create_internal_nodes();
        c->topology_check();
    }

    std::unique_ptr<granite::circuit::flattened> fc;
    voltaic::simulation_impl::sim_interface_server server;
    std::unique_ptr<circuit> c;
    std::int64_t devices = 0;
};

shape shape_of(std::int64_t k) {
    return k == 0 ? shape::mesh : k == 1 ? shape::ladder : shape::star;
}
char const* label_of(std::int64_t k) {
    return k == 0 ? "mesh" : k == 1 ? "ladder" : "star";
}

void per_device(benchmark::State& state, std::int64_t devices) {
    state.counters["ns_per_device"] = benchmark::Counter(
        static_cast<double>(devices) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(label_of(state.range(0)));
}

// Times one set-up phase (0 stamp_devices, 1 stamp_matrices, 2 init_matrix); the phases before
// it and the circuit's construction and destruction are not timed.
void time_phase(benchmark::State& state, int phase) {
    std::int64_t devices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto b = std::make_unique<bench_circuit>(shape_of(state.range(0)), state.range(1));
        auto solver = std::make_unique<voltaic::matrix::asmp>();
        b->preprocess_and_topology();
        if (phase > 0)
            b->c->stamp_devices();
        if (phase > 1)
            b->c->stamp_matrices();
        devices = b->devices;
        state.ResumeTiming();
        if (phase == 0)
            benchmark::DoNotOptimize(b->c->stamp_devices());
        else if (phase == 1)
            benchmark::DoNotOptimize(b->c->stamp_matrices());
        else
            benchmark::DoNotOptimize(b->c->init_matrix(*solver, false));
        state.PauseTiming();
        solver.reset();
        b.reset();
        state.ResumeTiming();
    }
    per_device(state, devices);
}

void BM_stamp_devices(benchmark::State& state) {
    time_phase(state, 0);
}
void BM_stamp_matrices(benchmark::State& state) {
    time_phase(state, 1);
}
void BM_init_matrix(benchmark::State& state) {
    time_phase(state, 2);
}

std::uint64_t entry_count(voltaic::solver::stamps const& s) {
    std::uint64_t n = 0;
    for (auto const* list :
         {&s.linear_static, &s.nonlinear_static, &s.linear_dynamic, &s.nonlinear_dynamic,
          &s.parallel_gmin, &s.freq_static, &s.freq_dynamic, &s.norton})
        n += list->size();
    for (auto const* list : {&s.static_rhs_pairs, &s.dynamic_rhs_pairs, &s.source_rhs_pairs,
                             &s.norton_rhs_pairs, &s.noise_rhs_pairs})
        n += list->size();
    for (auto const* list : {&s.static_rhs_singles, &s.dynamic_rhs_singles, &s.source_rhs_singles,
                             &s.norton_rhs_singles})
        n += list->size();
    return n;
}

// The matrix and right-hand-side positions the entries reserve: a quartet four, a doublet
// two, a singleton one, a right-hand-side pair two, a single one.
std::uint64_t position_count(voltaic::solver::stamps const& s) {
    std::uint64_t n = 0;
    for (auto const* list :
         {&s.linear_static, &s.nonlinear_static, &s.linear_dynamic, &s.nonlinear_dynamic,
          &s.parallel_gmin, &s.freq_static, &s.freq_dynamic, &s.norton})
        for (auto const* e : *list) {
            switch (e->get_stamp_type()) {
            case voltaic::solver::stamp::type_quartet:
                n += 4;
                break;
            case voltaic::solver::stamp::type_row_doublet:
            case voltaic::solver::stamp::type_col_doublet:
                n += 2;
                break;
            case voltaic::solver::stamp::type_plain:
                break;
            default:
                n += 1;
                break;
            }
        }
    for (auto const* list : {&s.static_rhs_pairs, &s.dynamic_rhs_pairs, &s.source_rhs_pairs,
                             &s.norton_rhs_pairs, &s.noise_rhs_pairs})
        n += 2 * list->size();
    for (auto const* list : {&s.static_rhs_singles, &s.dynamic_rhs_singles, &s.source_rhs_singles,
                             &s.norton_rhs_singles})
        n += list->size();
    return n;
}

void BM_entry_bytes(benchmark::State& state) {
    bench_circuit b(shape_of(state.range(0)), state.range(1));
    b.preprocess_and_topology();
    b.c->stamp_devices();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.c->entries.get_mem_usage());
    auto const entries = entry_count(b.c->entries);
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["bytes_per_entry"] = static_cast<double>(b.c->entries.get_mem_usage()) /
                                        static_cast<double>(entries == 0 ? 1 : entries);
    auto const positions = position_count(b.c->entries);
    state.counters["positions"] = static_cast<double>(positions);
    state.counters["bytes_per_position"] = static_cast<double>(b.c->entries.get_mem_usage()) /
                                           static_cast<double>(positions == 0 ? 1 : positions);
    state.SetLabel(label_of(state.range(0)));
}

// The set-up of the load benchmarks: an ordered RC ladder.
struct loaded_ladder {
    explicit loaded_ladder(std::int64_t n) : b(shape::ladder, n) {
        b.preprocess_and_topology();
        b.c->stamp_devices();
        b.c->stamp_matrices();
        b.c->init_matrix(solver, false);
        std::vector<double> x(b.c->equation_count, 0.1);
        b.c->evaluate(x.data(), false);
    }
    bench_circuit b;
    voltaic::matrix::asmp solver;
};

void BM_jacobian_load(benchmark::State& state) {
    loaded_ladder l(state.range(0));
    auto& c = *l.b.c;
    for (auto _ : state) {
        c.load_stamps_jac();
        l.solver.clear();
        c.ija_linear_static.load();
        c.ija_nonlinear_static.load();
        c.ija_gdamp.load_gmin(c.input.gmin);
    }
    double const doubles = c.ija_linear_static.nonzeros + 2.0 * c.ija_nonlinear_static.nonzeros;
    state.counters["doubles"] = doubles;
    state.counters["ns_per_double"] =
        benchmark::Counter(doubles * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}

// The same number of doubles added through an index into a vector of the matrix's size.
void BM_plain_load(benchmark::State& state) {
    loaded_ladder l(state.range(0));
    auto& c = *l.b.c;
    auto const count = static_cast<std::size_t>(c.ija_linear_static.nonzeros +
                                                2 * c.ija_nonlinear_static.nonzeros);
    std::vector<double> values(count, 1.0);
    std::vector<std::uint32_t> index(count);
    auto const size = static_cast<std::size_t>(l.solver.nonzeros() + 1);
    for (std::size_t i = 0; i < count; ++i)
        index[i] = static_cast<std::uint32_t>((i * 7919) % size);
    std::vector<double> target(size, 0.0);
    for (auto _ : state) {
        std::fill(target.begin(), target.end(), 0.0);
        for (std::size_t i = 0; i < count; ++i)
            target[index[i]] += values[i];
        benchmark::DoNotOptimize(target.data());
    }
    state.counters["doubles"] = static_cast<double>(count);
    state.counters["ns_per_double"] = benchmark::Counter(
        static_cast<double>(count) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_loader(benchmark::State& state) {
    loaded_ladder l(state.range(0));
    ::tbb::global_control const limit(::tbb::global_control::max_allowed_parallelism,
                                      static_cast<std::size_t>(state.range(1)));
    auto& c = *l.b.c;
    for (auto _ : state)
        c.nonlinear_static_loader.load();
    state.counters["rows"] = static_cast<double>(c.equation_count - 1);
}

} // namespace

BENCHMARK(BM_stamp_devices)
    ->ArgsProduct({{0, 1}, {10000, 100000}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stamp_matrices)
    ->ArgsProduct({{0, 1}, {10000, 100000}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_init_matrix)
    ->ArgsProduct({{0, 1}, {10000, 100000}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stamp_matrices)
    ->ArgsProduct({{2}, {10000, 100000}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_init_matrix)
    ->ArgsProduct({{2}, {10000, 100000}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
// A million-section ladder (about 4 GB): one run of each phase.
BENCHMARK(BM_stamp_devices)->Args({1, 1000000})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stamp_matrices)->Args({1, 1000000})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_init_matrix)->Args({1, 1000000})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_entry_bytes)->ArgsProduct({{0, 1}, {10000}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_jacobian_load)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_plain_load)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_loader)
    ->ArgsProduct({{1497, 1498, 200000}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
