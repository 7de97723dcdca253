// The engine's single point of contact for result output. It keeps the netlist's output
// requests by analysis name and the report statements, gives every analysis that registers an
// output identifier and a working collection, starts and stops an analysis' output (extraction,
// the active assertion listing, measure dependencies, device extractor lists, the begin and end
// events), relays restart data to the subscribers, and keeps the status the analyses poll.
//
//   output_id oid = ctl.register_analysis(task, "transient", "", anal_id::evTran, &scope);
//   ctl.start_analysis(task, oid, registry);
//   if (ctl.status.state == 3) ...            // "ANAL-13"
//   ...                                        // the result senders, per point
//   ctl.stop_analysis(task, oid);
#pragma once

#include "voltaic/assertions/device_assert_table.h"
#include "voltaic/assertions/net_assertions.h"
#include "voltaic/base/export.h"
#include "voltaic/output/output_id.h"
#include "voltaic/output/sweep_point.h"
#include "voltaic/output_control/collection.h"

#include <voltaic/base/anal_id.h>

#include <granite/params/scope.h>
#include <granite/util/status.h>
#include <osprey/id.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace granite::circuit {
class flattened;
}
namespace osprey {
class mem_info;
}
namespace voltaic {
class save_restore;
}
namespace voltaic::devices {
class device;
}
namespace voltaic::solver {
class results;
}

namespace voltaic::output {

class assertions;
class device;
class header;
class pz_results;
class report;
class stb_margin_results;

// The output requests of one analysis name: the request collection named by the empty text
// serves every analysis of the name, one named by a title the analyses of that title.
class VOLTAIC_SOLVER_API analysis {
public:
    analysis() = default;
    analysis(analysis const&) = delete;
    analysis& operator=(analysis const&) = delete;
    virtual ~analysis();

    // The request collection of the name, made empty on first use.
    collection* create_collection(std::string const& name);
    // The existing one; invalid_collection for a name not held.
    [[nodiscard]] collection* get_collection(std::string const& name) const;
    void extract_mem_usage(osprey::mem_info& report) const;
    // Takes over a request record the netlist's statements made for these collections (a
    // selector record, a variable selector, an expression measure): the collections, and the
    // working collections built from them, only point at it. Returns the record.
    template <class T> T* keep(std::unique_ptr<T> record) {
        T* raw = record.get();
        kept.emplace_back(std::shared_ptr<T>(std::move(record)));
        return raw;
    }

    std::map<std::string, collection*> collections; // owned
    std::vector<std::shared_ptr<void>> kept;        // released after the collections
};

class VOLTAIC_SOLVER_API controller {
public:
    using collection_map = std::map<output_id, collection>;

    // The analysis name whose requests serve every analysis (merged before the analysis' own).
    static constexpr char const* csAllAnalyses = "all";

    controller() = default;
    controller(controller const&) = delete;
    controller& operator=(controller const&) = delete;
    ~controller();

    // ---- netlist statements -----------------------------------------------------------------
    analysis* create_analysis(std::string const& name);
    // False (OUTPUT-9, state 3 code 37) for a second report of the name with other settings.
    bool create_report(std::string const& name, granite::scope const& scope);

    // ---- tasks
    // -----------------------------------------------------------------------------------
    void enable_age_measures(std::string const& path);
    void disable_age_measures();
    void end_task(osprey::id const& task);
    // The same for a task after which the process ends: the working collections close their
    // outputs and are handed back whole, for the caller to keep or free.
    [[nodiscard]] std::shared_ptr<void> end_last_task(osprey::id const& task);

    // ---- analyses -------------------------------------------------------------------------------
    output_id register_analysis(osprey::id const& run, std::string const& name,
                                std::string const& title, anal_id::et_anal kind,
                                granite::scope const* scope);
    [[nodiscard]] collection* get_collection(osprey::id const& run, output_id const& oid) const;
    // The working collection of the analysis: the requests filed under "all" (general, then
    // titled), then those under the analysis' name (general, then titled).
    [[nodiscard]] collection build_collection(osprey::id const& run, output_id const& oid) const;
    // The same into a fresh collection (made with the net assertions).
    void fill_collection(collection& built, osprey::id const& run, output_id const& oid) const;
    // The output's identifier is the analysis's own: it stays as it is until stop_analysis, and
    // the senders of the output's points are handed the same object.
    void start_analysis(osprey::id const& run, output_id const& oid, assertions const& registry);
    void stop_analysis(osprey::id const& run, output_id const& oid);
    void cache_device_extractors(osprey::id const& run, output_id const& oid);
    [[nodiscard]] bool save_output_restart(osprey::id const& run, output_id const& oid,
                                           save_restore& store) const;
    [[nodiscard]] bool restore_output_restart(osprey::id const& run, output_id const& oid,
                                              save_restore& store) const;

    // ---- result publication --------------------------------------------------------------------
    // Stoppable, a stop requested (an interrupt) before the operating-point header is sent ends
    // the call without sending it or the analysis header: false then. Once the first is sent,
    // the second follows.
    bool send_header(osprey::id const& run, output_id const& oid, header& h,
                     bool stoppable = false);
    void send_init_header(osprey::id const& run, output_id const& oid, header& h);
    bool send_init_header(osprey::id const& run, output_id const& oid, header& h, collection& c,
                          bool stoppable = false);
    void start_sweep_point(osprey::id const& run, output_id const& oid, sweep_point const& point);
    void stop_sweep_point(osprey::id const& run, output_id const& oid);
    void done_with_inits(osprey::id const& run, output_id const& oid);
    void send_analysis_results(osprey::id const& run, output_id const& oid,
                               analysis_results const& values);
    void send_stb_margin_results(osprey::id const& run, output_id const& oid,
                                 stb_margin_results const& values);
    void send_pole_zero_results(osprey::id const& run, output_id const& oid,
                                pz_results const& values);
    // The node values, the device values (parallel), then the measures of one point.
    void send_results(osprey::id const& run, output_id const& oid, sweep_point const& point,
                      solver::results const& results);
    void send_projection_results(osprey::id const& run, output_id const& oid,
                                 sweep_point const& point, solver::results const& results);
    // The operating point's node values, then its device values, which an interrupt arriving
    // meanwhile stops at the next device: the kind's "_results_cut" then replaces its end.
    void send_op_point_results(std::string const& kind, osprey::id const& run, output_id const& oid,
                               sweep_point const& point, solver::results const& results,
                               std::string const& file_name);
    void send_init_results(osprey::id const& run, output_id const& oid, sweep_point const& point,
                           solver::results const& results, std::string const& file_name);
    void send_final_results(osprey::id const& run, output_id const& oid, sweep_point const& point,
                            solver::results const& results, std::string const& file_name);
    void send_force_results(osprey::id const& run, output_id const& oid, sweep_point const& point,
                            solver::results const& results, std::string const& file_name);
    void send_tpunch_results(osprey::id const& run, output_id const& oid, sweep_point const& point,
                             solver::results const& results);

    // ---- header builders
    // --------------------------------------------------------------------------
    static void get_node_voltage_headers(header& h, collection const& c);
    static void get_node_charge_headers(header& h, collection const& c);
    static void get_projection_node_headers(header& h, collection const& c);
    static void get_init_node_voltage_headers(header& h, collection const& c);
    static void get_device_pin_current_headers(header& h, granite::circuit::id const& d,
                                               device const& x);
    static void get_device_parameter_headers(header& h, granite::circuit::id const& d,
                                             device const& x);
    static void get_init_device_parameter_headers(header& h, granite::circuit::id const& d,
                                                  device const& x);
    static void get_device_noise_voltage_headers(header& h, granite::circuit::id const& d,
                                                 device const& x);
    static void get_device_noise_current_headers(header& h, granite::circuit::id const& d,
                                                 device const& x);
    static void get_device_power_headers(header& h, granite::circuit::id const& d, device const& x);
    static void get_analysis_results_headers(osprey::id const& run, output_id const& oid, header& h,
                                             collection const& c);
    static void get_measure_headers(header& h, collection& c, osprey::id const& run);

    // ---- node value gathering
    // ----------------------------------------------------------------------- The requested node
    // values of a point, from the collection's flattened requests (collection::optimize builds
    // them): each replaces what `out` held in its vectors. A record that already carries the form's
    // layout stamp (the last point's, see node_data::layout) keeps its identifiers and takes only
    // the new values. Unless pairs_read (every subscriber is a node_results::run_reader), the
    // values that lie in a run are left to be read there (node_results::voltage_run).
    static void get_node_results(solver::results const& results, collection const& c,
                                 node_results& out, bool pairs_read = true);
    static void get_complex_node_results(solver::results const& results, collection const& c,
                                         node_results& out);
    // The projected values come from projection_values (the solver results carry none).
    static void get_projection_node_results(double const* projections, collection const& c,
                                            node_results& out);

    void clear();
    void extract_mem_usage(osprey::mem_info& report) const;

    std::map<std::string, analysis*> analyses; // owned
    std::map<std::string, report*> reports;    // owned
    sweep_point last_point;
    mutable std::map<osprey::id, collection_map> collections;
    granite::status status;
    voltaic::output::net_assertions net_assertions;
    mutable std::map<osprey::id, granite::scope const*> task_scopes;
    mutable std::map<osprey::id, granite::circuit::flattened*> task_circuits;
    std::vector<devices::device*> output_devices;
    std::vector<devices::device*> init_output_devices;
    // The devices of output_devices the per-point extraction visits, and the table that checks
    // the device-centric min/max assertions of the others (and of some of these) instead.
    std::vector<devices::device*> point_output_devices;
    device_assert_table device_assert_checks;
    std::uint64_t next_serial = 0;
    // Devices per task of the extraction loops; the engine runs them one device a task (the
    // benchmarks compare larger grains).
    std::uint64_t extraction_grain = 1;
    // The projected node values of the current point, one per node index, kept by the analysis
    // that computes them (not owned); send_projection_results reads them. Null: none.
    double const* projection_values = nullptr;

private:
    // The listing of the active assertions appended to "cml::asserts_path".
    void write_active_asserts(osprey::id const& run, output_id const& oid,
                              collection::name_set const& asserts,
                              collection::name_set const& ages) const;
};

} // namespace voltaic::output
