// Program entry and exit. The launcher calls run once with the command line:
//  1. the default printer, the "Total" profile and the run information are set up;
//  2. the message catalogues under the root's "messages" and each "msgdir" are loaded;
//  3. the plug-ins named by "plugin" are loaded (searching "plugin_path" first), and the
//     catalogues are loaded again so plug-ins can add theirs;
//  4. the whole command line is parsed; help, version and exit-code requests print and end
//     the run; "tmpdir" and "numcpus" are applied, the task scheduler starts and the
//     command-line values enter the option registry;
//  5. the chosen plug-in's main routine runs (no main routine: exit code 4);
//  6. the framework shuts down in its fixed order and run returns the exit code.
// A main routine may end the process at once with exit (0 or codes from 20 up).
#pragma once

#include "osprey/export.h"

#include <string>
#include <vector>

namespace osprey {

class OSPREY_API main {
public:
    // Runs the program; returns its exit code. Runs once per process.
    static int run(int argc, char const* const* argv);
    static int run(std::vector<std::string> const& args);

    // Shuts the framework down and ends the process with code, without unwinding the stack.
    // Codes 1 to 19 and negative codes throw invalid_exit_code.
    [[noreturn]] static void exit(int code);

    // The shut-down sequence; runs once, later calls do nothing.
    static void shutdown();

    // The exit code for an exception that escapes a main routine.
    static constexpr int unexpected_error = 5; // exit_code::unexpected_error

private:
    static int run_actual(std::vector<std::string> const& args);
};

} // namespace osprey
