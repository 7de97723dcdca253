// Speed of the hierarchical database. Each family runs at sizes ten times apart; growth is
// linear when ten times the size costs at most about ten times the time.
//   create_lookup/N   N models created with lower-case aliases, then each found by its alias
//   fill_block/N      a body of N instances with two levels of conditionals merged into a
//                     working block for one instance's parameters (bytes_per_instance: the
//                     database's memory report divided by the instances it holds)
//   resolve_scopes/N  N global parameters over one supply, resolved in the base and in three
//                     nested changes that each set the supply anew
#include <granite/circuit/hierarchical/hierarchical.h>

#include <osprey/mem_info.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using granite::circuit::hierarchical;
using granite::circuit::hierarchy::block;
using granite::circuit::hierarchy::instance;

void create_lookup(benchmark::State& state) {
    auto const count = static_cast<std::size_t>(state.range(0));
    std::vector<std::string> names;
    std::vector<std::string> lower;
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back("NMOS_" + std::to_string(i));
        lower.push_back("nmos_" + std::to_string(i));
    }
    for (auto _ : state) {
        hierarchical db;
        for (auto const& name : names) {
            db.create_model(name, true);
        }
        std::size_t found = 0;
        for (auto const& name : lower) {
            found += db.get_model(name).name.size();
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

// A body of count instances: nine tenths plain, the rest in the branches of conditionals
// on sel, each true branch holding a second conditional on w.
void build_body(hierarchical& db, std::size_t count) {
    auto& sub = db.create_subcircuit("cell", false);
    block& body = sub.body;
    body.parameters.set_param("sel", 1.0, false);
    body.parameters.set_param("w", 2.0, false);
    body.parameters.set_param("l", granite::expression("w*0.5"), false);
    std::size_t const plain = count - count / 10;
    for (std::size_t i = 0; i < plain; ++i) {
        auto& inst = body.create_instance("r" + std::to_string(i), instance::evTypeDevice);
        inst.master = "r";
        inst.pins = {{"n" + std::to_string(i), ""}, {"n" + std::to_string(i + 1), ""}};
        inst.parameters.set_param("r", 1000.0, false);
    }
    std::size_t const groups = 10;
    std::size_t const per_branch = (count - plain) / (2 * groups);
    for (std::size_t g = 0; g < groups; ++g) {
        auto& outer = body.create_conditional(granite::expression("sel==1"));
        auto& inner = outer.get_block(true).create_conditional(granite::expression("w>1"));
        for (std::size_t i = 0; i < per_branch; ++i) {
            std::string const suffix = std::to_string(g) + "_" + std::to_string(i);
            inner.get_block(true).create_instance("c" + suffix, instance::evTypeDevice);
            outer.get_block(false).create_instance("d" + suffix, instance::evTypeDevice);
        }
    }
}

void fill_block(benchmark::State& state) {
    auto const count = static_cast<std::size_t>(state.range(0));
    hierarchical db;
    build_body(db, count);
    block const& body = db.get_subcircuit("cell").body;
    granite::scope given;
    given.set_param("w", 3.0, false);
    std::size_t merged = 0;
    for (auto _ : state) {
        block work;
        body.fill_block(work, given);
        merged = work.instances.size();
        benchmark::DoNotOptimize(merged);
    }
    osprey::mem_info report("db");
    db.extract_mem_usage(report);
    state.counters["instances_merged"] = static_cast<double>(merged);
    state.counters["bytes_per_instance"] =
        static_cast<double>(report.get_size()) / static_cast<double>(count);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

void resolve_scopes(benchmark::State& state) {
    auto const count = static_cast<std::size_t>(state.range(0));
    hierarchical db;
    auto& top = db.get_writeable_root_subcircuit().body.parameters;
    top.set_param("vdd", 1.0, false);
    for (std::size_t i = 0; i < count; ++i) {
        top.set_param("p" + std::to_string(i),
                      granite::expression("vdd*" + std::to_string(i) + "+1"), false);
    }
    hierarchical* level = &db;
    for (int change = 0; change < 3; ++change) {
        level = &level->create_change();
        level->get_writeable_change_root_subcircuit().body.parameters.set_param(
            "vdd", static_cast<double>(change + 2), false);
    }
    for (auto _ : state) {
        bool const ok = db.resolve_scopes(false);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["last_value"] = level->global_scope.get_double("p" + std::to_string(count - 1));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count * 4));
}

BENCHMARK(create_lookup)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(fill_block)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(resolve_scopes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
