// Whole simulator runs for the fuzz targets, in this process: a native netlist through the
// parse, the tree walk into the hierarchical circuit, the expansion, the topology checks, the
// set-up and the analyses the target keeps, with the device plug-ins of the build loaded. A run
// is bounded so that only a time or memory out of proportion to the input is a finding: the
// expansion is estimated before it starts (a netlist that would make more than
// csMostExpandedItems instances is not run), Monte Carlo runs and change blocks are cut to
// one each, and the Newton iterations of the operating point are capped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace osprey_fuzz {

// The most devices and subcircuit instances an expansion may make in a fuzz run.
inline constexpr std::uint64_t csMostExpandedItems = 5000;

// Which of the netlist's analyses run.
enum et_run_analyses : std::int32_t {
    evOperatingPoints, // the operating points without sweeps; the others are dropped
    evAllAnalyses,     // every analysis (for fixed netlists whose analyses are bounded)
};

// Loads the native dialect and the device plug-ins and registers the engine's options; once a
// process, from LLVMFuzzerInitialize. The working directory should be the scratch directory.
void init_runs();

// One run of the netlist text (file name "input.vlt" in the working directory); nothing of it
// outlives the call, and the options are put back as they were.
void run_netlist(std::string const& text, et_run_analyses analyses);

} // namespace osprey_fuzz
