/*
 * Holds the plug-in's preferences and moves them between memory, the host's options store, an
 * exported INI file and registry settings. The preferences object reads and writes its full set of
 * values through the host's reader and writer. The data manager works on the same object through
 * its interface and carries a smaller set, the install directory and four flags. Wherever a value
 * is missing on reading, the current one is kept, so defaults have to be set before the first
 * load. Failures are returned as a status.
 */
#include "lumenta/voltaic_preferences.h"

#include "lumenta/host_client.h"

#include <host/platform/ini_file.h>
#include <host/platform/registry_store.h>
#include <host/sdk/client.h>
#include <host/sdk/options.h>

#include <charconv>
#include <filesystem>
#include <functional>

namespace lumenta {

namespace sdk = host::sdk;

namespace {

// No exception reaches the host: it becomes the failure status.
sdk::et_status guarded(std::function<void()> const& work) {
    // Work done before an exception is not undone: an import that throws halfway leaves the values
    // read so far in place.
    try {
        work();
        return sdk::et_status::ok;
    } catch (...) {
        return sdk::et_status::failed;
    }
}

// An INI Boolean is an integer, non-zero for true; anything else keeps the default.
bool read_ini_bool(host::platform::ini_file const& file, char const* section, char const* key,
                   bool fallback) {
    std::string const text = file.read_string(section, key, "");
    int value = 0;
    // The number must fill the whole text, and from_chars skips no spaces and takes no plus sign.
    // So "2" is true and "0" false, while "true", "1 " and "+1" give the fallback.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return fallback;
    }
    return value != 0;
}

} // namespace

sdk::et_status TVoltaicPreferences::GetInstallDirectory(std::string& value) {
    // Copying a string can throw, so the two directory accessors are guarded; the Boolean ones
    // cannot fail and return ok directly.
    return guarded([&] { value = FInstallationDirectory; });
}
sdk::et_status TVoltaicPreferences::GetAlwaysLoadErrorFile(bool& value) {
    value = AlwaysLoadErrorFile;
    return sdk::et_status::ok;
}
sdk::et_status TVoltaicPreferences::GetShowHints(bool& value) {
    value = ShowHints;
    return sdk::et_status::ok;
}
sdk::et_status TVoltaicPreferences::GetShowWarnings(bool& value) {
    value = ShowWarnings;
    return sdk::et_status::ok;
}
sdk::et_status TVoltaicPreferences::GetShowModelFoundLocation(bool& value) {
    value = ShowModelFoundLocation;
    return sdk::et_status::ok;
}
sdk::et_status TVoltaicPreferences::GetInteractivelyPlot(bool& value) {
    value = InteractivelyPlot;
    return sdk::et_status::ok;
}
sdk::et_status TVoltaicPreferences::GetuseExtBrowser(bool& value) {
    value = useExtBrowser;
    return sdk::et_status::ok;
}
sdk::et_status TVoltaicPreferences::SetInstallDirectory(std::string const& value) {
    return guarded([&] { FInstallationDirectory = value; });
}
sdk::et_status TVoltaicPreferences::SetAlwaysLoadErrorFile(bool value) {
    AlwaysLoadErrorFile = value;
    return sdk::et_status::ok;
}
sdk::et_status TVoltaicPreferences::SetShowHints(bool value) {
    ShowHints = value;
    return sdk::et_status::ok;
}
sdk::et_status TVoltaicPreferences::SetShowWarnings(bool value) {
    ShowWarnings = value;
    return sdk::et_status::ok;
}
sdk::et_status TVoltaicPreferences::SetShowModelFoundLocation(bool value) {
    ShowModelFoundLocation = value;
    return sdk::et_status::ok;
}
sdk::et_status TVoltaicPreferences::SetInteractivelyPlot(bool value) {
    InteractivelyPlot = value;
    return sdk::et_status::ok;
}
sdk::et_status TVoltaicPreferences::SetuseExtBrowser(bool value) {
    useExtBrowser = value;
    return sdk::et_status::ok;
}

sdk::et_status TVoltaicPreferences::SetState_Default() {
    // A new preference needs a line here as well as in the export and the import. Without a
    // default, the import would fall back on whatever the field held before.
    return guarded([&] {
        FInstallationDirectory.clear();
        ClearExistingGraphs = true;
        DisplayGraphSheets = false;
        AlwaysLoadErrorFile = false;
        ShowHints = true;
        ShowWarnings = true;
        ShowModelFoundLocation = true;
        InteractivelyPlot = true;
        useExtBrowser = true;
    });
}

sdk::et_status TVoltaicPreferences::Export_ToIniFile(sdk::IOptionsWriter& writer) {
    return guarded([&] {
        // Erasing first removes keys that are no longer used. It also means that a value not
        // written below is lost from the section.
        writer.EraseSection(csSection);
        // Some keys differ from their field names, such as "ClearGraphs" for ClearExistingGraphs,
        // and the import must use the same spelling.
        writer.WriteString(csSection, "InstallationDirectory", FInstallationDirectory);
        writer.WriteBoolean(csSection, "ClearGraphs", ClearExistingGraphs);
        writer.WriteBoolean(csSection, "DisplayGraphs", DisplayGraphSheets);
        writer.WriteBoolean(csSection, "AlwaysLoadErrorFile", AlwaysLoadErrorFile);
        writer.WriteBoolean(csSection, "ShowHints", ShowHints);
        writer.WriteBoolean(csSection, "ShowWarnings", ShowWarnings);
        writer.WriteBoolean(csSection, "ShowModelFoundLocation", ShowModelFoundLocation);
        writer.WriteBoolean(csSection, "InteractivelyPlot", InteractivelyPlot);
        writer.WriteBoolean(csSection, "useExtBrowser", useExtBrowser);
    });
}

sdk::et_status TVoltaicPreferences::Import_FromIniFile(sdk::IOptionsReader& reader) {
    return guarded([&] {
        // Each field passes its own current value as the fallback, so a missing key changes
        // nothing and an empty section leaves all values as they are.
        FInstallationDirectory =
            reader.ReadString(csSection, "InstallationDirectory", FInstallationDirectory);
        ClearExistingGraphs = reader.ReadBoolean(csSection, "ClearGraphs", ClearExistingGraphs);
        DisplayGraphSheets = reader.ReadBoolean(csSection, "DisplayGraphs", DisplayGraphSheets);
        AlwaysLoadErrorFile =
            reader.ReadBoolean(csSection, "AlwaysLoadErrorFile", AlwaysLoadErrorFile);
        ShowHints = reader.ReadBoolean(csSection, "ShowHints", ShowHints);
        ShowWarnings = reader.ReadBoolean(csSection, "ShowWarnings", ShowWarnings);
        ShowModelFoundLocation =
            reader.ReadBoolean(csSection, "ShowModelFoundLocation", ShowModelFoundLocation);
        InteractivelyPlot = reader.ReadBoolean(csSection, "InteractivelyPlot", InteractivelyPlot);
        useExtBrowser = reader.ReadBoolean(csSection, "useExtBrowser", useExtBrowser);
    });
}

sdk::et_status
TSimPrefsOptionsFormDataManager_Voltaic::SaveSettingsToFiles(std::vector<std::string>& files) {
    auto client = GetHostClient();
    if (!client || !FSimPreferences) {
        return sdk::et_status::failed;
    }
    // Nothing is inserted between the folder and the file name, so the separator has to be part of
    // one of them.
    std::string const path = client->SpecialFolder_ExportPreferences() + csFileName;
    std::string directory;
    bool flags[4] = {};
    FSimPreferences->GetInstallDirectory(directory);
    FSimPreferences->GetAlwaysLoadErrorFile(flags[0]);
    FSimPreferences->GetShowHints(flags[1]);
    FSimPreferences->GetShowWarnings(flags[2]);
    FSimPreferences->GetShowModelFoundLocation(flags[3]);
    // Like an INI file object: other sections of an existing file stay.
    host::platform::ini_file file = host::platform::ini_file::load(path);
    // The keys must stay in the order in which the flags array was filled above, since the loop
    // pairs them by index.
    char const* const keys[4] = {"AlwaysLoadErrorFile", "ShowHints", "ShowWarnings",
                                 "ShowModelFoundLocation"};
    bool ok = file.write_string(csFileSection, "InstallationDirectory", directory);
    for (int i = 0; i < 4; ++i) {
        // The write stands before "&& ok" so that it is still carried out after an earlier one has
        // failed.
        ok = file.write_string(csFileSection, keys[i], flags[i] ? "1" : "0") && ok;
    }
    // One failed write is enough to leave the file on disk untouched.
    if (!ok || !file.save(path)) {
        return sdk::et_status::failed;
    }
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        // Adds to the caller's list without clearing it, as an absolute path, and only when the
        // file is really there.
        files.push_back(std::filesystem::absolute(path, ec).string());
    }
    return sdk::et_status::ok;
}

// Picks the settings file out of the list by its name alone, ignoring folder and letter case. Only
// the first match that exists is read; if there is none, the preferences stay unchanged and the
// status is still ok.
sdk::et_status TSimPrefsOptionsFormDataManager_Voltaic::LoadSettingsFromFiles(
    std::vector<std::string> const& files, std::string const&) {
    if (!FSimPreferences) {
        return sdk::et_status::failed;
    }
    return guarded([&] {
        for (std::string const& name : files) {
            std::error_code ec;
            if (!host::platform::equal_no_case(std::filesystem::path(name).filename().string(),
                                               csFileName) ||
                !std::filesystem::exists(name, ec)) {
                continue;
            }
            ReadSettings(host::platform::ini_file::load(name), csFileSection);
            return;
        }
    });
}

// Uses the preferences without a null check, so each caller tests the pointer first. Every value
// is read from the object, offered as the fallback and written back, which leaves settings with no
// key as they were.
void TSimPrefsOptionsFormDataManager_Voltaic::ReadSettings(host::platform::ini_file const& file,
                                                           char const* section) {
    std::string directory;
    FSimPreferences->GetInstallDirectory(directory);
    FSimPreferences->SetInstallDirectory(
        file.read_string(section, "InstallationDirectory", directory));
    // Pairs a key with its getter and setter, so one loop handles every flag. A further Boolean
    // setting needs only a new row in the table.
    struct flag {
        char const* key;
        sdk::et_status (ILMSEPreferences::*get)(bool&);
        sdk::et_status (ILMSEPreferences::*set)(bool);
    };
    static flag const flags[] = {
        {"AlwaysLoadErrorFile", &ILMSEPreferences::GetAlwaysLoadErrorFile,
         &ILMSEPreferences::SetAlwaysLoadErrorFile},
        {"ShowHints", &ILMSEPreferences::GetShowHints, &ILMSEPreferences::SetShowHints},
        {"ShowWarnings", &ILMSEPreferences::GetShowWarnings, &ILMSEPreferences::SetShowWarnings},
        {"ShowModelFoundLocation", &ILMSEPreferences::GetShowModelFoundLocation,
         &ILMSEPreferences::SetShowModelFoundLocation},
    };
    for (flag const& f : flags) {
        bool value = false;
        ((*FSimPreferences).*f.get)(value);
        ((*FSimPreferences).*f.set)(read_ini_bool(file, section, f.key, value));
    }
}

sdk::et_status
TSimPrefsOptionsFormDataManager_Voltaic::ReadRegistrySettings(std::string const& key) {
    auto client = GetHostClient();
    if (!client || !FSimPreferences) {
        return sdk::et_status::failed;
    }
    // Opening the registry store and reading the key may throw, and the guard turns that into a
    // failed status.
    return guarded([&] {
        host::platform::registry_store const registry(client->SpecialFolder_Registry());
        // Registry settings are read from the section used by the host's options store, not from
        // the one used in the exported file.
        ReadSettings(registry.read_key(key), TVoltaicPreferences::csSection);
    });
}

sdk::et_status
TSimPrefsOptionsFormDataManager_Voltaic::LoadSettingsFromPreviousVersion(int version) {
    auto client = GetHostClient();
    if (!client || !FSimPreferences) {
        return sdk::et_status::failed;
    }
    std::string const key = client->GetPrevSettings_SpecialKey_SoftwareAltiumAppDXP(version);
    // An empty key means there are no earlier settings to take over, which counts as success and
    // not as an error.
    if (key.empty()) {
        return sdk::et_status::ok;
    }
    // A key "A\B" leads to "A\B\Preferences\LMSE"; the doubled backslashes are C++ escapes for
    // single ones.
    return ReadRegistrySettings(key + "\\Preferences\\LMSE");
}

sdk::et_status TSimPrefsOptionsFormDataManager_Voltaic::LoadSettingsFromPreR10DXPPrefs(
    std::string const& registry_path, std::string const&) {
    // Here the given path already leads to the preferences, so only the last part is added. The
    // checks for client and preferences are made in ReadRegistrySettings, and the second argument
    // is not used.
    return ReadRegistrySettings(registry_path + "\\LMSE");
}

} // namespace lumenta
