// Ties one measurement store to the result events of exactly one analysis output: the node
// results of each point, the named analysis results, the analysis result sets and the restart
// requests. Events of another run or output are ignored; deleting the object drops the
// subscriptions.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/output/output_id.h"

#include <osprey/event/tracker.h>
#include <osprey/id.h>

#include <cstdint>

namespace voltaic::output {

class measurements;

class VOLTAIC_SOLVER_API measure_output_callbacks : public osprey::event::tracker {
public:
    measure_output_callbacks(measurements& store, osprey::id const& run, output_id const& oid);
    measure_output_callbacks(measure_output_callbacks const&) = delete;
    measure_output_callbacks& operator=(measure_output_callbacks const&) = delete;
    ~measure_output_callbacks() override;

    [[nodiscard]] std::uint64_t get_mem_usage() const;

    measurements& engine;
    osprey::id run_id;
    output_id output;

private:
    // Whether the two leading event arguments name this run and output.
    [[nodiscard]] bool matches(osprey::id const& run, output_id const& other) const;
};

} // namespace voltaic::output
