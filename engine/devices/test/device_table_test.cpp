// Loading the device plug-ins (order, one warning per absent plug-in, references on a second
// call) and the device-information table with its builder.
#include "voltaic/devices/device_table.h"

#include <osprey/event/transmitter.h>
#include <osprey/plugin_manager.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using voltaic::devices::device_info;
using voltaic::devices::device_table;
using voltaic::devices::device_table_easy_init;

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

TEST(device_table, plug_ins_load_in_the_fixed_order_and_absent_ones_are_reported) {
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
        EXPECT_EQ(log.inits, (std::vector<std::string>{"devpack_diode", "devpack_mos123"}));
        EXPECT_EQ(log.warnings, expected_warnings) << "one warning per absent plug-in, in order";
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
