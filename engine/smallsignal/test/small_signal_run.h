// Whole small-signal jobs on native netlists with the basic elements of the device plug-in:
// the netlist is parsed and run by voltaic::simulation, and what the run published is kept.
#pragma once

#include "voltaic/output/events.h"
#include "voltaic/output/header.h"
#include "voltaic/output/result_records.h"
#include "voltaic/output/sweep_point.h"
#include "voltaic/simulation/simulation.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <boost/signals2/connection.hpp>

#include <complex>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace small_signal_test {

// The basic element kinds (resistor, bias resistor, capacitor, inductor, sources, controlled
// sources), once.
void register_elements();

// What one job published and printed.
class run_record {
public:
    run_record();
    run_record(run_record const&) = delete;
    run_record& operator=(run_record const&) = delete;
    ~run_record();

    // Complex node values per point, by node name (nodes asked for by the output statement).
    std::map<std::string, std::vector<std::complex<double>>> nodes;
    // Real and complex analysis results per point, by result name.
    std::map<std::string, std::vector<double>> reals;
    std::map<std::string, std::vector<std::complex<double>>> complexes;
    // Declared analysis results in declaration order (their result serial numbers): name and
    // unit.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> declared() const;
    // The sweep values of every point (outermost first).
    std::vector<std::vector<double>> points;
    std::uint64_t done_with_inits = 0;
    std::uint64_t analysis_begins = 0;
    std::uint64_t analysis_ends = 0;
    std::uint64_t nested_sweeps = 0;

private:
    std::map<voltaic::output::result_id, std::string> names_;
    std::map<voltaic::output::result_id, std::pair<std::string, std::string>> declared_;
    std::vector<boost::signals2::connection> connections_;
};

// A job: options back to their values afterwards, messages and standard-output texts kept.
struct job {
    job();
    // Parses and runs the netlist; the run's exit code.
    std::int32_t run(std::string const& netlist);
    // The texts printed on "vlt/stdout_string", joined.
    [[nodiscard]] std::string printed() const;

    voltaic_test::option_guard options;
    voltaic_test::message_capture messages{{"vlt/error", "vlt/warning"}};
    voltaic_test::message_capture stdout_texts{{"vlt/stdout_string"}};
    run_record record;
};

} // namespace small_signal_test
