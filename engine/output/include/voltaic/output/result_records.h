// The payload records of the result events that the output controller owns: declared analysis
// results, the analysis-level values of a point, the node values of a point and the values of
// one device at one point. Subscribers receive them by pointer, valid only during the event.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/output/output_id.h"
#include "voltaic/output/sweep_point.h"
#include "voltaic/output/types.h"

#include <granite/circuit/flattened/id.h>

#include <complex>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace voltaic::solver {
class results;
}

namespace voltaic::output {

// One analysis-level result an analysis declares before its header ("onoise" of a noise).
class VOLTAIC_SOLVER_API analysis_result {
public:
    analysis_result() = default;
    analysis_result(std::string result_name, std::string result_unit, std::string third,
                    result_id const& result, et_value_type value_type)
        : name(std::move(result_name)), unit(std::move(result_unit)), description(std::move(third)),
          id(result), kind(value_type) {}
    analysis_result(analysis_result const&) = default;
    analysis_result& operator=(analysis_result const&) = default;
    virtual ~analysis_result();

    std::string name;        // unique within the collection
    std::string unit;        // "Volts/Sqrt(Hz)", ...
    std::string description; // the analyses pass an empty text
    result_id id;            // serial from the collection, sub-number 1
    et_value_type kind = evNoValue;
};

// The analysis-level values of one point ("output::analysis_results"). The bool of an entry is
// true when the result was selected for output, false when only a measure needs it.
class VOLTAIC_SOLVER_API analysis_results {
public:
    std::vector<sweep_value> sweep_values;
    output_id id;
    std::vector<std::tuple<result_id, double, bool>> real_values;
    std::vector<std::tuple<result_id, std::complex<double>, bool>> complex_values;
};

// The node values of one point, in the order of the collection's node lists. One point fills
// either the two real vectors or the complex one, never both.
class VOLTAIC_SOLVER_API node_data {
public:
    std::vector<std::pair<result_id, double>> voltages;
    std::vector<std::pair<result_id, double>> charges;
    std::vector<std::pair<result_id, std::complex<double>>> complex_voltages;
    // A stamp of the identifiers' order: records with the same nonzero stamp and the same
    // sizes carry the same identifiers at the same positions, so a subscriber that placed each
    // position once may skip the identifiers. 0 promises nothing.
    std::uint64_t layout = 0;

    // A stamp no record carried before (never 0).
    [[nodiscard]] static std::uint64_t fresh_layout();
};

// node_data and the solver results of the point (not owned), so that a subscriber can read
// further values of the same solution. Subscribers only read it: the controller keeps the
// identifiers of one analysis's record from point to point.
class VOLTAIC_SOLVER_API node_results : public node_data {
public:
    solver::results const* results = nullptr;
    // The values of `voltages` (of `charges`) as one run of doubles in the solution, when they
    // lie there so (value k at voltage_run[k]); null otherwise. A subscriber may copy them
    // from there in one piece.
    double const* voltage_run = nullptr;
    double const* charge_run = nullptr;

    // Value k of `voltages` (of `charges`), from the run where there is one. While every
    // subscriber is a run_reader, the pairs may hold an earlier point's values where a run is
    // set; their identifiers and sizes are always this point's.
    [[nodiscard]] double voltage(std::size_t k) const {
        return voltage_run != nullptr ? voltage_run[k] : voltages[k].second;
    }
    [[nodiscard]] double charge(std::size_t k) const {
        return charge_run != nullptr ? charge_run[k] : charges[k].second;
    }

    // Held by a subscriber of the node results while it reads the real values only through
    // voltage() and charge(). Declare after connecting and withdraw before disconnecting: the
    // controller gathers the pairs whenever more subscribers listen than declared.
    class VOLTAIC_SOLVER_API run_reader {
    public:
        run_reader();
        run_reader(run_reader const&) = delete;
        run_reader& operator=(run_reader const&) = delete;
        ~run_reader();

        // How many are held now.
        [[nodiscard]] static std::size_t count();
    };
};

// The values of one device at one point, keyed by result identifier.
class VOLTAIC_SOLVER_API y_values {
public:
    y_values() = default;
    y_values(y_values const&) = default;
    y_values& operator=(y_values const&) = default;
    virtual ~y_values();

    std::map<result_id, double> real_currents;
    std::map<result_id, std::complex<double>> complex_currents;
    std::map<result_id, double> real_powers;
    std::map<result_id, std::complex<double>> complex_powers;
    std::map<result_id, double> real_values; // parameters and noise quantities
    std::map<result_id, std::int32_t> int_values;
    std::map<result_id, std::string> string_values;
    std::map<result_id, std::complex<double>> complex_values;
};

// Payload of the device results events; an event is fired only when has_values is set.
class VOLTAIC_SOLVER_API device_results {
public:
    granite::circuit::id device;
    y_values values;
    bool has_values = false;
};

} // namespace voltaic::output
