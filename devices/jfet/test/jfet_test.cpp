// Both kinds' registration (groups, tables, pins, outputs, the variant's borrowed tables and
// manifest) and the device's part in the set-up: parameter access, the substrate on ground,
// internal nodes, the reserved entries, the topology edges, the gate-junction check, initial
// conditions and the shorted capacitance nodes.
#include "jfet_fixture.h"

#include "voltaic_test/capture.h"

#include <voltaic/circuit/capacitance_node.h>
#include <voltaic/circuit/initial_values.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/exceptions.h>
#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <osprey/options.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace jfet_test {
namespace {

namespace gd = granite::circuit::device_info;
using voltaic_test::device_check;

TEST(jfet_registration, groups_tables_pins_and_outputs) {
    // The lookups below need both kinds registered, and so do the last two expectations, where a
    // second init_device() has to throw.
    register_kinds();
    for (char const* group : {"granite::all_devices", "nonlinear", "dynamic", "noisy",
                              "check_pnjunc", "accept_timepoint", "non-analytical"}) {
        EXPECT_EQ(gc::devices::expand_device_group(group).count(jfet::csType), 1U) << group;
    }
    for (char const* group : {"granite::all_devices", "nonlinear", "dynamic", "noisy",
                              "accept_timepoint", "non-analytical"}) {
        EXPECT_EQ(gc::devices::expand_device_group(group).count(oxjfet::csType), 1U) << group;
    }
    // The variant stays out of this one group, and that is why the topology check with the same
    // option at the end of the file expects no warning from it.
    EXPECT_EQ(gc::devices::expand_device_group("check_pnjunc").count(oxjfet::csType), 0U);

    // Bound by reference because the variant's table is compared with it by address further down;
    // a copy here would make that comparison fail.
    auto const& model = gc::devices::get_model_parameter_table(jfet::csType);
    // The 31 parameters of ids 0 to 30, then the two PSpice temperature coefficients.
    EXPECT_EQ(model.get_num_real(), 33U);
    EXPECT_EQ(model.get_parameter("alpha").id, 22U);
    EXPECT_EQ(model.get_parameter("t_abs").id, 29U);
    EXPECT_EQ(model.get_parameter("t_rel_global").id, 30U);
    EXPECT_EQ(model.get_parameter("vtotc").id, 31U);
    EXPECT_EQ(model.get_parameter("betatce").id, 32U);
    EXPECT_EQ(model.get_parameter("t_measured").id, 13U);
    EXPECT_EQ(model.get_parameter("vdsmax").get_default<double>(), 1e30);
    auto const& inst = gc::devices::get_instance_parameter_table(jfet::csType);
    // Seven reals take ids 0 to 6 and two integers ids 0 and 1, so 7 and 2 are the first ids out
    // of range in the access test below.
    EXPECT_EQ(inst.get_num_real(), 7U);
    EXPECT_EQ(inst.get_num_integer(), 2U);
    // Both names lead to id 6, so a multiplicity given under either one lands in the same value.
    EXPECT_EQ(inst.get_parameter("m").id, 6U);
    EXPECT_EQ(inst.get_parameter("mi").id, 6U);
    // Integer ids are counted apart from the real ones, so this 0 does not clash with the real
    // parameter of id 0.
    EXPECT_EQ(inst.get_parameter("noise").id, 0U);
    // The variant's tables are the JFET's.
    EXPECT_EQ(&gc::devices::get_model_parameter_table(oxjfet::csType), &model);
    EXPECT_EQ(&gc::devices::get_instance_parameter_table(oxjfet::csType), &inst);
    // The kinds share their tables but not the step that prepares a card, so the same card can
    // lead to different models.
    EXPECT_NE(gc::devices::get_model_preprocessor(oxjfet::csType),
              gc::devices::get_model_preprocessor(jfet::csType));

    auto const& m = gd::manifest::lookup(jfet::csType);
    EXPECT_EQ(m.display_name, "JFET");
    EXPECT_EQ(m.default_current_pin, "d");
    ASSERT_EQ(m.pins.pins.size(), 4U);
    EXPECT_EQ(m.pins.get_pin("b").index, 3U);
    EXPECT_EQ(m.pins.get_pin("b").terminal, "substrate");
    // One current fewer than there are pins.
    EXPECT_EQ(m.real_outputs.pin_currents.size(), 3U);
    EXPECT_TRUE(m.real_outputs.has_power());
    EXPECT_EQ(m.real_outputs.parameters.size(), 31U);
    EXPECT_EQ(m.real_outputs.parameters.at("p").label, "power");
    EXPECT_EQ(m.real_outputs.parameters.at("model").unit, "");
    EXPECT_TRUE(m.real_outputs.parameters.at("gm").out_with_init);
    EXPECT_FALSE(m.real_outputs.parameters.at("vgd").out_with_init);
    EXPECT_TRUE(m.real_outputs.noise_currents.empty());
    EXPECT_EQ(m.complex_outputs.pin_currents.size(), 3U);
    EXPECT_EQ(m.complex_outputs.parameters.size(), 14U);
    EXPECT_EQ(m.complex_outputs.parameters.count("cgdo"), 0U);
    EXPECT_EQ(m.complex_outputs.noise_currents.size(), 4U);
    EXPECT_EQ(m.complex_outputs.noise_voltages.size(), 5U);
    EXPECT_TRUE(m.complex_outputs.noise_currents.at("fn").flicker_noise);
    EXPECT_FALSE(m.complex_outputs.noise_currents.at("sh").flicker_noise);

    auto const& ox = gd::manifest::lookup(oxjfet::csType);
    EXPECT_EQ(ox.display_name, "JFET");
    // Compared by address: the variant must refer to the JFET's registered manifest itself, not to
    // an equal copy.
    EXPECT_EQ(ox.related, &m);
    EXPECT_EQ(ox.related_type, "jfet");
    // Registering either kind again is refused.
    EXPECT_THROW(jfet::init_device(), gc::duplicate_device_type);
    EXPECT_THROW(oxjfet::init_device(), gc::duplicate_device_type);
}

TEST(jfet_device, parameter_access_by_id_and_model_type) {
    // Only icvgs is given on the instance, so the checks below can tell a given value from one
    // left at its default.
    device_check c = make_check(jfet::csType, {{"tnom", 27.0}}, {{"icvgs", 0.5}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    jfet& d = as_jfet(c);
    EXPECT_EQ(d.get_model_type_string(), "njf");
    EXPECT_EQ(d.get_device_type_string(), "JFET");
    EXPECT_EQ(d.get_sweep_units(), "area");
    EXPECT_TRUE(d.is_given(jfet::evIcvgs));
    EXPECT_FALSE(d.is_given(jfet::evIcvds));
    EXPECT_EQ(d.get_value(jfet::evIcvgs), 0.5);
    // The instance gives neither integer, so both ones are defaults.
    EXPECT_EQ(d.get_value_int(jfet::evNoise), 1);
    EXPECT_EQ(d.get_value_int(jfet::evOff), 1);
    // The last argument marks the value as given, which the next line reads back.
    d.set_value(jfet::evIcvbs, 2.0, true);
    EXPECT_TRUE(d.is_given(jfet::evIcvbs));
    // Accessors of both number types must throw on the first id past their end, 7 for the reals
    // and 2 for the integers, when writing as well as when reading.
    EXPECT_THROW(d.set_value(7, 1.0, true), std::out_of_range);
    EXPECT_THROW(static_cast<void>(d.get_value(7)), std::out_of_range);
    EXPECT_THROW(static_cast<void>(d.is_given_int(2)), std::out_of_range);
    EXPECT_THROW(d.set_value(2, std::int32_t{1}, false), std::out_of_range);
    // Setting the multiplicity this way changes the value behind evM but leaves its given flag
    // clear, so it stays distinct from an m written on the instance.
    d.set_multiplicity(3.0);
    EXPECT_EQ(d.get_value(jfet::evM), 3.0);
    EXPECT_FALSE(d.is_given(jfet::evM));
    EXPECT_EQ(d.get_num_nodes(), 4);

    device_check p = make_check(oxjfet::csType, {{"tnom", 27.0}}, {}, gc::model::evPType);
    ASSERT_TRUE(p.built()) << p.failed_step();
    // The type string follows the model's polarity and not the kind: a p-type oxjfet card reads
    // pjf.
    EXPECT_EQ(as_jfet(p).get_model_type_string(), "pjf");
    EXPECT_EQ(as_jfet(p).get_device_terminal_name(3), "substrate");
}

// The nodes and entries of each series-resistance and card case (kind, card): internal nodes
// only behind a resistance, the impact ionisation pair only with alpha, the charge entries
// only with a capacitance.
TEST(jfet_device, internal_nodes_and_reserved_entries) {
    struct row {
        char const* label;
        params card;
        bool s_internal, d_internal;
        // Expected entry counts. Each internal node brings one linear entry, alpha raises the
        // static nonlinear ones from 4 to 6, and each capacitance adds one dynamic and one charge
        // entry. The right-hand side stays at 3 throughout. For example, rd with rs gives 2 linear
        // entries and leaves the other counts as in the plain row.
        std::size_t linear, nl_static, nl_dynamic, rhs, charge;
    };
    row const rows[] = {
        {"plain", {}, false, false, 0, 4, 0, 3, 0},
        {"rs", {{"rs", 10.0}}, true, false, 1, 4, 0, 3, 0},
        {"rd rs", {{"rs", 10.0}, {"rd", 20.0}}, true, true, 2, 4, 0, 3, 0},
        {"alpha", {{"alpha", 1e-3}}, false, false, 0, 6, 0, 3, 0},
        {"cgd", {{"cgd", 1e-12}}, false, false, 0, 4, 1, 3, 1},
        {"both caps", {{"cgd", 1e-12}, {"cgs", 2e-12}}, false, false, 0, 4, 2, 3, 2},
    };
    // Both kinds are held to the same counts, so the variant too must reserve the six static
    // entries when the card has alpha.
    for (char const* kind : {jfet::csType, oxjfet::csType}) {
        for (row const& r : rows) {
            SCOPED_TRACE(std::string(kind) + " " + r.label);
            // Copied because tnom is appended, which the rows leave out and the constant table
            // could not take.
            params card = r.card;
            card.emplace_back("tnom", 27.0);
            device_check c = make_check(kind, card);
            ASSERT_TRUE(c.built()) << c.failed_step();
            auto const& d = c.device();
            // The index list has its full length even without resistances; this also guards the
            // subscripts below.
            ASSERT_EQ(d.node_indices.size(), jfet::csNodeCount);
            // Without a resistance the internal node has the same index as its pin, so differing
            // indices show that a node was created.
            EXPECT_EQ(d.node_indices[jfet::csSi] != d.node_indices[jfet::csS], r.s_internal);
            EXPECT_EQ(d.node_indices[jfet::csDi] != d.node_indices[jfet::csD], r.d_internal);
            EXPECT_EQ(d.linear_stamps.size(), r.linear);
            EXPECT_EQ(d.lists().nl_static_stamps.size(), r.nl_static);
            EXPECT_EQ(d.lists().nl_dynamic_stamps.size(), r.nl_dynamic);
            EXPECT_EQ(d.lists().rhs_pairs.size(), r.rhs);
            EXPECT_EQ(d.lists().charge_rhs_pairs.size(), r.charge);
        }
    }
}

// A three-pin instance has its substrate on the net "0", which the circuit gains.
TEST(jfet_device, open_substrate_is_ground) {
    circuit k;
    ASSERT_TRUE(k.model(jfet::csType, "jm", {{"tnom", 27.0}}));
    // Only three nets are passed; the fourth pin has to be filled in by the circuit.
    k.add_jfet(jfet::csType, "j1", {"d", "g", "s"}, "jm");
    jfet& d = k.device<jfet>("j1");
    // Size and pointer are asserted before node_id() uses the substrate pin, so a failure ends the
    // test here and not in a bad access.
    ASSERT_GE(d.pin_nodes.size(), 4U);
    ASSERT_NE(d.pin_nodes[jfet::csB], nullptr);
    EXPECT_EQ(d.node_id(jfet::csB), k.fc.get_names().lookup_id(gc::id::evNet, "0"));
}

TEST(jfet_device, gate_junction_check_and_initial_conditions) {
    circuit k;
    ASSERT_TRUE(k.model(jfet::csType, "nm", {{"tnom", 27.0}}));
    ASSERT_TRUE(k.model(jfet::csType, "pm", {{"tnom", 27.0}}, gc::model::evPType));
    // Both transistors sit on the same nets, so a voltage map keyed by the node ids of jn also
    // serves jp.
    k.add_jfet(jfet::csType, "jn", {"d", "g", "s", "0"}, "nm", {{"icvgs", 0.3}});
    k.add_jfet(jfet::csType, "jp", {"d", "g", "s", "0"}, "pm", {{"icvbs", 0.3}});
    jfet& n = k.device<jfet>("jn");
    jfet& p = k.device<jfet>("jp");
    auto map_of = [&](double vd, double vg, double vs) {
        return std::map<gc::id, double>{
            {n.node_id(jfet::csD), vd}, {n.node_id(jfet::csG), vg}, {n.node_id(jfet::csS), vs}};
    };
    struct row {
        char const* label;
        jfet* device;
        std::map<gc::id, double> volts;
        std::vector<std::string> warnings;
    };
    // Takes the map by value, so erasing a node leaves the caller's map whole. A node missing from
    // the map stands for one whose voltage is not fixed, and a junction touching it must be
    // skipped.
    auto without = [](std::map<gc::id, double> m, gc::id const& id) {
        m.erase(id);
        return m;
    };
    // An n gate is forward when strictly above the other node, a p gate when below it. In the
    // second row the p gate at 0.2 V lies under the drain at 0.5 V but over the source at 0 V, so
    // only gate-drain is reported. Equal voltages give no warning.
    row const rows[] = {
        {"n gate above source", &n, map_of(1.0, 0.1, 0.0), {"TOPOLOGY-55 gate-source|jn"}},
        {"p gate below drain", &p, map_of(0.5, 0.2, 0.0), {"TOPOLOGY-55 gate-drain|jp"}},
        {"equal", &n, map_of(0.0, 0.0, 0.0), {}},
        {"both",
         &n,
         map_of(-1.0, 0.1, 0.0),
         {"TOPOLOGY-55 gate-source|jn", "TOPOLOGY-55 gate-drain|jn"}},
        {"no gate", &n, without(map_of(-1.0, 0.1, 0.0), n.node_id(jfet::csG)), {}},
        {"no source",
         &n,
         without(map_of(-1.0, 0.1, 0.0), n.node_id(jfet::csS)),
         {"TOPOLOGY-55 gate-drain|jn"}},
    };
    for (row r : rows) {
        SCOPED_TRACE(r.label);
        // A new capture for each row keeps the warnings of earlier rows out of the count.
        voltaic_test::message_capture seen({"vlt/warning"});
        r.device->check_pnjunc(r.volts);
        EXPECT_EQ(seen.lines().size(), r.warnings.size());
        std::vector<std::string> got;
        for (auto const& m : seen.seen) {
            // Renders the message id followed by its arguments joined with a bar, as in
            // "TOPOLOGY-55 gate-source|jn". The vectors are compared in order, so gate-source has
            // to be reported before gate-drain.
            got.push_back(m.text(false, "|"));
        }
        EXPECT_EQ(got, r.warnings);
    }
    // The junction checks above ran on devices not yet set up; the initial conditions are
    // collected only after set-up.
    ASSERT_TRUE(k.set_up());
    voltaic::solver::initial_values iv;
    n.get_initial_conditions(iv);
    p.get_initial_conditions(iv);
    // icvgs of jn between its gate and source; icvbs sets nothing.
    ASSERT_EQ(iv.voltages.size(), 1U);
    auto const& [pair, value] = *iv.voltages.begin();
    static_cast<void>(pair);
    // The order of the node pair is not checked, and the sign of the voltage depends on it, so
    // only the magnitude is compared.
    EXPECT_EQ(std::fabs(value.value), 0.3);
}

TEST(jfet_device, shorted_capacitance_nodes_follow_the_internal_nodes) {
    // The card has rd but no rs, so one test covers a drain with its own internal node and a
    // source without one.
    device_check c = make_check(jfet::csType, {{"tnom", 27.0}, {"rd", 5.0}, {"cgd", 1e-12}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    auto& d = c.device();
    for (std::uint64_t pin : {jfet::csD, jfet::csG, jfet::csS, jfet::csB}) {
        // The node starts out holding index 7, which must still be there after the call.
        voltaic::solver::capacitance_node cap(7);
        d.get_shorted_cap_nodes(cap, pin);
        std::set<std::uint64_t> want;
        if (pin == jfet::csD) {
            want.insert(d.node_indices[jfet::csDi]);
        } else if (pin == jfet::csS) {
            // With no rs this is the index of the source pin itself, and it is still expected in
            // the set.
            want.insert(d.node_indices[jfet::csSi]);
        }
        // For the gate and the substrate nothing else was inserted, so the call must leave the set
        // at this one index.
        want.insert(7);
        EXPECT_EQ(cap.nodes, want) << pin;
    }
    // Confirms that the drain case above really met a separate internal node, while the source
    // case met a merged one.
    EXPECT_NE(d.node_indices[jfet::csDi], d.node_indices[jfet::csD]);
    EXPECT_EQ(d.node_indices[jfet::csSi], d.node_indices[jfet::csS]);
}

} // namespace
} // namespace jfet_test

namespace jfet_test {
namespace {

// The topology check with the option "check_pnjunc" on: a gate held 0.1 V above the source
// is one warning for the JFET; the variant is not visited.
TEST(jfet_device, topology_check_warns_of_a_fixed_forward_gate) {
    for (char const* kind : {jfet::csType, oxjfet::csType}) {
        SCOPED_TRACE(kind);
        circuit k;
        // The options are a shared instance outside the circuit, and this one must be on before
        // set_up(), during which the warning is raised.
        osprey::options::instance().set_option_as<bool>("check_pnjunc", true);
        ASSERT_TRUE(k.model(kind, "jm", {{"tnom", 27.0}}));
        // At 5 V the drain keeps the gate-drain junction reversed with the gate at 0.1 V, so only
        // gate-source can be reported.
        k.source("vd", "d", "0", 5.0);
        k.source("vg", "g", "0", 0.1);
        k.add_jfet(kind, "j1", {"d", "g", "0"}, "jm");
        voltaic_test::message_capture seen({"vlt/warning"});
        ASSERT_TRUE(k.set_up());
        std::vector<std::string> found;
        // Filtered by id, so that any other warning raised during set-up does not disturb the
        // comparison.
        for (auto const& m : seen.with_id("TOPOLOGY-55")) {
            found.push_back(m.text(false, "|"));
        }
        // Wrapped in a string so that the text is compared and not the two pointers.
        if (kind == std::string(jfet::csType)) {
            EXPECT_EQ(found, std::vector<std::string>{"TOPOLOGY-55 gate-source|j1"});
        } else {
            EXPECT_TRUE(found.empty());
        }
    }
}

} // namespace
} // namespace jfet_test
