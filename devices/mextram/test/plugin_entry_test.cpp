// The plug-in as the engine's device table loads it: its entry registers the Mextram transistor,
// and a second call meets the registered kind, reports the registry's error on the framework's
// error channel and fails the load instead of letting the exception through.
#include "voltaic_test/capture.h"

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/flattened.h>
#include <osprey/plugin_manager.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(devpack_mextram, the_entry_registers_the_kind_once) {
    namespace gc = granite::circuit;
    osprey::plugin_manager& manager = osprey::plugin_manager::instance();
    manager.set_search_path({OSPREY_BUILD_ROOT "/plugins"});
    ASSERT_TRUE(manager.load_plugin("devpack_mextram"));
    EXPECT_EQ(gc::devices::get_device_types().count("mextram"), 1U);
    EXPECT_TRUE(gc::devices::has_model_preprocessor("mextram"));
    gc::flattened circuit;
    EXPECT_NE(circuit.get_devices().find_container("mextram"), nullptr);
    // Kept loaded for good: the registry's factories run the plug-in's code until exit.
    void* handle = dlopen(OSPREY_BUILD_ROOT "/plugins/devpack_mextram.so",
                          RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    ASSERT_NE(handle, nullptr);
    auto* entry = reinterpret_cast<int (*)()>(dlsym(handle, "_osprey_plugin_init_devpack_mextram"));
    ASSERT_NE(entry, nullptr);
    voltaic_test::message_capture seen({"osprey/error"});
    EXPECT_EQ(entry(), 0);
    auto const failed = seen.with_id("OSPREY-11");
    ASSERT_EQ(failed.size(), 1U);
    EXPECT_EQ(failed[0].args[0], "devpack_mextram");
    EXPECT_NE(failed[0].args[1].find("mextram"), std::string::npos) << failed[0].args[1];
}
