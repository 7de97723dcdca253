/*
 * Locates the LMSE installation and moves settings between the stored preferences and the controls
 * of a preferences page. The check boxes are handled through one table, csFlags, which ties each
 * box to its getter, setter and default. The constructor rejects missing controls, so the later
 * methods dereference them without a check. SetStateControls fills the page, GetStateControls
 * writes it back, and GetModified compares the two sides.
 */
#include "lumenta/prefs_page.h"

#include "lumenta/host_client.h"
#include "lumenta/lmse_preferences.h"
#include "lumenta/voltaic_preferences.h"

#include <host/sdk/client.h>
#include <host/sdk/controls.h>
#include <host/sdk/ui.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace lumenta {

namespace {

// The error_code overload does not throw for a path that cannot be examined; such a path counts as
// no directory.
bool is_directory(std::string const& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

// Controls carry their state as text, and the comparison is exact: "true" or an empty value counts
// as unchecked.
bool checked(host::sdk::IControl const& box) {
    return box.Value() == "True";
}
void check(host::sdk::IControl& box, bool on) {
    box.SetValue(on ? "True" : "False");
}

// The Boolean preferences in the order of the page's check boxes.
struct flag {
    // These are pointers to members, not to objects, so the loops can apply them to c_ and
    // *FSimPreferences of whichever page is running. A new row automatically joins the
    // constructor's check, loading, saving, comparing and resetting.
    std::shared_ptr<host::sdk::IControl> TSimPrefsControls::*box;
    host::sdk::et_status (ILMSEPreferences::*get)(bool&);
    host::sdk::et_status (ILMSEPreferences::*set)(bool);
    bool fallback;
};
flag const csFlags[] = {
    {&TSimPrefsControls::CheckBox_AlwaysLoadErrorFiles, &ILMSEPreferences::GetAlwaysLoadErrorFile,
     &ILMSEPreferences::SetAlwaysLoadErrorFile, false},
    {&TSimPrefsControls::CheckBox_ShowHints, &ILMSEPreferences::GetShowHints,
     &ILMSEPreferences::SetShowHints, true},
    {&TSimPrefsControls::CheckBox_ShowWarnings, &ILMSEPreferences::GetShowWarnings,
     &ILMSEPreferences::SetShowWarnings, true},
    {&TSimPrefsControls::CheckBox_ShowModelLocations, &ILMSEPreferences::GetShowModelFoundLocation,
     &ILMSEPreferences::SetShowModelFoundLocation, true},
    {&TSimPrefsControls::CheckBox_useExtBrowser, &ILMSEPreferences::GetuseExtBrowser,
     &ILMSEPreferences::SetuseExtBrowser, true},
    {&TSimPrefsControls::CheckBox_InteractivelyPlot, &ILMSEPreferences::GetInteractivelyPlot,
     &ILMSEPreferences::SetInteractivelyPlot, true},
};

} // namespace

// Candidates are tried in a fixed order: the stored directory, LMSE/bin below the plug-in folder,
// then the LMSE_DIR environment variable. The first that is a directory wins; an empty result
// means none was.
std::string Main_Voltaic::DetectInstallationDirectory(ILMSEPreferences& prefs,
                                                      std::string const& plugin_folder,
                                                      bool store) {
    std::string stored;
    prefs.GetInstallDirectory(stored);
    if (is_directory(stored)) {
        return stored;
    }
    std::string found;
    std::string const bin = plugin_folder.empty()
                                ? ""
                                : (std::filesystem::path(plugin_folder) / "LMSE" / "bin").string();
    char const* env = std::getenv("LMSE_DIR");
    if (is_directory(bin)) {
        found = bin;
    } else if (env && is_directory(env)) {
        found = env;
    }
    // An unsuccessful search must not overwrite the stored value with an empty one.
    if (store && !found.empty()) {
        prefs.SetInstallDirectory(found);
    }
    return found;
}

TSimPrefsForm_Voltaic::TSimPrefsForm_Voltaic(std::shared_ptr<ILMSEPreferences> prefs,
                                             TSimPrefsControls controls)
    : FSimPreferences(std::move(prefs)), c_(std::move(controls)) {
    // The members are tested because the parameters have already been moved from.
    if (!FSimPreferences || !c_.DirectoryEdit_VoltaicLocation) {
        throw std::invalid_argument("lumenta::TSimPrefsForm_Voltaic: missing preferences or edit");
    }
    for (flag const& f : csFlags) {
        if (!(c_.*f.box)) {
            throw std::invalid_argument("lumenta::TSimPrefsForm_Voltaic: missing check box");
        }
    }
    // The box is only hidden. It stays in csFlags, so its preference is still loaded, compared and
    // saved with the others.
    c_.CheckBox_InteractivelyPlot->SetVisible(false);
}

TSimPrefsControls TSimPrefsForm_Voltaic::MakeControls(host::sdk::TControlFactory const& make) {
    TSimPrefsControls c;
    c.DirectoryEdit_VoltaicLocation = make("DirectoryEdit_VoltaicLocation");
    c.CheckBox_AlwaysLoadErrorFiles = make("CheckBox_AlwaysLoadErrorFiles");
    c.CheckBox_ShowHints = make("CheckBox_ShowHints");
    c.CheckBox_ShowWarnings = make("CheckBox_ShowWarnings");
    c.CheckBox_ShowModelLocations = make("CheckBox_ShowModelLocations");
    c.CheckBox_useExtBrowser = make("CheckBox_useExtBrowser");
    // Checked in the page's design, before the preferences fill it.
    if (c.CheckBox_useExtBrowser) {
        check(*c.CheckBox_useExtBrowser, true);
    }
    c.CheckBox_InteractivelyPlot = make("CheckBox_InteractivelyPlot");
    return c;
}

std::shared_ptr<host::sdk::IOptionsFormDataManager>
TSimPrefsForm_Voltaic::OptionsFormDataManager() {
    return std::make_shared<TSimPrefsOptionsFormDataManager_Voltaic>(FSimPreferences);
}

void TSimPrefsForm_Voltaic::SetStateControls() {
    std::string dir;
    FSimPreferences->GetInstallDirectory(dir);
    c_.DirectoryEdit_VoltaicLocation->SetValue(dir);
    for (flag const& f : csFlags) {
        // Starting from false means a getter that writes nothing shows as an unchecked box.
        // GetModified starts from the same value, so the two agree.
        bool v = false;
        ((*FSimPreferences).*f.get)(v);
        check(*(c_.*f.box), v);
    }
}

void TSimPrefsForm_Voltaic::GetStateControls() {
    FSimPreferences->SetInstallDirectory(c_.DirectoryEdit_VoltaicLocation->Value());
    for (flag const& f : csFlags) {
        ((*FSimPreferences).*f.set)(checked(*(c_.*f.box)));
    }
}

// Modified set elsewhere is enough by itself; otherwise an edit counts only while the page differs
// from the preferences, so undoing it by hand clears the result.
bool TSimPrefsForm_Voltaic::GetModified() const {
    if (Modified) {
        return true;
    }
    std::string dir;
    FSimPreferences->GetInstallDirectory(dir);
    if (c_.DirectoryEdit_VoltaicLocation->Value() != dir) {
        return true;
    }
    for (flag const& f : csFlags) {
        bool v = false;
        ((*FSimPreferences).*f.get)(v);
        if (checked(*(c_.*f.box)) != v) {
            return true;
        }
    }
    return false;
}

// Only the controls change; the preferences keep their values until GetStateControls runs.
void TSimPrefsForm_Voltaic::SetDefaultState() {
    c_.DirectoryEdit_VoltaicLocation->SetValue("");
    for (flag const& f : csFlags) {
        check(*(c_.*f.box), f.fallback);
    }
}

void TSimPrefsForm_Voltaic::AutoDetect(std::string const& plugin_folder) {
    // Passing false keeps the search from writing to the preferences, so the result reaches only
    // the edit and can still be discarded. A valid stored directory is found first, whatever the
    // edit shows.
    std::string const found =
        Main_Voltaic::DetectInstallationDirectory(*FSimPreferences, plugin_folder, false);
    if (is_directory(found)) {
        c_.DirectoryEdit_VoltaicLocation->SetValue(found);
        return;
    }
    auto client = GetHostClient();
    auto boxes = client ? client->MessageBoxes() : nullptr;
    if (boxes) {
        boxes->ShowMessage(host::sdk::et_message_box::error, "Error",
                           "Could not find a valid LMSE installation");
    }
}

} // namespace lumenta
