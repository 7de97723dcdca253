// The simulator's main routine: from the parsed command line to the exit code. It creates the
// simulation, hands it the netlists, copies the command line into the run settings, sets up
// the outputs, loads the device plug-ins, prints the banner, runs the simulation under the
// signal levels and ends the process with the run's code and "Simulation: PASS" or "FAIL".
#pragma once

namespace voltaic {

// Never returns: every path it handles ends the process through osprey::main::exit. With
// "notrap" an exception other than voltaic::exit_exception leaves it to the framework.
[[noreturn]] void run_simulator();

} // namespace voltaic
