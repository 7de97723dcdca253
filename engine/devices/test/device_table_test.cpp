// Loading the device plug-ins (one warning per absent plug-in in order, a present one loaded when
// a type of its is first asked for, references on a second call), the list of the types of the
// plug-ins that load on demand, and the device-information table with its builder.
#include "voltaic/devices/device_table.h"

#include <granite/circuit/flattened/devices.h>
#include <osprey/event/transmitter.h>
#include <osprey/plugin_manager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using voltaic::devices::device_info;
using voltaic::devices::device_table;
using voltaic::devices::device_table_easy_init;
namespace gc = granite::circuit;

namespace {

// Records the plug-ins that initialise and the texts on "osprey/warn".
class plugin_log {
public:
    plugin_log() {
        connections_.push_back(
            osprey::event::connect("devices_test::plugin_init", [this](boost::any& a) {
                inits.push_back(boost::any_cast<std::string>(a));
            }));
        connections_.push_back(osprey::event::connect("osprey/warn", [this](boost::any& a) {
            if (auto const* text = boost::any_cast<std::string>(&a)) {
                warnings.push_back(*text);
            }
        }));
    }
    plugin_log(plugin_log const&) = delete;
    plugin_log& operator=(plugin_log const&) = delete;
    ~plugin_log() {
        for (auto& c : connections_) {
            c.disconnect();
        }
    }

    std::vector<std::string> inits;
    std::vector<std::string> warnings;

private:
    std::vector<boost::signals2::connection> connections_;
};

TEST(device_table, absent_plug_ins_are_reported_in_order_and_present_ones_load_at_a_first_type) {
    auto& manager = osprey::plugin_manager::instance();
    manager.set_search_path({OSPREY_BUILD_ROOT "/tests/plugins/device_table"});
    std::vector<std::string> expected_warnings;
    for (std::string const& name : device_table::plugin_names()) {
        if (name != "devpack_diode" && name != "devpack_mos123") {
            expected_warnings.push_back("Could not find plug-in: " + name + ".so");
        }
    }
    {
        plugin_log log;
        device_table::load_devices();
        EXPECT_TRUE(log.inits.empty()) << "both stand-ins wait for one of their types";
        EXPECT_EQ(log.warnings, expected_warnings) << "one warning per absent plug-in, in order";
        // The stand-ins register nothing: the queries find nothing after the load.
        EXPECT_FALSE(gc::devices::has_model_parameter_table("mos2"));
        EXPECT_EQ(log.inits, (std::vector<std::string>{"devpack_mos123"}));
        EXPECT_FALSE(gc::devices::has_nonlinear_check("mos1")) << "loaded once";
        EXPECT_FALSE(gc::devices::has_model_preprocessor("resistor")) << "no plug-in listed";
        EXPECT_EQ(gc::devices::find_instance_parameter_table("diode_pspice"), nullptr);
        EXPECT_EQ(log.inits, (std::vector<std::string>{"devpack_mos123", "devpack_diode"}));
        EXPECT_TRUE(log.warnings == expected_warnings);
    }
    EXPECT_EQ(device_table::plugin_names().front(), "devpack_common");
    EXPECT_EQ(device_table::plugin_names().size(), 14U);
    {
        plugin_log log;
        device_table::load_devices();
        EXPECT_TRUE(log.inits.empty()) << "a second call initialises nothing";
        EXPECT_EQ(log.warnings, expected_warnings) << "absent plug-ins are reported again";
    }
    EXPECT_EQ(manager.get_plugin("devpack_diode")->references, 2);
    EXPECT_EQ(manager.get_plugin("devpack_mos123")->references, 2);
    for (int i = 0; i < 2; ++i) {
        manager.unload_plugin("devpack_diode");
        manager.unload_plugin("devpack_mos123");
    }
    gc::devices::set_name_loader(nullptr);
    manager.set_search_path({});
}

// The plug-ins that load on demand list exactly the types their inits register: a type left
// out would be served by the fallback device in a run where its plug-in was not loaded yet.
TEST(device_table, the_on_demand_plug_ins_list_every_type_they_register) {
    auto& manager = osprey::plugin_manager::instance();
    manager.set_search_path({OSPREY_BUILD_ROOT "/plugins"});
    // A build of some components only may lack the device plug-ins.
    if (manager.find_plugin_file("devpack_common").empty()) {
        manager.set_search_path({});
        GTEST_SKIP() << "no device plug-ins in this build";
    }
    ASSERT_TRUE(manager.load_plugin("devpack_common"));
    for (auto const& [name, listed] : device_table::plugin_types()) {
        ASSERT_FALSE(manager.find_plugin_file(name).empty()) << name;
        ASSERT_FALSE(manager.is_loaded(name)) << name;
        gc::devices::type_set const before = gc::devices::get_device_types();
        ASSERT_TRUE(manager.load_plugin(name)) << name;
        std::vector<std::string> added;
        for (std::string const& type : gc::devices::get_device_types()) {
            if (before.count(type) == 0) {
                added.push_back(type);
            }
        }
        std::vector<std::string> sorted = listed;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(added, sorted) << name;
    }
    manager.set_search_path({});
}

TEST(device_table, the_builder_makes_keys_and_keeps_records_of_one_key_in_order) {
    device_table table;
    EXPECT_EQ(&table.add_devices(), &table);
    EXPECT_EQ(table.counter, 1);
    device_table_easy_init fill(&table);
    fill("g", "r", 3, true, "first")("g", "r", 3, false, "second")("h", "c", 12, false, "third");
    ASSERT_EQ(table.by_key.count("g_r_3"), 2U);
    auto range = table.by_key.equal_range("g_r_3");
    EXPECT_EQ(range.first->second->text, "first");
    EXPECT_EQ(std::next(range.first)->second->text, "second");
    EXPECT_EQ(table.by_short_key.count("r_3"), 2U);
    EXPECT_EQ(table.by_short_key.find("c_12")->second->key, "h_c_12");
    table.add(nullptr);
    EXPECT_EQ(table.by_key.size(), 3U);
    device_table_easy_init nowhere(nullptr);
    nowhere("x", "y", 1, true, "nowhere");
    EXPECT_EQ(&device_table::get_table(), &device_table::get_table());
}

} // namespace
