// Re-evaluating every subcircuit instance scope when the global parameters change, as each
// simulation task and each sweep restore does: 1e5 instances in four levels below the root,
// ten expression parameters each, on 1 and on 8 threads (aim: at least 4x faster on 8).
#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/subcircuits.h"

#include <granite/params/expression.h>

#include <benchmark/benchmark.h>

#include <tbb/global_control.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using granite::circuit::id;
using granite::circuit::subcircuit;

// The constructor builds the whole tree level by level; names is declared first, so it outlives
// the store whose ids come from it.
struct instance_tree {
    granite::circuit::names names;
    granite::circuit::subcircuits store;
    granite::scope task;

    instance_tree() {
        auto& map = names.get_map(id::evSubcircuit);
        subcircuit root;
        root.name = "sub(top)";
        for (int k = 0; k < 10; ++k) {
            root.scope.set_param("p" + std::to_string(k), 1.0 + k, false);
        }
        store.set_root_subcircuit(map.add_name(""), root);
        // The root has p0 = 1.0, so switching to this scope really changes a global value.
        task.set_param("p0", 2.0, false);

        // Fan-outs 10, 100 and 99: 10 + 1000 + 99000 instances below the root.
        std::vector<std::string> parents{""};
        // Each round hangs its instances under those of the round before, so a parent is in the
        // store before set_parent names it.
        for (int fanout : {10, 100, 99}) {
            std::vector<std::string> children;
            for (std::string const& parent : parents) {
                for (int c = 0; c < fanout; ++c) {
                    // The trailing dot lets a parent's name serve directly as prefix, as in
                    // "x0.x5."; the root's is empty.
                    std::string const name = parent + "x" + std::to_string(c) + ".";
                    subcircuit record;
                    record.name = "sub(cell)";
                    for (int k = 0; k < 10; ++k) {
                        std::string const p = "p" + std::to_string(k);
                        // For p3 in child 2 the text is "p3*1.01+2", so siblings differ by their
                        // constant.
                        record.scope.set_param(
                            p, granite::expression(p + "*1.01+" + std::to_string(c)), false);
                    }
                    store.add_subcircuit(map.add_name(name), record);
                    store.set_parent(map.add_name(name), map.add_name(parent));
                    children.push_back(name);
                }
            }
            parents = std::move(children);
        }
    }
};

void override_global_scope(benchmark::State& state) {
    // Static, so the costly tree is built once and shared by the runs at both thread counts.
    static std::unique_ptr<instance_tree> const tree = std::make_unique<instance_tree>();
    ::tbb::global_control const threads(::tbb::global_control::max_allowed_parallelism,
                                        static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // The second call puts the store's own globals back, so each iteration starts from the
        // same state and both calls switch scopes.
        tree->store.override_global_scope(&tree->task);
        tree->store.override_global_scope(&tree->store.get_global());
    }
    // The factor 2 counts both override calls of an iteration.
    state.SetItemsProcessed(state.iterations() * 2 *
                            static_cast<std::int64_t>(tree->store.get_instances().size()));
}

} // namespace

// Wall-clock time is needed because the main thread's CPU time would leave out work done on TBB's
// worker threads.
BENCHMARK(override_global_scope)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
