// Binding connections to master pins, by position and by name, and the port map of a body.
#include "expander_testing/language.h"
#include "expander_testing/listener.h"
#include "fixtures.h"

#include <granite/circuit/hierarchical/hierarchical.h>

#include <granite/language/framework.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

using namespace expander_testing;
using granite::circuit::expander;

// One instance at the top level, bound against the test language's pins: nmos [d, g, s, b],
// opt [a] optional [o], open [a] optional [o, q] that stay out when not given, res [p, n].
TEST(pins, binding_table) {
    struct row {
        char const* master;
        std::vector<std::string> connections;
        char const* pins;                  // the bound pins of the device event
        std::vector<std::string> messages; // identifiers, in order
    };
    row const rows[] = {
        {"nmos", {"1", "2", "3", "4"}, "[(1,d), (2,g), (3,s), (4,b)]", {}},
        {"nmos", {"s=3", "d=1", "b=4", "g=2"}, "[(3,s), (1,d), (4,b), (2,g)]", {}},
        {"nmos", {"1", "2", "3"}, "[(1,d), (2,g), (3,s)]", {"EXPANDER-8"}},
        {"res", {"1", "2", "3"}, "[(1,p), (2,n)]", {"EXPANDER-7"}},
        {"opt", {"1"}, "[(1,a), (0,o)]", {}},
        {"opt", {"1", "2"}, "[(1,a), (2,o)]", {}},
        {"opt", {"a=1"}, "[(1,a), (0,o)]", {}},
        {"open", {"1"}, "[(1,a)]", {}},
        {"open", {"1", "2"}, "[(1,a), (2,o)]", {}},
        {"open", {"1", "2", "3"}, "[(1,a), (2,o), (3,q)]", {}},
        {"open", {"a=1", "q=3"}, "[(1,a), (3,q)]", {}},
        {"nmos",
         {"d=1", "g=2", "x=9", "s=3", "b=4"},
         "[(1,d), (2,g), (3,s), (4,b)]",
         {"EXPANDER-9"}},
        {"nmos", {"d=1", "g=2"}, "[(1,d), (2,g)]", {"EXPANDER-24", "EXPANDER-24"}},
        // One name missing makes the list positional: its names are ignored.
        {"nmos", {"s=1", "2", "3", "4"}, "[(1,d), (2,g), (3,s), (4,b)]", {}},
        // A pin named twice is bound twice.
        {"res", {"p=1", "p=2", "n=3"}, "[(1,p), (2,p), (3,n)]", {}},
        // Names are exact in a language that does not fold them.
        {"res", {"P=1", "n=2"}, "[(2,n)]", {"EXPANDER-9", "EXPANDER-24"}},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.connections));
        fixture f;
        f.top_instance("m1", r.master, r.connections);
        expander ex(f.db);
        listener events(ex);
        message_capture messages;
        bool const failed = ex.expand_hierarchy();
        EXPECT_EQ(messages.ids(), r.messages);
        EXPECT_EQ(failed, !r.messages.empty());
        auto const keys = events.keys(expander::evDevice);
        ASSERT_EQ(keys.size(), 1U);
        EXPECT_NE(keys[0].find(r.pins), std::string::npos) << keys[0];
    }
}

TEST(pins, a_folded_name_is_ambiguous_between_two_pins) {
    register_test_languages();
    granite::language::base l(static_cast<granite::language::et_id>(9));
    granite::language::device twin("twin");
    twin.pins = {"Ab", "AB"};
    l.devices["twin"] = twin;
    granite::language::framework::instance().register_language("expander_test_twin", l);
    fixture f;
    auto& inst = f.top_instance("t1", "twin", {"ab=1", "Ab=2"});
    inst.language = static_cast<granite::language::et_id>(9);
    expander ex(f.db);
    listener events(ex);
    message_capture messages;
    EXPECT_TRUE(ex.expand_hierarchy());
    EXPECT_EQ(messages.ids(),
              (std::vector<std::string>{"EXPANDER-56", "EXPANDER-9", "EXPANDER-24"}));
    EXPECT_NE(events.keys(expander::evDevice).at(0).find("[(2,Ab)]"), std::string::npos);
}

TEST(pins, one_master_name_binds_by_each_instances_language) {
    // The expander keeps a device master's pins for its next instances: two languages that
    // give one master name different pins must still bind each instance by its own.
    register_test_languages();
    auto const two = static_cast<granite::language::et_id>(10);
    auto const three = static_cast<granite::language::et_id>(11);
    for (auto [id, pins, name] :
         {std::tuple{two, std::vector<std::string>{"p", "n"}, "expander_test_two"},
          std::tuple{three, std::vector<std::string>{"x", "y", "z"}, "expander_test_three"}}) {
        granite::language::base l(id);
        granite::language::device dual("dual");
        dual.pins = pins;
        l.devices["dual"] = dual;
        granite::language::framework::instance().register_language(name, l);
    }
    fixture f;
    f.top_instance("d1", "dual", {"1", "2"}).language = two;
    f.top_instance("d2", "dual", {"1", "2", "3"}).language = three;
    f.top_instance("d3", "dual", {"4", "5"}).language = two;
    expander ex(f.db);
    listener events(ex);
    message_capture messages;
    EXPECT_FALSE(ex.expand_hierarchy());
    EXPECT_TRUE(messages.ids().empty());
    auto const keys = events.keys(expander::evDevice);
    ASSERT_EQ(keys.size(), 3U);
    EXPECT_NE(keys[0].find("[(1,p), (2,n)]"), std::string::npos) << keys[0];
    EXPECT_NE(keys[1].find("[(1,x), (2,y), (3,z)]"), std::string::npos) << keys[1];
    EXPECT_NE(keys[2].find("[(4,p), (5,n)]"), std::string::npos) << keys[2];
}

TEST(pins, each_instance_of_one_master_gets_its_languages_kind_unit_and_pins) {
    // Kept answers for a master (its pins, its mapped kind, its entry's unit) belong to the
    // language they came from: instances of one master name in turns of two languages, and an
    // unknown master reported for every instance of it.
    register_test_languages();
    auto const four = static_cast<granite::language::et_id>(12);
    auto const five = static_cast<granite::language::et_id>(13);
    for (auto [id, pins, kind, unit, name] :
         {std::tuple{four, std::vector<std::string>{"p", "n"}, "kind_four", "ohm",
                     "expander_test_four"},
          std::tuple{five, std::vector<std::string>{"x", "y", "z"}, "kind_five", "",
                     "expander_test_five"}}) {
        granite::language::base l(id);
        granite::language::device turn("turn");
        turn.pins = pins;
        turn.fallback_kind = kind;
        l.devices["turn"] = turn;
        // The unit comes from the entry of the kind the master maps to; "kind_four" is known
        // to both languages, with a unit only in the first.
        granite::language::device mapped("kind_four");
        mapped.pins = {"a", "b"};
        mapped.unit = unit;
        l.devices["kind_four"] = mapped;
        granite::language::framework::instance().register_language(name, l);
    }
    fixture f;
    f.top_instance("t1", "turn", {"1", "2"}).language = four;
    f.top_instance("t2", "turn", {"1", "2"}).language = four;
    f.top_instance("t3", "turn", {"1", "2", "3"}).language = five;
    f.top_instance("t4", "turn", {"4", "5"}).language = four;
    f.top_instance("t5", "kind_four", {"6", "7"}).language = five;
    f.top_instance("u1", "unknown_kind", {"1", "2"});
    f.top_instance("u2", "unknown_kind", {"1", "2"});
    expander ex(f.db);
    listener events(ex);
    message_capture messages;
    EXPECT_TRUE(ex.expand_hierarchy());
    EXPECT_EQ(messages.ids(), (std::vector<std::string>{"EXPANDER-27", "EXPANDER-27"}));
    struct expected {
        char const* name;
        char const* key; // name, master and bound pins
        bool has_unit;
    };
    expected const rows[] = {
        {"t1", "t1 kind_four [(1,p), (2,n)]", true},
        {"t2", "t2 kind_four [(1,p), (2,n)]", true},
        {"t3", "t3 kind_five [(1,x), (2,y), (3,z)]", false},
        {"t4", "t4 kind_four [(4,p), (5,n)]", true},
        {"t5", "t5 kind_four [(6,a), (7,b)]", false},
    };
    auto const keys = events.keys(expander::evDevice);
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_NE(std::find(keys.begin(), keys.end(), r.key), keys.end())
            << testing::PrintToString(keys);
        auto const& d =
            dynamic_cast<granite::circuit::expansion::full_device const&>(*events.device(r.name));
        EXPECT_EQ(d.parameters.find_entry("granite::unit") != nullptr, r.has_unit);
    }
}

TEST(pins, subcircuit_ports_map_outer_nets_and_report_mismatches) {
    struct row {
        std::vector<std::string> ports;
        std::vector<std::string> connections;
        std::vector<std::string> nets; // net events
        std::vector<std::string> messages;
    };
    row const rows[] = {
        {{"a", "b"}, {"n1", "n2"}, {"x1.a=n1", "x1.b=n2"}, {}},
        {{"a", "b"}, {"b=n2", "a=n1"}, {"x1.b=n2", "x1.a=n1"}, {}},
        // Binding reports the mismatch; the port map then holds what was bound.
        {{"a", "b"}, {"n1"}, {"x1.a=n1"}, {"EXPANDER-8"}},
        {{"a"}, {"n1", "n2"}, {"x1.a=n1"}, {"EXPANDER-7"}},
        // Without ports the connections stay positional and have no port to go to.
        {{}, {"n1"}, {}, {"EXPANDER-8"}},
        // Bound by position against the ports, the pins carry the port names: a repeated
        // port is a repeated pin.
        {{"a", "a"}, {"n1", "n2"}, {"x1.a=n1"}, {"EXPANDER-6"}},
        {{"a", "b"}, {"a=n1", "a=n2", "b=n3"}, {"x1.a=n1"}, {"EXPANDER-6"}},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.connections));
        fixture f;
        auto& s = f.subcircuit("sub", r.ports);
        f.instance(s.body, "r1", "res", {"a", "0"});
        f.top_instance("x1", "sub", r.connections);
        expander ex(f.db);
        listener events(ex);
        message_capture messages;
        ex.expand_hierarchy();
        EXPECT_EQ(events.keys(expander::evNet), r.nets);
        EXPECT_EQ(messages.ids(), r.messages);
    }
}

TEST(pins, global_nets_and_ground_keep_their_names) {
    fixture f;
    auto& s = f.subcircuit("sub", {"a"});
    f.root.body.add_global_net(s.body, "vdd");
    f.instance(s.body, "r1", "res", {"a", "vdd"});
    f.instance(s.body, "r2", "res", {"0", "local"});
    f.top_instance("x1", "sub", {"n1"});
    expander ex(f.db);
    listener events(ex);
    ASSERT_FALSE(ex.expand_hierarchy());
    EXPECT_EQ(events.keys(expander::evDevice),
              (std::vector<std::string>{"x1.r1 resistor [(n1,p), (vdd,n)]",
                                        "x1.r2 resistor [(0,p), (x1.local,n)]"}));
    EXPECT_EQ(events.keys(expander::evHierPin), (std::vector<std::string>{"x1,a / x1.r1,p"}));
}

// Each level's connections through its ports are reported once, also from a level whose
// state serves two subcircuit instances in turn and from below a level that went on to the
// next instance (a level lets its pins go once they are reported, before it goes deeper).
TEST(pins, every_level_of_a_chain_reports_its_connections_through_ports_once) {
    fixture f;
    auto& inner = f.subcircuit("inner", {"a"});
    f.instance(inner.body, "r1", "res", {"a", "0"});
    auto& middle = f.subcircuit("middle", {"a"});
    f.instance(middle.body, "y1", "inner", {"a"});
    f.instance(middle.body, "y2", "inner", {"a"});
    f.top_instance("x1", "middle", {"n1"});
    expander ex(f.db);
    listener events(ex);
    ASSERT_FALSE(ex.expand_hierarchy());
    EXPECT_EQ(events.keys(expander::evHierPin),
              (std::vector<std::string>{"x1,a / x1.y1,a", "x1.y1,a / x1.y1.r1,p", "x1,a / x1.y2,a",
                                        "x1.y2,a / x1.y2.r1,p"}));
}

} // namespace
