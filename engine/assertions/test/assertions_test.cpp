// The assertion registry: which names end up enabled, with which settings, and the summary
// in the usage record.
#include "voltaic/assertions/assertions.h"
#include "voltaic/output/exceptions.h"

#include <osprey/alf.h>
#include <osprey/mem_info.h>

#include <gtest/gtest.h>

namespace vo = voltaic::output;

namespace {

// Each test gets a fresh registry member, but the usage record sits in the instance looked up as
// "__MAIN__", which outlives the fixture. It is therefore emptied before and after each test, or
// entries from one test would show up in the next one's checks.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        osprey::alf::instance("__MAIN__").entries.clear();
        r.assert_names = {"a1", "a2", "b1"};
        r.groups.add_group("ga", {"a1", "a2"});
    }
    void TearDown() override { osprey::alf::instance("__MAIN__").entries.clear(); }
    // Keeps just the keys of the enabled map, so a test can compare the whole selection at once;
    // settings are checked separately through get_assertion.
    [[nodiscard]] std::set<std::string> enabled_names() const {
        std::set<std::string> out;
        for (auto const& [n, a] : r.enabled)
            out.insert(n);
        return out;
    }
    vo::assertions r;
};

} // namespace

TEST_F(Registry, without_statements_everything_is_enabled_and_nothing_recorded) {
    r.prepare_for_runtime();
    EXPECT_EQ(enabled_names(), (std::set<std::string>{"a1", "a2", "b1"}));
    EXPECT_EQ(osprey::alf::instance("__MAIN__").entries.count("assertions"), 0u);
    EXPECT_TRUE(r.get_assertion("a1").trigger_level.empty());
}

TEST_F(Registry, disabling_all_and_enabling_one_group) {
    vo::assertion s;
    s.disable = {"all"};
    s.enable = {"ga"};
    s.trigger_level = "error";
    // Within one statement the disable list takes effect before the enable list: "all" empties the
    // selection, then "ga" brings back a1 and a2. The reverse order would leave nothing enabled.
    r.statements.push_back(s);
    r.prepare_for_runtime();
    EXPECT_EQ(enabled_names(), (std::set<std::string>{"a1", "a2"}));
    EXPECT_EQ(r.get_assertion("a2").trigger_level, "error");
    // The record keeps the names as the statement gave them, so the group appears as "ga" and not
    // as its members.
    EXPECT_EQ(osprey::alf::instance("__MAIN__").entries.at("assertions"),
              "[all=disabled;ga=enabled]");
    // Caught by hand because the message is checked as well as the type.
    try {
        (void)r.get_assertion("b1");
        FAIL();
    } catch (vo::invalid_assertion const& e) {
        EXPECT_STREQ(e.what(),
                     "voltaic::output::invalid_assertion: Invalid assertion requested: b1");
    }
    EXPECT_FALSE(r.has_assertion("b1"));
}

TEST_F(Registry, groups_containing_each_other_end) {
    r.groups.add_group("gx", {"gy", "a1"});
    r.groups.add_group("gy", {"gx", "b1"});
    std::set<std::string> visited;
    // The visited set ends the cycle: gx leads to gy and a1, gy leads back to gx, already visited,
    // and to b1. So a1 and b1 are enabled, and a2 is never reached.
    r.enable_asserts("gx", vo::assertion(), visited);
    EXPECT_EQ(enabled_names(), (std::set<std::string>{"a1", "b1"}));
    // The set still holds the groups of the enabling walk, so it must be emptied before another
    // walk starts.
    visited.clear();
    r.disable_asserts("gy", visited);
    EXPECT_TRUE(r.enabled.empty());
}

TEST_F(Registry, a_second_enable_merges_levels_and_times_into_the_first_record) {
    vo::assertion first;
    first.enable = {"a1"};
    first.trigger_level = "warning";
    vo::assertion second;
    second.enable = {"a1", "nobody"};
    second.has_stop = true;
    second.stop = 5e-9;
    r.statements = {first, second};
    r.prepare_for_runtime();
    auto const& a = r.get_assertion("a1");
    EXPECT_EQ(a.trigger_level, "warning"); // the later empty level erases nothing
    EXPECT_TRUE(a.has_stop);
    EXPECT_EQ(a.stop, 5e-9);
    // One entry per request, in statement order: the repeated a1 stays twice, and "nobody" is
    // listed although no statement has that name.
    EXPECT_EQ(osprey::alf::instance("__MAIN__").entries.at("assertions"),
              "[a1=enabled;a1=enabled;nobody=enabled]");
}

TEST_F(Registry, groups_added_twice_hold_the_union_and_clear_empties_all) {
    r.groups.add_group("ga", {"b1"});
    EXPECT_EQ(r.groups.at("ga"), (vo::assert_group{"a1", "a2", "b1"}));
    osprey::mem_info m;
    r.extract_mem_usage(m);
    // Strictly greater, since the names and groups held by the registry must count on top of the
    // object itself.
    EXPECT_GT(m.get_size(), sizeof(vo::assertions));
    r.clear();
    EXPECT_TRUE(r.groups.empty());
    EXPECT_TRUE(r.assert_names.empty());
}

TEST_F(Registry, enabling_all_again_merges_into_each_record_and_a_group_name_enables_members) {
    // "ga" names a statement and a group: under "all" the name enables the group's members.
    r.assert_names.insert("ga");
    vo::assertion first;
    first.disable = {"all"};
    first.enable = {"b1"}; // in no group: only "all" reaches it again
    first.trigger_level = "warning";
    vo::assertion second;
    second.enable = {"all"};
    second.integrate_level = "error";
    r.statements = {first, second};
    r.prepare_for_runtime();
    // After the first statement only b1 is enabled; the second adds a1 and a2. "ga" itself is
    // absent because it resolved to its members.
    EXPECT_EQ(enabled_names(), (std::set<std::string>{"a1", "a2", "b1"}));
    EXPECT_EQ(r.get_assertion("b1").trigger_level, "warning") << "kept from the first enable";
    EXPECT_EQ(r.get_assertion("b1").integrate_level, "error") << "merged by the second";
    EXPECT_EQ(r.get_assertion("a1").integrate_level, "error");
    // The first statement never enabled a1, so its "warning" must not carry over.
    EXPECT_TRUE(r.get_assertion("a1").trigger_level.empty());
}

TEST_F(Registry, a_statement_named_all_is_enabled_as_a_name) {
    // Enabling "all" walks the statement names; one that is itself "all" is a name there, not
    // the request again (which would recurse without end).
    r.assert_names.insert("all");
    r.prepare_for_runtime();
    EXPECT_EQ(enabled_names(), (std::set<std::string>{"a1", "a2", "all", "b1"}));
}
