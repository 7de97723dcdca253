// The probe set-up of a project: which signals the viewer shows at once, from the netlist
// output's configuration parameter or from the project's legacy ".cfg" file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host::sdk {
class IProject;
}

namespace lumenta::MiscUtil {

// The probed signal names; none when the project has neither source. keep_last_setup receives
// the stored "keep the last viewer set-up" flag when one is stored.
[[nodiscard]] std::optional<std::vector<std::string>>
LoadPlotVariables(host::sdk::IProject const* project, bool& keep_last_setup);
// "Variable0", "Variable1", ... of section "Probe Setup" up to the first empty one; the flag from
// "KeepLastSetup" of "SimView Setup" (default true).
[[nodiscard]] std::vector<std::string> ReadPlotVariablesFromCfg(std::string const& cfg_file,
                                                                bool& keep_last_setup);
// Private-profile reads of at most 256 characters; the Boolean is true when the upper-cased
// value contains "TRUE", the default when the value is empty.
[[nodiscard]] std::string ReadIniString(std::string const& file, std::string const& section,
                                        std::string const& key, std::string const& default_value);
[[nodiscard]] bool ReadIniBool(std::string const& file, std::string const& section,
                               std::string const& key, bool default_value);
// The project file with the extension ".cfg"; empty without a project.
[[nodiscard]] std::string GetProjectCfgFileName(host::sdk::IProject const* project);

} // namespace lumenta::MiscUtil
