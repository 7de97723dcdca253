// The simulator's main routine: from the parsed command line to the exit code. It creates the
// simulation, hands it the netlists, copies the command line into the run settings, sets up
// the outputs, loads the device plug-ins, prints the banner, runs the simulation under the
// signal levels and ends the process with the run's code and "Simulation: PASS" or "FAIL".
#pragma once

#include <cstdint>
#include <functional>

namespace voltaic {

// Runs the job under the two signal levels of a run (partial-result requests ignored, fatal
// signals trapped, interrupts watched) and turns the ways it can end into the run code: the
// job's own code, 30 for an interrupt, 25 or the code of a voltaic::exit_exception, 39 out of
// memory, 28 for any other exception, 26 and 27 for a signal record of SIGSEGV or SIGFPE (then
// keep_temp is set). The texts of each case go to "vlt/stdout_string". The signal stack is back
// at its depth on every path, also when a signal record it does not handle is thrown on.
[[nodiscard]] std::int32_t run_guarded(std::function<std::int32_t()> const& job, bool& keep_temp);

// The result of a co-simulation run as the run's code: 0 and the simulator's own codes (20 and
// above) pass through, any other failure is 34.
[[nodiscard]] std::int32_t co_simulation_code(std::int32_t result);

// Never returns: every path it handles ends the process through osprey::main::exit. With
// "notrap" an exception other than voltaic::exit_exception leaves it to the framework.
[[noreturn]] void run_simulator();

} // namespace voltaic
