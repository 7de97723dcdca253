// The plug-in's preferences: where the simulation engine is installed and how messages, error
// files and links are handled. Stored in the host's options store (section "LMSE") and
// exported to, or imported from, the settings file "SIM_Voltaic.ini".
#pragma once

#include "lumenta/lmse_preferences.h"

#include <host/sdk/options.h>

#include <memory>
#include <string>
#include <vector>

namespace host::platform {
class ini_file;
}

namespace lumenta {

class TVoltaicPreferences : public ILMSEPreferences {
public:
    static constexpr char const* csSection = "LMSE";

    // Every field empty or false: the owner calls SetState_Default and then imports.
    TVoltaicPreferences() = default;

    host::sdk::et_status GetInstallDirectory(std::string& value) override;
    host::sdk::et_status GetAlwaysLoadErrorFile(bool& value) override;
    host::sdk::et_status GetShowHints(bool& value) override;
    host::sdk::et_status GetShowWarnings(bool& value) override;
    host::sdk::et_status GetShowModelFoundLocation(bool& value) override;
    host::sdk::et_status GetInteractivelyPlot(bool& value) override;
    host::sdk::et_status GetuseExtBrowser(bool& value) override;
    host::sdk::et_status SetInstallDirectory(std::string const& value) override;
    host::sdk::et_status SetAlwaysLoadErrorFile(bool value) override;
    host::sdk::et_status SetShowHints(bool value) override;
    host::sdk::et_status SetShowWarnings(bool value) override;
    host::sdk::et_status SetShowModelFoundLocation(bool value) override;
    host::sdk::et_status SetInteractivelyPlot(bool value) override;
    host::sdk::et_status SetuseExtBrowser(bool value) override;
    host::sdk::et_status SetState_Default() override;
    // Erases the section, then writes the directory and the eight Booleans.
    host::sdk::et_status Export_ToIniFile(host::sdk::IOptionsWriter& writer) override;
    // Reads every key with the current value as its default.
    host::sdk::et_status Import_FromIniFile(host::sdk::IOptionsReader& reader) override;

    bool AlwaysLoadErrorFile = false;
    bool ShowHints = false;
    bool ShowWarnings = false;
    bool ShowModelFoundLocation = false;
    bool InteractivelyPlot = false;
    bool useExtBrowser = false;
    bool ClearExistingGraphs = false;
    bool DisplayGraphSheets = false;

private:
    std::string FInstallationDirectory;
};

// Exports the preferences to the host's settings files and imports them back.
class TSimPrefsOptionsFormDataManager_Voltaic : public host::sdk::IOptionsFormDataManager {
public:
    static constexpr char const* csFileName = "SIM_Voltaic.ini";
    static constexpr char const* csFileSection = "SimPrefs_Voltaic";

    explicit TSimPrefsOptionsFormDataManager_Voltaic(std::shared_ptr<ILMSEPreferences> prefs)
        : FSimPreferences(std::move(prefs)) {}

    // Writes "SIM_Voltaic.ini" into the host's export folder and adds its path to the list
    // when it exists afterwards; failed when it cannot be written or there is no host.
    host::sdk::et_status SaveSettingsToFiles(std::vector<std::string>& files) override;
    // Reads the first listed "SIM_Voltaic.ini" (name without regard to case) that exists.
    host::sdk::et_status LoadSettingsFromFiles(std::vector<std::string> const& files,
                                               std::string const& documents_install_path) override;
    // Reads the registry key of the earlier version (the host's key of that version +
    // "\Preferences\LMSE", section "LMSE"); nothing when the host knows no such version.
    host::sdk::et_status LoadSettingsFromPreviousVersion(int version) override;
    // Reads the registry key registry_path + "\LMSE", section "LMSE".
    host::sdk::et_status LoadSettingsFromPreR10DXPPrefs(std::string const& registry_path,
                                                        std::string const& extracted_path) override;

private:
    // The five shared keys of the section, each with the current value as its default.
    void ReadSettings(host::platform::ini_file const& file, char const* section);
    // The registry key read as an INI file, or nothing without a host.
    host::sdk::et_status ReadRegistrySettings(std::string const& key);

    std::shared_ptr<ILMSEPreferences> FSimPreferences;
};

} // namespace lumenta
