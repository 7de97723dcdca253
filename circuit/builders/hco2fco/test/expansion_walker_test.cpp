// The expansion walker's handlers, driven through the expander's fire operations (or called
// directly where the event's own status must be seen): the circuit they build, the messages
// they send and the event states they leave.
#include <granite/circuit/hco2fco/expansion_walker.h>

#include <ast2hco_testing/conversion.h>
#include <expander_testing/listener.h>
#include <hco2fco_testing/chain.h>
#include <hco2fco_testing/recording_ward.h>

#include <granite/circuit/expander/expander.h>
#include <granite/circuit/flattened/device.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/exceptions.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/expansion/model.h>
#include <granite/circuit/flattened/expansion/records.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/hdl_ward.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/models.h>
#include <granite/circuit/hierarchical/hierarchical.h>

#include <osprey/mem_info.h>

#include <granite/params/expression.h>
#include <granite/params/scope.h>
#include <granite/util/status.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace gc = granite::circuit;
using gc::expander;
using gc::id;
using gc::expansion::full_device;
using gc::hco2fco::expansion_walker;

// Counts its living devices, and the extra values each was given.
class counted : public gc::device {
public:
    // Construction, including the copy constructor below, adds one to alive and the destructor
    // takes one away, so alive is the number of instances that exist at the moment.
    counted() { ++alive; }
    // A copy ends in the same destructor as the others, so it has to add one too; a defaulted copy
    // constructor would let alive sink below the real number.
    counted(counted const& other) : gc::device(other), extras(other.extras) { ++alive; }
    // Assignment neither makes nor ends an object, so the defaulted one is right: it copies extras
    // and leaves the static count alone.
    counted& operator=(counted const&) = default;
    ~counted() override { --alive; }
    // The plain creation leaves extras empty, which is how a test tells it from the forms that
    // pass values.
    void init(gc::expansion::device const& /*expanded*/, granite::status& /*status*/,
              gc::flattened& /*circuit*/) override {}
    // The cast demands exactly an int and throws for another held type, so a test must put plain
    // ints into device_creation_values.
    void extra_init(gc::expansion::device const& /*expanded*/, granite::status& /*status*/,
                    gc::flattened& /*circuit*/, boost::any const& first) override {
        extras = {boost::any_cast<int>(first)};
    }
    // The values are kept in the order in which they arrive, so a swapped pair would show as {6,
    // 5} instead of {5, 6}.
    void extra_init(gc::expansion::device const& /*expanded*/, granite::status& /*status*/,
                    gc::flattened& /*circuit*/, boost::any const& first,
                    boost::any const& second) override {
        extras = {boost::any_cast<int>(first), boost::any_cast<int>(second)};
    }
    void extra_init(gc::expansion::device const& /*expanded*/, granite::status& /*status*/,
                    gc::flattened& /*circuit*/, boost::any const& first, boost::any const& second,
                    boost::any const& third) override {
        extras = {boost::any_cast<int>(first), boost::any_cast<int>(second),
                  boost::any_cast<int>(third)};
    }
    // One count serves the whole process, so tests compare it with a value taken beforehand
    // instead of with zero.
    static inline int alive = 0;
    std::vector<int> extras;
};

// Registrations last for the process while this runs again for later tests, so from the second
// call on the duplicate exception is the normal outcome and is swallowed.
void register_counted() {
    try {
        gc::devices::register_device<counted>("tcount");
    } catch (gc::duplicate_device_type const&) {
        // registered by an earlier test of this process
    }
}

// Devices travel as pointers to the base record, as the expander sends them.
gc::expansion::device const* as_item(full_device const& d) {
    // A boost::any gives its value back only under the exact type it was stored with, so the
    // pointer is turned into one to the base record here. For a full_device this overload wins
    // over the template below, being an equally good match that is no template.
    return &d;
}
// Other records travel as pointers to their own type: a model goes as expansion::model const*, the
// type the model handlers cast back to. The pointer refers to the caller's object, which must
// outlive the call.
template <class Item> Item const* as_item(Item const& item) {
    return &item;
}

// GoogleTest builds a new fixture object for each test, so names, cards and messages start afresh;
// the registered device types and counted::alive carry over between tests.
class walker_fixture : public testing::Test {
protected:
    // SetUp runs once the members are built, so the types are registered after the walker exists
    // but before the test body sends its first event.
    void SetUp() override {
        hco2fco_testing::register_test_devices();
        register_counted();
    }

    // Calls a two-value handler with a status of the given state; returns the state after.
    template <class Item>
    int call(void (expansion_walker::*handler)(boost::any&, boost::any&), Item const& item,
             int state = 0) {
        // The starting state is the caller's choice, so a test can see both that a failure raises
        // 0 to 2 and that it leaves a 3 as it is.
        granite::status event_status(state, 0);
        // The value holds a pointer to the local status: the handler writes through it, and the
        // state returned below is the one it left.
        boost::any first = &event_status;
        boost::any second = as_item(item);
        (walker.*handler)(first, second);
        return event_status.state;
    }

    // Name and parent are both given in full, as "x1.r1" and "x1"; neither is derived from the
    // other. In a pin pair the net comes first: {"n1", "p"} puts pin p on net n1.
    static full_device device_named(std::string const& name, std::string const& type,
                                    std::string const& parent,
                                    std::vector<gc::hierarchy::pin> const& pins) {
        full_device d(name, parent);
        d.master = type;
        d.pins = pins;
        return d;
    }

    std::string report() const {
        std::ostringstream os;
        walker.fco->dump_report(os);
        return os.str();
    }

    // The order of these members matters: the expander is built on the database, and the walker on
    // the expander and the ward. Destruction runs backwards, so the walker goes while the things
    // it was built on still exist.
    gc::hierarchical database;
    expander source{database};
    hco2fco_testing::recording_ward ward;
    expansion_walker walker{source, ward};
    expander_testing::message_capture messages;
};

// The events are sent by hand in the order root, instance, net, device, hierarchical pin, and the
// circuit is then examined for what each one left behind.
TEST_F(walker_fixture, events_build_records_devices_pins_and_instance_links) {
    // A record without a name is the top level; its parameters are the outermost ones an instance
    // can see.
    gc::expansion::subcircuit root;
    root.parameters.set_param("g", 1.0, false);
    source.fire_subcircuit(root);
    gc::expansion::subcircuit x1;
    x1.name = "x1";
    x1.master = "sub(amp)";
    // The outer net comes first, then the pin of the master: the instance's pin a is on n1.
    x1.pins = {{"n1", "a"}};
    x1.parameters.set_param("k", 2.0, false);
    source.fire_subcircuit(x1);
    // The inner name comes first, then the net it stands for, so x1.a becomes an alias of n1.
    source.fire_net(gc::expansion::net("x1.a", "n1"));
    source.fire_device(device_named("x1.r1", "tres", "x1", {{"n1", "p"}, {"x1.mid", "n"}}));
    // The first pair is the upper pin and the second the lower one: the event draws the edge from
    // "x1,a" down to "x1.r1,p".
    source.fire_hier_pin(gc::expansion::hier_pin("x1", "a", "x1.r1", "p"));
    // The fire operations leave their outcome in the expander's status, so one check here covers
    // the five events above.
    EXPECT_FALSE(source.status.failed());
    EXPECT_TRUE(messages.ids().empty());

    gc::flattened& circuit = *walker.fco;
    gc::names& names = circuit.get_names();
    EXPECT_EQ(circuit.get_subcircuit("x1").name, "sub(amp)");
    EXPECT_EQ(circuit.get_subcircuit("x1").pins.size(), 1U);
    // x1 has no g of its own; finding 1.0 shows that its scope was hung under the root's.
    EXPECT_EQ(circuit.get_subcircuit("x1").scope.get_double("g"), 1.0) << "under the root";
    EXPECT_EQ(circuit.get_subcircuit("x1").scope.get_double("k"), 2.0);
    EXPECT_EQ(circuit.get_net_alias(names.lookup_id(id::evNet, "x1.a")),
              names.lookup_id(id::evNet, "n1"));

    ASSERT_NE(circuit.get_devices().find_container("tres"), nullptr);
    EXPECT_EQ(circuit.get_devices().find_container("tres")->size(), 1U) << "its own container";

    // A pin is registered under its owner's path, a comma and the pin's name, for devices and
    // subcircuit instances alike.
    id const p = names.lookup_id(id::evPin, "x1.r1,p");
    id const n = names.lookup_id(id::evPin, "x1.r1,n");
    id const a = names.lookup_id(id::evPin, "x1,a");
    ASSERT_FALSE(p.empty());
    ASSERT_FALSE(n.empty());
    EXPECT_TRUE(circuit.get_pins().has_vertex(p));
    EXPECT_TRUE(circuit.get_pins().has_vertex(n));
    EXPECT_EQ(circuit.get_pins().get_children(a), std::vector<id>{p});
    // The net and device events draw no edges in the pin forest; the one counted here comes from
    // the hierarchical pin.
    EXPECT_EQ(circuit.get_pins().num_edges(), 1U);

    // The top level is looked up by its empty name, and it is the parent of x1 in the instance
    // hierarchy.
    id const top = names.lookup_id(id::evSubcircuit, "");
    id const inst = names.lookup_id(id::evSubcircuit, "x1");
    id const dev = names.lookup_id(id::evDevice, "x1.r1");
    EXPECT_EQ(circuit.get_instance_hierarchy().get_children(top), std::vector<id>{inst});
    EXPECT_EQ(circuit.get_instance_hierarchy().get_children(inst), std::vector<id>{dev});

    std::string const text = report();
    // The text up to the first blank line holds the three totals. The alias x1.a is not counted as
    // a net beside n1, and the two connections are r1's pins p and n.
    EXPECT_EQ(text.substr(0, text.find("\n\n")),
              "num devices:     1\nnum nets:        3\nnum connections: 2")
        << "ground, n1 and x1.mid";
    EXPECT_NE(text.find("x1.r1 .n(x1.mid) .p(n1)\n"), std::string::npos) << text;
}

// A record whose holder discards its parameters hands them over; any other is copied and
// stays as it was. Either way the circuit's record is the same: an expression of the instance
// evaluated under its new parent, a plain value, the pins and the master.
TEST_F(walker_fixture, a_subcircuit_record_handed_over_ends_up_as_a_copied_one) {
    gc::expansion::subcircuit root;
    root.parameters.set_param("g", 3.0, false);
    source.fire_subcircuit(root);
    // The first round sends a record that must be copied, the second one that may be emptied. The
    // names differ, so both results stand in the circuit side by side.
    for (bool const disposable : {false, true}) {
        std::string const name = disposable ? "xh" : "xc";
        gc::expansion::subcircuit x;
        x.name = name;
        x.master = "sub(amp)";
        x.pins = {{"n1", "a"}};
        x.parameters.set_param("k", 2.0, false);
        // The expression needs g, which the record itself lacks, so it can be evaluated only under
        // the root: 2*3 gives 6.
        x.parameters.set_param("w", granite::expression("2*g"), false);
        x.parameters_disposable = disposable;
        // The copy is made after the flag was set on x, so it shows that copying a record does not
        // pass on the permission to empty it.
        gc::expansion::subcircuit const copy(x);
        EXPECT_FALSE(copy.parameters_disposable) << "a copy is its new holder's";
        EXPECT_EQ(copy.disposable_parameters(), nullptr);
        source.fire_subcircuit(x);
        // One comparison serves both rounds: the entry must be gone exactly when the record was
        // disposable.
        EXPECT_EQ(x.parameters.find_entry("w") == nullptr, disposable) << name;
        EXPECT_EQ(x.parameters.find_entry("k") == nullptr, disposable) << name;
        gc::subcircuit const& kept = walker.fco->get_subcircuit(name);
        EXPECT_EQ(kept.name, "sub(amp)") << name;
        EXPECT_EQ(kept.pins.size(), 1U) << name;
        EXPECT_EQ(kept.scope.get_double("k"), 2.0) << name;
        EXPECT_EQ(kept.scope.get_double("w"), 6.0) << name << ": under the root's g";
    }
    EXPECT_FALSE(source.status.failed());
    EXPECT_TRUE(messages.ids().empty());
}

// The walker keeps the last device's parent: devices that go back and forth between levels
// must each hang under their own.
TEST_F(walker_fixture, devices_alternating_between_levels_hang_under_their_own_parents) {
    gc::expansion::subcircuit root;
    source.fire_subcircuit(root);
    for (char const* name : {"x1", "x2"}) {
        gc::expansion::subcircuit level;
        level.name = name;
        level.master = "sub";
        source.fire_subcircuit(level);
    }
    struct placed {
        char const* device;
        char const* parent;
    };
    // The order has both cases for the remembered parent: x1.r2 follows a device of the same
    // level, while the others, after the first, change level, with later returns to x1 and to the
    // top.
    placed const order[] = {{"r1", ""},      {"x1.r1", "x1"}, {"x1.r2", "x1"}, {"r2", ""},
                            {"x2.r1", "x2"}, {"x1.r3", "x1"}, {"r3", ""}};
    for (placed const& p : order) {
        source.fire_device(device_named(p.device, "tres", p.parent, {{"n1", "p"}, {"0", "n"}}));
    }
    EXPECT_FALSE(source.status.failed());
    gc::names& names = walker.fco->get_names();
    auto const device = [&](char const* name) { return names.lookup_id(id::evDevice, name); };
    auto const level = [&](char const* name) { return names.lookup_id(id::evSubcircuit, name); };
    gc::instance_hierarchy const& tree = walker.fco->get_instance_hierarchy();
    // Children are compared in the order in which they were linked: the two subcircuits were sent
    // before the devices, so they come first under the top level.
    EXPECT_EQ(tree.get_children(level("")), (std::vector<id>{level("x1"), level("x2"), device("r1"),
                                                             device("r2"), device("r3")}));
    EXPECT_EQ(tree.get_children(level("x1")),
              (std::vector<id>{device("x1.r1"), device("x1.r2"), device("x1.r3")}));
    EXPECT_EQ(tree.get_children(level("x2")), std::vector<id>{device("x2.r1")});
    // Pins must be made whether or not the parent was the remembered one, so p is looked up for
    // all seven devices.
    for (placed const& p : order) {
        EXPECT_TRUE(walker.fco->get_pins().has_vertex(
            names.lookup_id(id::evPin, std::string(p.device) + ",p")))
            << p.device;
    }
}

TEST_F(walker_fixture, a_type_without_container_is_reported_and_fails_its_event) {
    source.fire_subcircuit(gc::expansion::subcircuit());
    full_device const lost = device_named("u1", "nosuch", "", {{"a", "p"}});
    source.fire_device(lost);
    // The first message names the device and its type, the second the device alone; the order in
    // which they were sent is part of the check.
    EXPECT_EQ(messages.lines(),
              (std::vector<std::string>{"EXPANDER-1 u1 | nosuch", "EXPANDER-30 u1"}));
    EXPECT_EQ(source.status.state, 2);
    gc::names& names = walker.fco->get_names();
    // The device's name is registered although its creation fails, so finding an id by name does
    // not prove that the device exists.
    EXPECT_FALSE(names.lookup_id(id::evDevice, "u1").empty()) << "the name stays registered";
    EXPECT_TRUE(names.lookup_id(id::evPin, "u1,p").empty()) << "no pins";
    // The root record was sent, yet the tree is empty: the top level enters it with its first
    // link, not with its own event.
    EXPECT_EQ(walker.fco->get_instance_hierarchy().num_vertices(), 0U) << "no instance link";

    // Called directly, the handler shows the event's own status. The name is already registered by
    // now, and the missing container still gives a 2.
    EXPECT_EQ(call(&expansion_walker::on_device, lost, 0), 2);
    // Failing sets the state to at least 2: a worse one that is already there must not be lowered.
    EXPECT_EQ(call(&expansion_walker::on_device, lost, 3), 3) << "a 3 stays";
}

TEST_F(walker_fixture, device_creation_values_select_the_form) {
    struct row {
        std::vector<int> values;
        std::vector<int> expected;
        char const* why;
    };
    // Each row gives the values put into the walker and the extras the new device should hold.
    // Beyond three values there is no matching form, so the last row expects the same empty list
    // as the first.
    std::vector<row> const rows = {
        {{}, {}, "none: the plain creation"},
        {{5}, {5}, "one value"},
        {{5, 6}, {5, 6}, "two values in order"},
        {{5, 6, 7}, {5, 6, 7}, "three values"},
        {{5, 6, 7, 8}, {}, "four: the plain creation, the values ignored"},
    };
    int n = 0;
    for (row const& r : rows) {
        // One walker serves all the rows, so the values have to be emptied first; otherwise the
        // row {5, 6} would follow {5} as {5, 5, 6}.
        walker.device_creation_values.clear();
        for (int v : r.values) {
            walker.device_creation_values.emplace_back(v);
        }
        // Each row gets a name of its own, c0 to c4, so that the lookup below finds the device
        // made in this round.
        std::string const name = "c" + std::to_string(n++);
        EXPECT_EQ(
            call(&expansion_walker::on_device, device_named(name, "tcount", "", {{"a", "p"}})), 0);
        id const device_id = walker.fco->get_names().lookup_id(id::evDevice, name);
        // The graph hands out the general device type; the cast gives null if the device is not a
        // counted one.
        auto const* made = dynamic_cast<counted const*>(
            walker.fco->get_topology_graph().find_device(device_id).get_device());
        ASSERT_NE(made, nullptr) << r.why;
        EXPECT_EQ(made->extras, r.expected) << r.why;
    }
}

// One circuit is used throughout, so later cards depend on earlier ones: the override and aged
// cards derive from nbase. The failing events come after the checks that nothing has failed so
// far.
TEST_F(walker_fixture, model_cards_of_every_kind) {
    source.fire_subcircuit(gc::expansion::subcircuit());
    gc::models& cards = walker.fco->get_models();
    gc::names& names = walker.fco->get_names();
    // The name is looked up afresh on each call, so the lambda serves equally for cards that were
    // refused, where the result is null.
    auto card_of = [&](std::string const& name) {
        return cards.find_model(names.lookup_id(id::evModel, name));
    };
    gc::parameter_table const& table = gc::devices::get_model_parameter_table("mos1");
    // Parameter ids are taken from the table by name, so the checks do not depend on the order in
    // which the type declares its parameters.
    std::uint64_t const vto = table.get_parameter("vto").id;
    std::uint64_t const kp = table.get_parameter("kp").id;

    gc::expansion::model full("nch");
    full.master = "mos1";
    full.polarity = "n";
    full.parameters.set_param("vto", 0.5, false);
    source.fire_model_full(full);
    // The second card differs in vto alone. The handler finds the name's card and returns before
    // it touches any parameter, so 0.5 survives and 0.9 is dropped.
    gc::expansion::model again = full;
    again.parameters.set_param("vto", 0.9, false);
    source.fire_model_full(again);
    ASSERT_NE(card_of("nch"), nullptr);
    EXPECT_EQ(card_of("nch")->get_double_parameter(vto), 0.5) << "the first card stays";
    EXPECT_EQ(card_of("nch")->get_double_parameter(kp), 2e-5) << "the default";
    EXPECT_EQ(card_of("nch")->get_polarity(), 1);

    gc::expansion::model capital = full;
    capital.name = "big";
    // The handler compares the polarity exactly with "n" and "p"; "N" matches neither, so the card
    // keeps the 0 it was created with.
    capital.polarity = "N";
    source.fire_model_full(capital);
    ASSERT_NE(card_of("big"), nullptr);
    EXPECT_EQ(card_of("big")->get_polarity(), 0) << "only n and p count";

    gc::expansion::model base("nbase");
    base.master = "mos1";
    // The unknown name bogus makes the table throw, and the handler catches that for each name
    // separately, so it neither undoes the mark on vto nor fails the event.
    base.override_params = {"vto", "bogus"};
    base.parameters.set_param("kp", 3e-5, false);
    source.fire_model_base(base);
    auto const* base_card = dynamic_cast<gc::model_base const*>(card_of("nbase"));
    ASSERT_NE(base_card, nullptr);
    EXPECT_EQ(base_card->get_source(vto), gc::model_base_value::evOverride);
    EXPECT_EQ(base_card->get_source(kp), gc::model_base_value::evBase);
    gc::expansion::model base_again = base;
    base_again.parameters.set_param("kp", 4e-5, false);
    source.fire_model_base(base_again);
    // Comparing pointers shows that the card was not replaced, and the kp below that it was not
    // written over either.
    EXPECT_EQ(card_of("nbase"), base_card) << "the first base card stays";
    EXPECT_EQ(base_card->get_double_parameter(kp), 3e-5);

    // The card gives vto itself and leaves out kp. The base's kp of 3e-5 differs from the table's
    // default of 2e-5, so the check below can tell which of the two was inherited.
    gc::expansion::model derived("x1.nbase");
    derived.master = "mos1";
    derived.base_model = "nbase";
    derived.parameters.set_param("vto", 0.3, false);
    source.fire_model_override(derived);
    ASSERT_NE(card_of("x1.nbase"), nullptr);
    EXPECT_EQ(card_of("x1.nbase")->get_double_parameter(vto), 0.3);
    EXPECT_EQ(card_of("x1.nbase")->get_double_parameter(kp), 3e-5) << "from its base";
    gc::expansion::model aged = derived;
    // Aged events run through the override handler, where a repeated name would be dropped as a
    // duplicate; the new name makes sure that a card is really created.
    aged.name = "inst(m1)nbase";
    source.fire_model_aged(aged);
    EXPECT_NE(card_of("inst(m1)nbase"), nullptr);
    // Up to here the repeated cards, the unknown override name and the odd polarity have all
    // passed without a message, which has to be checked before the next events fail.
    EXPECT_TRUE(messages.ids().empty());
    EXPECT_FALSE(source.status.failed());

    gc::expansion::model orphan = derived;
    orphan.name = "x2.pbase";
    orphan.base_model = "pbase";
    source.fire_model_override(orphan);
    // Sent through the expander, the failure brings two messages; the mismatch handler called
    // directly below brings just the first code.
    ASSERT_EQ(messages.ids(), (std::vector<std::string>{"EXPANDER-64", "EXPANDER-37"}));
    EXPECT_EQ(messages.seen[0].args.front(), "x2.pbase");
    EXPECT_EQ(source.status.state, 2);
    // Cleared so that the next check sees only the messages of its own event.
    messages.clear();
    gc::expansion::model lost_mismatch = orphan;
    lost_mismatch.name = "inst(m2)pbase";
    EXPECT_EQ(call(&expansion_walker::on_model_mismatch, lost_mismatch), 2);
    EXPECT_EQ(messages.ids(), std::vector<std::string>{"EXPANDER-64"});
    messages.clear();

    gc::expansion::model unknown("bjt1");
    unknown.master = "no_table_type";
    // The full handler gets here by catching the table lookup's exception, the base and override
    // handlers by asking first whether there is a table; in all three the state stays 0.
    EXPECT_EQ(call(&expansion_walker::on_model_full, unknown), 0) << "quietly ignored";
    EXPECT_EQ(call(&expansion_walker::on_model_base, unknown), 0);
    EXPECT_EQ(call(&expansion_walker::on_model_override, unknown), 0);
    EXPECT_EQ(card_of("bjt1"), nullptr);
    EXPECT_TRUE(messages.ids().empty());

    // A table sized by the card: one slot per parameter the card gives.
    gc::expansion::model positional("pcard");
    // card_size gives such a card as many slots as it has parameters, here one: slot 0 holds the
    // 4.0 and slot 1 does not exist.
    positional.master = "tpos";
    positional.parameters.set_param("a", 4.0, false);
    EXPECT_EQ(call(&expansion_walker::on_model_full, positional), 0);
    ASSERT_NE(card_of("pcard"), nullptr);
    EXPECT_EQ(card_of("pcard")->get_double_parameter(0), 4.0);
    EXPECT_ANY_THROW(static_cast<void>(card_of("pcard")->get_double_parameter(1)))
        << "no room beyond the card's one value";

    // Sized by the card, but with named parameters of its own: their defaults need their slots
    // too, the highest id deciding, and the positional value still lands in slot 0.
    gc::expansion::model named("pncard");
    // The card gives one value, but g is declared with id 2, so card_size takes max(1, 2 + 1) = 3:
    // slots 0 to 2 exist and slot 3 throws.
    named.master = "tposn";
    named.parameters.set_param("a", 4.0, false);
    EXPECT_EQ(call(&expansion_walker::on_model_full, named), 0);
    EXPECT_TRUE(messages.ids().empty()) << testing::PrintToString(messages.lines());
    ASSERT_NE(card_of("pncard"), nullptr);
    EXPECT_EQ(card_of("pncard")->get_double_parameter(0), 4.0) << "the card's value, by position";
    EXPECT_EQ(card_of("pncard")->get_double_parameter(2), 7.0) << "g's default";
    EXPECT_ANY_THROW(static_cast<void>(card_of("pncard")->get_double_parameter(3)));
    // Base cards are sized by the same function, so g's default must find its slot there too.
    gc::expansion::model named_base = named;
    named_base.name = "pnbase";
    EXPECT_EQ(call(&expansion_walker::on_model_base, named_base), 0);
    EXPECT_TRUE(messages.ids().empty()) << testing::PrintToString(messages.lines());
    ASSERT_NE(card_of("pnbase"), nullptr);
    EXPECT_EQ(card_of("pnbase")->get_double_parameter(2), 7.0);
}

TEST_F(walker_fixture, the_mismatch_card_takes_its_scopes) {
    source.fire_subcircuit(gc::expansion::subcircuit());
    gc::expansion::model base("nbase");
    base.master = "mos1";
    // The base has to arrive first: the mismatch handler looks its parent up by name when the card
    // is created.
    source.fire_model_base(base);
    gc::expansion::model mismatch("inst(m1)nbase");
    mismatch.master = "mos1";
    mismatch.base_model = "nbase";
    // The record carries three separate scopes: its own parameters, the instance's and the
    // mismatch ones. The handler gives all three to the card before the extraction runs.
    mismatch.parameters.set_param("vto", 0.4, false);
    mismatch.instance_parameters.set_param("w", 2e-6, false);
    mismatch.mismatch_parameters.set_param("sigma", 3.0, false);
    source.fire_model_mismatch(mismatch);
    EXPECT_FALSE(source.status.failed()) << testing::PrintToString(messages.lines());
    auto const* card = dynamic_cast<gc::model_mismatch const*>(walker.fco->get_models().find_model(
        walker.fco->get_names().lookup_id(id::evModel, "inst(m1)nbase")));
    ASSERT_NE(card, nullptr);
    // The parent must be the very card the circuit holds under nbase, not an equal one.
    EXPECT_EQ(card->get_parent(), walker.fco->get_models().find_model(
                                      walker.fco->get_names().lookup_id(id::evModel, "nbase")));
    EXPECT_EQ(card->get_double_parameter(
                  gc::devices::get_model_parameter_table("mos1").get_parameter("vto").id),
              0.4);
}

TEST_F(walker_fixture, post_expansion_elaborates_compacts_and_calls_back) {
    int calls = 0;
    gc::flattened* seen = nullptr;
    // The callback gets pointers to the event's status and to the circuit; the casts need exactly
    // these types, so the circuit must arrive as non-const.
    walker.post_expansion_callback = [&](boost::any& status_value, boost::any& circuit) {
        ++calls;
        EXPECT_NE(boost::any_cast<granite::status*>(status_value), nullptr);
        seen = boost::any_cast<gc::flattened*>(circuit);
    };
    source.fire_subcircuit(gc::expansion::subcircuit());
    source.fire_device(device_named("r1", "tres", "", {{"a", "p"}, {"0", "n"}}));
    source.fire_pre_expansion();
    granite::status event_status;
    boost::any value = &event_status;
    // The handler is called directly, with a status of the test's own, so that its state can be
    // read apart from what the expander has gathered.
    walker.on_post_expansion(value);
    EXPECT_EQ(event_status.state, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, walker.fco);
    EXPECT_FALSE(walker.fco->get_devices().get_group_table().empty()) << "groups rebuilt";
    // The ward records the steps it is asked for: one from the pre-expansion event, then one from
    // the post-expansion.
    EXPECT_EQ(ward.calls, (std::vector<std::string>{"pre_expansion", "elaborate"}));
}

TEST_F(walker_fixture, a_failed_elaboration_stops_the_post_expansion) {
    // The ward fails the step named here; the handler has to turn that into a failed event and
    // return before the callback.
    ward.refuse = "elaborate";
    int calls = 0;
    walker.post_expansion_callback = [&](boost::any& /*status*/, boost::any& /*circuit*/) {
        ++calls;
    };
    granite::status event_status;
    boost::any value = &event_status;
    walker.on_post_expansion(value);
    EXPECT_EQ(event_status.state, 2);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(walker.fco->get_devices().get_group_table().empty()) << "no compaction, no groups";
    EXPECT_EQ(messages.ids(), std::vector<std::string>{"EXPANDER-50"});

    ward.refuse = "pre_expansion";
    boost::any again = &event_status;
    // The value above points at this same object, so it is reset in place; without that, the 2
    // left by the first half would satisfy the check below by itself.
    event_status = granite::status();
    walker.on_pre_expansion(again);
    EXPECT_EQ(event_status.state, 2);
}

TEST_F(walker_fixture, nets_pins_and_files_keep_what_the_rules_say) {
    source.fire_net(gc::expansion::net("x1.a", "n1"));
    // The same inner net is given another target, and the later alias replaces the earlier one
    // without a message.
    source.fire_net(gc::expansion::net("x1.a", "n2"));
    gc::names& names = walker.fco->get_names();
    EXPECT_EQ(walker.fco->get_net_alias(names.lookup_id(id::evNet, "x1.a")),
              names.lookup_id(id::evNet, "n2"))
        << "the second wins";

    // The empty first name is the top level, with its net n1 as the upper pin. The repeated event
    // is not merged with the first, so two edges are counted.
    source.fire_hier_pin(gc::expansion::hier_pin("", "n1", "x1", "a"));
    source.fire_hier_pin(gc::expansion::hier_pin("", "n1", "x1", "a"));
    EXPECT_EQ(walker.fco->get_pins().num_edges(), 2U) << "parallel edges";

    // One real file, two spellings: the first record stays.
    auto const dir =
        std::filesystem::temp_directory_path() / ("walker_ibis_" + std::to_string(::getpid()));
    // The directory sub must really exist, since the second spelling passes through it on the way
    // to the file. The process id in the directory's name keeps test programs running at the same
    // time apart.
    std::filesystem::create_directories(dir / "sub");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its path is used.
    std::ofstream(dir / "f.ibs") << "[IBIS Ver] 3.2\n";
    gc::ibis_file first((dir / "f.ibs").string());
    // Set on the first record alone, this marks it, so the check below can tell which of the two
    // was kept.
    first.extracted = true;
    source.fire_ibis_file(first);
    source.fire_ibis_file(gc::ibis_file((dir / "sub" / ".." / "f.ibs").string()));
    EXPECT_EQ(walker.fco->get_ibis_files().size(), 1U);
    gc::ibis_file const* kept =
        walker.fco->get_ibis_files().find(gc::ibis_files::key_of(first.path));
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->extracted);
    std::filesystem::remove_all(dir);

    gc::initial_conditions ic;
    ic[gc::initial_conditions::evVoltage][granite::language::evIdVoltaic3].set_param("a", 1.0,
                                                                                     false);
    source.fire_initial_conditions(ic);
    // The second event has the same kind and language but another name: its value must join the
    // first one's scope, not replace it, so a and b are both found.
    gc::initial_conditions more;
    more[gc::initial_conditions::evVoltage][granite::language::evIdVoltaic3].set_param("b", 2.0,
                                                                                       false);
    source.fire_initial_conditions(more);
    granite::scope const& merged =
        walker.fco->get_initial_conditions()[gc::initial_conditions::evVoltage]
                                            [granite::language::evIdVoltaic3];
    EXPECT_EQ(merged.get_double("a"), 1.0);
    EXPECT_EQ(merged.get_double("b"), 2.0);
    EXPECT_FALSE(source.status.failed());
}

TEST_F(walker_fixture, memory_report_counts_the_walker_and_the_circuit) {
    // Nothing is put into the vectors: the room reserved is what counts, 4 + 2 = 6 values in the
    // sum below.
    walker.held_values.reserve(4);
    walker.device_creation_values.reserve(2);
    osprey::mem_info report("walker");
    boost::any first = &report;
    boost::any second;
    walker.on_mem_usage(first, second);
    // The exact sum shows that the circuit is not part of the walker's own size; it is reported as
    // the member FCO instead.
    EXPECT_EQ(report.size, sizeof(expansion_walker) + 6 * sizeof(boost::any));
    EXPECT_GT(report.get_member("FCO").get_size(), 0U);
}

// No fixture here: the walkers must end inside the test, so each lives in a block of its own, and
// the device types are registered by hand.
TEST(expansion_walker, an_unreleased_circuit_goes_with_the_walker) {
    hco2fco_testing::register_test_devices();
    register_counted();
    gc::hierarchical database;
    expander source(database);
    gc::hdl_ward ward;
    int const before = counted::alive;
    gc::flattened* kept = nullptr;
    {
        expansion_walker walker(source, ward);
        // Building the walker makes the circuit and hands it to the ward, so both point at the
        // same one before any event.
        EXPECT_EQ(ward.fco, walker.fco);
        EXPECT_FALSE(walker.status.failed());
        full_device const d("d1", "");
        granite::status event_status;
        boost::any first = &event_status;
        full_device item = d;
        item.master = "tcount";
        // The explicit cast does what as_item does in the fixture: the handler expects a pointer
        // to the base record.
        boost::any second = static_cast<gc::expansion::device const*>(&item);
        walker.on_device(first, second);
        EXPECT_GT(counted::alive, before) << "the container holds the device";
    }
    EXPECT_EQ(counted::alive, before) << "deleted with the walker";
    {
        expander other(database);
        expansion_walker walker(other, ward);
        full_device item("d2", "");
        item.master = "tcount";
        granite::status event_status;
        boost::any first = &event_status;
        boost::any second = static_cast<gc::expansion::device const*>(&item);
        walker.on_device(first, second);
        // The pointer is taken while the walker lives; once released is set, the walker's
        // destructor leaves the circuit alone and the test has to delete it.
        kept = walker.fco;
        walker.released = true;
    }
    EXPECT_GT(counted::alive, before) << "a released circuit survives";
    delete kept;
    EXPECT_EQ(counted::alive, before);

    hco2fco_testing::recording_ward refusing;
    refusing.refuse = "initialize_interface";
    expander third(database);
    // A ward that refuses its set-up does not make the constructor throw: the walker exists, and
    // its own status carries the failure, so its user has to look there.
    expansion_walker walker(third, refusing);
    EXPECT_EQ(walker.status.state, 2);
}

} // namespace
