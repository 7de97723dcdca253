#include "voltaic/output_control/device_extraction.h"

#include "voltaic/output/device_extractor.h"
#include "voltaic/output/events.h"

#include <voltaic/devices/device.h>

#include "osprey/exception/signal_stack.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

namespace voltaic::output {

namespace {

// Below this many devices the loop runs on the calling thread: waking the scheduler's workers
// for a few devices costs more than their extraction (ten devices of a large circuit took
// longer in parallel than the 10^4 node values of the same point).
constexpr std::uint64_t csParallelFrom = 64;

// One loop of a body over the indices of a list.
template <class Body> void run_loop(Body const& body, std::uint64_t size, std::uint64_t grain) {
    if (size < csParallelFrom) {
        for (std::uint64_t i = 0; i < size; ++i) {
            body(i);
        }
        return;
    }
    tbb::task_group_context context;
    tbb::parallel_for(
        tbb::blocked_range<std::uint64_t>(0, size, grain == 0 ? 1 : grain),
        [&body](tbb::blocked_range<std::uint64_t> const& r) {
            for (std::uint64_t i = r.begin(); i != r.end(); ++i) {
                body(i);
            }
        },
        tbb::auto_partitioner(), context);
}

// The loop of run_loop that ends once a stop is requested (checked before every device): false
// when it ended so, before the last device. The devices already begun finish.
template <class Body>
bool run_stoppable_loop(Body const& body, std::uint64_t size, std::uint64_t grain) {
    if (size < csParallelFrom) {
        for (std::uint64_t i = 0; i < size; ++i) {
            if (osprey::exception::stop_requested())
                return false;
            body(i);
        }
        return true;
    }
    std::atomic<bool> cut{false};
    tbb::task_group_context context;
    tbb::parallel_for(
        tbb::blocked_range<std::uint64_t>(0, size, grain == 0 ? 1 : grain),
        [&body, &cut, &context](tbb::blocked_range<std::uint64_t> const& r) {
            for (std::uint64_t i = r.begin(); i != r.end(); ++i) {
                if (osprey::exception::stop_requested()) {
                    cut.store(true, std::memory_order_relaxed);
                    context.cancel_group_execution();
                    return;
                }
                body(i);
            }
        },
        tbb::auto_partitioner(), context);
    return !cut.load(std::memory_order_relaxed) && !context.is_group_execution_cancelled();
}

} // namespace

find_devices_with_output_visitor::~find_devices_with_output_visitor() = default;

void find_devices_with_output_visitor::operator()(granite::circuit::device& gd) {
    auto& d = static_cast<devices::device&>(gd); // every engine group holds engine devices
    device_extractors* const sets = d.held_extractors();
    device const* per_point = sets != nullptr ? sets->cache_extractor(output) : nullptr;
    device const* init =
        sets != nullptr ? d.held_init_extractors()->cache_extractor(output) : nullptr;
    if (per_point != nullptr && devices_with_output != nullptr) {
        devices_with_output->push_back(&d);
    }
    if (init != nullptr && devices_with_init_output != nullptr) {
        devices_with_init_output->push_back(&d);
    }
}

std::unique_ptr<granite::circuit::device_visitor> find_devices_with_output_visitor::copy() const {
    return std::make_unique<find_devices_with_output_visitor>(*this);
}

void process_device_extractors_visitor::operator()(std::uint64_t index) const {
    devices::device& d = *(*devices)[index];
    device_extractors const* const set = d.held_extractors();
    if (device* x = set != nullptr ? set->cached_extractor() : nullptr; x != nullptr) {
        x->process_extractor(d, d.get_id(), *results, run, output, *point);
        if (statuses != nullptr && !x->device_asserts.empty() &&
            (x->assert_status.state != granite::status::evOk || x->assert_status.code != 0)) {
            statuses->add(x->assert_status);
        }
    }
}

void process_device_init_extractors_visitor::operator()(std::uint64_t index) const {
    devices::device& d = *(*devices)[index];
    device_extractors const* const set = d.held_init_extractors();
    if (device const* x = set != nullptr ? set->cached_extractor() : nullptr; x != nullptr) {
        x->process_init_extractor(d, d.get_id(), *results, run, output, kind);
    }
}

granite::status run_device_extraction(device_list const& list, osprey::id const& run,
                                      output_id const& oid, sweep_point const& point,
                                      solver::results const& results, std::uint64_t grain) {
    // Asked at every published point: without extractors the visitor (a copy of the output
    // identifier with its texts) is not made.
    if (list.empty())
        return {};
    assert_status_merge statuses;
    process_device_extractors_visitor const body{run, oid, &point, &results, &list, &statuses};
    run_loop(body, list.size(), grain);
    return statuses.merged;
}

bool run_device_init_extraction(device_list const& list, osprey::id const& run,
                                output_id const& oid, std::string const& kind,
                                solver::results const& results, std::uint64_t grain,
                                bool stoppable) {
    // An operating-point extractor holds no measure cells and no assertions: firing its values
    // is all it does, so nobody listening means nothing to extract.
    op_point_events const* const kind_events = op_point_events::of_kind(kind);
    if (kind_events == nullptr || !kind_events->device_values.has_subscribers()) {
        return true;
    }
    process_device_init_extractors_visitor const body{run, oid, kind, &results, &list};
    if (stoppable)
        return run_stoppable_loop(body, list.size(), grain);
    run_loop(body, list.size(), grain);
    return true;
}

granite::status run_device_finalization(device_list const& list, sweep_point const& point) {
    // The reports come by statement, then by device name (the order the devices were given
    // their assertions), whatever the devices' addresses or the threads. So the loop runs
    // serially: reports made in tasks would come in the order the threads reach them. (It is
    // about 1 us an assertion; with one thread, the default, it always ran so.)
    struct pending {
        device_assertion* assertion;
        device* extractor;
    };
    std::vector<std::pair<granite::circuit::id, device*>> named;
    for (devices::device* d : list) {
        device_extractors const* const set = d->held_extractors();
        if (device* x = set != nullptr ? set->cached_extractor() : nullptr;
            x != nullptr && !x->device_asserts.empty()) {
            named.emplace_back(d->get_id(), x);
        }
    }
    granite::circuit::id::less_than_value_type const by_name;
    std::sort(named.begin(), named.end(),
              [&by_name](auto const& a, auto const& b) { return by_name(a.first, b.first); });
    std::vector<pending> order;
    for (auto const& [id, x] : named) {
        x->assert_status = granite::status();
        for (device_assertion* a : x->device_asserts) {
            order.push_back({a, x});
        }
    }
    std::stable_sort(order.begin(), order.end(), [](pending const& a, pending const& b) {
        return a.assertion->statement_order < b.assertion->statement_order;
    });
    for (pending const& p : order) {
        granite::status const own = p.assertion->finalize(point);
        if (own.state != granite::status::evOk || own.code != 0) {
            p.extractor->assert_status += own;
        }
    }
    granite::status merged;
    for (auto const& [id, x] : named) {
        if (x->assert_status.state != granite::status::evOk || x->assert_status.code != 0) {
            merged += x->assert_status;
        }
    }
    return merged;
}

} // namespace voltaic::output
