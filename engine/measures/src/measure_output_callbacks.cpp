/*
 * Ties a measurement store to output events, forwarding analysis results and save or restore
 * requests that belong to one run and one output. All subscriptions are made in the constructor,
 * and each handler checks that the event is its own before touching the store. Node results arrive
 * by direct call instead, and are dropped if the store had no node cells at construction.
 */
#include "voltaic/measures/measure_output_callbacks.h"

#include "voltaic/measures/measurements.h"
#include "voltaic/output/events.h"
#include "voltaic/output/result_records.h"

#include <string>

namespace voltaic::output {

measure_output_callbacks::measure_output_callbacks(measurements& store, osprey::id const& run,
                                                   output_id const& oid)
    : engine(store), run_id(run), output(oid), started_with_(&oid) {
    // Only a store with node cells takes the node results. The measures have made their cells
    // by now (they are all saved before the output starts).
    reads_nodes_ = store.reads_nodes();
    // The handlers capture this, so none of them may fire once the object is gone.
    track(events::nsAnalysisResult.connect([this](osprey::id const& r, output_id const& o,
                                                  std::string const& name, result_id const& id) {
        if (matches(r, o)) {
            engine.add_analysis_result(name, id);
        }
    }));
    track(events::nsAnalysisResults.connect(
        [this](osprey::id const& r, output_id const& o, analysis_results const* payload) {
            if (matches(r, o)) {
                engine.extract_analysis_results(*payload);
            }
        }));
    track(events::nsSaveRestart.connect(
        [this](osprey::id const& r, output_id const& o, save_restore* target, bool* ok) {
            if (matches(r, o)) {
                // The save runs before its outcome is merged into ok, so it happens even if ok is
                // already false, and an earlier failure is never overwritten. A null target counts
                // as failure.
                bool const saved = target != nullptr && engine.save_measure_data(*target);
                *ok = *ok && saved;
            }
        }));
    track(events::nsRestoreRestart.connect(
        [this](osprey::id const& r, output_id const& o, save_restore* source, bool* ok) {
            if (matches(r, o)) {
                bool const restored = source != nullptr && engine.restore_measure_data(*source);
                *ok = *ok && restored;
            }
        }));
}

measure_output_callbacks::~measure_output_callbacks() = default;

void measure_output_callbacks::take_node_results(osprey::id const& run, output_id const& oid,
                                                 node_results const& results) {
    if (reads_nodes_ && matches(run, oid)) {
        engine.extract_node_results(results);
    }
}

bool measure_output_callbacks::matches(osprey::id const& run, output_id const& other) const {
    if (!(run == run_id) || other.serial != output.serial) {
        return false;
    }
    // The very object the output started with needs no string comparisons. The pointer is only
    // compared, not dereferenced; an equal id held in another object goes on to the field checks.
    if (&other == started_with_) {
        return true;
    }
    return other.name == output.name && other.title == output.title && other.kind == output.kind;
}

std::uint64_t measure_output_callbacks::get_mem_usage() const {
    return sizeof(*this) + output.name.capacity() + output.title.capacity();
}

} // namespace voltaic::output
