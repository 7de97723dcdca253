// Driving the device extractors of one output identifier: a serial visitor that caches each
// device's extractors for the identifier and lists the devices that have one, then two
// parallel loops over those lists (per-point extraction and operating-point extraction) and the
// serial finalisation of device-centric assertions. The loops look nothing up: each device carries
// the extractor the visitor cached, so the visitor runs for an identifier before its loops.
//
//   std::vector<devices::device*> point_devices, init_devices;
//   find_devices_with_output_visitor v(oid, &point_devices, &init_devices);
//   circuit.devices.foreach_group("granite::all_devices", v);
//   run_device_extraction(point_devices, run, oid, point, results);   // from worker threads
//
// The loops fire "output::device_results" and "output::<kind>_device_results" from the
// scheduler's workers, concurrently for different devices and in no defined order.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/output/output_id.h"

#include <granite/circuit/flattened/device_visitor.h>
#include <granite/util/status.h>
#include <osprey/id.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace voltaic::devices {
class device;
}
namespace voltaic::solver {
class results;
}

namespace voltaic::output {

class sweep_point;

using device_list = std::vector<devices::device*>;

class VOLTAIC_SOLVER_API find_devices_with_output_visitor
    : public granite::circuit::device_visitor {
public:
    find_devices_with_output_visitor(output_id const& oid, device_list* point_devices,
                                     device_list* init_devices)
        : output(oid), devices_with_output(point_devices), devices_with_init_output(init_devices) {}
    find_devices_with_output_visitor(find_devices_with_output_visitor const&) = default;
    ~find_devices_with_output_visitor() override;

    void operator()(granite::circuit::device& d) override;
    [[nodiscard]] std::unique_ptr<granite::circuit::device_visitor> copy() const override;

    output_id output;
    device_list* devices_with_output = nullptr;      // not owned
    device_list* devices_with_init_output = nullptr; // not owned
};

// The statuses the devices' assertions answered in one loop, merged from the workers: a
// violation is rare, so only a device that has one takes the lock.
class VOLTAIC_SOLVER_API assert_status_merge {
public:
    void add(granite::status const& s) {
        std::lock_guard guard(lock);
        merged += s;
    }
    std::mutex lock;
    granite::status merged;
};

// The bodies of the two parallel loops.
class VOLTAIC_SOLVER_API process_device_extractors_visitor {
public:
    void operator()(std::uint64_t index) const;

    osprey::id run;
    output_id output;
    sweep_point const* point = nullptr;
    solver::results const* results = nullptr;
    device_list const* devices = nullptr;
    assert_status_merge* statuses = nullptr; // not owned; null: not gathered
};

class VOLTAIC_SOLVER_API process_device_init_extractors_visitor {
public:
    void operator()(std::uint64_t index) const;

    osprey::id run;
    output_id output;
    std::string kind; // "init", "final", "force", "tpunch"
    solver::results const* results = nullptr;
    device_list const* devices = nullptr;
};

// The loops: every index of the list, `grain` devices at least per task (1 as the engine runs
// them), automatic partitioning, a task group context of their own. An empty list starts none.
// The extraction and the finalisation answer the merged status of the devices' assertions.
VOLTAIC_SOLVER_API granite::status
run_device_extraction(device_list const& list, osprey::id const& run, output_id const& oid,
                      sweep_point const& point, solver::results const& results,
                      std::uint64_t grain = 1);
// Stoppable, the operating-point loop ends at the first device that finds a stop requested (an
// interrupt): false then, true when every device sent its values.
VOLTAIC_SOLVER_API bool run_device_init_extraction(device_list const& list, osprey::id const& run,
                                                   output_id const& oid, std::string const& kind,
                                                   solver::results const& results,
                                                   std::uint64_t grain = 1, bool stoppable = false);
// The finalisation runs serially, its assertions in the order of their statements, then of
// their devices' names, so its reports come in one order for any number of threads.
VOLTAIC_SOLVER_API granite::status run_device_finalization(device_list const& list,
                                                           sweep_point const& point);

} // namespace voltaic::output
