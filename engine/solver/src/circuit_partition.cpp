// Hypergraph partitioning for the partitioned parallel solver: a split is accepted when the
// largest part plus the border, counted once per part, is at most the circuit's size.
#include "voltaic/solver/circuit.h"

#include "voltaic/matrix/hypergraph.h"
#include "voltaic/matrix/part_map.h"
#include "voltaic/matrix/partitioner_zoltan.h"

#include "voltaic/solver/voltaic_reducer_config.h"

#include "granite/circuit/flattened/flattened.h"
#include "granite/circuit/flattened/reducer/engine.h"
#include "granite/circuit/flattened/reducer/report.h"
#include "osprey/options.h"
#include "osprey/os/stats.h"

#include <algorithm>
#include <iostream>
#include <string>

namespace voltaic::solver {

bool circuit::partition_hypergraph(std::int32_t parts) {
    partitioner = std::make_unique<matrix::partitioner_zoltan>(parts);
    parts_map.reset(graph->create_part_map(partitioner.get()));
    // A partitioner that could not split gives no part map, and a map whose blocks cannot be
    // built is of no use to anyone: neither is kept.
    if (!parts_map || !parts_map->setup()) {
        parts_map.reset();
        partitioner.reset();
        return false;
    }
    // The blocks are the parts' own columns (one pivot each); the border is what is left to the
    // border system, which every part's elimination updates.
    if (osprey::options::instance().get_option_as<bool>("cml::stats")) {
        std::cout << "\n\nhypergraph partition result:\n";
        for (std::int32_t i = 0; i < parts; ++i)
            std::cout << "Size of SubMat " << i << " = " << parts_map->get_part_cols(i) << '\n';
        std::cout << "Border Size = " << parts_map->get_border_size() << '\n' << '\n';
    }
    std::int64_t largest = 0;
    for (std::int32_t i = 0; i < parts; ++i)
        largest = std::max<std::int64_t>(largest, parts_map->get_part_cols(i));
    std::int64_t const border = parts_map->get_border_size();
    std::int64_t const cost = largest + static_cast<std::int64_t>(parts) * border;
    if (cost <= static_cast<std::int32_t>(num_nodes()))
        return true;
    partitioner.reset();
    return false;
}

} // namespace voltaic::solver

namespace voltaic::solver {

namespace {

char const* const csReducerProfiles[] = {"Reducer: Init", "Reducer: Run", "Reducer: Print",
                                         "Reducer: Report"};

} // namespace

void circuit::run_network_reduction() {
    auto& run = osprey::os::stats::instance().get_profile("Reducer: Run");
    run.reset();
    run.start_timer();
    voltaic_reducer_config const settings;
    {
        granite::circuit::reducer::report report;
        granite::circuit::reducer::engine reducer(fc->get_topology_graph(), settings, report);
        reducer.run_reducer();
        fc->process_reducer_report(report);
    }
    run.stop_timer();
}

void circuit::reset_reduction_timer() {
    auto& st = osprey::os::stats::instance();
    for (char const* name : csReducerProfiles)
        st.get_profile(name).reset();
}

void circuit::print_reduction_timer() const {
    print_reduction_timer(std::cout);
}

void circuit::print_reduction_timer(std::ostream& out) const {
    auto const& st = osprey::os::stats::instance();
    out << "-------------------- runtime statistics --------------------\n";
    for (char const* name : csReducerProfiles)
        st.output_time_summary(name, out);
    out << std::string(60, '-') << '\n';
}

} // namespace voltaic::solver
