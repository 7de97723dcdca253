// Everything one analysis outputs. While the netlist is walked a request collection gathers
// the output requests of its analysis name (node, device, pin and power selectors, measure,
// assertion and ageing statements, requested analysis results). When the analysis registers,
// the controller merges the request collections into a working collection; when it starts,
// the working collection extracts the items its requests select from the flattened circuit
// (node voltages, charges and projections, device extractors, hierarchical pin currents,
// measures), numbers them and flattens its maps into the arrays the result senders walk.
//
//   collection work(net_rules);
//   work.merge(requests);                        // shares the selector and node records
//   collection run_copy(work);                   // serials restart at 1
//   run_copy.extract_outputs(status, circuit, scope, run, oid, registry);
//   run_copy.report_warnings(status);
//   run_copy.optimize();
//
// Ownership: the collection owns its reports, its age report and its measure callbacks; the
// selector records, node records, measure selectors and expression measures are shared by
// pointer between the collections built from one another and are released by whoever made
// them; device extractors belong to their devices.
#pragma once

#include "voltaic/assertions/assert_factory.h"
#include "voltaic/assertions/device_assert_rows.h"
#include "voltaic/base/export.h"
#include "voltaic/measures/measure_factory.h"
#include "voltaic/measures/measure_selector.h"
#include "voltaic/measures/measurement_owner.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output/output_id.h"
#include "voltaic/output/result_records.h"
#include "voltaic/output/selector_records.h"

#include <granite/circuit/flattened/id.h>
#include <granite/params/scope.h>
#include <granite/util/status.h>
#include <osprey/id.h>

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace granite::circuit {
class flattened;
class node;
class subcircuit;
} // namespace granite::circuit
namespace granite::circuit::device_info {
class manifest;
class output_parameter_table;
} // namespace granite::circuit::device_info
namespace osprey {
class mem_info;
}
namespace voltaic::devices {
class device;
}

namespace voltaic::output {

class assert_base;
class assertions;
class device;
class measure_output_callbacks;
class measure_vavo;
class measure_vavo_table;
class net_assertions;
class report;

// One saved node quantity. An analysis holds one per circuit node (its operating-point
// voltage): no virtual members, kept in blocks (node_store) rather than one allocation each.
class VOLTAIC_SOLVER_API node {
public:
    static constexpr std::uint32_t csRequested = 1;
    static constexpr std::uint32_t csInternal = 2; // the circuit node has type 0
    static constexpr std::uint32_t csBranch = 4;   // it has type 3 or 10 (no voltage)

    node() = default;
    node(result_id const& result, std::uint64_t node_index, std::uint32_t node_marks)
        : id(result), index(node_index), marks(node_marks) {}

    result_id id;
    std::uint64_t index = 0; // into the solution results
    std::uint32_t marks = 0;
};

// The collection owns its measurement store and answers it as its measurement_owner.
class VOLTAIC_SOLVER_API collection : public measurement_owner {
public:
    using circuit_id = granite::circuit::id;
    template <class T> using keyed = std::multimap<std::uint64_t, T*>;
    template <class F> using selector_pairs = std::list<std::pair<measure_selector const*, F>>;
    using node_map = std::map<circuit_id, node*>;
    using node_array = std::vector<std::pair<circuit_id, node*>>;
    using device_map = std::map<circuit_id, device*>;
    using device_pairs = std::vector<std::pair<circuit_id, device*>>;
    // The names an extraction made assertions and ageing measures under, in name order, for
    // the listing of the active ones. A set made without that listing in view keeps none: a
    // large netlist's names would be copied and ordered for nobody.
    class name_set {
    public:
        explicit name_set(bool kept = true) : kept_(kept) {}
        [[nodiscard]] bool kept() const { return kept_; }
        void insert(std::string const& name) {
            if (kept_)
                names_.insert(name);
        }
        [[nodiscard]] bool empty() const { return names_.empty(); }
        [[nodiscard]] std::set<std::string>::const_iterator begin() const { return names_.begin(); }
        [[nodiscard]] std::set<std::string>::const_iterator end() const { return names_.end(); }

    private:
        std::set<std::string> names_;
        bool kept_;
    };

    collection();
    explicit collection(net_assertions const& rules);
    collection(collection const& other);
    collection& operator=(collection const&) = delete;
    ~collection() override;

    // ---- saving items ------------------------------------------------------------------
    // Both throw granite::circuit::invalid_id for a node the circuit lacks (an alias from the
    // requested name may already have been added).
    void save_voltage_node(granite::circuit::flattened const& circuit, circuit_id const& requested,
                           circuit_id const& node_id);
    void save_charge_node(granite::circuit::flattened const& circuit, circuit_id const& requested,
                          circuit_id const& node_id);
    // Adds "<name>___projection" names for both ids to the circuit and keys the record by the
    // node's projection name.
    void save_projection_node(granite::circuit::flattened& circuit, circuit_id const& requested,
                              circuit_id const& node_id);
    void save_init_voltage_node(circuit_id const& node_id, granite::circuit::node const* n);
    void save_device(granite::status& status, devices::device* d, device_selector const& request,
                     circuit_id const& device_id);
    void save_init_device(granite::status& status, devices::device* d, circuit_id const& device_id);
    void save_subcircuit(granite::circuit::flattened const& circuit, device_selector const& request,
                         circuit_id const& instance_id);
    // The device's per-point extractor of this analysis, numbered when new.
    device* fetch_device(circuit_id const& device_id, devices::device* d) override;
    // The first target of a requested name stays.
    void add_alias(std::string const& requested, std::string const& target);
    void save_analysis_result(std::string const& name, std::string const& units,
                              std::string const& third, et_value_type type);
    [[nodiscard]] bool needs_analysis_output(std::string const& name) const;

    // ---- numbering and measures -----------------------------------------------------------
    void set_next_result_id(result_id& id) override;
    [[nodiscard]] voltaic::output::output_id const& owner_output_id() const override {
        return output_id;
    }
    [[nodiscard]] std::int32_t owner_table_type() const override { return output_table_type; }
    [[nodiscard]] bool owner_complex_results() const override { return complex_results; }
    // Numbers the measure, hands a copy to the store and deletes the one given; null is ignored.
    void save_measure(measure* m);
    // Numbers the measure and hands it to the store itself; null is ignored. For one made for
    // this collection alone, where a copy would be the same measure bound to its own cells.
    void keep_measure(measure* m);
    void save_hier_pin_current(granite::circuit::flattened const& circuit, circuit_id const& pin);
    void save_hier_power(granite::circuit::flattened const& circuit, circuit_id const& instance);

    // ---- requests, recorded while the netlist is walked --------------------------------------
    void add_power_selector(power_selector* request); // owned by the walker's records
    void add_assert_device_selector(measure_selector const* s, assert_factory const& f);
    void add_assert_subcircuit_selector(measure_selector const* s, assert_factory const& f);
    void add_measure_device_selector(measure_selector const* s, measure_factory const& f);
    void add_age_measure_device_selector(measure_selector const* s, age_measure_factory const& f);
    void add_age_measure_subcircuit_selector(measure_selector const* s,
                                             age_measure_factory const& f);

    // ---- extraction ---------------------------------------------------------------------------
    void extract_outputs(granite::status& status, name_set& assert_names, name_set& age_names,
                         granite::circuit::flattened* circuit, granite::scope const& scope,
                         osprey::id const& run, voltaic::output::output_id const& oid,
                         assertions const& registry);
    void extract_outputs(granite::status& status, granite::circuit::flattened* circuit,
                         granite::scope const& scope, osprey::id const& run,
                         voltaic::output::output_id const& oid, assertions const& registry);
    void prepare_selectors(granite::circuit::flattened const& circuit) const;
    void extract_nodes(granite::status& status, granite::circuit::flattened const& circuit);
    void extract_nets(granite::status& status, name_set& assert_names,
                      granite::circuit::flattened& circuit, osprey::id const& run,
                      voltaic::output::output_id const& oid);
    void extract_devices(granite::status& status, name_set& assert_names, name_set& age_names,
                         granite::circuit::flattened& circuit, osprey::id const& run,
                         voltaic::output::output_id const& oid, granite::scope const& scope,
                         std::vector<circuit_id> const& device_ids, assertions const& registry);
    void extract_subcircuits(granite::status& status, name_set& assert_names, name_set& age_names,
                             granite::circuit::flattened& circuit, osprey::id const& run,
                             voltaic::output::output_id const& oid, granite::scope const& scope,
                             std::vector<circuit_id> const& instance_ids,
                             assertions const& registry);
    void extract_hier_pins(granite::status& status, granite::circuit::flattened& circuit,
                           std::vector<circuit_id> const& pin_ids);
    void extract_hier_power(granite::status& status, granite::circuit::flattened& circuit,
                            std::vector<circuit_id> const& instance_ids);
    void extract_preview(granite::circuit::flattened& circuit,
                         std::vector<circuit_id> const& device_ids);
    void extract_asserts(granite::status& status, name_set& names, osprey::id const& run,
                         voltaic::output::output_id const& oid, granite::scope const& scope,
                         assertions const& registry);
    void
    extract_subcircuit_asserts(granite::status& status, name_set& names, osprey::id const& run,
                               voltaic::output::output_id const& oid, granite::scope const& scope,
                               assertions const& registry, circuit_id const& instance_id,
                               granite::circuit::subcircuit const& instance,
                               std::pair<measure_selector const*, assert_factory> const& request);
    // One statement's assertion for a device its selector checked already. resolved: the
    // statement's parameters as f.resolve_statement(scope) gave them, or null. first_made
    // (with resolved): the statement's assertion as made at the first device, kept here when
    // that device made it; later devices get copies placed for them. An assertion the table
    // can check becomes the statement's prototype for the device's kind (placed_device_asserts).
    void extract_device_asserts(granite::status& status, name_set& names, osprey::id const& run,
                                voltaic::output::output_id const& oid, granite::scope const& scope,
                                assertions const& registry, circuit_id const& device_id,
                                devices::device* d, assert_factory const& f,
                                granite::scope const* resolved,
                                std::unique_ptr<measure>* first_made,
                                std::uint32_t statement_order);
    // Rows of the device table for the device, one per statement in order, when every one of
    // the statements has a prototype for the device's kind and none is debugged; false, with
    // nothing placed, otherwise (the device then makes its own assertions).
    bool place_device_asserts(name_set& names, circuit_id const& device_id, devices::device* d,
                              std::vector<assert_factory const*> const& statements);
    void extract_age_measures(granite::status& status, name_set& names, osprey::id const& run,
                              voltaic::output::output_id const& oid, granite::scope const& scope);
    void extract_subcircuit_age_measures(
        granite::status& status, name_set& names, osprey::id const& run,
        voltaic::output::output_id const& oid, granite::scope const& scope,
        circuit_id const& instance_id, granite::circuit::subcircuit const& instance,
        std::pair<measure_selector const*, age_measure_factory> const& request);
    void extract_device_age_measures(
        granite::status& status, name_set& names, osprey::id const& run,
        voltaic::output::output_id const& oid, granite::scope const& scope,
        circuit_id const& device_id, devices::device* d,
        std::pair<measure_selector const*, age_measure_factory> const& request);
    void extract_measures(granite::status& status, osprey::id const& run,
                          voltaic::output::output_id const& oid, granite::scope const& scope);
    // OUTPUT-12 for selectors never tried, OUTPUT-13 for those tried that selected nothing.
    void report_warnings(granite::status& status) const;
    // Whether the collection holds no request at all (no selector, measure, assertion or
    // ageing request): an extraction would only number the circuit's items.
    [[nodiscard]] bool requests_nothing() const;

    // ---- running an analysis ------------------------------------------------------------------
    // The measures follow the output of this run and identifier (the object itself stays as it
    // is until stop_analysis_output).
    void start_analysis_output(osprey::id const& run, voltaic::output::output_id const& oid);
    void stop_analysis_output();
    void optimize();
    [[nodiscard]] granite::status finalize_measures(osprey::id const& run);

    // ---- reports and ageing ---------------------------------------------------------------------
    void create_report(std::string const& name, report const& r);
    void create_age_report(report const& r);
    void enable_age_measures(std::string const& path);
    void disable_age_measures();

    // ---- copying and reports ------------------------------------------------------------------
    void merge(collection const& other);
    void clone(collection const& other);
    // Ends all the collection does besides holding memory: the measures stop following the
    // output, and the reports close their ageing files (and warn of rows lost).
    void close_outputs();
    void clear();
    void extract_mem_usage(osprey::mem_info& report) const;

    // ---- data, in declaration order -------------------------------------------------------------
    keyed<node_selector> node_selectors;
    std::vector<device_selector*> device_selectors;
    keyed<pin_selector> pin_selectors;
    keyed<power_selector> power_selectors;
    keyed<measure_debug_selector> assert_debug_selectors;
    selector_pairs<assert_factory> assert_device_selectors;
    selector_pairs<assert_factory> assert_subcircuit_selectors;
    // Shared, not copied, by the working collections built from the requests.
    std::vector<std::shared_ptr<assert_factory const>> assert_factories;
    keyed<measure_debug_selector> measure_debug_selectors;
    selector_pairs<measure_factory> measure_device_selectors;
    std::list<measure_factory> measure_factories;
    std::vector<measure*> expression_measures;
    keyed<measure_debug_selector> age_measure_debug_selectors;
    selector_pairs<age_measure_factory> age_measure_device_selectors;
    selector_pairs<age_measure_factory> age_measure_subcircuit_selectors;
    std::list<age_measure_factory> age_measure_factories;
    node_map voltage_nodes;
    node_map projection_nodes;
    // The operating-point nodes saved since the last optimize: optimize moves them into
    // init_voltage_node_array, in numbering order, and empties the map (a node per circuit
    // node); a later save takes them back first.
    node_map init_voltage_nodes;
    node_map charge_nodes;
    std::map<std::string, analysis_result> analysis_outputs;
    node_array voltage_node_array;
    node_array projection_node_array;
    node_array init_voltage_node_array;
    node_array charge_node_array;
    // A requested node value of a point: its result and its place in the solution.
    struct value_source {
        result_id id;
        std::uint64_t index = 0;
    };
    // The requested records of the voltage, charge and projection arrays in their order, as
    // optimize flattens them: a point gathers its values without visiting the records.
    std::vector<value_source> requested_voltages;
    std::vector<value_source> requested_charges;
    std::vector<value_source> requested_projections;
    // Per list above, its first index when index k is that plus k (nodes numbered in the
    // list's order, the usual case), else -1: a point then reads its values in one run,
    // without visiting the sources.
    std::int64_t voltages_run = -1;
    std::int64_t charges_run = -1;
    std::int64_t projections_run = -1;
    [[nodiscard]] static std::int64_t run_of(std::vector<value_source> const& sources);
    // The node values of the point being published, kept so that every point reuses them.
    node_results point_nodes;
    // The one summary measure of a real analysis's nets and resistors (null otherwise, and
    // before the nets are extracted): owned by the measurements, filled by extract_nets and
    // extract_devices.
    measure_vavo_table* vavo_table = nullptr;
    // The layout stamps of point_nodes' three forms (real, complex, projected), fresh whenever
    // the requested lists change: a point whose record carries its form's stamp already holds
    // the identifiers and rewrites only the values. 0: not stamped, identifiers every point.
    std::uint64_t point_layouts[3] = {0, 0, 0};
    void stamp_point_layouts();
    device_map devices;
    device_map init_devices;
    // The devices numbered without an operating-point extractor (the set-up phase's, or all
    // when nobody takes operating-point device values), by the name text of their id: every
    // name map interns its own texts, so among device ids the text's address tells them apart
    // (a large circuit keeps one per device, half the bytes of the ids). Sorted by address up
    // to init_numbered_sorted.
    std::vector<granite::circuit::name_text const*> init_numbered;
    std::size_t init_numbered_sorted = 0;
    std::map<std::string, std::string> aliases;
    device_pairs device_array;
    device_pairs init_device_array;
    std::map<std::string, report*> reports; // owned
    std::set<std::string> analysis_output_requests;
    voltaic::output::measurements measurements;
    std::int32_t output_table_type = 0; // 1: the complex tables ("ac", "xf", "noise")
    voltaic::output::output_id output_id;
    bool complex_results = false;
    // Whether the analysis builds operating-point device extractors (and their header entries);
    // the controller clears it when no "output::<kind>_device_results" has a listener.
    bool op_device_outputs = true;
    // Whether the analysis keeps a record per circuit node for the operating-point outputs;
    // the controller clears it when nobody takes operating-point headers or node values. The
    // nodes then only take their serials, so that what follows is numbered alike.
    bool op_node_outputs = true;
    std::uint64_t next_result_serial = 1;
    measure_output_callbacks* measure_callbacks = nullptr; // owned
    net_assertions const* net_rules = nullptr;             // not owned
    report* age_report = nullptr;                          // owned
    // The devices whose device-centric assertions are all rows of the device table (made per
    // device only at a first violation); refilled by every device extraction.
    device_assert_rows placed_device_asserts;

    // The node records the save operations of this collection made, and those of the
    // collections it was merged or copied from: each store is released with the last
    // collection that refers to it.
    using node_store = std::deque<node>; // the records never move
    std::shared_ptr<node_store> own_nodes;
    std::vector<std::shared_ptr<node_store>> shared_nodes;

private:
    // The operating-point nodes live in init_voltage_node_array alone (optimize moved them).
    bool init_voltages_in_array = false;

    result_id next_result_id();
    // Sorts the devices numbered by the last extraction pass into init_numbered.
    void sort_init_numbered();
    // Whether any request of the collection is tried against each device.
    [[nodiscard]] bool has_device_requests(assertions const& registry) const;
    // Numbers the devices without extractors and without walking them in name order; false,
    // with nothing numbered, when the circuit needs the ordered walk.
    bool number_devices(granite::circuit::flattened& circuit);
    // Hands a summary measure of the "vavo" option over; a failure to bind its signal marks
    // the status (state 3, code 37).
    void save_vavo_measure(granite::status& status, measure_vavo* m, osprey::id const& run,
                           voltaic::output::output_id const& oid);
    void save_node(node_map& map, granite::circuit::flattened const& circuit,
                   circuit_id const& requested, circuit_id const& node_id);
    node* make_node(std::uint64_t index, std::uint32_t marks);
    // Steps 3 to 7 of an assertion or ageing measure: validity, debug flag, identifiers, input
    // signals and destination (the device's extractor or the store). The assertion placed in
    // the device's extractor, or null.
    assert_base* complete_assert(granite::status& status, measure* created, osprey::id const& run,
                                 voltaic::output::output_id const& oid,
                                 keyed<measure_debug_selector> const& debug,
                                 std::vector<std::string> const& debug_names, bool top_level,
                                 devices::device* d);
    void take_nodes_of(collection const& other);
};

// "collection[obOutputId=<serial>:<name>:<title>,obAsserts=<count>]".
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, collection const& c);

// OUTPUT-12 (never tried) or OUTPUT-13 (tried, selected nothing) for one selector.
VOLTAIC_SOLVER_API void report_warning(granite::status& status, selector const& s,
                                       std::string const& kind, bool error);

} // namespace voltaic::output
