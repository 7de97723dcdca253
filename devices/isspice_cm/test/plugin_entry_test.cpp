// The plug-in as the engine's device table loads it: its entry registers the hysteresis block,
// and a second call meets the registered kind, reports the registry's error on the framework's
// error channel and fails the load instead of letting the exception through.
#include "voltaic_test/capture.h"

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/flattened.h>
#include <osprey/plugin_manager.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(devpack_isspice_cm, the_entry_registers_the_kind_once) {
    namespace gc = granite::circuit;
    osprey::plugin_manager& manager = osprey::plugin_manager::instance();
    manager.set_search_path({OSPREY_BUILD_ROOT "/plugins"});
    ASSERT_TRUE(manager.load_plugin("devpack_isspice_cm"));
    EXPECT_EQ(gc::devices::get_device_types().count("isspice_cm_hyst"), 1U);
    EXPECT_FALSE(gc::devices::has_model_preprocessor("isspice_cm_hyst"));
    gc::flattened circuit;
    EXPECT_NE(circuit.get_devices().find_container("isspice_cm_hyst"), nullptr);
    EXPECT_EQ(gc::device_info::manifest::lookup("isspice_cm_hyst").display_name, "ISSPICE_CM_HYST");
    // Kept loaded for good: the registry's factories run the plug-in's code until exit.
    void* handle = dlopen(OSPREY_BUILD_ROOT "/plugins/devpack_isspice_cm.so",
                          RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    ASSERT_NE(handle, nullptr);
    // Both entries are exported, the plain one under its own name.
    EXPECT_NE(dlsym(handle, "osprey_plugin_init_devpack_isspice_cm"), nullptr);
    auto* entry =
        reinterpret_cast<int (*)()>(dlsym(handle, "_osprey_plugin_init_devpack_isspice_cm"));
    ASSERT_NE(entry, nullptr);
    voltaic_test::message_capture seen({"osprey/error"});
    EXPECT_EQ(entry(), 0);
    auto const failed = seen.with_id("OSPREY-11");
    ASSERT_EQ(failed.size(), 1U);
    EXPECT_EQ(failed[0].args[0], "devpack_isspice_cm");
    EXPECT_NE(failed[0].args[1].find("isspice_cm_hyst"), std::string::npos) << failed[0].args[1];
}
