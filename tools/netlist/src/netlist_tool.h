// The netlist checking tool: takes netlists through the front end of the simulator without
// simulating them, and reports on each stage.
//
//   init   the relay, program name and version, the option group "Test Options", exit codes
//          20 to 23, the granite plug-in (parser framework and dialects), the fallback device
//          kind and model table, the tool's resistor and capacitor for the network reducer;
//   main   File -> AST (parse), AST -> HCO (hierarchical circuit), HCO -> FCO (expansion into
//          the flattened circuit), then the optional reducer graph dump, network reduction and
//          expansion report; each stage may print a memory report and may end the run;
//   exit   unloads the granite plug-in and deletes the relay.
//
// Exit codes: 0 done, 20 a bad command line (no input, an input the parse task refuses, a
// report file that is an input), 21 no parse tree, 22 the hierarchical circuit failed, 23 the
// expansion failed.
#pragma once

#include <ostream>
#include <string>

namespace granite {

class granite_netlist_output;

inline constexpr char const* csToolName = "granite_netlist";
inline constexpr char const* csToolVersion = "1.1.0";

// The relay the init creates and the exit deletes.
extern granite_netlist_output* glOutput;

// "+" and 79 "-", "| " and the title, the dash line again.
void print_header(std::ostream& os, std::string const& title);

// The init's steps in order; returns 1. A device kind registered already (a device plug-in
// loaded before the tool) throws duplicate_device_type.
int initialise_tool();
// The main routine: returns when done (exit code 0), else ends the process through the
// framework's exit with 20, 21, 22 or 23.
void run_tool();
// The exit's steps: unload granite, delete the relay.
void finish_tool();

} // namespace granite
