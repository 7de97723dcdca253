// Initial value sets: the Norton entries each forced voltage becomes, what is left unforced,
// and the copies.
#include "voltaic/circuit/initial_values.h"

#include "voltaic/simulation/option_table.h"

#include "granite/circuit/flattened/flattened.h"
#include "granite/params/scope.h"
#include "osprey/options.h"

#include "dense_test_matrix.h"
#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

using namespace voltaic::solver;
using voltaic_test::dense_test_matrix;

namespace {

// The forcing as a dense matrix and a right-hand side.
struct forcing {
    dense_test_matrix g;
    std::vector<double> i = std::vector<double>(dense_test_matrix::size, 0.0);
};

// Loads the set the way a solver would: each Norton entry resolves its matrix slots and adds its
// conductance, then the pairs add their currents by node index. Without generate_stamps first,
// both lists are empty and the result is zero.
forcing load(initial_values& s) {
    forcing f;
    for (auto* e : s.entries.norton) {
        // Must come before load(), which takes no matrix and so depends on the slots resolved
        // here. The slots belong to this call's own matrix, so each call resolves them again.
        e->get_elements(f.g);
        e->load();
    }
    for (auto* p : s.entries.norton_rhs_pairs)
        p->load(f.i.data());
    return f;
}

// One flag per node index. mask({}) is eight false flags rather than an empty vector, so it can be
// indexed by node and compared with another mask; bits must stay below 8.
std::vector<bool> mask(std::initializer_list<int> set_bits) {
    std::vector<bool> m(dense_test_matrix::size, false);
    for (int b : set_bits)
        m[static_cast<std::size_t>(b)] = true;
    return m;
}

} // namespace

TEST(initial_values, defaults) {
    initial_values s;
    // The slot is picked by the source of the condition: slot 0 serves the default source of
    // set_ic_voltage and slot 1 serves pspice, as the tests below show with 1000 and 500 siemens.
    EXPECT_EQ(s.conductance[0], 1000.0);
    EXPECT_EQ(s.conductance[1], 500.0);
    EXPECT_EQ(s.conductance[2], 1.0);
    EXPECT_EQ(s.unknown_node_reaction, 1);
    EXPECT_TRUE(s.warn_repeated);
    EXPECT_FALSE(s.generated);
    EXPECT_EQ(s.enabled_sources.count(), 3u);
    EXPECT_EQ(s.get_ic_anal_list(),
              (std::vector<std::string>{"granite::all_analyses", "op", "ac", "dc", "stb",
                                        "transient", "granite::rdinit::op", "granite::rdinit::ac",
                                        "granite::rdinit::dc", "granite::rdinit::stb",
                                        "granite::rdinit::transient"}));
}

TEST(initial_values, a_pspice_condition_of_two_volts_is_500_siemens_and_1000_amperes) {
    initial_values s;
    s.set_ic_voltage(3, 0, 2.0, "initial_condition", initial_values::pspice);
    auto unforced = mask({});
    s.generate_stamps(mask({}), unforced);
    auto f = load(s);
    // A forced voltage becomes a conductance G between its nodes and a current G·V, here 500 S × 2
    // V = 1000 A. The current is also kept in the voltage's own record.
    EXPECT_DOUBLE_EQ(f.g.at(3, 3), 500.0);
    EXPECT_DOUBLE_EQ(f.i[3], 1000.0);
    EXPECT_DOUBLE_EQ(s.voltages.begin()->second.current, 1000.0);
}

TEST(initial_values, a_reversed_pair_is_kept_from_the_higher_node) {
    initial_values s;
    // Asks for V2 - V5 = 1.5 V. The key keeps the higher index first, so the record holds V5 - V2
    // = -1.5 V, and the orientation of -1 tells that the pair was turned round.
    s.set_ic_voltage(2, 5, 1.5);
    ASSERT_EQ(s.voltages.size(), 1u);
    auto const& [key, v] = *s.voltages.begin();
    EXPECT_EQ(key.high, 5u);
    EXPECT_EQ(key.low, 2u);
    EXPECT_EQ(key.orientation, -1.0);
    EXPECT_EQ(v.value, -1.5);
    auto unforced = mask({});
    s.generate_stamps(mask({}), unforced);
    auto f = load(s);
    double const g = 1000;
    EXPECT_DOUBLE_EQ(f.i[5], -1.5 * g);
    EXPECT_DOUBLE_EQ(f.i[2], 1.5 * g);
    EXPECT_DOUBLE_EQ(f.g.at(5, 5), g);
    EXPECT_DOUBLE_EQ(f.g.at(5, 2), -g);
    // The forcing solves to the requested difference: G (V5 - V2) = -1.5 G.
    s.set_ic_voltage(5, 2, 0.25, "again", initial_values::native);
    // The same two nodes in the other order find the existing record, so a pair has one record
    // whichever way it is given, and the later call replaces its text.
    EXPECT_EQ(s.voltages.size(), 1u);
    EXPECT_EQ(s.voltages.begin()->second.text, "again");
}

// A pair is left out only when its higher node is fixed and its lower node is fixed too or is
// ground; otherwise one free node is enough for a stamp. For a skipped pair generate_stamps flags
// its fixed nodes in `unforced`, so the ground bit appears only where ground itself was marked
// fixed.
TEST(initial_values, which_pairs_are_forced) {
    struct row {
        char const* why;
        std::uint64_t a, b;
        std::vector<bool> fixed;
        bool stamped;
        std::vector<bool> unforced;
    };
    row const rows[] = {
        {"free node to ground", 3, 0, mask({}), true, mask({})},
        {"fixed node to ground", 3, 0, mask({3}), false, mask({3})},
        {"two fixed nodes", 4, 3, mask({3, 4}), false, mask({3, 4})},
        {"fixed higher node, free lower node", 4, 3, mask({4}), true, mask({})},
        {"free higher node, fixed lower node", 4, 3, mask({3}), true, mask({})},
        {"ground pair with ground fixed", 0, 0, mask({0}), false, mask({0})},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        initial_values s;
        s.set_ic_voltage(r.a, r.b, 1.0);
        auto unforced = mask({});
        s.generate_stamps(r.fixed, unforced);
        EXPECT_EQ(s.entries.norton.size() + s.entries.norton_rhs_pairs.size() > 0, r.stamped);
        EXPECT_EQ(unforced, r.unforced);
    }
}

// G·0 = 0 A adds nothing to the right-hand side, so no pair is made, yet the conductance must
// stay: it is what pulls the node to 0 V.
TEST(initial_values, zero_volts_gets_a_conductance_without_a_current) {
    initial_values s;
    s.set_ic_voltage(2, 0, 0.0);
    auto unforced = mask({});
    s.generate_stamps(mask({}), unforced);
    EXPECT_EQ(s.entries.norton.size(), 1u);
    EXPECT_TRUE(s.entries.norton_rhs_pairs.empty());
}

TEST(initial_values, entries_are_made_once_and_only_for_enabled_sources) {
    initial_values s;
    s.set_ic_voltage(1, 0, 1.0, "nodeset", initial_values::native);
    s.set_ic_voltage(2, 0, 1.0, "nodeset", initial_values::isspice);
    s.enabled_sources.reset(initial_values::isspice);
    auto unforced = mask({});
    s.generate_stamps(mask({}), unforced);
    // The second call finds `generated` set and adds nothing; otherwise the forcing would be
    // doubled.
    s.generate_stamps(mask({}), unforced);
    EXPECT_EQ(s.entries.norton.size(), 1u);
    EXPECT_EQ(s.entries.norton_rhs_pairs.size(), 1u);
    EXPECT_EQ(s.entries.norton[0]->get_row1(), 1u);
}

// The entries use the conductance and voltage as they stand at load time, not as they were when
// the entries were made. The load gives 10 S and 10 × 3 = 30 A, not the 1000 S and 2000 A of the
// first values.
TEST(initial_values, changing_the_conductance_or_the_value_later_moves_the_forcing) {
    initial_values s;
    s.set_ic_voltage(1, 0, 2.0);
    auto unforced = mask({});
    s.generate_stamps(mask({}), unforced);
    s.conductance[0] = 10;
    s.set_ic_voltage(1, 0, 3.0);
    auto f = load(s);
    EXPECT_DOUBLE_EQ(f.g.at(1, 1), 10);
    EXPECT_DOUBLE_EQ(f.i[1], 30); // still G·V: the forcing keeps its voltage
}

TEST(initial_values, currents_and_bad_sources) {
    initial_values s;
    s.currents[4] = {0.5, 0.5, "", initial_values::native};
    auto unforced = mask({});
    s.generate_stamps(mask({}), unforced);
    EXPECT_DOUBLE_EQ(load(s).i[4], 0.5);

    initial_values bad;
    // Source 3 lies past the three known sources. set_ic_voltage stores it without complaint, and
    // the exception comes only from generate_stamps.
    bad.set_ic_voltage(1, 0, 1.0, "x", static_cast<initial_values::et_ic_source>(3));
    EXPECT_THROW(bad.generate_stamps(mask({}), unforced), std::out_of_range);
}

// A copy takes the `generated` flag along but not the entries. One made before generation can
// still make its own, while one made afterwards stays without entries, since generate_stamps sees
// the flag and does nothing.
TEST(initial_values, a_copy_keeps_values_and_flags_but_no_entries) {
    initial_values s;
    s.set_ic_voltage(1, 0, 2.0, "nodeset", initial_values::native);
    s.unknown_node_reaction = 3;
    s.conductance[1] = 7;
    initial_values before(s);
    EXPECT_FALSE(before.generated);
    auto unforced = mask({});
    s.generate_stamps(mask({}), unforced);
    initial_values after(s);
    EXPECT_TRUE(after.generated);
    EXPECT_TRUE(after.entries.norton.empty());
    EXPECT_EQ(after.voltages.size(), 1u);
    EXPECT_EQ(after.unknown_node_reaction, 3);
    EXPECT_EQ(after.conductance[1], 7);
    after.generate_stamps(mask({}), unforced); // generated already: nothing
    EXPECT_TRUE(after.entries.norton.empty());
    EXPECT_GT(s.get_mem_usage(), after.get_mem_usage());
}

namespace {

// Netlist names to canonical texts, and canonical texts to node indexes.
class table_finder : public node_finder {
public:
    std::map<std::string, std::string> aliases;
    std::map<std::string, std::uint64_t> indexes;

    // An empty text says the name is unknown. In the fixture x1.r1#int takes this path: it has an
    // index but no alias, so it can be found only by its own text.
    std::string canonical_text(std::string const& name) const override {
        auto it = aliases.find(name);
        return it == aliases.end() ? std::string() : it->second;
    }
    std::optional<std::uint64_t> node_index(std::string const& text) const override {
        auto it = indexes.find(text);
        if (it == indexes.end())
            return std::nullopt;
        return it->second;
    }
};

class populating : public ::testing::Test {
protected:
    void SetUp() override {
        auto& reg = osprey::options::instance();
        voltaic::register_options(reg);
        // The options registry is shared by the whole process, so the value is saved here and put
        // back in TearDown, which runs even after a failed assertion. Registering comes first so
        // that the option exists to be read.
        saved_internal = reg.get_option_as<bool>("cml::init_internal");
        circuit.aliases = {{"a", "a"}, {"b", "b"}, {"x1.b", "b"}};
        circuit.indexes = {{"a", 1}, {"b", 2}, {"x1.r1#int", 3}};
    }
    void TearDown() override {
        osprey::options::instance().set_option_as<bool>("cml::init_internal", saved_internal);
    }

    table_finder circuit;
    bool saved_internal = true;
};

} // namespace

// Reaction 1 warns and skips the name, 3 skips it silently, 0 warns and keeps nothing, and 2
// reports an error and fails. With 0 and 2 even `a`, which comes before `ghost`, is missing from
// the set, so the whole scope is dropped and not just the rest of it.
TEST_F(populating, names_without_a_node_by_reaction) {
    granite::scope sc;
    sc.set_param("a", 1.0, false);
    sc.set_param("ghost", 2.0, false); // second in name order
    sc.set_param("x1.b", 3.0, false);
    struct row {
        std::int32_t reaction;
        bool result;
        std::size_t added;
        std::vector<std::string> messages;
    };
    row const rows[] = {
        {1, true, 2, {"vlt/warning IC-1 ghost"}},
        {0, true, 0, {"vlt/warning IC-6 ghost"}},
        {2, false, 0, {"vlt/error IC-7 ghost"}},
        {3, true, 2, {}},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE("reaction " + std::to_string(r.reaction));
        initial_values s;
        s.unknown_node_reaction = r.reaction;
        voltaic_test::message_capture cap;
        EXPECT_EQ(s.populate(sc, circuit, "nodeset", granite::language::evIdVoltaic3), r.result);
        EXPECT_EQ(s.voltages.size(), r.added);
        EXPECT_EQ(cap.lines(), r.messages);
    }
}

// Within one populate call the first name to reach a node wins, so b keeps 1.5 and not the 9 of
// its alias x1.b. A value from before the call does not count as first: the 7 V set by hand gives
// way to 1.5.
TEST_F(populating, values_sources_and_the_first_value_of_a_node) {
    granite::scope sc;
    sc.set_param("b", 1.5, false);
    sc.set_param("x1.b", 9.0, false); // the same node, later in name order: ignored
    sc.set_param("a", -0.5, false);
    struct row {
        granite::language::et_id language;
        initial_values::et_ic_source source;
    };
    row const rows[] = {{granite::language::evIdVoltaic3, initial_values::native},
                        {granite::language::evIdPspice, initial_values::pspice},
                        {granite::language::evIdIsspice, initial_values::isspice},
                        {granite::language::evIdSpectre, initial_values::native}};
    for (auto const& r : rows) {
        initial_values s;
        s.set_ic_voltage(2, 0, 7.0, "old", initial_values::native); // overwritten by the scope
        ASSERT_TRUE(s.populate(sc, circuit, "initial_condition", r.language));
        ASSERT_EQ(s.voltages.size(), 2u);
        auto const& [ka, va] = *s.voltages.begin();
        auto const& [kb, vb] = *s.voltages.rbegin();
        EXPECT_EQ(ka.high, 1u);
        EXPECT_EQ(va.value, -0.5);
        EXPECT_EQ(kb.high, 2u);
        EXPECT_EQ(kb.low, 0u);
        EXPECT_EQ(vb.value, 1.5);
        EXPECT_EQ(vb.text, "initial_condition");
        EXPECT_EQ(vb.source, r.source);
        EXPECT_EQ(va.source, r.source);
    }
}

TEST_F(populating, internal_nodes_by_their_own_name_only_when_allowed) {
    granite::scope sc;
    sc.set_param("x1.r1#int", 0.25, false);
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        osprey::options::instance().set_option_as<bool>("cml::init_internal", allowed);
        initial_values s;
        // When internal names are not allowed, this one counts as unknown. Reaction 3 then lets
        // populate succeed silently, so only the size tells the two cases apart.
        s.unknown_node_reaction = 3;
        ASSERT_TRUE(s.populate(sc, circuit, "nodeset", granite::language::evIdVoltaic3));
        EXPECT_EQ(s.voltages.size(), allowed ? 1u : 0u);
    }
}

TEST_F(populating, the_nodes_of_a_flattened_circuit) {
    using granite::circuit::id;
    granite::circuit::flattened fc;
    auto& nets = fc.get_names().get_map(id::evNet);
    fc.get_nodes().add_node(nets.add_name("a")); // 1
    fc.get_nodes().add_node(nets.add_name("b")); // 2
    fc.set_net_alias(nets.add_name("x1.b"), nets.find("b"));
    // It is known as a net name but has no node index; populate reports it just like zz, quoting
    // the name the scope used.
    nets.add_name("named_only"); // a net name that is no node
    granite::scope sc;
    sc.set_param("a", 0.5, false);
    sc.set_param("named_only", 1.0, false);
    sc.set_param("x1.b", 2.0, false); // stands for b
    sc.set_param("zz", 3.0, false);   // no name at all
    initial_values s;
    voltaic_test::message_capture cap;
    ASSERT_TRUE(s.populate(sc, fc, "nodeset", granite::language::evIdVoltaic3));
    EXPECT_EQ(cap.lines(),
              (std::vector<std::string>{"vlt/warning IC-1 named_only", "vlt/warning IC-1 zz"}));
    ASSERT_EQ(s.voltages.size(), 2u);
    EXPECT_EQ(s.voltages.begin()->first.high, 1u);
    EXPECT_EQ(s.voltages.begin()->second.value, 0.5);
    EXPECT_EQ(s.voltages.rbegin()->first.high, 2u);
    EXPECT_EQ(s.voltages.rbegin()->second.value, 2.0);
    EXPECT_EQ(s.voltages.rbegin()->first.low, 0u);
}
