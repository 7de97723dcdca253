// Result headers: the description of an analysis' output (its stream, temperature, tolerances
// and sweeps) with one result header per column of values that follows, naming the signal, its
// kind, value type and units and the result identifier its values arrive under. Subscribers of
// "output::headers" and "output::op_point_headers" label later values with them.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/output/output_id.h"
#include "voltaic/output/types.h"

#include <boost/any.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace voltaic::output {

// One column.
class VOLTAIC_SOLVER_API result_header : public result_id {
public:
    // The node builders' flag bits.
    static constexpr std::uint32_t csInitNode = 1;   // an initial voltage of a type-0 node
    static constexpr std::uint32_t csBranchNode = 2; // a node of type 3 or 10

    result_header() = default;

    [[nodiscard]] std::uint64_t get_mem_usage() const;

    et_signal_type kind = evUnknownSignal;
    std::int32_t value_type = evNoValue;
    std::string name;        // node, output variable or analysis result name
    std::string label;       // a device variable's operating-point name, else its parameter name
    std::string instance;    // the device's instance name
    std::string device_type; // the extractor's device type
    std::string units;       // "volts", "coulombs", ...
    std::map<std::string, boost::any> attributes;
    std::uint32_t flags = 0;
};

// One analysis' header.
class VOLTAIC_SOLVER_API header {
public:
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    output_id id;
    double temperature = 0.0; // degrees Celsius
    double reltol = 0.0;
    double abstol = 0.0;
    double vabstol = 0.0;
    double x_begin = 0.0;
    double x_end = 0.0;
    std::vector<std::string> sweep_names; // outermost first
    std::vector<std::string> sweep_types;
    std::vector<std::string> sweep_units;
    std::vector<std::uint64_t> sweep_sizes;
    std::map<std::string, boost::any> attributes; // "tshift" of a transient, ...
    std::vector<result_header> results;
};

// The banner an analysis prints when it starts: a framed title and its settings, several to a
// line, sent piece by piece on "vlt/stdout_string".
//
//   analysis_header("Operating Point").option("reltol", 1e-3).option("gmin", 1e-12).print();
class VOLTAIC_SOLVER_API analysis_header {
public:
    explicit analysis_header(std::string banner_title) : title(std::move(banner_title)) {}

    // A text value widens both columns; a number is formatted "%-8.4g" / "%-8d" and widens
    // the name column only.
    analysis_header& option(std::string const& name, std::string const& value);
    analysis_header& option(std::string const& name, char const* value) {
        return option(name, std::string(value));
    }
    analysis_header& option(std::string const& name, double value);
    analysis_header& option(std::string const& name, int value);
    void print() const;

    std::vector<std::pair<std::string, std::string>> options;
    std::string title;
    std::uint64_t name_width = 14;
    std::uint64_t value_width = 8;
};

// A signal the measurement engine resolves.
class VOLTAIC_SOLVER_API signal {
public:
    std::string name;
    std::string member; // the pin or parameter within name
    et_signal_type kind = evUnknownSignal;
};

} // namespace voltaic::output
