// The one table of option defaults the simulator registers: the netlist options (abstol,
// gmin, ...) and the run settings ("cml::" followed by a command-line option name), each with
// its type and default. Every part of the engine reads these names through osprey::options;
// registering them first guarantees that a reader finds the name with a value of the right
// type even when nobody set it (an unregistered name throws osprey::invalid_option).
//
// The simulator plug-in calls register_options from its init; tests call it for fixtures.
// Parts of the engine that read a new option add its row to the table in option_table.cpp.
#pragma once

#include "voltaic/base/export.h"

#include <cstddef>

namespace osprey {
class options;
}

namespace voltaic {

// Enters every row of the table that the registry does not hold yet, netlist options first,
// as a default (source application default); options already present keep their values.
VOLTAIC_SOLVER_API void register_options(osprey::options& registry);

// The number of rows of each part of the table: netlist options, run settings, and the run
// names the simulator derives from its first netlist (entered empty, so that code run without
// the simulator finds them).
[[nodiscard]] VOLTAIC_SOLVER_API std::size_t netlist_option_count();
[[nodiscard]] VOLTAIC_SOLVER_API std::size_t run_setting_count();
[[nodiscard]] VOLTAIC_SOLVER_API std::size_t run_name_count();

} // namespace voltaic
