/*
 * Runs complete netlist jobs and sorts what they publish into containers a test can index by name.
 * Constructing a job prepares the elements, the dialect and a fixed run identifier; run then
 * parses and simulates, while the slots connected by run_record collect the events as they fire.
 * Results carry only ids, so a header has to arrive before the results that use its columns. The
 * containers are only appended to, so a second run on one job adds to the first.
 */
#include "small_signal_run.h"

#include "voltaic/devpack_common/bias_resistor.h"
#include "voltaic/devpack_common/capacitor.h"
#include "voltaic/devpack_common/cccs.h"
#include "voltaic/devpack_common/inductor.h"
#include "voltaic/devpack_common/isource.h"
#include "voltaic/devpack_common/resistor.h"
#include "voltaic/devpack_common/vccs.h"
#include "voltaic/devpack_common/vcvs.h"
#include "voltaic/devpack_common/vsource.h"

#include "ast2hco_testing/conversion.h"

#include <osprey/options.h>

#include <gtest/gtest.h>

namespace small_signal_test {

namespace ev = voltaic::output::events;
using voltaic::output::output_id;

// The initialiser of a function-local static runs once per process, even with concurrent callers,
// so every job may call this.
void register_elements() {
    static bool const done = [] {
        using namespace voltaic::plugin::device;
        bias_resistor::init_device();
        capacitor::init_device();
        cccs::init_device();
        inductor::init_device();
        isource::init_device();
        resistor::init_device();
        vccs::init_device();
        vcvs::init_device();
        vsource::init_device();
        return true;
    }();
    // Uses the variable so that compilers do not warn about it.
    static_cast<void>(done);
}

// The slots capture this, which is why the record cannot be copied and must disconnect them before
// it goes away.
run_record::run_record() {
    connections_.push_back(
        ev::nsHeaders.connect([this](osprey::id, output_id, voltaic::output::header* h) {
            for (auto const& column : h->results) {
                // Every column's name is kept for the look-ups below, but only analysis results
                // enter declared_.
                names_[column] = column.name;
                if (column.kind == voltaic::output::evAnalysisResult)
                    declared_[column] = {column.name, column.units};
            }
        }));
    connections_.push_back(ev::nsSweepPointBegin.connect(
        [this](osprey::id, output_id, voltaic::output::sweep_point const* p) {
            std::vector<double> values;
            for (auto const& v : p->values)
                values.push_back(v.value);
            points.push_back(values);
        }));
    connections_.push_back(
        ev::nsNodeResults.connect([this](osprey::id, output_id, voltaic::output::node_results* r) {
            // An id no header announced would be filed under an empty name, because operator[]
            // creates the missing entry.
            for (auto const& [id, v] : r->complex_voltages)
                nodes[names_[id]].push_back(v);
        }));
    connections_.push_back(ev::nsAnalysisResults.connect(
        [this](osprey::id, output_id, voltaic::output::analysis_results const* r) {
            for (auto const& [id, v, out] : r->real_values)
                reals[names_[id]].push_back(v);
            for (auto const& [id, v, out] : r->complex_values)
                complexes[names_[id]].push_back(v);
        }));
    connections_.push_back(
        ev::nsDoneWithInits.connect([this](osprey::id, output_id) { ++done_with_inits; }));
    connections_.push_back(
        ev::nsAnalysisBegin.connect([this](osprey::id, output_id) { ++analysis_begins; }));
    connections_.push_back(
        ev::nsAnalysisEnd.connect([this](osprey::id, output_id) { ++analysis_ends; }));
    connections_.push_back(
        ev::nsNestedSweepBegin.connect([this](osprey::id, osprey::id) { ++nested_sweeps; }));
}

// The map is ordered by result id, and that order is what callers see; two results with equal
// names both appear.
std::vector<std::pair<std::string, std::string>> run_record::declared() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto const& entry : declared_)
        out.push_back(entry.second);
    return out;
}

// A boost connection does not disconnect when destroyed, so without this loop a later event would
// call into a dead record.
run_record::~run_record() {
    for (auto& c : connections_)
        c.disconnect();
}

// Members are constructed before this body runs, so the guard already exists when the identifier
// is set.
job::job() {
    register_elements();
    ast2hco_testing::load_native_dialect();
    osprey::options::instance().set_option_as<std::string>("cml::id", "small_signal_test");
}

std::int32_t job::run(std::string const& netlist) {
    voltaic::simulation sim;
    if (!sim.parser.add_netlist_string(netlist, "t.vlt", "voltaic3")) {
        // ADD_FAILURE is used since FAIL returns without a value and cannot stand in a function
        // returning an integer; -1 then marks a netlist that never ran.
        ADD_FAILURE() << "the netlist was not taken";
        return -1;
    }
    return sim.run();
}

std::string job::printed() const {
    std::string text;
    for (auto const& m : stdout_texts.seen)
        for (auto const& a : m.args)
            text += a;
    return text;
}

} // namespace small_signal_test
