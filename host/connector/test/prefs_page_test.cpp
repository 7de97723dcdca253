/*
 * Drives the preferences page without a real user interface: fake controls hold plain strings, a
 * fake client collects message boxes, and a real TVoltaicPreferences stands behind the page.
 * SetStateControls carries values from the preferences to the controls, GetStateControls carries
 * them back, and GetModified tells whether the two differ. The host client and the LMSE_DIR
 * variable are shared by the whole process, so the fixture resets both around each test.
 */
#include "lumenta/prefs_page.h"

#include "fakes.h"
#include "lumenta/host_client.h"
#include "lumenta/voltaic_preferences.h"

#include <host/sdk/controls.h>
#include <host/sdk/ui.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {

using namespace lumenta_test;
using lumenta::TSimPrefsForm_Voltaic;

// Keeps a value and a visibility flag. OnChange drops its callback, so the page hears of no edit
// and GetModified has to find changes by looking at the values.
class fake_control : public sdk::IControl {
public:
    std::string Name() const override { return "control"; }
    std::string Value() const override { return value; }
    void SetValue(std::string_view v) override { value = v; }
    bool Enabled() const override { return true; }
    void SetEnabled(bool) override {}
    bool Visible() const override { return visible; }
    void SetVisible(bool v) override { visible = v; }
    void OnChange(std::function<void()>) override {}
    std::string value;
    bool visible = true;
};

class boxes : public sdk::IMessageBoxes {
public:
    // Answers at once, so a test never waits for a user, and keeps "caption: text" for later
    // comparison.
    sdk::et_answer ShowMessage(sdk::et_message_box, std::string_view caption,
                               std::string_view text) override {
        shown.push_back(std::string(caption) + ": " + std::string(text));
        return sdk::et_answer::ok;
    }
    std::vector<std::string> shown;
};

class client_with_boxes : public fake_client {
public:
    std::shared_ptr<sdk::IMessageBoxes> MessageBoxes() override { return messages; }
    // One object for the client's whole life, so the test reads the same list that the page wrote
    // to.
    std::shared_ptr<boxes> messages = std::make_shared<boxes>();
};

class PrefsPage : public ::testing::Test {
protected:
    void SetUp() override {
        // A value from the environment of the test run would otherwise be picked up by AutoDetect.
        unsetenv("LMSE_DIR");
        client_ = std::make_shared<client_with_boxes>();
        lumenta::SetHostClient(client_);
        prefs_ = std::make_shared<lumenta::TVoltaicPreferences>();
        prefs_->SetState_Default();
        // The controls must exist before a page is built, because its constructor already uses
        // them: it hides CheckBox_InteractivelyPlot.
        for (auto* c :
             {&c_.DirectoryEdit_VoltaicLocation, &c_.CheckBox_AlwaysLoadErrorFiles,
              &c_.CheckBox_ShowHints, &c_.CheckBox_ShowWarnings, &c_.CheckBox_ShowModelLocations,
              &c_.CheckBox_useExtBrowser, &c_.CheckBox_InteractivelyPlot}) {
            *c = std::make_shared<fake_control>();
        }
        // Only the name is formed here; tests create what they need below it. Removing a folder
        // that was never created is no error in TearDown.
        dir_ =
            std::filesystem::temp_directory_path() / ("lumenta_page_" + std::to_string(getpid()));
    }
    void TearDown() override {
        lumenta::SetHostClient(nullptr);
        unsetenv("LMSE_DIR");
        std::filesystem::remove_all(dir_);
    }
    std::string value(std::shared_ptr<sdk::IControl> const& c) { return c->Value(); }

    std::shared_ptr<client_with_boxes> client_;
    std::shared_ptr<lumenta::TVoltaicPreferences> prefs_;
    lumenta::TSimPrefsControls c_;
    std::filesystem::path dir_;
};

TEST_F(PrefsPage, FreshValuesAndModifiedTracking) {
    TSimPrefsForm_Voltaic page(prefs_, c_);
    EXPECT_FALSE(c_.CheckBox_InteractivelyPlot->Visible());
    page.SetStateControls();
    EXPECT_EQ(value(c_.DirectoryEdit_VoltaicLocation), "");
    EXPECT_EQ(value(c_.CheckBox_AlwaysLoadErrorFiles), "False");
    EXPECT_EQ(value(c_.CheckBox_ShowHints), "True");
    EXPECT_EQ(value(c_.CheckBox_useExtBrowser), "True");
    EXPECT_FALSE(page.GetModified());

    c_.DirectoryEdit_VoltaicLocation->SetValue("/opt/new");
    EXPECT_TRUE(page.GetModified());
    c_.DirectoryEdit_VoltaicLocation->SetValue(""); // typed back: no change
    EXPECT_FALSE(page.GetModified());
    // The default is "True", so this differs from the stored value although the user cannot see
    // the box.
    c_.CheckBox_InteractivelyPlot->SetValue("False"); // the hidden box counts too
    EXPECT_TRUE(page.GetModified());

    c_.DirectoryEdit_VoltaicLocation->SetValue("/opt/new");
    page.GetStateControls();
    std::string dir;
    prefs_->GetInstallDirectory(dir);
    EXPECT_EQ(dir, "/opt/new");
    EXPECT_FALSE(prefs_->InteractivelyPlot);
    // The preferences have taken over the control values, so both sides agree again.
    EXPECT_FALSE(page.GetModified());

    // The values just stored were "/opt/new" and false, so the ones expected below show defaults
    // and not a plain reload.
    page.SetDefaultState();
    EXPECT_EQ(value(c_.DirectoryEdit_VoltaicLocation), "");
    EXPECT_EQ(value(c_.CheckBox_InteractivelyPlot), "True");
    EXPECT_EQ(value(c_.CheckBox_AlwaysLoadErrorFiles), "False");
}

TEST_F(PrefsPage, AutoDetect) {
    TSimPrefsForm_Voltaic page(prefs_, c_);
    page.SetStateControls();
    // The folder does not exist and SetUp has unset LMSE_DIR, so there is nothing to find: the
    // page reports it and leaves the field alone.
    page.AutoDetect((dir_ / "none").string());
    EXPECT_EQ(client_->messages->shown,
              (std::vector<std::string>{"Error: Could not find a valid LMSE installation"}));
    EXPECT_EQ(value(c_.DirectoryEdit_VoltaicLocation), "");

    std::filesystem::create_directories(dir_ / "env");
    setenv("LMSE_DIR", (dir_ / "env").c_str(), 1);
    // The plugin folder is not there yet, so only LMSE_DIR can supply the result.
    page.AutoDetect((dir_ / "plugin").string());
    EXPECT_EQ(value(c_.DirectoryEdit_VoltaicLocation), (dir_ / "env").string());

    std::filesystem::create_directories(dir_ / "plugin" / "LMSE" / "bin");
    page.AutoDetect((dir_ / "plugin").string()); // the plug-in folder comes before LMSE_DIR
    EXPECT_EQ(value(c_.DirectoryEdit_VoltaicLocation), (dir_ / "plugin" / "LMSE" / "bin").string());
    std::string dir;
    prefs_->GetInstallDirectory(dir);
    EXPECT_EQ(dir, ""); // only the page changed

    // Called directly with true as the last argument, the detection also stores the path, which
    // AutoDetect on the page left to the user.
    EXPECT_EQ(lumenta::Main_Voltaic::DetectInstallationDirectory(*prefs_,
                                                                 (dir_ / "plugin").string(), true),
              (dir_ / "plugin" / "LMSE" / "bin").string());
    prefs_->GetInstallDirectory(dir);
    EXPECT_EQ(dir, (dir_ / "plugin" / "LMSE" / "bin").string());
}

} // namespace
