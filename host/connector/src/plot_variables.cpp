/*
 * Finds the plot variable names saved for a project, along with the flag for keeping the last
 * setup. LoadPlotVariables chooses between two sources, the parameters of the project's output
 * generator and the .cfg file named after the project, and the other functions read that file. An
 * existing .cfg is used unless the parameters say OldCfgLoaded.
 */
#include "lumenta/plot_variables.h"

#include "lumenta/parameter_list.h"

#include <host/platform/ini_file.h>
#include <host/sdk/workspace.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace lumenta::MiscUtil {

std::string ReadIniString(std::string const& file, std::string const& section,
                          std::string const& key, std::string const& default_value) {
    return host::platform::ini_file::load(file).read_string(section, key, default_value);
}

// The empty default makes a missing key and an empty value look alike, and both give
// default_value. Otherwise the result is true if the value contains "true" in any case; "1" is
// false.
bool ReadIniBool(std::string const& file, std::string const& section, std::string const& key,
                 bool default_value) {
    std::string v = ReadIniString(file, section, key, "");
    if (v.empty()) {
        return default_value;
    }
    std::transform(v.begin(), v.end(), v.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return v.find("TRUE") != std::string::npos;
}

std::string GetProjectCfgFileName(host::sdk::IProject const* project) {
    if (!project) {
        return {};
    }
    return std::filesystem::path(project->DM_ProjectFullPath()).replace_extension(".cfg").string();
}

std::vector<std::string> ReadPlotVariablesFromCfg(std::string const& cfg_file,
                                                  bool& keep_last_setup) {
    auto const ini = host::platform::ini_file::load(cfg_file);
    std::vector<std::string> names;
    for (int i = 0;; ++i) {
        std::string v = ini.read_string("Probe Setup", "Variable" + std::to_string(i), "");
        // The first missing or empty entry ends the list: with only Variable0 and Variable2 in the
        // file, just Variable0 is read.
        if (v.empty()) {
            break;
        }
        names.push_back(v);
    }
    keep_last_setup = ReadIniBool(cfg_file, "SimView Setup", "KeepLastSetup", true);
    return names;
}

// nullopt means there is no project or no source, and keep_last_setup is then untouched; an empty
// vector means a source was found without names.
std::optional<std::vector<std::string>> LoadPlotVariables(host::sdk::IProject const* project,
                                                          bool& keep_last_setup) {
    if (!project) {
        return std::nullopt;
    }
    std::optional<std::string> config;
    for (auto const& p : project->DM_OutputGeneratorParameters("LMSENetlist")) {
        if (host::platform::equal_no_case(p.name, "OutputConfigurationParameter1")) {
            config = p.value; // the last one decides
        }
    }
    std::string const cfg = GetProjectCfgFileName(project);
    std::error_code ec;
    bool const cfg_exists = !cfg.empty() && std::filesystem::exists(cfg, ec);
    if (config) {
        TParameterList const list(*config);
        bool const old_cfg_loaded = list.GetBoolean("OldCfgLoaded").value_or(false);
        if (old_cfg_loaded || !cfg_exists) {
            std::vector<std::string> names;
            for (int i = 0;; ++i) {
                auto v = list.GetString("Variable" + std::to_string(i));
                if (!v) {
                    break;
                }
                // Unlike in the .cfg, an empty value is skipped without ending the list:
                // "Variable0=A|Variable1=|Variable2=B" gives A and B.
                if (!v->empty()) {
                    names.push_back(*v);
                }
            }
            if (auto keep = list.GetBoolean("SimView_KeepLastSetup")) {
                keep_last_setup = *keep;
            }
            return names;
        }
    }
    if (cfg_exists) {
        return ReadPlotVariablesFromCfg(cfg, keep_last_setup);
    }
    return std::nullopt;
}

} // namespace lumenta::MiscUtil
