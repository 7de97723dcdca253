// HDL modules: bus ports expanded into bit pins in a parameter scope, the module's defaults,
// the width limit, and the copy operations.
#include "granite/circuit/hierarchical/errors.h"
#include "granite/circuit/hierarchical/hdl_module.h"
#include "granite/circuit/hierarchical/hdl_records.h"

#include <granite/params/scope.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace granite::circuit::hierarchy;

// Returns the node names in list order and also checks that no pin has a name. That check runs at
// every use, so a failure here belongs to the calling test.
std::vector<std::string> nodes(std::vector<pin> const& pins) {
    std::vector<std::string> out;
    for (auto const& p : pins) {
        out.push_back(p.node);
        EXPECT_EQ(p.name, "");
    }
    return out;
}

// a, d (a bus with the given bounds), b.
hdl_module module_with_bus(char const* left, char const* right) {
    hdl_module m("mod");
    m.add_pin("a");
    // add_pin returns the stored record, so the lines below change the module itself.
    hdl_pin& d = m.add_pin("d");
    d.bus = 1;
    // The bounds stay expressions until expand_pins evaluates them in a scope, so one module can
    // give different widths for different parameters.
    d.bus_left = granite::expression(left);
    d.bus_right = granite::expression(right);
    m.add_pin("b");
    return m;
}

// The bus is replaced at its own place between a and b, with its bits running from the left bound
// to the right one, both included.
TEST(hdl_module, buses_become_bits_in_range_order) {
    struct row {
        char const* left;
        char const* right;
        std::vector<std::string> expected;
        char const* why;
    };
    // Bounds are cut to integers before counting: "3.9" gives 3 and "-0.9" gives 0, hence four
    // bits. "W-1" gives 3 with W at 4. Names without a value and texts read as 0.
    row const rows[] = {
        {"3", "0", {"a", "d[3]", "d[2]", "d[1]", "d[0]", "b"}, "descending range"},
        {"0", "2", {"a", "d[0]", "d[1]", "d[2]", "b"}, "ascending range"},
        {"2", "2", {"a", "d[2]", "b"}, "one bit"},
        {"-1", "1", {"a", "d[-1]", "d[0]", "d[1]", "b"}, "negative index"},
        {"W-1", "0", {"a", "d[3]", "d[2]", "d[1]", "d[0]", "b"}, "a bound over a parameter"},
        {"nowhere", "1", {"a", "d[0]", "d[1]", "b"}, "an undefined name reads 0"},
        {"3.9", "-0.9", {"a", "d[3]", "d[2]", "d[1]", "d[0]", "b"}, "truncated toward zero"},
        {"\"text\"", "1", {"a", "d[0]", "d[1]", "b"}, "a text bound is 0"},
    };
    granite::scope parameters;
    parameters.set_param("W", 4.0, false);
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        hdl_module const m = module_with_bus(r.left, r.right);
        // expand_pins changes the list it is given and not the module, so a copy is passed.
        std::vector<pin> list = m.pin_list;
        m.expand_pins(list, parameters);
        EXPECT_EQ(nodes(list), r.expected);
    }
}

// The width depends on W, which is looked up in a fixed order: the scope's own value, the module's
// default, the parent scope, and finally 0.
TEST(hdl_module, module_defaults_complete_the_scope) {
    struct row {
        std::vector<std::pair<char const*, double>> own;    // the scope's own values
        std::vector<std::pair<char const*, double>> parent; // its parent's
        char const* default_value;
        std::int32_t ranged;
        char const* expected_top;
        char const* why;
    };
    // The bus is [W-1:0], so the first bit shows the value used: 2 gives d[1], 9 gives d[8], "2k"
    // gives d[1999], and a W of 0 gives d[-1].
    row const rows[] = {
        {{{"W", 2}}, {}, "4", 0, "d[1]", "the scope's own value wins"},
        {{{"w", 6}}, {}, "4", 0, "d[5]", "a lower-case spelling in the scope"},
        {{}, {{"W", 9}}, "4", 0, "d[3]", "the default shadows a parent's value"},
        {{}, {{"W", 9}}, "wide", 0, "d[8]", "a default that is no number leaves the parent's"},
        {{}, {}, "wide", 0, "d[-1]", "no value anywhere: 0"},
        {{}, {}, "4", 1, "d[-1]", "an array parameter gives no default"},
        {{}, {}, "2k", 0, "d[1999]", "defaults are read as netlist numbers"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        hdl_module m = module_with_bus("W-1", "0");
        // Indexing the map creates the parameter's record, which is then filled in place.
        hdl_parameter& declared = m.parameters["W"];
        declared.name = "W";
        declared.values = {r.default_value};
        declared.ranged = r.ranged;
        // Declared before the scope that points to it, so it is destroyed after that scope.
        granite::scope parent;
        for (auto const& [name, value] : r.parent) {
            parent.set_param(name, value, false);
        }
        granite::scope given;
        given.set_parent(&parent);
        for (auto const& [name, value] : r.own) {
            given.set_param(name, value, false);
        }
        std::vector<pin> list = m.pin_list;
        m.expand_pins(list, given);
        ASSERT_GE(list.size(), 2U);
        // Index 0 is the plain port a, so index 1 holds the leftmost bit of the bus.
        EXPECT_EQ(list[1].node, r.expected_top);
        // In the rows that use the default the scope has no own values, so a default written into
        // it would raise the count from 0 to 1.
        EXPECT_EQ(given.get_params().size(), r.own.size()) << "the caller's scope is not changed";
    }
}

// Both bounds count, so 1000000 down to 0 makes 1000001 bits.
TEST(hdl_module, a_bus_wider_than_the_limit_is_refused) {
    hdl_module const m = module_with_bus("1000000", "0");
    std::vector<pin> list = m.pin_list;
    try {
        m.expand_pins(list, granite::scope());
        FAIL() << "a 1000001-bit bus was expanded";
    } catch (std::length_error const& e) {
        std::string const text = e.what();
        EXPECT_NE(text.find("mod"), std::string::npos) << text;
        // The blanks around d matter: the letter also occurs in "mod", which would satisfy a
        // search for it alone.
        EXPECT_NE(text.find(" d "), std::string::npos) << text;
    }
    // The width is refused before any pin is replaced, so a caller that catches the exception
    // still has its old list.
    EXPECT_EQ(nodes(list), (std::vector<std::string>{"a", "d", "b"})) << "the list is unchanged";

    // 9.3e18 lies above the largest signed 64-bit value, about 9.22e18. Converting it directly is
    // undefined in C++, and the distance between two such bounds would overflow, so both have to
    // be limited first.
    hdl_module const huge = module_with_bus("9.3e18", "-9.3e18");
    EXPECT_THROW(huge.expand_pins(list, granite::scope()), std::length_error)
        << "bounds beyond 64 bits saturate and are refused";
}

TEST(hdl_module, a_bus_port_missing_from_the_list_changes_nothing) {
    hdl_module const m = module_with_bus("1", "0");
    // The module declares bus d, but this list has no d, so there is no place to put the bits and
    // nothing is added.
    std::vector<pin> list{{"a", ""}, {"b", ""}};
    m.expand_pins(list, granite::scope());
    EXPECT_EQ(nodes(list), (std::vector<std::string>{"a", "b"}));
    m.replace_pin_with(list, "zz", {{"q", ""}});
    EXPECT_EQ(nodes(list), (std::vector<std::string>{"a", "b"}));
    // The new pins take the place of the old one, so b still comes after them.
    m.replace_pin_with(list, "a", {{"a1", ""}, {"a2", ""}});
    EXPECT_EQ(nodes(list), (std::vector<std::string>{"a1", "a2", "b"}));
}

// Shows which fields survive a repeated add_pin, copy_data, the copy constructor and clear. The
// keys are what tells the three copying and clearing operations apart.
TEST(hdl_module, pins_copies_and_clearing) {
    hdl_module m("amp");
    hdl_pin& first = m.add_pin("p");
    // Set before the port is added again, so the later check shows that the second call does not
    // reset the record.
    first.direction = hdl_pin::evOutput;
    hdl_pin& again = m.add_pin("p");
    EXPECT_EQ(&first, &again) << "one record per port";
    EXPECT_EQ(m.pins.size(), 1U);
    // The two lists keep both mentions of the port, while the table of records holds it once.
    EXPECT_EQ(m.pin_list.size(), 2U);
    EXPECT_EQ(m.wrapper_pin_list.size(), 2U);
    EXPECT_EQ(m.get_pin("p").direction, hdl_pin::evOutput);
    EXPECT_EQ(hdl_pin("n").domain, "continuous");
    EXPECT_EQ(hdl_pin("n").direction, hdl_pin::evInout);
    // An unknown port throws; get_pin does not create a record as add_pin does.
    EXPECT_THROW((void)m.get_pin("q"), invalid_hdl_pin);

    m.key = "hdlvamodule(amp)";
    m.file = "amp.va";
    m.file_key = "hdlfile(amp.va)";
    m.digital = true;
    // The target gets keys of its own first, otherwise the test could not see whether copy_data
    // overwrites them.
    hdl_module target("other");
    target.key = "k";
    target.file_key = "fk";
    target.copy_data(m);
    EXPECT_EQ(target.name, "amp");
    EXPECT_EQ(target.file, "amp.va");
    EXPECT_TRUE(target.digital);
    EXPECT_EQ(target.key, "k") << "copy_data keeps the key";
    EXPECT_EQ(target.file_key, "fk");
    hdl_module const cloned(m);
    EXPECT_EQ(cloned.key, "hdlvamodule(amp)");
    EXPECT_EQ(cloned.file_key, "hdlfile(amp.va)");
    // clear empties the module's own key but not the key of its file.
    m.clear();
    EXPECT_TRUE(m.pins.empty());
    EXPECT_TRUE(m.pin_list.empty());
    EXPECT_EQ(m.key, "");
    EXPECT_FALSE(m.digital);
    EXPECT_EQ(m.file_key, "hdlfile(amp.va)") << "clear keeps the file key";
}

// Parameter sets follow the same rules as modules: copy_data leaves the key alone, clone takes it
// over, and clear drops the name but keeps the file key.
TEST(hdl_records, paramsets_and_connect_rules_copy_their_fields) {
    hdl_paramset set("fast");
    set.module = "amp";
    set.key = "hdlvaparamset(fast)";
    set.file = "a.va";
    set.file_key = "hdlfile(a.va)";
    hdl_paramset data;
    data.key = "mine";
    data.copy_data(set);
    EXPECT_EQ(data.module, "amp");
    EXPECT_EQ(data.key, "mine");
    data.clone(set);
    EXPECT_EQ(data.key, "hdlvaparamset(fast)");
    data.clear();
    EXPECT_EQ(data.name, "");
    EXPECT_EQ(data.file_key, "hdlfile(a.va)");

    hdl_connect_rules rules("cr");
    rules.file_key = "hdlfile(c.vams)";
    rules.clear();
    EXPECT_EQ(rules.name, "");
    EXPECT_EQ(rules.file_key, "hdlfile(c.vams)");

    hdl_control control;
    std::uint64_t const empty = control.get_mem_usage();
    control.high_map["vdd"] = "vdd_a";
    EXPECT_GT(control.get_mem_usage(), empty);
    // The stand-alone slot returns its own address as the interface and starts with the value 0.
    hdl_dummy_sim_interface slot;
    EXPECT_EQ(slot.get_sim_interface(), &slot);
    EXPECT_EQ(slot.value, 0);
}

} // namespace
