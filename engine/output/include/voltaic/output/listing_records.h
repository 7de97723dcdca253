// The payloads of the solver circuit's listing events: the parameter listings, the element node
// table, the node capacitance table and the equivalent node resistance table. The parameter
// listing output plug-in formats them.
#pragma once

#include "voltaic/base/export.h"

#include <boost/any.hpp>

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace voltaic::output {

// Group name -> item name (device, subcircuit or model) -> parameter name -> value (a double,
// an int or a text).
using parameter_listing =
    std::map<std::string, std::map<std::string, std::map<std::string, boost::any>>>;

// Node name and the names of the devices connected to it.
using node_table_listing = std::set<std::pair<std::string, std::set<std::string>>>;

// Node name -> capacitance to ground in farads.
using capacitance_listing = std::map<std::string, double>;

// The equivalent node resistances of one solution point, in ohms.
class VOLTAIC_SOLVER_API td_node_resist_struct {
public:
    double min_resistance = std::numeric_limits<double>::max();
    double max_resistance = -std::numeric_limits<double>::max();
    double resmax = 0.0;               // the option "resmax"
    std::uint64_t max_name_length = 0; // the longest node name
    std::set<std::string> min_nodes;   // the nodes at the minimum
    std::set<std::string> max_nodes;   // the nodes at the maximum
    std::map<std::string, double> resistances;
    std::string label; // "OPERATING POINT", ...
};

} // namespace voltaic::output
