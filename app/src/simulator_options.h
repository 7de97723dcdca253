// What the simulator plug-in's init declares: its command line (five option groups, bare
// arguments as inputs), the meanings of its exit codes, the environment of child processes,
// and the whole initialisation in order.
#pragma once

#include <string>

namespace voltaic {

inline constexpr char const* csProgramName = "voltaic";
inline constexpr char const* csProgramVersion = "4.3.0b3";

// The five groups: File, Output, Control Flow and AMS Options listed by the help, Debug
// Options parsed but never printed; "input" takes every bare argument.
void declare_command_line();
// Exit codes 21 to 41.
void set_exit_codes();
// _VOLTAIC_BASE, _VOLTAIC_CPU, _VOLTAIC_LD_LIB_PATH and SIMULATOR.
void set_environment();

// The plug-in's init: the standard output and netlist plug-ins, program name and version,
// temporary-directory prefix, command line, exit codes, option defaults, environment and the
// usage record. Returns 1.
int initialise_simulator();

} // namespace voltaic
