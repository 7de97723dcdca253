// The simulator's command line copied into the run settings ("cml::" followed by the option's
// name), with the run names and paths derived from the first netlist, the output request list,
// desert mode, the lists of selected changes and Monte Carlo runs, and the job-farm
// directories. The main routine runs the first part before the output set-up and the second
// part after it.
#pragma once

#include <string>
#include <vector>

namespace osprey {
class command_line;
class options;
} // namespace osprey

namespace voltaic {

class simulation;

// Names derived from the first input.
struct run_names {
    std::string input_path; // the first input without its "<parser>://"; "./ftsx" without inputs
    std::string input_dir;  // its absolute parent directory
    std::string run_name;   // "id" when given, else the input's file name
    std::string base_path;  // input_dir/run_name, forward slashes
};
[[nodiscard]] run_names derive_run_names(osprey::command_line const& cl,
                                         std::vector<std::string> const& inputs);

// Run names, the verbose switch, desert mode and the plain copies; returns the output requests
// (the "output" values followed by "loops", "misc_dir" and "wavxmc"). A "num_parts" below 1
// ends the process with 29.
std::vector<std::string> copy_command_line_first(osprey::command_line const& cl,
                                                 osprey::options& registry, simulation& sim,
                                                 std::vector<std::string> const& inputs);

// "devicelist", "ef", circuit reduction, the change and Monte Carlo lists, the job-farm
// directories and the last copies. A bad list or "rjf" without "rjfcfg" ends the process
// with 29 after CMDLINE-5 or CMDLINE-7.
void copy_command_line_second(osprey::command_line const& cl, osprey::options& registry,
                              simulation& sim, std::string const& base_path);

} // namespace voltaic
