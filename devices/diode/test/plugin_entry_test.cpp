// The plug-in as the engine's device table loads it: its entry registers the diode and its
// PSpice variant, and a second call meets the registered diode and fails the load.
#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/flattened.h>
#include <osprey/plugin_manager.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(devpack_diode, the_entry_registers_both_kinds_once) {
    namespace gc = granite::circuit;
    osprey::plugin_manager& manager = osprey::plugin_manager::instance();
    manager.set_search_path({OSPREY_BUILD_ROOT "/plugins"});
    ASSERT_TRUE(manager.load_plugin("devpack_diode"));
    for (char const* kind : {"diode", "diode_pspice"}) {
        EXPECT_EQ(gc::devices::get_device_types().count(kind), 1U) << kind;
        EXPECT_TRUE(gc::devices::has_model_preprocessor(kind)) << kind;
        gc::flattened circuit;
        EXPECT_NE(circuit.get_devices().find_container(kind), nullptr) << kind;
    }
    // The variant reads the diode's tables under the same names, and answers with its outputs.
    EXPECT_EQ(&gc::devices::get_model_parameter_table("diode_pspice"),
              &gc::devices::get_model_parameter_table("diode"));
    EXPECT_EQ(&gc::devices::get_instance_parameter_table("diode_pspice"),
              &gc::devices::get_instance_parameter_table("diode"));
    EXPECT_EQ(gc::device_info::manifest::lookup("diode_pspice").related,
              &gc::device_info::manifest::lookup("diode"));
    EXPECT_EQ(gc::device_info::manifest::lookup("diode").display_name, "DIODE");
    EXPECT_EQ(gc::device_info::manifest::lookup("diode_pspice").display_name, "DIODE (PSPICE)");
    // The default output and the tables' entries.
    auto const& real = gc::device_info::manifest::lookup("diode").real_outputs;
    for (char const* name : {"id", "vd", "req", "cap", "p", "region", "region_str", "model"}) {
        EXPECT_TRUE(real.parameters.at(name).out_with_init) << name;
    }
    for (char const* name : {"idc", "icap", "gd", "qd", "vpd", "t", "tk", "vt"}) {
        EXPECT_FALSE(real.parameters.at(name).out_with_init) << name;
    }
    EXPECT_EQ(real.parameters.at("p").label, "power");
    EXPECT_EQ(real.parameters.at("region").value_type, 3U);
    EXPECT_EQ(real.parameters.at("model").value_type, 5U);
    EXPECT_TRUE(real.pin_currents.at("p").out_with_all);
    EXPECT_FALSE(real.pin_currents.at("n").out_with_all);
    EXPECT_EQ(real.pin_currents.at("n").description, "total reverse current");
    EXPECT_TRUE(real.has_power());
    auto const& complex = gc::device_info::manifest::lookup("diode").complex_outputs;
    EXPECT_EQ(complex.parameters.size(), 6U);
    EXPECT_EQ(complex.noise_currents.size(), 3U);
    EXPECT_EQ(complex.noise_voltages.size(), 4U);
    EXPECT_TRUE(complex.noise_currents.at("fn").flicker_noise);
    EXPECT_FALSE(complex.noise_currents.at("sh").flicker_noise);
    // Kept loaded for good: the registry's factories run the plug-in's code until exit.
    void* handle = dlopen(OSPREY_BUILD_ROOT "/plugins/devpack_diode.so",
                          RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    ASSERT_NE(handle, nullptr);
    auto* entry = reinterpret_cast<int (*)()>(dlsym(handle, "_osprey_plugin_init_devpack_diode"));
    ASSERT_NE(entry, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(entry(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Duplicate device type found: diode"),
              std::string::npos);
}
