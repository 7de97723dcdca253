// Ties one measurement store to the results of exactly one analysis output: the node results of
// each point (handed over by the output controller), and the events of the named analysis
// results, the analysis result sets and the restart requests. Results of another run or output
// are ignored; deleting the object drops the subscriptions.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/output/output_id.h"

#include <osprey/event/tracker.h>
#include <osprey/id.h>

#include <cstdint>

namespace voltaic::output {

class measurements;
class node_results;

class VOLTAIC_SOLVER_API measure_output_callbacks : public osprey::event::tracker {
public:
    measure_output_callbacks(measurements& store, osprey::id const& run, output_id const& oid);
    measure_output_callbacks(measure_output_callbacks const&) = delete;
    measure_output_callbacks& operator=(measure_output_callbacks const&) = delete;
    ~measure_output_callbacks() override;

    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // The node results of one point of this run and output, handed over by the output
    // controller itself rather than through the result event: with the measures as its only
    // reader the event's dispatch cost more than the measures' own work at every point, and
    // without other readers the controller gathers no node values at all. Results of another
    // run or output, and a store whose measures read no node, are ignored.
    void take_node_results(osprey::id const& run, output_id const& oid,
                           node_results const& results);

    measurements& engine;
    osprey::id run_id;
    output_id output;

private:
    bool reads_nodes_ = false;
    // The identifier the output was started with: the analysis's own, which lives and stays
    // as it is while the output runs, and is handed again at every point; found there, its
    // texts are not compared again.
    output_id const* started_with_ = nullptr;
    // Whether the two leading event arguments name this run and output: the same run, serial,
    // name, title and kind.
    [[nodiscard]] bool matches(osprey::id const& run, output_id const& other) const;
};

} // namespace voltaic::output
