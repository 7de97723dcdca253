// Device set-up in a flattened circuit: pins to slots, placeholders and internal nodes, names
// relative to the subcircuit instance, model binding, unit and multiplicity from the enclosing
// record, default scopes and the per-device map contributions.
#include "device_fixture.h"

#include "voltaic/devices/stored_values.h"

#include <granite/circuit/flattened/exceptions.h>
#include <granite/circuit/flattened/model.h>
#include <granite/params/expression.h>

#include <array>
#include <stdexcept>
#include <typeinfo>

using namespace devices_test;
using granite::circuit::id;
using granite::circuit::node;

namespace {

// Sets up devices from expanded records in the fixture's circuit and reads back what set-up left
// in them: pin nodes and indices, names, multiplicity, scope and flags. Whatever a record refers
// to by name must already be in the circuit, so the tests add enclosing instances and models
// before the device that uses them. The circuit is shared by all devices of one test, and several
// tests depend on that: nets made by one device are found by the next, and table-driven rows
// mostly take a device name of their own.
class setup : public circuit_fixture {
protected:
    // An instance x1 whose pin "in" is connected outside to "top_in", multiplicity m.
    void add_instance(std::string const& name, std::string const& parent, double m,
                      std::vector<std::pair<std::string, std::string>> const& pins = {}) {
        granite::circuit::subcircuit record;
        record.name = "sub(amp)";
        // The multiplicity travels as an ordinary parameter in the record's scope, where the
        // set-up of an enclosed device finds it.
        record.scope.set_param("granite::multiplicity", m, false);
        // Each pair gives the outside net first and the instance's own pin name second.
        for (auto const& [outside, inside] : pins) {
            record.pins.emplace_back(outside, inside);
        }
        circuit->add_subcircuit(name, record, parent);
    }
};

TEST_F(setup, pins_land_in_the_slots_of_their_names_whatever_the_order) {
    struct row {
        std::vector<std::pair<std::string, std::string>> pins;
        char const* why;
    };
    // Each row connects the same three nets to the same slots, so one set of expectations serves
    // for all; "left" and "right" are other names of the pins a and b.
    row const rows[] = {
        {{{"na", "a"}, {"nb", "b"}, {"nc", "c"}}, "in order"},
        {{{"nc", "c"}, {"na", "a"}, {"nb", "b"}}, "out of order"},
        {{{"nb", "right"}, {"nc", "c"}, {"na", "left"}}, "by alias"},
    };
    int k = 0;
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // The circuit outlives the row, so each device gets a new name: m1, m2, m3.
        std::string const name = "m" + std::to_string(++k);
        auto* d = create<star_device>(expanded(name, star_device::csType, r.pins));
        // Three pins and one internal node make four slots; the internal one is filled although no
        // record names it.
        ASSERT_EQ(d->pin_nodes.size(), 4U);
        EXPECT_EQ(d->node_name(0), "na");
        EXPECT_EQ(d->node_name(1), "nb");
        EXPECT_EQ(d->node_name(2), "nc");
        // The device keeps each index beside the node pointer, and the two must agree.
        EXPECT_EQ(d->node_indices[1], net("nb")->get_index());
        // The internal slot holds a placeholder named after the device and the slot.
        EXPECT_EQ(d->node_name(3), name + "__node_holder__3");
        EXPECT_TRUE(d->pin_nodes[3]->is_type(node::evPlaceholder));
        // Compares the whole type mask, which has a single bit set, so the placeholder carries no
        // other type.
        EXPECT_EQ(d->pin_nodes[3]->get_types().to_ulong(), 0x100UL);
    }
}

TEST_F(setup, a_pin_whose_place_differs_from_its_slot_still_lands_in_its_slot) {
    // The set-up first tries the slot at the pin's place in the record; every row gives a
    // name at some place that belongs to another slot (or to no slot at all).
    struct row {
        std::vector<std::pair<std::string, std::string>> pins;
        // A null entry means that the slot must stay empty, which is different from being
        // connected to a wrong net.
        std::array<char const*, 3> slots; // the net in slots a, b and c; null for none
        char const* why;
    };
    // In the third row "nx" stands at the second place, which belongs to slot b, yet its pin is a:
    // it must replace "na" in slot a and leave b empty. In the first row c stands at the first
    // place and must not land in slot a.
    row const rows[] = {
        {{{"nc", "c"}}, {nullptr, nullptr, "nc"}, "the last pin alone, at the first place"},
        {{{"nb", "b"}, {"na", "a"}}, {"na", "nb", nullptr}, "two pins swapped"},
        {{{"na", "a"}, {"nx", "a"}},
         {"nx", nullptr, nullptr},
         "a name again: the later one holds the slot"},
        {{{"na", "left"}, {"nb", "right"}, {"nc", "c"}},
         {"na", "nb", "nc"},
         "aliases at the places of their pins"},
        {{{"nc", "c"}, {"nb", "b"}, {"na", "a"}}, {"na", "nb", "nc"}, "reversed"},
    };
    int k = 0;
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        std::string const name = "s" + std::to_string(++k);
        auto* d = create<star_device>(expanded(name, star_device::csType, r.pins));
        ASSERT_EQ(d->pin_nodes.size(), 4U);
        for (std::size_t slot = 0; slot < r.slots.size(); ++slot) {
            SCOPED_TRACE(slot);
            // An empty slot has no node to name, so the name and index checks are skipped for it.
            if (r.slots[slot] == nullptr) {
                EXPECT_EQ(d->pin_nodes[slot], nullptr);
                continue;
            }
            // Stops the test before the lines below use the node of an empty slot.
            ASSERT_NE(d->pin_nodes[slot], nullptr);
            EXPECT_EQ(d->node_name(slot), r.slots[slot]);
            EXPECT_EQ(d->node_indices[slot], net(r.slots[slot])->get_index());
        }
        // The placeholder goes to slot 3 even when the record connects a single pin.
        EXPECT_EQ(d->node_name(3), name + "__node_holder__3");
    }
}

TEST_F(setup, an_unknown_pin_is_reported_and_fails_the_set_up) {
    // Has to exist before the set-up runs, or the message would not be captured.
    voltaic_test::message_capture messages;
    granite::status status;
    create<star_device>(expanded("q1", star_device::csType, {{"n1", "a"}, {"n2", "z"}}), status);
    EXPECT_EQ(status.state, granite::status::evError);
    // The message names the unknown pin, then its net, then the device. The known pin "a" of the
    // same record adds no line.
    EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/error DEVICE-28 z|n2|q1"});
    // Starts from a worse state than the one an unknown pin causes: set-up may raise the status
    // but must not lower fatal to error.
    granite::status fatal(granite::status::evFatal, 0);
    create<star_device>(expanded("q2", star_device::csType, {{"n1", "zz"}}), fatal);
    EXPECT_EQ(fatal.state, granite::status::evFatal);
}

TEST_F(setup, restricted_to_existing_nodes_a_new_net_leaves_its_slot_empty) {
    // This first device makes the net "old", so the restricted one after it has something to find.
    create<star_device>(expanded("m0", star_device::csType, {{"old", "a"}}));
    auto d = expanded("m1", star_device::csType, {{"old", "a"}, {"brand_new", "b"}});
    d.existing_nets_only = true;
    voltaic_test::message_capture messages;
    auto* m1 = create<star_device>(d);
    // The known net is still connected; the unknown one is neither made nor reported, and that
    // pin's slot stays null.
    EXPECT_EQ(m1->node_name(0), "old");
    EXPECT_EQ(m1->pin_nodes[1], nullptr);
    EXPECT_EQ(net("brand_new"), nullptr);
    EXPECT_TRUE(messages.seen.empty());
}

TEST_F(setup, internal_nodes_replace_their_placeholders) {
    auto* d = create<star_device>(
        expanded("m1", star_device::csType, {{"a1", "a"}, {"b1", "b"}, {"0", "c"}}));
    // Index and node count are taken before the internal node is made, to show that the
    // placeholder is turned into it and not replaced by a second node.
    std::uint64_t const placeholder_index = d->node_indices[3];
    std::uint64_t const count = circuit->get_nodes().get_num_nodes();
    d->create_internal_nodes(circuit.get()); // find_node("i", "m1", 3, ...)
    EXPECT_EQ(circuit->get_nodes().get_num_nodes(), count) << "the placeholder's node is renamed";
    EXPECT_EQ(d->node_name(3), "m1.i");
    // The index must survive the renaming, because anything that stored it earlier would otherwise
    // point at another node.
    EXPECT_EQ(d->node_indices[3], placeholder_index);
    EXPECT_EQ(d->pin_nodes[3]->get_index(), placeholder_index);
    EXPECT_FALSE(d->pin_nodes[3]->is_type(node::evPlaceholder));

    // A known name takes the existing node; the placeholder stays in the circuit.
    auto* e = create<star_device>(expanded("m2", star_device::csType, {{"a1", "a"}}));
    // Keeps the placeholder's pointer, since find_node is about to overwrite the slot with the
    // node of b1.
    node* held = e->pin_nodes[3];
    e->find_node("b1", "", 3, circuit.get(), false);
    EXPECT_EQ(e->pin_nodes[3], net("b1"));
    EXPECT_TRUE(held->is_type(node::evPlaceholder));
    // The one extra node is the placeholder of m2: a1 existed already, and looking up b1 neither
    // made a node nor removed the placeholder.
    EXPECT_EQ(circuit->get_nodes().get_num_nodes(), count + 1);

    // A slot beyond the list is made; "0" given relative to the instance is ground.
    e->find_node("", "0", 6, circuit.get(), false);
    // Asking for slot 6 of a device with four grows the list to seven; the slots skipped on the
    // way are null, as slot 5 shows below.
    ASSERT_EQ(e->pin_nodes.size(), 7U);
    EXPECT_EQ(e->node_name(6), "0");
    EXPECT_EQ(e->node_indices[6], 0U);
    EXPECT_EQ(e->pin_nodes[5], nullptr);

    // A known name without a node is an internal fault.
    circuit->get_names().get_map(id::evNet).add_name("named_only");
    EXPECT_THROW(e->find_node("named_only", "", 3, circuit.get(), false),
                 granite::circuit::invalid_id);
}

TEST_F(setup, names_relative_to_the_subcircuit_instance) {
    add_instance("x1", "", 1.0, {{"top_in", "in"}});
    auto* d =
        create<star_device>(expanded("x1.r1", star_device::csType, {{"x1.mid", "a"}}, {}, "x1"));
    // Three cases: "in" is a pin of x1, so it becomes the net outside; "mid" is local and gets the
    // prefix "x1."; "0" is ground everywhere and is left alone.
    EXPECT_EQ(d->get_expanded_node_name("in", circuit.get()), "top_in");
    EXPECT_EQ(d->get_expanded_node_name("mid", circuit.get()), "x1.mid");
    EXPECT_EQ(d->get_expanded_node_name("0", circuit.get()), "0");
    EXPECT_EQ(d->get_expanded_name("vx"), "x1.vx");
    EXPECT_EQ(d->get_expanded_name("in"), "x1.in") << "no pin mapping for element names";
    // With an empty full name, find_node works from the relative one, and so goes through the same
    // pin mapping to top_in.
    d->find_node("", "in", 3, circuit.get(), false);
    EXPECT_EQ(d->node_name(3), "top_in");

    // A device at the top level has an empty parent id, and its names pass through unchanged.
    auto* top = create<star_device>(expanded("r2", star_device::csType, {{"a", "a"}}));
    EXPECT_EQ(top->get_expanded_name("vx"), "vx");
    EXPECT_EQ(top->get_expanded_node_name("mid", circuit.get()), "mid");
    EXPECT_TRUE(top->parent_id().empty());

    // The device keeps only the instance's name; the id it gives back is the record's, and a
    // copy (made before stamping) names the same instance.
    EXPECT_EQ(d->parent_id(), circuit->get_names().lookup_id(id::evSubcircuit, "x1"));
    star_device copy(*d);
    EXPECT_EQ(copy.parent_id(), d->parent_id());
    EXPECT_EQ(copy.get_expanded_node_name("in", circuit.get()), "top_in");
    EXPECT_EQ(copy.get_expanded_name("vx"), "x1.vx");
    // The id given is that of a device, not of a subcircuit instance; the refusal must come before
    // anything is stored, as the next check shows.
    EXPECT_THROW(copy.set_parent_id(d->get_id()), std::invalid_argument)
        << "a device is no instance";
    EXPECT_EQ(copy.parent_id(), d->parent_id()) << "a refused parent changes nothing";
    // An empty id is accepted and detaches the copy from its instance, so names are no longer
    // prefixed.
    copy.set_parent_id(id());
    EXPECT_TRUE(copy.parent_id().empty());
    EXPECT_EQ(copy.get_expanded_name("vx"), "vx");
}

TEST_F(setup, multiplicity_unit_and_the_enclosing_record) {
    add_instance("x1", "", 3.0);
    // x2 inside x1: the expander has multiplied its record's value down already (4 x 2).
    add_instance("x2", "x1", 8.0);
    struct row {
        std::string parent;
        double own;
        double expected;
        char const* why;
    };
    // For x2 the factor is 8 alone, giving 1 x 8 = 8; multiplying by the 3 of x1 as well would
    // count that instance twice and give 24.
    row const rows[] = {
        {"", 2.0, 2.0, "at the top level the own value"},
        {"x1", 2.0, 6.0, "own times the enclosing instance's"},
        {"x2", 1.0, 8.0, "only the nearest record counts, never its parents too"},
        {"nosuch", 2.0, 2.0, "an unknown enclosing name: factor 1"},
    };
    int k = 0;
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        auto* d = create<star_device>(expanded("d" + std::to_string(++k), star_device::csType,
                                               {{"n", "a"}}, {{"m", r.own}}, r.parent));
        EXPECT_EQ(d->get_multiplicity(), r.expected);
    }
}

TEST_F(setup, placeholders_are_named_by_the_device_and_the_whole_slot_number) {
    auto* d = create<star_device>(expanded("q1", star_device::csType, {{"a", "a"}}));
    ASSERT_NE(d, nullptr);
    // The arguments are the first slot and the number of slots, so this fills 9, 10 and 11.
    d->prealloc_dummy_node(9, 3, circuit.get());
    // The range crosses from one digit to two, which a name built from a single digit would get
    // wrong at 10.
    for (std::uint64_t k : {9U, 10U, 11U}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(d->node_name(k), "q1__node_holder__" + std::to_string(k));
        ASSERT_NE(d->pin_nodes.at(k), nullptr);
        EXPECT_TRUE(d->pin_nodes[k]->is_type(granite::circuit::node::evPlaceholder));
        // node(k) must give the index of the node in the slot, also for slots added after set-up.
        EXPECT_EQ(d->node(k), d->pin_nodes[k]->get_index());
    }
    EXPECT_EQ(d->pin_nodes.at(8), nullptr) << "the slots before stay empty";
}

TEST_F(setup, a_disposable_record_hands_its_values_over_and_any_other_keeps_them) {
    add_instance("x1", "", 3.0);
    // The address is kept, not a copy: the device's scope must point at the very scope in the
    // instance's record, so that record has to stay in place while the device uses it.
    granite::scope const* enclosing = &circuit->get_subcircuit("x1").scope;
    for (bool const disposable : {false, true}) {
        SCOPED_TRACE(disposable ? "disposable" : "kept");
        auto record = expanded(disposable ? "dm" : "dk", star_device::csType, {{"n", "a"}},
                               {{"m", 2.0}}, "x1");
        record.parameters_disposable = disposable;
        auto* d = create<star_device>(record);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->get_multiplicity(), 6.0) << "own 2 times the instance's 3";
        // Whether the value was copied or handed over, the device must own an entry for its own 2,
        // unmultiplied; the 6 exists only in the computed multiplicity.
        ASSERT_NE(d->instance_scope().find_entry("m"), nullptr);
        EXPECT_EQ(d->instance_scope().get_double("m"), 2.0);
        EXPECT_EQ(d->instance_scope().get_parent(), enclosing);
        // The entry is missing from the record exactly when the record was disposable, so a caller
        // that clears the flag can use its record again.
        EXPECT_EQ(record.parameters.find_entry("m") == nullptr, disposable)
            << "only a disposable record gives its values away";
    }
}

// Records the unit it is given.
class unit_device : public star_device {
public:
    // Collects the calls in a list, so a test sees their number too: an empty list means the unit
    // was never set, and one entry means it was set once.
    void set_instance_unit(double unit) override { units.push_back(unit); }
    std::vector<double> units;
};

// The same declared to read its values back as set: set-up takes the unit entry its parameter
// walk meets instead of looking it up again.
class unit_read_back_device : public unit_device {};

TEST_F(setup, unit_texts) {
    // The declaration is made for a type, not for an object, so a static initialiser makes it
    // once, before the first device of that type is set up.
    static bool const declared = [] {
        voltaic::devices::declare_values_read_back_as_set(typeid(unit_read_back_device));
        return true;
    }();
    ASSERT_TRUE(declared);
    struct row {
        char const* text;
        std::vector<double> expected;
        int others; // other instance parameters: 0 none, 1 two around the unit, 2 and an alias
    };
    // "um" gives 1e-6, the unknown "furlong" falls back to 1.0, and with no text the setter is not
    // called at all. The last column changes what surrounds the unit entry, so that a parameter
    // walk meets it in different positions.
    row const rows[] = {{"um", {1e-6}, 0}, {"m", {1.0}, 0},   {"furlong", {1.0}, 0},
                        {nullptr, {}, 0},  {"um", {1e-6}, 1}, {nullptr, {}, 1},
                        {"um", {1e-6}, 2}, {"m", {1.0}, 2}};
    for (row const& r : rows) {
        SCOPED_TRACE(r.text ? r.text : "none");
        SCOPED_TRACE(r.others);
        unit_device plain;
        unit_read_back_device declared_kind;
        // Both kinds must give the same result, by lookup or by walk. The cast gives both pointers
        // one type, which the braced list needs.
        for (unit_device* d : {&plain, static_cast<unit_device*>(&declared_kind)}) {
            d->set_type_name(star_device::csType);
            // Made anew for each device because the lines below add parameters to it.
            auto e = expanded("u", star_device::csType, {{"n", "a"}});
            if (r.text != nullptr) {
                e.parameters.set_param("granite::unit", std::string(r.text), false);
            }
            if (r.others > 0) {
                // Names on both sides of the unit's in the scope's order.
                e.parameters.set_param("level", 2.0, false);
                e.parameters.set_param("r", 5.0, false);
            }
            if (r.others > 1) {
                e.parameters.set_param("res", 6.0, false);
            }
            granite::status status;
            d->init(e, status, *circuit);
            EXPECT_EQ(status.state, granite::status::evOk) << "granite::unit is never unknown";
            // The comparison of whole lists also catches a unit set twice, once by the walk and
            // once by a lookup.
            EXPECT_EQ(d->units, r.expected);
        }
    }
}

TEST_F(setup, model_polarity) {
    auto& model_names = circuit->get_names().get_map(id::evModel);
    // The models must be there before init, which finds them by the name in the record. Polarity 2
    // must give no n flag, polarity 1 must give it, and a model whose polarity was never set
    // counts as n.
    circuit->get_models().create_model_full(model_names.add_name("pch"), 0)->set_polarity(2);
    circuit->get_models().create_model_full(model_names.add_name("nch"), 0)->set_polarity(1);
    circuit->get_models().create_model_full(model_names.add_name("plain"), 0);
    struct row {
        char const* model;
        bool n_type;
    };
    for (row const& r : {row{"pch", false}, row{"nch", true}, row{"plain", true}}) {
        SCOPED_TRACE(r.model);
        auto e = expanded(std::string("q_") + r.model, star_device::csType, {{"n", "a"}});
        e.model = r.model;
        star_device d;
        d.set_type_name(star_device::csType);
        // Starting from the wrong value forces init to act in both directions: for pch it has to
        // clear the bit, for nch and plain to set it.
        d.flags = r.n_type ? 0U : star_device::evNPolarity; // start from the opposite
        granite::status status;
        d.init(e, status, *circuit);
        EXPECT_EQ((d.flags & star_device::evNPolarity) != 0, r.n_type);
        EXPECT_NE(d.model_card(), nullptr);
    }
}

TEST_F(setup, default_scopes_of_a_kind) {
    granite::scope const first = voltaic::devices::get_default_scope(star_device::csType);
    granite::scope const second = voltaic::devices::get_default_scope(star_device::csType);
    EXPECT_EQ(first.get_double("r"), 1000.0);
    EXPECT_EQ(first.get_double("level"), 1.0) << "integers are kept as reals";
    EXPECT_EQ(first.get_string("label"), "star");
    // The alias is stored as an expression and not as a copied number, so it follows its parameter
    // until it is resolved.
    ASSERT_TRUE(first.is_expression("res"));
    // Resolves a copy, because first must keep its expression for the comparison with second
    // below.
    granite::scope resolved = first;
    resolved.resolve_expressions(0);
    EXPECT_EQ(resolved.get_double("res"), 1000.0) << "the alias evaluates to its parameter";
    EXPECT_TRUE(second == first);
    EXPECT_TRUE(voltaic::devices::get_default_scope("no_such_kind").get_params().empty());
}

TEST_F(setup, links_and_flag_maps) {
    auto* d = create<star_device>(
        expanded("s1", star_device::csType, {{"n1", "a"}, {"n1", "b"}, {"n2", "c"}}));
    // A device walked before links n1 too: that link does not hide n1 from this device.
    std::pair<std::uint64_t, id> const earlier{net("n1")->get_index(), id()};
    // Starts with a link to n1 that has an empty id, standing for another device. Skipping repeats
    // must look at net and device together; by net alone, this device's own link to n1 would be
    // lost.
    std::vector<std::pair<std::uint64_t, id>> links{earlier};
    d->link_device(links);
    std::vector<std::pair<std::uint64_t, id>> const expected{earlier,
                                                             {net("n1")->get_index(), d->get_id()},
                                                             {net("n2")->get_index(), d->get_id()},
                                                             {d->node_indices[3], d->get_id()}};
    EXPECT_EQ(links, expected) << "appended: n1 (two pins, one link), n2, the placeholder";
    voltaic::devices::device::id_flag_map flags_by_id;
    // Set to true beforehand, so the false read below can only have been written by the call.
    flags_by_id[d->get_id()] = true;
    d->create_id_flag_map(flags_by_id);
    EXPECT_FALSE(flags_by_id.at(d->get_id()));
}

} // namespace
