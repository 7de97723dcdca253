// The plug-in as the engine's device table loads it: its entry registers the five digital
// kinds, digital_a2d first, with their pins; a second call meets the registered
// analog-to-digital bridge first and fails the load.
#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/flattened.h>
#include <osprey/plugin_manager.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

// Loads the plug-in through the manager, checks what that registered in the type table, a new
// circuit's containers and the manifests, then calls the entry again by hand. The load has to come
// first: the lookups and the later dlopen depend on it.
TEST(devpack_digital, the_entry_registers_the_five_kinds_once) {
    namespace gc = granite::circuit;
    osprey::plugin_manager& manager = osprey::plugin_manager::instance();
    manager.set_search_path({OSPREY_BUILD_ROOT "/plugins"});
    ASSERT_TRUE(manager.load_plugin("devpack_digital"));
    struct kind {
        char const* type;
        char const* display;
        std::size_t pins;
    };
    for (kind const& k :
         {kind{"digital_a2d", "DIGITAL_A2D", 16}, kind{"digital_d2a", "DIGITAL_D2A", 16},
          kind{"digital_gate", "DIGITAL_GATE", 10}, kind{"digital_ff", "DIGITAL FLIP-FLOP", 7},
          kind{"digital_vco", "DIGITAL_VCO", 2}}) {
        EXPECT_EQ(gc::devices::get_device_types().count(k.type), 1U) << k.type;
        gc::flattened circuit;
        EXPECT_NE(circuit.get_devices().find_container(k.type), nullptr) << k.type;
        auto const& m = gc::device_info::manifest::lookup(k.type);
        EXPECT_EQ(m.display_name, k.display);
        EXPECT_EQ(m.pins.pins.size(), k.pins) << k.type;
    }
    auto const& gate = gc::device_info::manifest::lookup("digital_gate").pins;
    EXPECT_EQ(gate.get_pin("pin3").name, "in3");
    // Pins count from 0 and alternate input and output, so pin 5 = 2 * 2 + 1 is the output of the
    // third channel.
    EXPECT_EQ(gc::device_info::manifest::lookup("digital_a2d").pins.get_pin(5).terminal, "output3");
    // RTLD_NOLOAD yields a handle only if the library is already resident, so the entry called
    // below belongs to the copy the manager loaded, with its registrations in place; otherwise the
    // result is null.
    void* handle = dlopen(OSPREY_BUILD_ROOT "/plugins/devpack_digital.so",
                          RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    ASSERT_NE(handle, nullptr);
    auto* entry = reinterpret_cast<int (*)()>(dlsym(handle, "_osprey_plugin_init_devpack_digital"));
    ASSERT_NE(entry, nullptr);
    // Capturing has to start before the call, since the duplicate is reported on stderr while the
    // entry runs; a return of 0 means failure.
    testing::internal::CaptureStderr();
    EXPECT_EQ(entry(), 0);
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find("Duplicate device type found: digital_a2d"),
        std::string::npos);
}
