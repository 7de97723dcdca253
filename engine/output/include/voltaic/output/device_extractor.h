// The output extractors of a device: for one output identifier, the device variables an
// analysis outputs (each bound to a result identifier) and the device-centric assertions of the
// device. At every point an extractor reads its variables through the device kind's readers,
// fills a device_results record and fires "output::device_results"; variables registered for
// the measures alone carry no result identifier and only fill their value cell.
//
// A simulated device with outputs holds two device_extractors sets (per-point outputs and
// operating-point outputs, made together at the first use), each with one extractor per output
// identifier, kept in a pool of chunks of two so that an extractor never moves while it lives.
//
//   device& x = d.extractors().get_extractor(oid);      // made on first use
//   x.result_id = {serial, 1};
//   x.process_selector(status, d.get_id(), table, variables, true);
//   x.process_extractor(d, d.get_id(), results, run, oid, point);   // per point, from a worker
//                                                                   // thread
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/output/device_assertion.h"
#include "voltaic/output/output_id.h"
#include "voltaic/output/output_parameter.h"
#include "voltaic/output/types.h"

#include <osprey/chunk_list.h>

#include <granite/circuit/flattened/id.h>
#include <granite/util/status.h>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace granite {
class expression_value;
}
namespace osprey {
class id;
}

namespace voltaic::output {

class device_results;
class sweep_point;
class variable_selector;

// One output variable of a device; a plain value.
class VOLTAIC_SOLVER_API device_outvar {
public:
    [[nodiscard]] std::uint64_t get_mem_usage() const;
    // The kind's entry, or an empty one (no reader, type 0) when none was given.
    [[nodiscard]] output_parameter const& get_parameter() const;

    bool has_result_id = false; // published; false when only a value cell is fed
    result_id id;               // meaningful only with has_result_id
    // The kind's entry, with its reader; not owned. Every device of a circuit has a few of
    // these, so they point into the kinds' output tables, which live as long as the kinds
    // and outlive every device. Null when none was given.
    output_parameter const* parameter = nullptr;
    granite::expression_value* value = nullptr; // not owned; null when none
};

class VOLTAIC_SOLVER_API device {
public:
    using outvar_map = std::map<std::string, device_outvar>;

    device() = default;
    explicit device(output::result_id const& id) : result_id(id.serial, id.sub) {}
    // The assertions are copied (each owns its own copy).
    device(device const& other);
    device& operator=(device const& other);
    virtual ~device();

    // Registers one variable; an entry present keeps its parameter, which is referred to, not
    // copied, and must outlive the extractor (a kind's table entry does). With
    // `with_result_id` an entry without identifier gets the extractor's serial and the next
    // sub-number; a first value cell is kept, later ones are ignored.
    void add_outvar(outvar_map& map, std::string const& name, output_parameter const& parameter,
                    bool with_result_id, granite::expression_value* cell);
    // Registers what a variable selector asks of this device; unknown names send OUTPUT-3, -4,
    // -6 or -7, a power the kind cannot give OUTPUT-11, each setting state 3, code 37.
    void process_selector(granite::status& status, granite::circuit::id const& device_id,
                          output_parameter_table const& table, variable_selector const& variables,
                          bool with_result_id);
    // Registers every parameter the kind outputs at the operating point.
    void process_init(granite::status& status, granite::circuit::id const& device_id,
                      output_parameter_table const& table, bool with_result_id);

    void extract_variable(device_results& out, device_outvar const& variable, devices::device& d,
                          solver::results const& results, et_signal_type kind) const;
    void get_device_results(solver::results const& results, devices::device& d,
                            outvar_map const& map, device_results& out, et_signal_type kind) const;
    // One point: the variables, "output::device_results" when a value was stored, then the
    // device-centric assertions. device_id is d's id (the record names the device by it).
    void process_extractor(devices::device& d, granite::circuit::id const& device_id,
                           solver::results const& results, osprey::id const& run,
                           output_id const& oid, sweep_point const& point);
    // The operating-point parameters, fired as "output::<kind>_device_results" for the four
    // kinds of op_point_events; another kind fires nothing.
    void process_init_extractor(devices::device& d, granite::circuit::id const& device_id,
                                solver::results const& results, osprey::id const& run,
                                output_id const& oid, std::string const& kind) const;
    // Both leave the merged status of the device's assertions in assert_status.
    void process_device_asserts(solver::results const& results, devices::device& d,
                                sweep_point const& point);
    void finalize_device_asserts(sweep_point const& point);
    void finalize_extractor(devices::device& d, output_id const& oid, sweep_point const& point);

    // Empties the four maps and drops the identifier and power request; the assertions, the
    // power entry and the type name stay.
    void clear();
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    outvar_map parameters;
    outvar_map pin_currents;
    outvar_map noise_voltages;
    outvar_map noise_currents;
    std::vector<device_assertion*> device_asserts; // owned
    // What the assertions answered at the last point or finalisation (a violation of level
    // error, fatal or exit); the extraction loops merge it into the analysis' output status.
    granite::status assert_status;
    device_outvar power;
    output::result_id result_id;
    std::uint64_t last_sub_id = 0;
    std::string device_type;
    bool has_power = false;
    // The assertions are checked at every point by a table of the output's device assertions
    // (the extraction leaves them alone; their finalisation stays here). Not copied.
    bool asserts_elsewhere = false;

private:
    void copy_asserts(device const& other);
    void delete_asserts();
    // Gives a variable the extractor's serial and the next sub-number.
    void number(device_outvar& variable);
};

// "voltaic::output::device[]" and one line per variable.
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, device const& extractor);
// "<has id>, (<serial>.<sub>), name=...,op_name=...,...,flicker_noise=<0|1>, <cell address>".
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, device_outvar const& variable);

// One set of extractors of a device, one per output identifier (matched by serial). Every
// device holds two sets and most devices of a large circuit never get an extractor, so a set
// is one pointer until its first extractor is made; the map, the pool, the cached extractor
// and its identifier live in a store allocated then.
class VOLTAIC_SOLVER_API device_extractors {
public:
    using extractor_map = std::map<output_id, device*>;

    device_extractors() = default;
    // A copied device starts without extractors: they belong to the analyses of the original.
    device_extractors(device_extractors const& /*other*/) : device_extractors() {}
    device_extractors& operator=(device_extractors const& other);
    ~device_extractors();

    // The extractor of an output identifier, made on first use; cached until another is asked.
    device& get_extractor(output_id const& oid);
    // Clears and frees the extractor of the identifier, if any; the others stay in place.
    void remove_extractor(output_id const& oid);
    // Drops the cache, then caches the extractor registered under the identifier's serial (and
    // a copy of the identifier) when there is one; returns it or null.
    device* cache_extractor(output_id const& oid);
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // The extractors by output identifier; empty before the first one is made.
    [[nodiscard]] extractor_map const& get_extractors() const;
    // The identifier of the cached extractor; the default identifier when none was cached.
    [[nodiscard]] output_id const& get_cached_output_id() const;
    // The chunks of the pool (two extractors each).
    [[nodiscard]] std::uint64_t get_pool_chunk_count() const;
    // The extractor cached by get_extractor or cache_extractor; null when none is.
    [[nodiscard]] device* cached_extractor() const {
        return store_ ? store_->cached_extractor : nullptr;
    }

private:
    struct store {
        extractor_map extractors;
        osprey::chunk_list<device> pool{2};
        device* cached_extractor = nullptr;
        output_id cached_output_id;
        // Slots of the pool whose extractor was removed, reused before the pool grows.
        std::vector<device*> free_slots;
    };

    void release_free_chunk(device* slot);

    std::unique_ptr<store> store_; // null until the first extractor is made
};

} // namespace voltaic::output
