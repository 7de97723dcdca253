// Whole-process measurements for the parser benchmarks: a program run in a process of its own,
// its wall time and its peak resident memory.
//
//   // in main, before Google Benchmark sees the arguments:
//   if (argc >= 3 && std::strcmp(argv[1], "--measure") == 0) return process_run::launch(argv + 2);
//   process_run::set_self(std::filesystem::canonical("/proc/self/exe").string());
//   process_run::result r = process_run::measure({"ngspice", "-b", file}, {0, 1});
#pragma once

#include <string>
#include <vector>

namespace process_run {

struct result {
    bool ok = false; // it ran and ended with an accepted exit code
    double seconds = 0.0;
    double peak_mib = 0.0;
};

// The benchmark program itself, which measure starts with --measure as the launcher.
void set_self(std::string const& program);
[[nodiscard]] std::string const& self();

// The launcher (the benchmark started with --measure): runs the program with its output
// discarded, waits, and writes "exit-code seconds peak-KiB" to standard output. It exists
// because a started program inherits the peak memory of the process it was started from; the
// launcher's is small.
int launch(char** argv);

// Runs a program through the launcher; its exit code must be one of accepted.
[[nodiscard]] result measure(std::vector<std::string> const& arguments,
                             std::vector<int> const& accepted);

// This process's peak resident memory so far.
[[nodiscard]] double peak_memory_mib();

} // namespace process_run
