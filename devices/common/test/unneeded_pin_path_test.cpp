// A resistor's bulk pin and the placeholder nodes of internal-node slots, from the device's
// creation to the end of the topology step: the nodes the set-up reserves, their numbers
// before and after the silent removal, the placeholder renamed into an internal node, the
// hierarchical pins and graph edges the unneeded pins lose, and the findings and messages of
// the topology step. The devices are made the way the expansion makes them: the resistor's
// unconnected bulk arrives as a pin on "0", and every pin gets a hierarchical pin "<device>,<pin>".
#include "controlled_fixture.h"

#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/pins.h>
#include <granite/circuit/flattened/topology/graph.h>

#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using controlled_test::num;
using controlled_test::pins;
using controlled_test::test_circuit;
using granite::circuit::id;
using granite::circuit::node;

std::vector<std::string> const csChannels = {"vlt/error", "vlt/warning", "vlt/message",
                                             "granite/topology/warn", "granite/topology/error"};

// The circuit of a case with the hierarchical pins the expansion gives every device pin.
class path_circuit : public test_circuit {
public:
    void place(std::string const& name, std::string const& kind, pins const& on, double r_or_gain,
               bool hierarchical_pins) {
        add(name, kind, on, {num(kind == "vcvs" ? "gain" : "r", r_or_gain)});
        if (!hierarchical_pins) {
            return;
        }
        auto& pin_names = fc.get_names().get_map(id::evPin);
        for (auto const& [net, pin] : on) {
            fc.get_pins().add_vertex(pin_names.add_name(name + "," + pin));
        }
    }
    // The node numbers by name, ground left out.
    [[nodiscard]] std::map<std::string, std::uint64_t> numbers() const {
        std::map<std::string, std::uint64_t> out;
        auto const& nodes = fc.get_nodes();
        for (std::uint64_t k = 1; k < nodes.get_num_nodes(); ++k) {
            node const* n = nodes.get_node_at(k);
            if (n != nullptr) {
                out.emplace(n->get_id().get_name(), n->get_index());
            }
        }
        return out;
    }
    [[nodiscard]] bool has_pin(std::string const& name) {
        id const& pin = fc.get_names().lookup_id(id::evPin, name);
        return !pin.empty() && fc.get_pins().has_vertex(pin);
    }
    [[nodiscard]] std::set<std::string> graph_pins(std::string const& device) {
        std::set<std::string> out;
        auto handle =
            fc.get_topology_graph().find_device(fc.get_names().lookup_id(id::evDevice, device));
        for (auto const& [pin, net] : handle.get_nets(true)) {
            out.insert(pin + "@" + std::string(net->get_id().get_name()));
        }
        return out;
    }
};

struct check_output {
    std::vector<std::string> messages;
    std::string summary;
};

// The topology step with its statistics on: the messages it gave and the summary it printed.
check_output run_topology_check(path_circuit& t) {
    osprey::options::instance().set_option_as<bool>("cml::stats", true);
    voltaic_test::message_capture messages(csChannels);
    check_output result;
    {
        voltaic_test::stream_capture out(std::cout);
        EXPECT_EQ(t.c.topology_check(), 0);
        result.summary = out.text();
    }
    result.messages = messages.lines();
    return result;
}

struct placed {
    std::string name;
    std::string kind;
    pins on;
    double value;
    bool hierarchical_pins = true; // false: no "<device>,<pin>" names registered
};

struct path_case {
    char const* what;
    std::vector<placed> devices;
    std::map<std::string, std::uint64_t> before; // after the expansion, placeholders included
    std::map<std::string, std::uint64_t> after;  // after the topology step
    std::vector<std::string> gone_pins;          // hierarchical pins the step removed
    std::vector<std::string> kept_pins;
    std::map<std::string, std::set<std::string>> edges; // per device, "pin@net", after the step
    std::uint64_t removed_nets;                         // the step's summary
};

TEST(unneeded_pin_path, bulk_pins_and_placeholders_through_the_topology_step) {
    // Every net has two devices on it: no finding but the placeholders' comes from the check.
    std::vector<path_case> const cases = {
        {"resistors whose bulks the netlist leaves unconnected",
         {{"r1", "resistor", {{"a", "p"}, {"b", "n"}, {"0", "b"}}, 1e3},
          {"r2", "resistor", {{"b", "p"}, {"0", "n"}, {"0", "b"}}, 2e3},
          {"r3", "resistor", {{"a", "p"}, {"0", "n"}, {"0", "b"}}, 3e3}},
         {{"a", 1},
          {"b", 2},
          {"r1__node_holder__3", 3},
          {"r2__node_holder__3", 4},
          {"r3__node_holder__3", 5}},
         {{"a", 1}, {"b", 2}},
         {"r1,b", "r2,b", "r3,b"},
         {"r1,p", "r1,n", "r2,p", "r2,n", "r3,p", "r3,n"},
         {{"r1", {"p@a", "n@b"}}, {"r2", {"p@b", "n@0"}}, {"r3", {"p@a", "n@0"}}},
         3},
        {"a resistor whose bulk is on a net of its own",
         {{"r1", "resistor", {{"a", "p"}, {"0", "n"}, {"sub", "b"}}, 1e3},
          {"r2", "resistor", {{"a", "p"}, {"0", "n"}, {"0", "b"}}, 1e3}},
         {{"a", 1}, {"sub", 2}, {"r1__node_holder__3", 3}, {"r2__node_holder__3", 4}},
         // The bulk's net loses its only connection with the pin, before any check: no
         // finding names it and its node stays.
         {{"a", 1}, {"sub", 2}},
         {"r1,b", "r2,b"},
         {"r1,p", "r1,n", "r2,p"},
         {{"r1", {"p@a", "n@0"}}, {"r2", {"p@a", "n@0"}}},
         2},
        {"a resistor of no resistance renames its placeholder into its branch node",
         {{"r1", "resistor", {{"a", "p"}, {"b", "n"}, {"0", "b"}}, 0.0},
          {"r2", "resistor", {{"b", "p"}, {"c", "n"}, {"0", "b"}}, 1e3},
          {"r3", "resistor", {{"c", "p"}, {"0", "n"}, {"0", "b"}}, 1e3},
          {"r4", "resistor", {{"a", "p"}, {"0", "n"}, {"0", "b"}}, 1e3}},
         {{"a", 1},
          {"b", 2},
          {"r1.p", 3},
          {"c", 4},
          {"r2__node_holder__3", 5},
          {"r3__node_holder__3", 6},
          {"r4__node_holder__3", 7}},
         // The branch node keeps the number reserved at the device's creation.
         {{"a", 1}, {"b", 2}, {"r1.p", 3}, {"c", 4}},
         {"r1,b", "r2,b", "r3,b", "r4,b"},
         {"r1,p", "r2,n", "r3,p", "r4,n"},
         {{"r1", {"p@a", "n@b"}}, {"r2", {"p@b", "n@c"}}},
         3},
        {"a four-pin kind with one internal node",
         {{"r1", "resistor", {{"in", "p"}, {"0", "n"}, {"0", "b"}}, 1e3},
          {"e1", "vcvs", {{"out", "p"}, {"0", "n"}, {"in", "cp"}, {"0", "cn"}}, 2.0},
          {"r2", "resistor", {{"out", "p"}, {"0", "n"}, {"0", "b"}}, 1e3}},
         {{"in", 1}, {"r1__node_holder__3", 2}, {"out", 3}, {"e1.p", 4}, {"r2__node_holder__3", 5}},
         {{"in", 1}, {"out", 2}, {"e1.p", 3}},
         {"r1,b", "r2,b"},
         {"e1,p", "e1,n", "e1,cp", "e1,cn"},
         {{"e1", {"p@out", "n@0", "cp@in", "cn@0"}}},
         2},
        {"a resistor whose hierarchical pins were never registered still loses its bulk's edge",
         {{"r1", "resistor", {{"a", "p"}, {"0", "n"}, {"0", "b"}}, 1e3, false},
          {"r2", "resistor", {{"a", "p"}, {"0", "n"}, {"0", "b"}}, 1e3}},
         {{"a", 1}, {"r1__node_holder__3", 2}, {"r2__node_holder__3", 3}},
         {{"a", 1}},
         {"r2,b"},
         {"r2,p", "r2,n"},
         {{"r1", {"p@a", "n@0"}}, {"r2", {"p@a", "n@0"}}},
         2},
    };
    for (path_case const& k : cases) {
        SCOPED_TRACE(k.what);
        voltaic_test::option_guard guard;
        path_circuit t;
        for (placed const& d : k.devices) {
            t.place(d.name, d.kind, d.on, d.value, d.hierarchical_pins);
        }
        // Before the set-up every placeholder holds its number and its flag.
        std::map<std::string, std::uint64_t> expanded = t.numbers();
        for (auto const& [name, index] : expanded) {
            bool const holder = name.find("__node_holder__") != std::string::npos;
            EXPECT_EQ(t.fc.get_nodes().get_node_at(index)->is_type(node::evPlaceholder), holder)
                << name;
        }
        t.fc.get_topology_graph().update_device_mapping(t.fc.get_devices().optimize_devices());
        t.fc.get_devices().update_device_groups();
        ASSERT_TRUE(t.c.preprocess());
        t.c.create_internal_nodes();
        EXPECT_EQ(t.numbers(), k.before) << "the internal nodes take the placeholders' numbers";

        check_output const checked = run_topology_check(t);
        EXPECT_EQ(checked.messages, std::vector<std::string>{})
            << "placeholders are removed silently";
        EXPECT_NE(checked.summary.find("  Floating nodes: 0\n"), std::string::npos)
            << checked.summary;
        EXPECT_NE(checked.summary.find("  Removed nets: " + std::to_string(k.removed_nets) + "\n"),
                  std::string::npos)
            << checked.summary;
        EXPECT_EQ(t.numbers(), k.after);
        EXPECT_EQ(t.fc.get_nodes().get_num_nodes(), k.after.size() + 1);
        for (auto const& [name, index] : k.before) {
            if (name.find("__node_holder__") == std::string::npos) {
                continue;
            }
            // The name stays interned; its node is gone.
            id const& holder = t.fc.get_names().lookup_id(id::evNet, name);
            ASSERT_FALSE(holder.empty()) << name;
            EXPECT_EQ(t.fc.get_nodes().find_node(holder), nullptr) << name;
        }
        for (std::string const& pin : k.gone_pins) {
            EXPECT_FALSE(t.has_pin(pin)) << pin;
        }
        for (std::string const& pin : k.kept_pins) {
            EXPECT_TRUE(t.has_pin(pin)) << pin;
        }
        for (auto const& [device, edges] : k.edges) {
            EXPECT_EQ(t.graph_pins(device), edges) << device;
        }

        // The stamp visit leaves no placeholder in a node list, and the index lists follow the
        // new numbers.
        ASSERT_TRUE(t.c.stamp_devices());
        for (placed const& d : k.devices) {
            auto& dev = t.device<voltaic::devices::device>(d.name);
            ASSERT_EQ(dev.pin_nodes.size(), dev.node_indices.size()) << d.name;
            for (std::size_t s = 0; s < dev.pin_nodes.size(); ++s) {
                ASSERT_NE(dev.pin_nodes[s], nullptr) << d.name << " slot " << s;
                EXPECT_FALSE(dev.pin_nodes[s]->is_type(node::evPlaceholder))
                    << d.name << " slot " << s;
                EXPECT_EQ(dev.node_indices[s], dev.pin_nodes[s]->get_index())
                    << d.name << " slot " << s;
            }
        }
    }
}

// A chain of more resistors than the step takes at once (their pin names are looked up a few
// devices at a time): every bulk's hierarchical pin and edge go, whether its device comes
// first, last or in the middle of such a group, and whether its names were registered or not;
// every other pin and edge stays, and the summary counts every resistor's placeholder.
TEST(unneeded_pin_path, a_long_chain_loses_every_bulk_and_nothing_else) {
    voltaic_test::option_guard guard;
    path_circuit t;
    constexpr int csResistors = 37;
    // m1 has r1 and r0 on it, every later net the resistors on either side: no finding.
    t.place("r0", "resistor", {{"m1", "p"}, {"0", "n"}, {"0", "b"}}, 1e3, true);
    for (int k = 1; k <= csResistors; ++k) {
        std::string const next = k == csResistors ? "0" : "m" + std::to_string(k + 1);
        std::string const bulk = k % 5 == 0 ? "sub" + std::to_string(k) : "0";
        t.place("r" + std::to_string(k), "resistor",
                {{"m" + std::to_string(k), "p"}, {next, "n"}, {bulk, "b"}}, 1e3 * k, k % 3 != 0);
    }
    t.fc.get_topology_graph().update_device_mapping(t.fc.get_devices().optimize_devices());
    t.fc.get_devices().update_device_groups();
    ASSERT_TRUE(t.c.preprocess());
    t.c.create_internal_nodes();
    check_output const checked = run_topology_check(t);
    EXPECT_EQ(checked.messages, std::vector<std::string>{});
    EXPECT_NE(checked.summary.find("  Removed nets: " + std::to_string(csResistors + 1) + "\n"),
              std::string::npos)
        << checked.summary;
    for (int k = 0; k <= csResistors; ++k) {
        std::string const name = "r" + std::to_string(k);
        SCOPED_TRACE(name);
        bool const registered = k % 3 != 0 || k == 0;
        EXPECT_FALSE(t.has_pin(name + ",b"));
        EXPECT_EQ(t.has_pin(name + ",p"), registered);
        EXPECT_EQ(t.has_pin(name + ",n"), registered);
        std::string const next = k == 0 || k == csResistors ? "0" : "m" + std::to_string(k + 1);
        std::string const here = k == 0 ? "m1" : "m" + std::to_string(k);
        EXPECT_EQ(t.graph_pins(name), (std::set<std::string>{"p@" + here, "n@" + next}));
    }
}

// A pin unknown to the kind stops the node set-up where it stands: the pins before it keep
// their nodes, no placeholder is made, and the device's creation fails with "DEVICE-28".
TEST(unneeded_pin_path, a_device_failing_part_way_leaves_no_placeholder) {
    voltaic_test::option_guard guard;
    test_circuit t;
    granite::circuit::expansion::full_device d("r1", "");
    d.master = "resistor";
    d.language = granite::language::evIdVoltaic3;
    d.pins.emplace_back("a", "p");
    d.pins.emplace_back("x", "q");
    d.pins.emplace_back("0", "b");
    d.parameters.set_param("r", 1e3, false);
    voltaic_test::message_capture messages(csChannels);
    granite::status status;
    static_cast<void>(t.fc.create_device(d, status));
    EXPECT_EQ(status.state, granite::status::evError);
    ASSERT_EQ(messages.lines().size(), 1U);
    EXPECT_EQ(messages.lines()[0].rfind("vlt/error DEVICE-28 q|x|r1", 0), 0U)
        << messages.lines()[0];
    id const& a = t.fc.get_names().lookup_id(id::evNet, "a");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(t.fc.get_nodes().find_node(a), nullptr) << "the pin bound before stays bound";
    EXPECT_TRUE(t.fc.get_names().lookup_id(id::evNet, "r1__node_holder__3").empty());
    for (std::uint64_t k = 0; k < t.fc.get_nodes().get_num_nodes(); ++k) {
        node const* n = t.fc.get_nodes().get_node_at(k);
        EXPECT_TRUE(n == nullptr || !n->is_type(node::evPlaceholder)) << k;
    }
}

} // namespace
