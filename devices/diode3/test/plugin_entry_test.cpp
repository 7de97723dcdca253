// The plug-in as the engine's device table loads it: its entry registers the diode3 and then
// its Spectre-compatible variant with their groups, tables and manifests, and a second call
// meets the registered kinds and fails the load.
#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <osprey/plugin_manager.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

// Loads the plug-in through the manager, then reads back what it left in the process-wide
// registries: types, groups, parameter tables and manifests. The load has to succeed first, since
// every later lookup depends on it. The last part fetches the module already in memory and calls
// its entry by hand, so that the entry meets registries that are already filled.
TEST(devpack_diode3, the_entry_registers_both_kinds_once) {
    namespace gc = granite::circuit;
    osprey::plugin_manager& manager = osprey::plugin_manager::instance();
    manager.set_search_path({OSPREY_BUILD_ROOT "/plugins"});
    ASSERT_TRUE(manager.load_plugin("devpack_diode3"));
    for (char const* kind : {"diode3", "diode_spectre"}) {
        EXPECT_EQ(gc::devices::get_device_types().count(kind), 1U) << kind;
        EXPECT_TRUE(gc::devices::has_model_preprocessor(kind)) << kind;
        // Built anew for each kind and only after the load, so the container it is asked for comes
        // from the plug-in's registration.
        gc::flattened circuit;
        EXPECT_NE(circuit.get_devices().find_container(kind), nullptr) << kind;
        for (char const* group :
             {"granite::all_devices", "nonlinear", "dynamic", "noisy", "check_pnjunc",
              "accept_dcpoint", "accept_timepoint", "non-analytical"}) {
            EXPECT_EQ(gc::devices::expand_device_group(group).count(kind), 1U)
                << kind << " " << group;
        }
        EXPECT_EQ(gc::devices::expand_device_group("hdl").count(kind), 0U) << kind;
    }
    // Addresses are compared, not contents: both kinds must share one table object, so the counts
    // and aliases checked on diode3 below hold for diode_spectre as well.
    EXPECT_EQ(&gc::devices::get_model_parameter_table("diode_spectre"),
              &gc::devices::get_model_parameter_table("diode3"));
    EXPECT_EQ(&gc::devices::get_instance_parameter_table("diode_spectre"),
              &gc::devices::get_instance_parameter_table("diode3"));
    auto const& models = gc::devices::get_model_parameter_table("diode3");
    EXPECT_EQ(models.get_num_real(), 76U);
    EXPECT_EQ(models.get_aliases().size(), 27U);
    for (auto const& [alias, name] :
         {std::pair{"bv", "vb"}, std::pair{"vrb", "vb"}, std::pair{"cjsw", "cjp"},
          std::pair{"mj", "m"}, std::pair{"jmax", "imelt"}, std::pair{"tref", "tnom"}}) {
        // Stops the test with the alias in the message; at() on a missing key would throw instead.
        ASSERT_EQ(models.get_aliases().count(alias), 1U) << alias;
        EXPECT_EQ(models.get_aliases().at(alias), name) << alias;
    }
    auto const& spectre = gc::device_info::manifest::lookup("diode_spectre");
    auto const& plain = gc::device_info::manifest::lookup("diode3");
    EXPECT_EQ(spectre.related, &plain);
    EXPECT_EQ(plain.display_name, "DIODE");
    EXPECT_EQ(spectre.display_name, "DIODE (spectre)");
    EXPECT_EQ(plain.default_current_pin, "p");
    auto const& real = plain.real_outputs;
    EXPECT_EQ(real.parameters.size(), 16U);
    for (char const* name : {"id", "vd", "req", "cap", "p", "region", "region_str", "model"}) {
        EXPECT_TRUE(real.parameters.at(name).out_with_init) << name;
    }
    EXPECT_EQ(real.parameters.at("p").label, "power");
    EXPECT_FALSE(real.pin_currents.at("n").out_with_all);
    EXPECT_TRUE(real.has_power());
    auto const& complex = plain.complex_outputs;
    EXPECT_EQ(complex.parameters.size(), 6U);
    EXPECT_EQ(complex.noise_currents.size(), 3U);
    EXPECT_EQ(complex.noise_voltages.size(), 4U);
    EXPECT_TRUE(complex.noise_currents.at("fn").flicker_noise);
    // RTLD_NOLOAD yields a handle only if the module is already resident, so this can't bring in a
    // second copy, and null means the manager did not keep it loaded.
    void* handle = dlopen(OSPREY_BUILD_ROOT "/plugins/devpack_diode3.so",
                          RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    ASSERT_NE(handle, nullptr);
    auto* entry = reinterpret_cast<int (*)()>(dlsym(handle, "_osprey_plugin_init_devpack_diode3"));
    ASSERT_NE(entry, nullptr);
    // The capture has to start before the call, because the refusal's message is written while the
    // entry runs.
    testing::internal::CaptureStderr();
    EXPECT_EQ(entry(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("diode3"), std::string::npos);
}
