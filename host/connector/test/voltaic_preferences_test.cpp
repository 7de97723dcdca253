#include "lumenta/voltaic_preferences.h"

#include "fakes.h"
#include "lumenta/host_client.h"

#include <host/platform/ini_file.h>
#include <host/platform/registry_store.h>
#include <host/sdk/options.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

#include <unistd.h>

namespace {

using namespace lumenta_test;
using lumenta::TSimPrefsOptionsFormDataManager_Voltaic;
using lumenta::TVoltaicPreferences;

// An options store section as a map; the writer logs the keys in order.
class fake_store : public sdk::IOptionsReader, public sdk::IOptionsWriter {
public:
    std::string ReadString(std::string_view, std::string_view key,
                           std::string_view fallback) override {
        auto it = values.find(std::string(key));
        return it == values.end() ? std::string(fallback) : it->second;
    }
    bool ReadBoolean(std::string_view, std::string_view key, bool fallback) override {
        auto it = values.find(std::string(key));
        return it == values.end() ? fallback : it->second == "True";
    }
    int ReadInteger(std::string_view, std::string_view, int fallback) override { return fallback; }
    void EraseSection(std::string_view section) override {
        if (fail) {
            throw std::runtime_error("store is read-only");
        }
        erased = section;
        values.clear();
    }
    void WriteString(std::string_view, std::string_view key, std::string_view value) override {
        order.emplace_back(key);
        values[std::string(key)] = value;
    }
    void WriteBoolean(std::string_view s, std::string_view key, bool value) override {
        WriteString(s, key, value ? "True" : "False");
    }
    void WriteInteger(std::string_view, std::string_view, int) override {}

    std::map<std::string, std::string> values;
    std::vector<std::string> order;
    std::string erased;
    bool fail = false;
};

TEST(VoltaicPreferences, DefaultsAndTheOptionsStore) {
    TVoltaicPreferences prefs;
    EXPECT_FALSE(prefs.ShowHints); // construction leaves everything false
    prefs.SetState_Default();
    std::string dir = "x";
    prefs.GetInstallDirectory(dir);
    EXPECT_EQ(dir, "");
    bool v = true;
    prefs.GetAlwaysLoadErrorFile(v);
    EXPECT_FALSE(v);
    for (auto get :
         {&TVoltaicPreferences::GetShowHints, &TVoltaicPreferences::GetShowWarnings,
          &TVoltaicPreferences::GetShowModelFoundLocation,
          &TVoltaicPreferences::GetInteractivelyPlot, &TVoltaicPreferences::GetuseExtBrowser}) {
        v = false;
        (prefs.*get)(v);
        EXPECT_TRUE(v);
    }
    EXPECT_TRUE(prefs.ClearExistingGraphs);
    EXPECT_FALSE(prefs.DisplayGraphSheets);

    fake_store store;
    store.values["stale"] = "1";
    prefs.SetInstallDirectory("/opt/lmse");
    ASSERT_EQ(prefs.Export_ToIniFile(store), sdk::et_status::ok);
    EXPECT_EQ(store.erased, "LMSE");
    EXPECT_EQ(store.order, (std::vector<std::string>{
                               "InstallationDirectory", "ClearGraphs", "DisplayGraphs",
                               "AlwaysLoadErrorFile", "ShowHints", "ShowWarnings",
                               "ShowModelFoundLocation", "InteractivelyPlot", "useExtBrowser"}));
    EXPECT_EQ(store.values.count("stale"), 0u);

    // Import: missing keys keep the current values.
    TVoltaicPreferences other;
    other.SetState_Default();
    store.values.erase("ShowHints");
    store.values["ShowWarnings"] = "False";
    other.ShowHints = false;
    ASSERT_EQ(other.Import_FromIniFile(store), sdk::et_status::ok);
    other.GetInstallDirectory(dir);
    EXPECT_EQ(dir, "/opt/lmse");
    EXPECT_FALSE(other.ShowHints);
    EXPECT_FALSE(other.ShowWarnings);

    store.fail = true;
    EXPECT_EQ(prefs.Export_ToIniFile(store), sdk::et_status::failed);
}

class PreferencesFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("lumenta_prefs_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        client_ = std::make_shared<fake_client>();
        client_->export_folder = dir_.string() + "/";
        lumenta::SetHostClient(client_);
        prefs_ = std::make_shared<TVoltaicPreferences>();
        prefs_->SetState_Default();
    }
    void TearDown() override {
        lumenta::SetHostClient(nullptr);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::shared_ptr<fake_client> client_;
    std::shared_ptr<TVoltaicPreferences> prefs_;
};

TEST_F(PreferencesFiles, ExportWritesTheFiveSharedKeysOnly) {
    prefs_->SetInstallDirectory("/opt/lmse");
    prefs_->SetShowWarnings(false);
    std::vector<std::string> files{"/other/server.ini"};
    TSimPrefsOptionsFormDataManager_Voltaic manager(prefs_);
    ASSERT_EQ(manager.SaveSettingsToFiles(files), sdk::et_status::ok);
    std::string const path = (dir_ / "SIM_Voltaic.ini").string();
    EXPECT_EQ(files, (std::vector<std::string>{"/other/server.ini", path}));
    auto const file = host::platform::ini_file::load(path);
    EXPECT_EQ(file.read_string("SimPrefs_Voltaic", "InstallationDirectory", ""), "/opt/lmse");
    EXPECT_EQ(file.read_string("SimPrefs_Voltaic", "ShowWarnings", ""), "0");
    EXPECT_EQ(file.read_string("SimPrefs_Voltaic", "ShowHints", ""), "1");
    for (char const* key : {"InteractivelyPlot", "useExtBrowser", "ClearGraphs", "DisplayGraphs"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(file.has_key("SimPrefs_Voltaic", key));
    }

    client_->export_folder = (dir_ / "missing" / "").string();
    std::vector<std::string> none;
    EXPECT_EQ(manager.SaveSettingsToFiles(none), sdk::et_status::failed);
    EXPECT_TRUE(none.empty());
}

TEST_F(PreferencesFiles, ImportTakesTheFirstListedSettingsFile) {
    std::string const path = (dir_ / "sim_voltaic.INI").string();
    std::ofstream(path) << "[SimPrefs_Voltaic]\nInstallationDirectory=/new\nAlwaysLoadErrorFile=1\n"
                           "ShowWarnings=maybe\nInteractivelyPlot=0\nuseExtBrowser=0\n";
    prefs_->ShowHints = false;
    TSimPrefsOptionsFormDataManager_Voltaic manager(prefs_);
    ASSERT_EQ(manager.LoadSettingsFromFiles({(dir_ / "gone" / "SIM_Voltaic.ini").string(),
                                             (dir_ / "Other.ini").string(), path},
                                            ""),
              sdk::et_status::ok);
    std::string dir;
    prefs_->GetInstallDirectory(dir);
    EXPECT_EQ(dir, "/new");
    EXPECT_TRUE(prefs_->AlwaysLoadErrorFile);
    EXPECT_FALSE(prefs_->ShowHints);        // missing: kept
    EXPECT_TRUE(prefs_->ShowWarnings);      // not a number: kept
    EXPECT_TRUE(prefs_->InteractivelyPlot); // never read from the file
    EXPECT_TRUE(prefs_->useExtBrowser);
}

// Earlier versions' preferences come from the registry: the host's key of the version plus
// "\Preferences\LMSE", or the pre-R10 path plus "\LMSE"; section "LMSE", the five keys.
TEST_F(PreferencesFiles, ImportFromTheRegistryOfEarlierVersions) {
    client_->registry_root = (dir_ / "registry").string();
    client_->previous_versions[3] = "Software\\Altium\\DXP 3";
    client_->previous_versions[4] = "..\\outside"; // a key text that would leave the store
    host::platform::registry_store const registry(client_->registry_root);
    host::platform::ini_file old;
    for (auto [key, value] : {std::pair{"InstallationDirectory", "/old/lmse"},
                              {"AlwaysLoadErrorFile", "1"},
                              {"ShowHints", "0"},
                              {"ShowWarnings", "often"},
                              {"InteractivelyPlot", "0"}}) {
        ASSERT_TRUE(old.write_string("LMSE", key, value));
    }
    ASSERT_TRUE(registry.write_key("Software\\Altium\\DXP 3\\Preferences\\LMSE", old));
    ASSERT_TRUE(registry.write_key("Software\\Pre\\LMSE", old));
    // The key the refused text would name, one level above the store.
    std::filesystem::create_directories(dir_ / "outside" / "Preferences");
    std::ofstream(dir_ / "outside" / "Preferences" / "LMSE.ini") << "[LMSE]\nShowHints=0\n";

    TSimPrefsOptionsFormDataManager_Voltaic manager(prefs_);
    struct row {
        char const* what;
        std::function<sdk::et_status()> load;
        bool reads;
    };
    for (row const& r : std::vector<row>{
             {"unknown version", [&] { return manager.LoadSettingsFromPreviousVersion(9); }, false},
             {"key leaving the store", [&] { return manager.LoadSettingsFromPreviousVersion(4); },
              false},
             {"previous version", [&] { return manager.LoadSettingsFromPreviousVersion(3); }, true},
             {"pre-R10 path",
              [&] { return manager.LoadSettingsFromPreR10DXPPrefs("Software\\Pre", ""); }, true},
             {"pre-R10 path not stored",
              [&] { return manager.LoadSettingsFromPreR10DXPPrefs("Software\\None", ""); },
              false}}) {
        SCOPED_TRACE(r.what);
        prefs_->SetState_Default();
        prefs_->ShowWarnings = false;
        ASSERT_EQ(r.load(), sdk::et_status::ok);
        std::string dir;
        prefs_->GetInstallDirectory(dir);
        EXPECT_EQ(dir, r.reads ? "/old/lmse" : "");
        EXPECT_EQ(prefs_->AlwaysLoadErrorFile, r.reads);
        EXPECT_EQ(prefs_->ShowHints, !r.reads);
        EXPECT_FALSE(prefs_->ShowWarnings);     // not a number: the current value stays
        EXPECT_TRUE(prefs_->InteractivelyPlot); // not one of the five keys
    }
    lumenta::SetHostClient(nullptr);
    EXPECT_EQ(manager.LoadSettingsFromPreviousVersion(3), sdk::et_status::failed);
}

} // namespace
