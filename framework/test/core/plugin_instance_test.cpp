// The one-object plug-in entries: the holder on its own, and two test plug-ins built with the
// entry macros as the plug-in manager loads them.
#include "osprey/plugin_instance.h"

#include "osprey/plugin_manager.h"
#include "osprey/testing/message_recorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct probe {
    static inline int alive = 0;
    static inline std::function<void()> on_make;

    probe() {
        if (on_make)
            on_make();
        ++alive;
    }
    probe(probe const&) = delete;
    probe& operator=(probe const&) = delete;
    ~probe() { --alive; }
};

class plugin_instance_test : public ::testing::Test {
protected:
    void SetUp() override {
        probe::alive = 0;
        probe::on_make = nullptr;
    }
    void TearDown() override { probe::on_make = nullptr; }
};

// Catches an exit that deletes twice or leaves the object alive, and an init that keeps two.
TEST_F(plugin_instance_test, init_makes_one_object_and_exit_deletes_it_once) {
    osprey::plugin_instance<probe> holder;
    EXPECT_EQ(holder.get(), nullptr);
    EXPECT_EQ(holder.init("p"), 1);
    EXPECT_NE(holder.get(), nullptr);
    EXPECT_EQ(probe::alive, 1);
    EXPECT_EQ(holder.init("p"), 1) << "a second init replaces the object";
    EXPECT_EQ(probe::alive, 1);
    holder.exit();
    EXPECT_EQ(holder.get(), nullptr);
    EXPECT_EQ(probe::alive, 0);
    holder.exit();
    EXPECT_EQ(probe::alive, 0);
}

// Catches an exception that leaves the entry (into the plug-in manager's C call) and a failure
// answered as success or kept silent.
TEST_F(plugin_instance_test, a_constructor_that_throws_is_reported_and_answered_0) {
    struct row {
        std::function<void()> thrower;
        char const* text;
        char const* why;
    };
    std::vector<row> const rows = {
        {[] { throw std::runtime_error("no file"); }, "no file", "a standard exception"},
        {[] { throw 42; }, "an exception of unknown type", "anything else thrown"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        osprey::testing::message_recorder errors({"osprey/error"});
        osprey::plugin_instance<probe> holder;
        probe::on_make = r.thrower;
        EXPECT_EQ(holder.init("writer"), 0);
        EXPECT_EQ(holder.get(), nullptr);
        EXPECT_EQ(probe::alive, 0);
        ASSERT_EQ(errors.with_id("OSPREY-11").size(), 1U);
        EXPECT_EQ(errors.with_id("OSPREY-11")[0].args,
                  (std::vector<std::string>{"writer", r.text}));
        holder.exit();
        EXPECT_EQ(probe::alive, 0);
    }
}

// Catches entries missing under either name, an unload that does not delete the object, and a
// refused object that reaches the manager as an exception instead of a refusal.
TEST(plugin_instance_entries, the_manager_loads_unloads_and_refuses_plug_ins_made_with_them) {
    auto& pm = osprey::plugin_manager::instance();
    pm.set_search_path({OSPREY_BUILD_ROOT "/tests/plugins"});
    ASSERT_TRUE(pm.load_plugin("osprey_test_instance"));
    auto const* p = pm.get_plugin("osprey_test_instance");
    ASSERT_NE(p, nullptr);
    for (char const* entry :
         {"osprey_plugin_init_osprey_test_instance", "_osprey_plugin_init_osprey_test_instance",
          "osprey_plugin_main_osprey_test_instance", "_osprey_plugin_main_osprey_test_instance",
          "osprey_plugin_exit_osprey_test_instance", "_osprey_plugin_exit_osprey_test_instance"})
        EXPECT_NE(p->library.symbol(entry), nullptr) << entry;
    EXPECT_NE(p->main, nullptr);
    EXPECT_NE(p->exit, nullptr);
    auto alive = reinterpret_cast<int (*)()>(p->library.symbol("osprey_test_instance_alive"));
    ASSERT_NE(alive, nullptr);
    EXPECT_EQ(alive(), 1);
    // The manager unloads but keeps the library mapped, so the count can be read after.
    osprey::platform::dynamic_library again;
    ASSERT_TRUE(again.open(OSPREY_BUILD_ROOT "/tests/plugins/osprey_test_instance.so"))
        << again.error();
    pm.unload_plugin("osprey_test_instance");
    EXPECT_FALSE(pm.is_loaded("osprey_test_instance"));
    EXPECT_EQ(alive(), 0);

    osprey::testing::message_recorder errors({"osprey/error"});
    bool loaded = true;
    EXPECT_NO_THROW(loaded = pm.load_plugin("osprey_test_instance_fails"));
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(pm.is_loaded("osprey_test_instance_fails"));
    ASSERT_EQ(errors.with_id("OSPREY-11").size(), 1U);
    EXPECT_EQ(errors.with_id("OSPREY-11")[0].args,
              (std::vector<std::string>{"osprey_test_instance_fails", "no object today"}));
    pm.set_search_path({});
}

} // namespace
