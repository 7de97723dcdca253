// The plug-in as the engine's device table loads it: its entry registers its 22 kinds, each
// with its factory, and a second registration of a kind is refused.
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container_base.h>
#include <granite/circuit/flattened/flattened.h>
#include <osprey/plugin_manager.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <set>
#include <string>

TEST(devpack_common, the_entry_registers_every_kind_once) {
    osprey::plugin_manager& manager = osprey::plugin_manager::instance();
    manager.set_search_path({OSPREY_BUILD_ROOT "/plugins"});
    ASSERT_TRUE(manager.load_plugin("devpack_common"));
    for (char const* kind : {"bias_resistor", "capacitor", "inductor", "nonlinear_capacitor",
                             "nonlinear_resistor", "resistor", "iswitch", "vswitch"}) {
        EXPECT_EQ(granite::circuit::devices::get_device_types().count(kind), 1U) << kind;
        EXPECT_EQ(granite::circuit::devices::has_model_preprocessor(kind),
                  std::string(kind) != "bias_resistor")
            << kind;
    }
    // The sources have no model card.
    for (char const* kind : {"isource", "vsource"}) {
        EXPECT_EQ(granite::circuit::devices::get_device_types().count(kind), 1U) << kind;
        EXPECT_FALSE(granite::circuit::devices::has_model_preprocessor(kind)) << kind;
    }
    for (char const* kind : {"cccs", "ccvs", "nonlinear_cccs", "nonlinear_ccvs", "nonlinear_vccs",
                             "nonlinear_vcvs", "vccs", "vcvs"}) {
        EXPECT_EQ(granite::circuit::devices::get_device_types().count(kind), 1U) << kind;
    }
    // The line's cards are checked by its own preprocessor; the others have no card.
    EXPECT_TRUE(granite::circuit::devices::has_model_preprocessor("tline"));
    for (char const* kind : {"mutual_inductor", "port", "transformer"}) {
        EXPECT_FALSE(granite::circuit::devices::has_model_preprocessor(kind)) << kind;
    }
    // Exactly these 22 kinds, nothing else.
    std::set<std::string> const all{"bias_resistor",
                                    "capacitor",
                                    "cccs",
                                    "ccvs",
                                    "inductor",
                                    "isource",
                                    "iswitch",
                                    "mutual_inductor",
                                    "nonlinear_capacitor",
                                    "nonlinear_cccs",
                                    "nonlinear_ccvs",
                                    "nonlinear_resistor",
                                    "nonlinear_vccs",
                                    "nonlinear_vcvs",
                                    "port",
                                    "resistor",
                                    "tline",
                                    "transformer",
                                    "vccs",
                                    "vcvs",
                                    "vsource",
                                    "vswitch"};
    std::set<std::string> const registered(granite::circuit::devices::get_device_types().begin(),
                                           granite::circuit::devices::get_device_types().end());
    EXPECT_EQ(registered, all);
    // Each factory makes an empty container of its kind.
    granite::circuit::flattened kinds;
    for (std::string const& kind : all) {
        auto const* container = kinds.get_devices().find_container(kind);
        ASSERT_NE(container, nullptr) << kind;
        EXPECT_EQ(container->size(), 0U) << kind;
        EXPECT_EQ(container->get_type_name(), kind);
    }
    // The entry called again (a second copy of the plug-in) meets the registered kinds: the
    // failure is reported and the load fails, the first factories stay.
    // Kept loaded for good: the registry's factories run the plug-in's code until exit.
    void* handle = dlopen(OSPREY_BUILD_ROOT "/plugins/devpack_common.so",
                          RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    ASSERT_NE(handle, nullptr);
    auto* entry = reinterpret_cast<int (*)()>(dlsym(handle, "_osprey_plugin_init_devpack_common"));
    ASSERT_NE(entry, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(entry(), 0);
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find(
            "granite::circuit::duplicate_device_type: Duplicate device type found: bias_resistor"),
        std::string::npos);
    granite::circuit::flattened circuit;
    EXPECT_NE(circuit.get_devices().find_container("resistor"), nullptr)
        << "the first factory serves";
}
