// What the plug-in's init declares beside the command line: the environment of child
// processes and the usage record's allowed keys and endpoint.
#include "simulator_options.h"
#include "usage_record.h"

#include <osprey/alf.h>
#include <osprey/info.h>
#include <osprey/os/os.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The root is set first because the base and library paths expected below are built from it.
TEST(simulator_init, environment_of_child_processes) {
    osprey::info::instance().set_root("/opt/sim");
    voltaic::set_environment();
    // An unset variable yields a readable marker, since constructing std::string from a null
    // pointer is undefined.
    auto env = [](char const* name) {
        char const* v = std::getenv(name);
        return v != nullptr ? std::string(v) : std::string("<unset>");
    };
    EXPECT_EQ(env("_VOLTAIC_BASE"), "/opt/sim");
    EXPECT_EQ(env("_VOLTAIC_CPU"), osprey::os::get_platform());
    // Pins the platform name itself, so this test passes only where get_platform() returns "l64".
    EXPECT_EQ(env("_VOLTAIC_CPU"), "l64");
    EXPECT_EQ(env("_VOLTAIC_LD_LIB_PATH"), "/opt/sim/lib/l64");
    EXPECT_EQ(env("SIMULATOR"), "voltaic");
}

TEST(simulator_init, usage_record_keys_and_no_log_host) {
    voltaic::configure_alf();
    auto const& keys = voltaic::usage_record_keys();
    // ASSERT stops here on a wrong size, so front() and back() never touch an empty list.
    ASSERT_EQ(keys.size(), 20u);
    EXPECT_EQ(keys.front(), "exitcode");
    EXPECT_EQ(keys.back(), "assert_infos");
    for (auto const& k : keys)
        EXPECT_TRUE(osprey::alf::is_allowed(k)) << k;
    // A key outside the list must be refused, which shows is_allowed does not accept everything.
    EXPECT_FALSE(osprey::alf::is_allowed("password"));
    auto const& record = osprey::alf::instance("__MAIN__");
    EXPECT_TRUE(record.log_host.empty()) << "nothing is sent anywhere";
    EXPECT_EQ(record.log_port, 5125);
    // With the host empty, send() must return false even though a port is set.
    EXPECT_FALSE(record.send());
}
