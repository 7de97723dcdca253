// Result publication: the header of an analysis, the boundaries of its points, the node,
// device and analysis values of each point and the operating-point outputs, as result events.
#include "voltaic/output_control/controller.h"

#include "voltaic/measures/measure_output_callbacks.h"
#include "voltaic/output/device_extractor.h"
#include "voltaic/output/events.h"
#include "voltaic/output/header.h"
#include "voltaic/output/result_records.h"
#include "voltaic/output_control/device_extraction.h"

#include <voltaic/circuit/results.h>

#include "osprey/exception/signal_stack.h"

#include <algorithm>
#include <vector>

namespace voltaic::output {

namespace {

std::int32_t node_value_type(collection const& c) {
    return c.output_table_type == 1 ? evComplex : evReal;
}

// One header per requested node of an array.
void node_headers(header& h, collection const& c, collection::node_array const& nodes,
                  et_signal_type kind, char const* units, bool all, bool init_flags) {
    for (auto const& [id, record] : nodes) {
        if (!all && (record->marks & node::csRequested) == 0) {
            continue;
        }
        // Filled in place: a header of every node has as many entries as the circuit nodes.
        result_header& r = h.results.emplace_back();
        r.serial = record->id.serial;
        r.sub = record->id.sub;
        r.kind = kind;
        r.value_type = node_value_type(c);
        r.name = id.get_name();
        r.units = units;
        if ((record->marks & node::csBranch) != 0) {
            r.flags |= result_header::csBranchNode;
        }
        if (init_flags && (record->marks & node::csInternal) != 0) {
            r.flags |= result_header::csInitNode;
        }
    }
}

result_header variable_header(granite::circuit::id const& d, device const& x,
                              std::string const& name, device_outvar const& v,
                              et_signal_type kind) {
    result_header r;
    r.serial = v.id.serial;
    r.sub = v.id.sub;
    r.kind = kind;
    r.value_type = value_type_of_return_type(v.get_parameter().value_type);
    r.name = name;
    r.label = v.get_parameter().label.empty() ? v.get_parameter().name : v.get_parameter().label;
    r.instance = d.get_name();
    r.device_type = x.device_type;
    r.units = v.get_parameter().unit;
    return r;
}

void variable_headers(header& h, granite::circuit::id const& d, device const& x,
                      device::outvar_map const& map, et_signal_type kind) {
    for (auto const& [name, v] : map) {
        if (v.has_result_id) {
            h.results.push_back(variable_header(d, x, name, v, kind));
        }
    }
}

// The devices of a map in name order. The map's own order is the ids' identity order, which
// follows where the name texts were allocated and so may differ from one run of the same
// netlist to the next; a header lists the circuit's devices the same way every time (their
// result serials are numbered in name order too).
collection::device_pairs in_name_order(collection::device_map const& devices) {
    collection::device_pairs sorted(devices.begin(), devices.end());
    std::sort(sorted.begin(), sorted.end(), [](auto const& a, auto const& b) {
        return granite::circuit::id::less_than_value_type()(a.first, b.first);
    });
    return sorted;
}

// The values of the sources from one solution vector (none without one), written over the
// entries of the previous point: their storage is reused and nothing is destroyed or built.
void gather(std::vector<collection::value_source> const& sources, double const* x,
            std::vector<std::pair<result_id, double>>& out) {
    if (x == nullptr) {
        out.clear();
        return;
    }
    out.resize(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        out[i].first = sources[i].id;
        out[i].second = x[sources[i].index];
    }
}

// The values alone: out already holds the identifiers of the sources. With a run
// (collection::run_of), value k is x[run + k].
void gather_values(std::vector<collection::value_source> const& sources, std::int64_t run,
                   double const* x, std::vector<std::pair<result_id, double>>& out) {
    std::pair<result_id, double>* to = out.data();
    if (run >= 0) {
        double const* from = x + run;
        for (std::size_t k = 0; k < sources.size(); ++k) {
            to[k].second = from[k];
        }
        return;
    }
#pragma GCC unroll 4
    for (collection::value_source const& s : sources) {
        (to++)->second = x[s.index];
    }
}

// Whether the record of form `form` may keep its identifiers: it carries the form's stamp and
// every sequence has the size this point fills. When not, the record takes the stamp after
// the caller rewrote the identifiers (so the next point may skip them).
bool keeps_layout(node_results& out, collection const& c, int form, std::size_t voltages,
                  std::size_t charges, std::size_t complex_voltages) {
    std::uint64_t const stamp = c.point_layouts[form];
    bool const same = stamp != 0 && out.layout == stamp && out.voltages.size() == voltages &&
                      out.charges.size() == charges &&
                      out.complex_voltages.size() == complex_voltages;
    out.layout = stamp;
    return same;
}

// The collection's node record for a point, pointed at the point's results; its vectors keep
// the previous point's storage until the gathering fills them.
node_results& point_nodes(collection& c, solver::results const& results) {
    c.point_nodes.results = &results;
    return c.point_nodes;
}

} // namespace

// ---- header builders -------------------------------------------------------------------------

void controller::get_node_voltage_headers(header& h, collection const& c) {
    node_headers(h, c, c.voltage_node_array, evNodeVoltage, "volts", false, false);
}

void controller::get_node_charge_headers(header& h, collection const& c) {
    node_headers(h, c, c.charge_node_array, evNodeCharge, "coulombs", false, false);
}

void controller::get_projection_node_headers(header& h, collection const& c) {
    node_headers(h, c, c.projection_node_array, evNodeVoltage, "volts", false, false);
}

void controller::get_init_node_voltage_headers(header& h, collection const& c) {
    node_headers(h, c, c.init_voltage_node_array, evNodeVoltage, "volts", true, true);
}

void controller::get_device_pin_current_headers(header& h, granite::circuit::id const& d,
                                                device const& x) {
    variable_headers(h, d, x, x.pin_currents, evDevicePinCurrent);
}

void controller::get_device_parameter_headers(header& h, granite::circuit::id const& d,
                                              device const& x) {
    variable_headers(h, d, x, x.parameters, evDeviceParameter);
}

void controller::get_init_device_parameter_headers(header& h, granite::circuit::id const& d,
                                                   device const& x) {
    variable_headers(h, d, x, x.parameters, evDeviceParameter);
}

void controller::get_device_noise_voltage_headers(header& h, granite::circuit::id const& d,
                                                  device const& x) {
    variable_headers(h, d, x, x.noise_voltages, evDeviceNoiseVoltage);
}

void controller::get_device_noise_current_headers(header& h, granite::circuit::id const& d,
                                                  device const& x) {
    variable_headers(h, d, x, x.noise_currents, evDeviceNoiseCurrent);
}

void controller::get_device_power_headers(header& h, granite::circuit::id const& d,
                                          device const& x) {
    if (!x.has_power || !x.power.has_result_id) {
        return;
    }
    result_header r = variable_header(d, x, std::string(), x.power, evDevicePower);
    r.label.clear();
    h.results.push_back(std::move(r));
}

void controller::get_analysis_results_headers(osprey::id const& run, output_id const& oid,
                                              header& h, collection const& c) {
    for (auto const& [name, result] : c.analysis_outputs) {
        result_header r;
        r.serial = result.id.serial;
        r.sub = result.id.sub;
        r.kind = evAnalysisResult;
        r.value_type = result.kind;
        r.name = name;
        r.units = result.unit;
        h.results.push_back(std::move(r));
        events::nsAnalysisResult.fire(run, oid, name, result.id);
    }
}

void controller::get_measure_headers(header& h, collection& c, osprey::id const& run) {
    c.measurements.get_headers(h, run);
}

// ---- headers
// ---------------------------------------------------------------------------------------

namespace {

// Devices between two looks for a stop request while a header is built.
constexpr std::size_t csStopCheckDevices = 1024;

} // namespace

bool controller::send_header(osprey::id const& run, output_id const& oid, header& h,
                             bool stoppable) {
    collection* c = get_collection(run, oid);
    header op_copy(h);
    if (!send_init_header(run, oid, op_copy, *c, stoppable))
        return false;
    get_analysis_results_headers(run, oid, h, *c);
    get_node_voltage_headers(h, *c);
    get_node_charge_headers(h, *c);
    if (!c->projection_node_array.empty()) {
        get_projection_node_headers(h, *c);
    }
    for (auto const& [id, x] : in_name_order(c->devices)) {
        get_device_pin_current_headers(h, id, *x);
        get_device_parameter_headers(h, id, *x);
        get_device_noise_voltage_headers(h, id, *x);
        get_device_noise_current_headers(h, id, *x);
        get_device_power_headers(h, id, *x);
    }
    get_measure_headers(h, *c, run);
    header* payload = &h;
    events::nsHeaders.fire(run, oid, payload);
    return true;
}

void controller::send_init_header(osprey::id const& run, output_id const& oid, header& h) {
    header copy(h);
    send_init_header(run, oid, copy, *get_collection(run, oid));
}

bool controller::send_init_header(osprey::id const& run, output_id const& oid, header& h,
                                  collection& c, bool stoppable) {
    // Asked between blocks of devices: a header of 10^5 devices takes a few tenths of a second.
    auto const stopped = [stoppable] { return stoppable && osprey::exception::stop_requested(); };
    if (stopped())
        return false;
    std::size_t entries = h.results.size() + c.init_voltage_node_array.size();
    for (auto const& [id, x] : c.init_devices) {
        entries += x->parameters.size();
    }
    h.results.reserve(entries);
    get_init_node_voltage_headers(h, c);
    std::size_t done = 0;
    for (auto const& [id, x] : in_name_order(c.init_devices)) {
        if (++done % csStopCheckDevices == 0 && stopped())
            return false;
        get_init_device_parameter_headers(h, id, *x);
    }
    if (stopped())
        return false;
    header* payload = &h;
    events::nsOpPointHeaders.fire(run, oid, payload);
    return true;
}

// ---- points
// ------------------------------------------------------------------------------------------

void controller::start_sweep_point(osprey::id const& run, output_id const& oid,
                                   sweep_point const& point) {
    sweep_point const* payload = &point;
    events::nsSweepPointBegin.fire(run, oid, payload);
}

void controller::stop_sweep_point(osprey::id const& run, output_id const& oid) {
    events::nsSweepPointEnd.fire(run, oid);
}

void controller::done_with_inits(osprey::id const& run, output_id const& oid) {
    events::nsDoneWithInits.fire(run, oid);
}

void controller::send_analysis_results(osprey::id const& run, output_id const& oid,
                                       analysis_results const& values) {
    analysis_results const* payload = &values;
    events::nsAnalysisResults.fire(run, oid, payload);
}

void controller::send_stb_margin_results(osprey::id const& run, output_id const& oid,
                                         stb_margin_results const& values) {
    stb_margin_results const* payload = &values;
    events::nsStbMarginResults.fire(run, oid, payload);
}

void controller::send_pole_zero_results(osprey::id const& run, output_id const& oid,
                                        pz_results const& values) {
    pz_results const* payload = &values;
    events::nsPoleZeroResults.fire(run, oid, payload);
}

void controller::get_node_results(solver::results const& results, collection const& c,
                                  node_results& out, bool pairs_read) {
    double const* x = results.solutions != nullptr ? results.solutions[0] : nullptr;
    double const* q = results.charges != nullptr ? results.charges[0] : nullptr;
    std::size_t const voltages = x != nullptr ? c.requested_voltages.size() : 0;
    std::size_t const charges = q != nullptr ? c.requested_charges.size() : 0;
    out.voltage_run = x != nullptr && c.voltages_run >= 0 ? x + c.voltages_run : nullptr;
    out.charge_run = q != nullptr && c.charges_run >= 0 ? q + c.charges_run : nullptr;
    if (keeps_layout(out, c, 0, voltages, charges, 0)) {
        // Where a run holds the values and every subscriber reads them there, the pairs keep
        // their identifiers and skip the values (10^3 strided writes a point).
        if (x != nullptr && (pairs_read || out.voltage_run == nullptr)) {
            gather_values(c.requested_voltages, c.voltages_run, x, out.voltages);
        }
        if (q != nullptr && (pairs_read || out.charge_run == nullptr)) {
            gather_values(c.requested_charges, c.charges_run, q, out.charges);
        }
        return;
    }
    gather(c.requested_voltages, x, out.voltages);
    gather(c.requested_charges, q, out.charges);
    out.complex_voltages.clear();
}

void controller::get_complex_node_results(solver::results const& results, collection const& c,
                                          node_results& out) {
    double const* x = results.solutions != nullptr ? results.solutions[0] : nullptr;
    bool const same = keeps_layout(out, c, 1, 0, 0, x != nullptr ? c.requested_voltages.size() : 0);
    out.voltage_run = nullptr;
    out.charge_run = nullptr;
    out.voltages.clear();
    out.charges.clear();
    if (x == nullptr) {
        out.complex_voltages.clear();
        return;
    }
    auto& values = out.complex_voltages;
    values.resize(c.requested_voltages.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        collection::value_source const& s = c.requested_voltages[i];
        if (!same) {
            values[i].first = s.id;
        }
        values[i].second = std::complex<double>(x[2 * s.index], x[2 * s.index + 1]);
    }
}

void controller::get_projection_node_results(double const* projections, collection const& c,
                                             node_results& out) {
    std::size_t const voltages = projections != nullptr ? c.requested_projections.size() : 0;
    out.voltage_run = nullptr;
    out.charge_run = nullptr;
    if (keeps_layout(out, c, 2, voltages, 0, 0)) {
        if (projections != nullptr) {
            gather_values(c.requested_projections, c.projections_run, projections, out.voltages);
        }
        return;
    }
    gather(c.requested_projections, projections, out.voltages);
    out.charges.clear();
    out.complex_voltages.clear();
}

void controller::send_results(osprey::id const& run, output_id const& oid, sweep_point const& point,
                              solver::results const& results) {
    collection* c = get_collection(run, oid);
    // The record points at the results whether or not its values are gathered: the vavo
    // table reads the solution through it.
    node_results& values = point_nodes(*c, results);
    // Nobody to read them (every net under "vavo", 10^4 a point): the values stay ungathered.
    if (events::nsNodeResults.has_subscribers()) {
        if (c->complex_results) {
            get_complex_node_results(results, *c, values);
        } else {
            bool const pairs_read =
                events::nsNodeResults.subscriber_count() > node_results::run_reader::count();
            get_node_results(results, *c, values, pairs_read);
        }
        node_results* payload = &values;
        events::nsNodeResults.fire(run, oid, payload);
    }
    if (c->measure_callbacks != nullptr) {
        c->measure_callbacks->take_node_results(run, oid, values);
    }
    // The devices' assertions answer like the measures: a violation of level error, fatal
    // or exit reaches the analysis.
    granite::status const guarded =
        run_device_extraction(point_output_devices, run, oid, point, results, extraction_grain);
    if (guarded.state != granite::status::evOk) {
        status += guarded;
    }
    granite::status const checked = device_assert_checks.evaluate(point, results);
    if (checked.state != granite::status::evOk) {
        status += checked;
    }
    granite::status const measured = c->measurements.evaluate_measures(run, oid, point);
    last_point.refill(point); // in place: the texts keep their room from point to point
    if (measured.state != granite::status::evOk) {
        status += measured;
    }
}

void controller::send_projection_results(osprey::id const& run, output_id const& oid,
                                         sweep_point const& /*point*/,
                                         solver::results const& results) {
    collection* c = get_collection(run, oid);
    if (c->complex_results) {
        return;
    }
    node_results& values = point_nodes(*c, results);
    get_projection_node_results(projection_values, *c, values);
    node_results* payload = &values;
    events::nsNodeResults.fire(run, oid, payload);
    if (c->measure_callbacks != nullptr) {
        c->measure_callbacks->take_node_results(run, oid, values);
    }
}

void controller::send_op_point_results(std::string const& kind, osprey::id const& run,
                                       output_id const& oid, sweep_point const& point,
                                       solver::results const& results,
                                       std::string const& file_name) {
    op_point_events const* const kind_events = op_point_events::of_kind(kind);
    if (kind_events == nullptr) {
        return; // no events of that kind
    }
    sweep_point const* at = &point;
    kind_events->results_begin.fire(run, oid, at, file_name);
    collection* c = get_collection(run, oid);
    node_results values;
    values.results = &results;
    if (double const* x = results.solutions != nullptr ? results.solutions[0] : nullptr;
        x != nullptr) {
        // One block of the final size: grown by doubling, the copies left holes no later
        // array fitted and the last one went onto the heap's top.
        values.voltages.reserve(c->init_voltage_node_array.size());
        for (auto const& [id, record] : c->init_voltage_node_array) {
            values.voltages.emplace_back(record->id, x[record->index]);
        }
    }
    node_results* payload = &values;
    kind_events->node_values.fire(run, oid, at, payload);
    // An interrupt that arrives while the devices' values go out (a second and more on a large
    // circuit) stops them at the next device; the writers then drop the operating point rather
    // than show it cut. One requested before (the final outputs of an interrupted run) does not
    // stop them: the caller sends them knowing.
    bool const whole =
        run_device_init_extraction(init_output_devices, run, oid, kind, results, extraction_grain,
                                   !osprey::exception::stop_requested());
    if (whole)
        kind_events->results_end.fire(run, oid);
    else
        kind_events->results_cut.fire(run, oid);
}

void controller::send_init_results(osprey::id const& run, output_id const& oid,
                                   sweep_point const& point, solver::results const& results,
                                   std::string const& file_name) {
    send_op_point_results("init", run, oid, point, results, file_name);
}

void controller::send_final_results(osprey::id const& run, output_id const& oid,
                                    sweep_point const& point, solver::results const& results,
                                    std::string const& file_name) {
    send_op_point_results("final", run, oid, point, results, file_name);
}

void controller::send_force_results(osprey::id const& run, output_id const& oid,
                                    sweep_point const& point, solver::results const& results,
                                    std::string const& file_name) {
    send_op_point_results("force", run, oid, point, results, file_name);
}

void controller::send_tpunch_results(osprey::id const& run, output_id const& oid,
                                     sweep_point const& point, solver::results const& results) {
    send_op_point_results("tpunch", run, oid, point, results, "/dev/null");
}

} // namespace voltaic::output
