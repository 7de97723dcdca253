/*
 * Checks how the LmseInterfaces lookups reach modules and preference interfaces through the host
 * client that is currently set. Each test fills a fake client with modules, installs it with
 * SetHostClient and compares the pointers the lookups return, or counts the starts they cause. The
 * installed client is state shared by the tests, so the fixture removes it after each one.
 */
#include "lumenta/lmse_interfaces.h"

#include "fakes.h"
#include "lumenta/host_client.h"
#include "lumenta/lmse_preferences.h"

#include <gtest/gtest.h>

namespace {

using namespace lumenta_test;
namespace LmseInterfaces = lumenta::LmseInterfaces;

// Answers nothing: only its identity matters here.
class stub_preferences : public lumenta::ILMSEPreferences {
public:
    sdk::et_status GetInstallDirectory(std::string&) override { return sdk::et_status::ok; }
    sdk::et_status GetAlwaysLoadErrorFile(bool&) override { return sdk::et_status::ok; }
    sdk::et_status GetShowHints(bool&) override { return sdk::et_status::ok; }
    sdk::et_status GetShowWarnings(bool&) override { return sdk::et_status::ok; }
    sdk::et_status GetShowModelFoundLocation(bool&) override { return sdk::et_status::ok; }
    sdk::et_status GetInteractivelyPlot(bool&) override { return sdk::et_status::ok; }
    sdk::et_status GetuseExtBrowser(bool&) override { return sdk::et_status::ok; }
    sdk::et_status SetInstallDirectory(std::string const&) override { return sdk::et_status::ok; }
    sdk::et_status SetAlwaysLoadErrorFile(bool) override { return sdk::et_status::ok; }
    sdk::et_status SetShowHints(bool) override { return sdk::et_status::ok; }
    sdk::et_status SetShowWarnings(bool) override { return sdk::et_status::ok; }
    sdk::et_status SetShowModelFoundLocation(bool) override { return sdk::et_status::ok; }
    sdk::et_status SetInteractivelyPlot(bool) override { return sdk::et_status::ok; }
    sdk::et_status SetuseExtBrowser(bool) override { return sdk::et_status::ok; }
    sdk::et_status SetState_Default() override { return sdk::et_status::ok; }
    sdk::et_status Export_ToIniFile(sdk::IOptionsWriter&) override { return sdk::et_status::ok; }
    sdk::et_status Import_FromIniFile(sdk::IOptionsReader&) override { return sdk::et_status::ok; }
};

// Module and preferences interface in one object: the test registers no separate preferences
// object, so the lookup has to get ISimSupportPreferences from the module itself.
class sim_module : public fake_module, public sdk::ISimSupportPreferences {
public:
    sim_module() : fake_module("SIM") {}
    std::string GetModelPath() const override { return "/models"; }
};

class LmseInterfacesTest : public ::testing::Test {
protected:
    // NothingWithoutAHostClient installs nothing and expects no client, so it would depend on the
    // test order if a client stayed set here.
    void TearDown() override { lumenta::SetHostClient(nullptr); }
};

TEST_F(LmseInterfacesTest, NothingWithoutAHostClient) {
    EXPECT_EQ(LmseInterfaces::GetLmseServerModule(), nullptr);
    EXPECT_EQ(LmseInterfaces::GetSimPreferences(), nullptr);
    EXPECT_EQ(LmseInterfaces::GetSimSupportPreferences(), nullptr);
}

TEST_F(LmseInterfacesTest, ModulesAreStartedWhenMissing) {
    auto client = std::make_shared<fake_client>();
    auto lmse = std::make_shared<fake_module>("LMSE");
    // Entered under startable and not under modules, so the lookup finds nothing loaded and has to
    // ask the client for a start.
    client->startable["LMSE"] = lmse;
    lumenta::SetHostClient(client);
    EXPECT_EQ(LmseInterfaces::GetLmseServerModule(), lmse);
    EXPECT_EQ(client->starts, 1);
    EXPECT_EQ(LmseInterfaces::GetLmseServerModule(), lmse); // loaded now: no second start
    EXPECT_EQ(client->starts, 1);
    // A start that fails is still an attempt: the count goes from 1 to 2 although the result is
    // null.
    EXPECT_EQ(LmseInterfaces::GetServerModuleByName("NONE"), nullptr);
    EXPECT_EQ(client->starts, 2);
}

TEST_F(LmseInterfacesTest, PreferencesComeFromTheModulesAnswer) {
    auto client = std::make_shared<fake_client>();
    auto lmse = std::make_shared<fake_module>("LMSE");
    client->modules["LMSE"] = lmse;
    lumenta::SetHostClient(client);
    EXPECT_EQ(LmseInterfaces::GetSimPreferences(), nullptr); // the module answers nothing yet
    auto prefs = std::make_shared<stub_preferences>();
    // The null answer above must not be remembered: the same call has to ask the module again and
    // find the new entry.
    lmse->interfaces[std::string(lumenta::ILMSEPreferences::csInterfaceId)] = prefs;
    EXPECT_EQ(LmseInterfaces::GetSimPreferences(), prefs);
    // An object of another type under the right id must give null and not be passed on as
    // ILMSEPreferences.
    lmse->interfaces[std::string(lumenta::ILMSEPreferences::csInterfaceId)] =
        std::make_shared<fake_module>("not preferences");
    EXPECT_EQ(LmseInterfaces::GetSimPreferences(), nullptr);
}

TEST_F(LmseInterfacesTest, SimSupportNeedsTheService) {
    auto client = std::make_shared<fake_client>();
    auto sim = std::make_shared<sim_module>();
    client->modules["SIM"] = sim;
    lumenta::SetHostClient(client);
    // The module is loaded and implements the interface, yet the lookup returns null until the
    // module's services entry is set.
    EXPECT_EQ(LmseInterfaces::GetSimSupportPreferences(), nullptr);
    sim->services["SimSupportPreferences"] = true;
    auto support = LmseInterfaces::GetSimSupportPreferences();
    ASSERT_NE(support, nullptr);
    EXPECT_EQ(support->GetModelPath(), "/models");
}

} // namespace
