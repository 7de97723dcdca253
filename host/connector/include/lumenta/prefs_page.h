// The preferences page the host shows under "LMSE": it edits the preferences through its
// controls, which the host's form library gives it; changes reach the preferences only when the
// host applies the page (GetStateControls).
#pragma once

#include <host/sdk/options.h>

#include <memory>
#include <string>

namespace host::sdk {
class IControl;
}

namespace lumenta {

class ILMSEPreferences;

namespace Main_Voltaic {
// The first existing directory among the stored installation directory, the plug-in folder's
// "LMSE/bin" and the environment variable "LMSE_DIR"; empty when none. With store, a result
// found elsewhere than in the preference is written into it.
[[nodiscard]] std::string DetectInstallationDirectory(ILMSEPreferences& prefs,
                                                      std::string const& plugin_folder, bool store);
} // namespace Main_Voltaic

struct TSimPrefsControls {
    std::shared_ptr<host::sdk::IControl> DirectoryEdit_VoltaicLocation;
    std::shared_ptr<host::sdk::IControl> CheckBox_AlwaysLoadErrorFiles;
    std::shared_ptr<host::sdk::IControl> CheckBox_ShowHints;
    std::shared_ptr<host::sdk::IControl> CheckBox_ShowWarnings;
    std::shared_ptr<host::sdk::IControl> CheckBox_ShowModelLocations;
    std::shared_ptr<host::sdk::IControl> CheckBox_useExtBrowser;
    std::shared_ptr<host::sdk::IControl> CheckBox_InteractivelyPlot;
};

class TSimPrefsForm_Voltaic : public host::sdk::IOptionsPage {
public:
    // Hides "Interactively plot waveforms". Every control must be given.
    TSimPrefsForm_Voltaic(std::shared_ptr<ILMSEPreferences> prefs, TSimPrefsControls controls);

    // The name the server module registers the page under.
    static constexpr char const* csPageName = "LMSE";
    // The page's controls made by the host's form library, by their names.
    [[nodiscard]] static TSimPrefsControls MakeControls(host::sdk::TControlFactory const& make);

    void SetStateControls() override;
    void GetStateControls() override;
    // The base form's own flag, or a control that differs from its preference.
    [[nodiscard]] bool GetModified() const override;
    void SetDefaultState() override;
    // A new data manager on the preferences.
    [[nodiscard]] std::shared_ptr<host::sdk::IOptionsFormDataManager>
    OptionsFormDataManager() override;
    // Puts the detected installation into the edit, or shows the error box.
    void AutoDetect(std::string const& plugin_folder);

    bool Modified = false; // the base form's flag

private:
    std::shared_ptr<ILMSEPreferences> FSimPreferences;
    TSimPrefsControls c_;
};

} // namespace lumenta
