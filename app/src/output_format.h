// Output requests "<format>[://<path>]": each one turns into run settings ("cml::...") that
// the output plug-ins and the engine read, and a short name in the run's output list, which
// the usage record reports.
//
//   std::string list;
//   int code = process_output_format("csdf", "", registry, list);   // 0: a primary output
//   ...
//   finish_output_setup(registry, list, any_primary);   // fallback, "out_format", plug-ins
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace osprey {
class options;
}

namespace voltaic {

// Result codes of one request.
inline constexpr int csPrimaryOutput = 0;
inline constexpr int csSupplementaryOutput = 2;
inline constexpr int csUnknownFormat = 3;

// A request split into its format (before the first "://") and path (between the first and
// the second "://"; runs of backslashes in it reduced to one).
struct output_request {
    std::string format;
    std::string path;
};
[[nodiscard]] output_request split_output_request(std::string const& request);

// The default name when the path is empty; else the path, taken from the run directory when it
// is relative.
[[nodiscard]] std::filesystem::path get_output_filename(std::string const& default_name,
                                                        std::string const& path);

// Appends the name to the ";"-separated list.
void add_output_to_alf(std::string& list, std::string const& name);

// The paths of the run's input netlists (absolute, normalised), which no output may replace.
void set_protected_inputs(std::vector<std::string> inputs);

// Handles one request; returns 0, 2 or 3 (unknown format, nothing changed). An output path
// that names a directory where a file is needed, or an input netlist, ends the process with
// code 29 after CMDLINE-3 (CMDLINE-9 for an input).
int process_output_format(std::string const& format, std::string const& path,
                          osprey::options& registry, std::string& list);

// After the last request: the punch fallback when no request chose a primary output, the
// usage entry "out_format", and the output plug-ins the settings ask for (none for "none").
void finish_output_setup(osprey::options& registry, std::string& list, bool any_primary);

// The output plug-ins finish_output_setup loads for the settings, in loading order.
[[nodiscard]] std::vector<std::string> output_plugins_for(osprey::options const& registry);

} // namespace voltaic
