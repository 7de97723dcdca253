// The instance hierarchy pruned the way topology pruning and RC reduction prune it: 1e5
// instances in four levels below the root, every leaf removed in turn, which takes the
// emptied parents with it (time per instance). And fitting results served from the cache of a
// circuit, as every device with an already-fitted request asks for them (time per request:
// the request digest and the look-up).
#include "granite/circuit/flattened/instance_hierarchy.h"
#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/prf_compiler.h"
#include "granite/circuit/flattened/prf_files.h"

#include <osprey/options.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace gc = granite::circuit;

void prune_instance_hierarchy(benchmark::State& state) {
    gc::names names;
    auto& map = names.get_map(gc::id::evSubcircuit);
    std::vector<gc::id> leaves;
    for (auto _ : state) {
        state.PauseTiming();
        gc::instance_hierarchy tree;
        leaves.clear();
        // Fan-outs 10, 100 and 99: 10 + 1000 + 99000 instances below the root.
        std::vector<std::string> parents{""};
        for (int fanout : {10, 100, 99}) {
            std::vector<std::string> children;
            for (std::string const& parent : parents) {
                for (int c = 0; c < fanout; ++c) {
                    std::string name = parent + "x" + std::to_string(c) + ".";
                    tree.add_instance(map.add_name(parent), map.add_name(name));
                    children.push_back(std::move(name));
                }
            }
            parents = std::move(children);
        }
        for (std::string const& leaf : parents)
            leaves.push_back(map.find(leaf));
        state.ResumeTiming();
        for (gc::id const& leaf : leaves)
            tree.remove_instance(leaf);
        if (tree.num_vertices() != 0)
            state.SkipWithError("the hierarchy was not emptied");
    }
    state.SetItemsProcessed(state.iterations() * 100011);
}

class request : public gc::prf_compiler {
public:
    explicit request(int n) : n_(n) {}
    std::string get_command_line() const override {
        return "\"/opt/tools/bin/polefit\" --input /nonexistent/board_" + std::to_string(n_) +
               ".s4p --minpoles 1 --maxpoles 40 --rmsfmin 1 --rmsfmax 10000000000";
    }
    std::string get_command_line(std::string const& output) const override {
        return get_command_line() + " --output prf://" + output;
    }

private:
    int n_;
};

void cached_fitting_results(benchmark::State& state) {
    int const count = static_cast<int>(state.range(0));
    std::string directory = (std::filesystem::temp_directory_path() / "prf_bench_XXXXXX").string();
    if (::mkdtemp(directory.data()) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    osprey::options::instance().set_option_as<std::string>("prf_cache_dir", directory);
    std::vector<request> requests;
    for (int i = 0; i < count; ++i) {
        requests.emplace_back(i);
        prfapi::fitting_results().write_result_file(
            directory + "/" + gc::prf_files::get_request_digest(requests.back()) + ".prf");
    }
    gc::prf_files cache;
    std::ostringstream quiet; // the "Using cached PRF file" lines of the first round
    auto* const saved = std::cout.rdbuf(quiet.rdbuf());
    for (request const& r : requests)
        (void)cache.get_prffile(r);
    std::cout.rdbuf(saved);

    for (auto _ : state)
        for (request const& r : requests)
            benchmark::DoNotOptimize(&cache.get_prffile(r));
    state.SetItemsProcessed(state.iterations() * count);
    std::filesystem::remove_all(directory);
}

} // namespace

BENCHMARK(prune_instance_hierarchy)->Unit(benchmark::kMillisecond);
BENCHMARK(cached_fitting_results)->Arg(100)->Unit(benchmark::kMicrosecond);
