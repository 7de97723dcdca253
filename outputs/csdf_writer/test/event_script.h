// Recorded result-event sequences, fired on the global transmitter as the output controller
// fires them, for the tests of the result writers.
#pragma once

#include <voltaic/measures/measure.h>
#include <voltaic/output/events.h>
#include <voltaic/output/header.h>
#include <voltaic/output/result_records.h>
#include <voltaic/output/sweep_point.h>

#include <osprey/id.h>

#include <complex>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace writer_test {

namespace ev = voltaic::output::events;
using voltaic::output::output_id;
using voltaic::output::result_id;

// One header entry: kind, name, device, units, identifier.
inline voltaic::output::result_header entry(std::int32_t kind, std::string name, std::string device,
                                            std::string units, std::uint64_t serial) {
    voltaic::output::result_header h;
    h.serial = serial;
    h.sub = 1;
    h.kind = static_cast<voltaic::output::et_signal_type>(kind);
    h.name = std::move(name);
    h.instance = std::move(device);
    h.units = std::move(units);
    return h;
}

class script {
public:
    void sim_begin() { ev::nsSimBegin.fire(run); }
    void task(std::string const& name) {
        ev::nsTaskBegin.fire(run, name, voltaic::output::evBaseTask,
                             std::string("Base level netlist"));
    }
    void task_end() { ev::nsTaskEnd.fire(run); }
    void analysis(output_id const& id, voltaic::output::header h) {
        oid = id;
        h.id = id;
        ev::nsAnalysisBegin.fire(run, oid);
        head = std::move(h);
        voltaic::output::header* p = &head;
        ev::nsHeaders.fire(run, oid, p);
    }
    // One point: its abscissa, real node values and device values; the node record carries the
    // layout stamp `layout` (0: none, as the operating-point records).
    void
    point(double x, std::vector<std::pair<std::uint64_t, double>> const& nodes,
          std::vector<std::pair<std::uint64_t, double>> const& device = {},
          std::vector<std::pair<std::uint64_t, std::complex<double>>> const& complex_nodes = {},
          std::uint64_t layout = 0) {
        voltaic::output::sweep_point p;
        p.values.push_back({"time", "seconds", "", x});
        voltaic::output::sweep_point const* pp = &p;
        ev::nsSweepPointBegin.fire(run, oid, pp);
        voltaic::output::node_results n;
        for (auto const& [id, v] : nodes) {
            n.voltages.emplace_back(result_id(id, 1), v);
        }
        for (auto const& [id, v] : complex_nodes) {
            n.complex_voltages.emplace_back(result_id(id, 1), v);
        }
        n.layout = layout;
        voltaic::output::node_results* np = &n;
        ev::nsNodeResults.fire(run, oid, np);
        if (!device.empty()) {
            voltaic::output::device_results d;
            d.has_values = true;
            for (auto const& [id, v] : device) {
                d.values.real_currents[result_id(id, 1)] = v;
            }
            voltaic::output::device_results* dp = &d;
            ev::nsDeviceResults.fire(run, oid, dp);
        }
        ev::nsSweepPointEnd.fire(run, oid);
    }
    void analysis_end() { ev::nsAnalysisEnd.fire(run, oid); }
    void finish() { ev::nsFinishOutput.fire(run); }

    osprey::id run;
    output_id oid;
    voltaic::output::header head;
};

// The header of a transient of an RC: V(in), V(out) and the capacitor's current.
inline voltaic::output::header rc_header() {
    voltaic::output::header h;
    h.temperature = 27.0;
    h.x_begin = 0.0;
    h.x_end = 1e-3;
    h.sweep_names = {"time"};
    h.sweep_types = {"linear"};
    h.results = {entry(0, "in", "", "volts", 1), entry(0, "out", "", "volts", 2),
                 entry(3, "p", "c1", "amps", 3)};
    return h;
}

} // namespace writer_test
