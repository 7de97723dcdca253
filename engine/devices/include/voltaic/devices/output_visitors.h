// Device visitors of the output extractors that every device carries (one set for the points
// of an analysis, one for its operating-point outputs).
//
//   visitor                      what it does to each device                group, mode
//   clear_device_output          removes the identifier's extractor        all devices; parallel
//                                from both sets
//   cache_device_output          caches the identifier's extractors        all devices; serial
//   process_device_output        one point of the cached extractor         any
//   finalize_device_output       finalises the cached extractor            any
//   process_device_init_output   one operating-point kind of the cached    any
//                                initial-output extractor
//
// The output controller drives extraction with loops of its own over the devices it found;
// the last four are the same steps as visitors, for walks over a device group.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/devices/device.h"
#include "voltaic/devices/visitor_shapes.h"

#include <osprey/id.h>
#include <voltaic/output/output_id.h>

#include <string>

namespace voltaic::output {
class sweep_point;
}

namespace voltaic::devices {

class VOLTAIC_SOLVER_API clear_device_output : public basic_visitor<clear_device_output> {
public:
    explicit clear_device_output(output::output_id oid) : output(std::move(oid)) {}
    void operator()(granite::circuit::device& d) override;
    output::output_id output;
};

class VOLTAIC_SOLVER_API cache_device_output : public basic_visitor<cache_device_output> {
public:
    explicit cache_device_output(output::output_id oid) : output(std::move(oid)) {}
    void operator()(granite::circuit::device& d) override;
    output::output_id output;
};

class VOLTAIC_SOLVER_API process_device_output : public basic_visitor<process_device_output> {
public:
    process_device_output(solver::results const& r, osprey::id run_id, output::output_id oid,
                          output::sweep_point const& p)
        : results(&r), run(run_id), output(std::move(oid)), point(&p) {}
    void operator()(granite::circuit::device& d) override;
    solver::results const* results;
    osprey::id run;
    output::output_id output;
    output::sweep_point const* point;
};

class VOLTAIC_SOLVER_API finalize_device_output : public basic_visitor<finalize_device_output> {
public:
    finalize_device_output(output::output_id oid, output::sweep_point const& p)
        : output(std::move(oid)), point(&p) {}
    void operator()(granite::circuit::device& d) override;
    output::output_id output;
    output::sweep_point const* point;
};

class VOLTAIC_SOLVER_API process_device_init_output
    : public basic_visitor<process_device_init_output> {
public:
    process_device_init_output(solver::results const& r, osprey::id run_id, output::output_id oid,
                               std::string output_kind)
        : results(&r), run(run_id), output(std::move(oid)), kind(std::move(output_kind)) {}
    void operator()(granite::circuit::device& d) override;
    solver::results const* results;
    osprey::id run;
    output::output_id output;
    std::string kind; // "init", "final", "force", "tpunch"
};

} // namespace voltaic::devices
