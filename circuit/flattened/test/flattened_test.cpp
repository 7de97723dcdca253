// The flattened circuit: ground, devices and their nets, subcircuits, the reports and summary,
// and the application of network-reduction reports.
#include "granite/circuit/flattened/devices_impl/container.h"
#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/expansion/device.h"
#include "granite/circuit/flattened/flattened.h"
#include "granite/circuit/flattened/reducer/report.h"
#include "granite/circuit/flattened/subcircuit.h"

#include <osprey/event/tracker.h>
#include <osprey/event/transmitter.h>
#include <osprey/mem_info.h>

#include <granite/util/status.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using granite::circuit::devices;
using granite::circuit::flattened;
using granite::circuit::id;
using granite::circuit::expansion::full_device;
namespace reducer = granite::circuit::reducer;

// Two-pin test elements: the value they were given, their report line, the number of
// topology refreshes they saw.
class element : public granite::circuit::device {
public:
    // The cast to a reference throws std::bad_cast if the circuit hands over anything but a
    // full_device. A device with neither r nor c keeps the value 0.0, and c wins if both are set.
    void init(granite::circuit::expansion::device const& expanded, granite::status& /*status*/,
              granite::circuit::flattened& /*circuit*/) override {
        auto const& full = dynamic_cast<full_device const&>(expanded);
        for (char const* name : {"r", "c"}) {
            if (full.parameters.find_entry(name) != nullptr) {
                value = full.parameters.get_double(name);
            }
        }
    }
    // The report puts the device name in front, which gives lines such as "ra value=2".
    void dump_report(std::ostream& os) const override { os << "value=" << value; }
    void update_topology() override { ++refreshes; }
    double value = 0.0;
    int refreshes = 0;
};

class fr_resistor : public element {
public:
    // The label under which print_summary counts these devices; the registered type name
    // fr_resistor does not appear there.
    [[nodiscard]] std::string get_display_device_type() const override { return "RESISTOR"; }
    [[nodiscard]] reducer::et_dev_type get_reducer_device_type() const override {
        return reducer::evResistor;
    }
};

class fr_capacitor : public element {
public:
    [[nodiscard]] std::string get_display_device_type() const override { return "CAP"; }
};

// Texts fired on "granite/stdout".
class stdout_lines : public osprey::event::tracker {
public:
    // The handler captures this, so the connection is handed to the tracker base through track
    // instead of being left on its own. Only texts fired while the object exists are kept, so it
    // must be made before print_summary is called. A payload that is not a std::string makes
    // any_cast throw.
    stdout_lines() {
        track(osprey::event::nsTransmitter.connect("granite/stdout", [this](boost::any& a) {
            lines.push_back(boost::any_cast<std::string>(a));
        }));
    }
    std::vector<std::string> lines;
};

// The registry is static and SetUp runs before each test, so from the second test on the duplicate
// error is the normal case.
template <typename T> void register_once(std::string const& type) {
    try {
        devices::register_device<T>(type);
    } catch (granite::circuit::duplicate_device_type const&) {
        // registered by an earlier test of this process
    }
}

class circuit_fixture : public testing::Test {
protected:
    // The last two calls map reducer kinds to the type names that process_reducer_report creates
    // devices from. They are repeated for each test without a catch, so mapping a kind again must
    // be allowed.
    void SetUp() override {
        register_once<fr_resistor>("fr_resistor");
        register_once<fr_capacitor>("fr_capacitor");
        devices::register_reducer_device(reducer::evResistor, "fr_resistor");
        devices::register_reducer_device(reducer::evCapacitor, "fr_capacitor");
    }

    // Creates a device the way expansion would, with each pair given as net, then pin. The value
    // goes in as c for fr_capacitor and as r for other types, the two names element::init looks
    // for. The result is null if creation fails or the device is not an element; the status is
    // dropped, so callers have only the pointer to go by.
    element* add(std::string const& type, std::string const& name,
                 std::vector<std::pair<std::string, std::string>> const& pins, double value = 1.0) {
        full_device expanded(name, "");
        expanded.master = type;
        for (auto const& [net, pin] : pins) {
            expanded.pins.emplace_back(net, pin);
        }
        expanded.parameters.set_param(type == "fr_capacitor" ? "c" : "r", value, false);
        granite::status status;
        return dynamic_cast<element*>(circuit.create_device(expanded, status));
    }
    // Brings the circuit into the state the reports and the reducer tests start from. The mapping
    // returned by optimize_devices goes straight to the graph, so that its vertices point to the
    // devices' current places, and the groups are rebuilt after that. Tests that need a device
    // later ask the graph for it instead of keeping the pointer from add.
    void finish_expansion() {
        circuit.get_topology_graph().update_device_mapping(
            circuit.get_devices().optimize_devices());
        circuit.get_devices().update_device_groups();
    }
    // Only looks the name up: an unknown one gives an empty id and is not registered, so asking
    // cannot change what a later check sees.
    id net(std::string const& name) { return circuit.get_names().lookup_id(id::evNet, name); }
    id dev(std::string const& name) { return circuit.get_names().lookup_id(id::evDevice, name); }
    // Besides the text checks, this serves as a snapshot: equal strings before and after an
    // operation mean that devices, subcircuits and connections, as far as they are printed, did
    // not change.
    std::string report() const {
        std::ostringstream os;
        circuit.dump_report(os);
        return os.str();
    }

    // GoogleTest builds a new fixture for each test, so circuits are never shared; only the static
    // device registry carries over.
    flattened circuit;
};

TEST_F(circuit_fixture, a_new_circuit_holds_ground) {
    // Each heading is printed even when its section is empty, and a blank line ends each section.
    // The lone 0 under the last heading is the ground net without connections.
    EXPECT_EQ(report(), "num devices:     0\nnum nets:        1\nnum connections: 0\n\n\n"
                        "Devices\n=======\n\n"
                        "Subcircuits\n===========\n\n"
                        "Devices Connections\n===================\n\n"
                        "Net Connections\n===============\n0\n\n");
    EXPECT_FALSE(circuit.has_device("r1")) << "no device table yet";
    EXPECT_FALSE(circuit.has_device("0")) << "the ground net is no device";
    id const ground = net("0");
    ASSERT_FALSE(ground.empty());
    EXPECT_EQ(circuit.get_nodes().get_node(ground)->get_index(), 0U);
    EXPECT_EQ(circuit.get_net_alias(ground), ground);
    // An empty id is answered with an empty id, not with an exception.
    EXPECT_TRUE(circuit.get_net_alias(id()).empty()) << "a net without an alias";

    stdout_lines out;
    circuit.print_summary();
    // With no device types there is no name column to align, so each label is followed by just two
    // spaces.
    EXPECT_EQ(out.lines, (std::vector<std::string>{"Devices:", "Total Devices  0", "Total Nets  1",
                                                   "Total Connections  0", "Total Nodes  1"}));

    try {
        static_cast<void>(circuit.get_subcircuit("nope"));
        // Reached only if nothing was thrown. The message has to include the name that was asked
        // for, which is why the text is compared and not just the exception type.
        FAIL() << "no such subcircuit";
    } catch (granite::circuit::invalid_id const& e) {
        EXPECT_STREQ(e.what(), "granite::circuit::invalid_id: Invalid id lookup requested: nope");
    }
}

TEST_F(circuit_fixture, devices_share_nets_and_ground) {
    element* r1 = add("fr_resistor", "r1", {{"n1", "p"}, {"0", "n"}});
    element* r2 = add("fr_resistor", "r2", {{"n1", "p"}, {"n2", "n"}});
    ASSERT_NE(r1, nullptr);
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(r1->value, 1.0);
    auto& graph = circuit.get_topology_graph();
    EXPECT_EQ(graph.get_num_nets(), 3U) << "0, n1, n2";
    // Two devices with two pins each.
    EXPECT_EQ(graph.get_num_connections(), 4U);
    EXPECT_EQ(graph.find_net(net("n1")).get_num_connections(), 2U) << "one net, two connections";
    // Only r1 is tied to ground. The pin must land on the net made with the circuit, not on a
    // second net called 0.
    EXPECT_EQ(graph.find_net(net("0")).get_num_connections(), 1U) << "ground from construction";
    EXPECT_EQ(circuit.get_nodes().get_num_nodes(), 3U) << "one node per net";
    EXPECT_EQ(circuit.get_net_aliases().size(), 3U) << "one alias per net";
    EXPECT_EQ(circuit.get_net_alias(net("n1")), net("n1"));

    // With existing_nets_only, a pin on a net that is not a node is skipped.
    full_device careful("r3", "");
    careful.master = "fr_resistor";
    // n2 exists since r2 was made, while elsewhere is unknown. The device is still created, with
    // one connection instead of two, and the skipped net must leave no trace among the names.
    careful.existing_nets_only = true;
    careful.pins = {{"n2", "p"}, {"elsewhere", "n"}};
    careful.parameters.set_param("r", 3.0, false);
    granite::status status;
    ASSERT_NE(circuit.create_device(careful, status), nullptr);
    EXPECT_TRUE(net("elsewhere").empty()) << "not even registered";
    EXPECT_EQ(graph.find_device(dev("r3")).get_num_connections(), 1U);

    full_device unknown("u1", "");
    unknown.master = "fr_nothing";
    EXPECT_EQ(circuit.create_device(unknown, status), nullptr) << "no type, no fallback";

    // Device names are asked by name: nets, unknown names and failed devices are none.
    for (auto const& [name, held] :
         {std::pair{"r1", true}, std::pair{"r3", true}, std::pair{"n1", false},
          std::pair{"r9", false}, std::pair{"u1", false}, std::pair{"", false}}) {
        EXPECT_EQ(circuit.has_device(name), held) << name;
    }
}

TEST_F(circuit_fixture, subcircuits_and_their_parents) {
    granite::circuit::subcircuit root;
    root.scope.set_param("g", 2.0, false);
    circuit.add_subcircuit("", root);
    granite::circuit::subcircuit child;
    child.scope.set_param("k", 3.0, false);
    circuit.add_subcircuit("x1", child, "");
    // The same record is added a second time under a parent nobody registered. That is no error:
    // x2 simply gets no parent scope. As x1 still reaches g afterwards, the two entries do not
    // share a scope.
    circuit.add_subcircuit("x2", child, "never_registered");
    // g is set on the root only, so finding it from x1 proves that the lookup climbs to the parent
    // scope.
    EXPECT_EQ(circuit.get_subcircuit("x1").scope.get_double("g"), 2.0) << "parented on the root";
    EXPECT_EQ(circuit.get_subcircuit("x2").scope.get_parent(), nullptr) << "an unknown parent";
    EXPECT_NE(report().find("Subcircuits\n===========\n"), std::string::npos);
    EXPECT_NE(report().find("x1 {params[k=3"), std::string::npos);
}

// The empty name is the root's only when the root was registered under it: before any root,
// and for a root of another name, it is an unknown instance as any other.
TEST(flattened_root, the_empty_name_finds_the_root_registered_under_it) {
    // Turns the throw into a bool. Only invalid_id counts; any other exception escapes and fails
    // the test.
    auto const throws_for_empty = [](granite::circuit::flattened const& circuit) {
        try {
            static_cast<void>(circuit.get_subcircuit(""));
        } catch (granite::circuit::invalid_id const&) {
            return true;
        }
        return false;
    };
    granite::circuit::subcircuit root;
    root.scope.set_param("g", 2.0, false);
    // Differs from the names it is registered under, so reading it back shows which record was
    // found, not merely which key was used.
    root.name = "top";
    {
        granite::circuit::flattened circuit;
        EXPECT_TRUE(throws_for_empty(circuit)) << "no root yet";
        circuit.add_subcircuit("", root);
        EXPECT_EQ(circuit.get_subcircuit("").name, "top");
        // Compares addresses: both ways must lead to the one stored object and not to a copy.
        EXPECT_EQ(&circuit.get_subcircuit(""),
                  circuit.get_subcircuits().find_subcircuit(
                      circuit.get_names().lookup_id(granite::circuit::id::evSubcircuit, "")));
    }
    {
        granite::circuit::flattened circuit;
        // Added without a parent argument, so it becomes the root although its name is not empty.
        circuit.add_subcircuit("main", root);
        EXPECT_TRUE(throws_for_empty(circuit)) << "a root of another name";
        EXPECT_EQ(circuit.get_subcircuit("main").name, "top");
        granite::circuit::subcircuit other;
        other.name = "other";
        circuit.add_subcircuit("", other, "main");
        EXPECT_EQ(circuit.get_subcircuit("").name, "other")
            << "an instance registered under the empty name";
    }
}

TEST_F(circuit_fixture, report_and_summary_of_a_small_circuit) {
    // Added in the order rb, ra, cloooooooong, while the device section must list them by name, so
    // sorting is really tested.
    add("fr_resistor", "rb", {{"a", "p"}, {"0", "n"}});
    add("fr_resistor", "ra", {{"a", "p"}, {"b", "n"}}, 2.0);
    add("fr_capacitor", "cloooooooong", {{"b", "p"}, {"0", "n"}});
    finish_expansion();
    std::string const text = report();
    EXPECT_NE(text.find("Devices\n=======\ncloooooooong value=1\nra value=2\nrb value=1\n"),
              std::string::npos)
        << text;
    // Pin p was connected before n, yet n is printed first.
    EXPECT_NE(text.find("ra .n(b) .p(a)\n"), std::string::npos) << "by pin name";
    // Here name order would put cloooooooong first; rb leads because it was connected to ground
    // earlier.
    EXPECT_NE(text.find("0 .n(rb) .n(cloooooooong)\n"), std::string::npos)
        << "several devices under one pin name, in connection order";

    stdout_lines out;
    circuit.print_summary();
    // The name column is 12 wide ("    RESISTOR"); wider labels are printed in full.
    EXPECT_EQ(out.lines, (std::vector<std::string>{"Devices:", "    CAP       1", "    RESISTOR  2",
                                                   "Total Devices  3", "Total Nets    3",
                                                   "Total Connections  6", "Total Nodes   3"}));

    osprey::mem_info info("circuit");
    circuit.extract_mem_usage(info);
    EXPECT_EQ(info.size, 8U);
    for (char const* child :
         {"names", "nets", "nodes", "models", "subcircuits", "hierarchical pins",
          "hierarchical instances", "hdl files", "topology graph", "initial conditions", "nodesets",
          "ibis files", "prf files", "devices"}) {
        EXPECT_NE(info.find_member(child), nullptr) << child;
    }
    // 64 + 32 * 3 = 160, and the circuit has three nets: 0, a and b.
    EXPECT_EQ(info.find_member("nets")->size, 64U + 32 * 3);
}

TEST_F(circuit_fixture, a_reducer_report_replaces_devices) {
    // r1 and r2 form a chain from a over m to b, d9 ties b to ground, and keep ties a to ground.
    // The report below replaces the chain with one resistor and d9 with a capacitor; keep must
    // survive.
    add("fr_resistor", "r1", {{"a", "p"}, {"m", "n"}});
    add("fr_resistor", "r2", {{"m", "p"}, {"b", "n"}});
    add("fr_resistor", "d9", {{"b", "p"}, {"0", "n"}});
    add("fr_resistor", "keep", {{"a", "p"}, {"0", "n"}});
    finish_expansion();
    // Hierarchical pins of d9 and the nodes before the reduction.
    auto& pin_names = circuit.get_names().get_map(id::evPin);
    circuit.get_pins().add_pin(pin_names, "d9,p", "x1,in");
    // Read before the report because removal renumbers the nodes. m was made before b, so dropping
    // it moves b down by exactly one.
    std::uint64_t const index_b = circuit.get_nodes().get_node(net("b"))->get_index();

    reducer::report r;
    reducer::device resistor;
    // Ports are pairs of pin name and net id, the other way round from the net and pin pairs of
    // full_device.
    resistor.ports = {{"p", net("a")}, {"n", net("b")}};
    resistor.type = reducer::evResistor;
    resistor.value = 5.0;
    reducer::device capacitor;
    capacitor.ports = {{"p", net("b")}, {"n", net("0")}};
    capacitor.type = reducer::evCapacitor;
    capacitor.value = 1e-12;
    // The order sets the generated names: the resistor gets number 0, the capacitor number 1.
    r.new_devices = {resistor, capacitor};
    r.kinds_used = {reducer::evResistor, reducer::evCapacitor};
    r.removed_devices = {dev("r1"), dev("r2"), dev("d9")};
    r.removed_nodes = {net("m")};
    circuit.process_reducer_report(r);

    auto& graph = circuit.get_topology_graph();
    EXPECT_FALSE(graph.has_device(dev("d9")));
    EXPECT_FALSE(graph.has_net(net("m")));
    EXPECT_FALSE(circuit.get_nodes().has_node(net("m")));
    EXPECT_EQ(circuit.get_nodes().get_node(net("b"))->get_index(), index_b - 1) << "renumbered";
    // Either outcome is accepted: the pin's name is gone, or it is still known but has no vertex
    // any more.
    EXPECT_TRUE(pin_names.find("d9,p").empty() ||
                !circuit.get_pins().has_vertex(pin_names.find("d9,p")))
        << "the removed device's hierarchical pin is gone";
    // Four resistors, less r1, r2 and d9, plus the generated one: 4 - 3 + 1 = 2.
    EXPECT_EQ(circuit.get_devices().find_container("fr_resistor")->size(), 2U)
        << "keep and the new one";
    // These stop the test if a device is missing, since the lookups below need both vertices.
    ASSERT_TRUE(graph.has_device(dev("reducer_generated_device_0")));
    ASSERT_TRUE(graph.has_device(dev("reducer_generated_device_1")));
    auto* made_r =
        dynamic_cast<element*>(graph.find_device(dev("reducer_generated_device_0")).get_device());
    auto* made_c =
        dynamic_cast<element*>(graph.find_device(dev("reducer_generated_device_1")).get_device());
    ASSERT_NE(made_r, nullptr);
    ASSERT_NE(made_c, nullptr);
    // 5.0 can only come from the report, as add gave each original device 1.0. It shows that the
    // value is passed under a parameter name element::init reads.
    EXPECT_EQ(made_r->value, 5.0) << "r";
    EXPECT_EQ(made_c->value, 1e-12) << "c";
    EXPECT_EQ(made_c->get_type_name(), "fr_capacitor");
    EXPECT_GE(made_r->refreshes, 1) << "every device refreshed its topology";
    // The capacitors' container was made by the report: compacted and grouped, so walks see it.
    EXPECT_EQ(circuit.get_devices().find_container("fr_capacitor")->size(), 1U);
    EXPECT_EQ(graph.find_device(dev("reducer_generated_device_1")).get_device(), made_c);

    reducer::report next;
    // The resistor's ports hold ids of a and b, which both outlived the first report, so it can be
    // used again unchanged.
    next.new_devices = {resistor};
    next.kinds_used = {reducer::evResistor};
    circuit.process_reducer_report(next);
    EXPECT_TRUE(graph.has_device(dev("reducer_generated_device_2"))) << "numbers go on";
}

TEST_F(circuit_fixture, a_report_that_fails_a_check_changes_nothing) {
    add("fr_resistor", "r1", {{"a", "p"}, {"0", "n"}});
    add("fr_resistor", "r2", {{"a", "p"}, {"b", "n"}});
    finish_expansion();
    std::string const before = report();

    reducer::device resistor;
    resistor.ports = {{"p", net("a")}, {"n", net("0")}};
    resistor.type = reducer::evResistor;
    resistor.value = 1.0;

    // One faulty report, the exact line it must print, and the reason shown when the row fails.
    struct row {
        reducer::report report;
        std::string line;
        char const* why;
    };
    std::vector<row> rows(4);
    rows[0].report.kinds_used = {reducer::evResistor, reducer::evOther};
    // A valid device and a removal stand beside the faulty kind. If the report were applied in
    // part, r2 would vanish or a generated device would show up in the text.
    rows[0].report.new_devices = {resistor};
    rows[0].report.removed_devices = {dev("r2")};
    rows[0].line = "ERROR: Unregistered reducer device type\n";
    rows[0].why = "a kind without a registered type, even beside registered ones";
    // add_name registers only the name. The id is therefore not empty, but no node belongs to it.
    rows[1].report.removed_nodes = {circuit.get_names().get_map(id::evNet).add_name("floating")};
    rows[1].line = "ERROR: Reducer report removes a net that is not a node\n";
    rows[1].why = "a net without a node";
    rows[2].report.kinds_used = {reducer::evResistor};
    rows[2].report.new_devices = {resistor};
    // Again a name without a device. The valid new resistor in the same report must not be
    // created, so removals have to be checked before anything is built.
    rows[2].report.removed_devices = {circuit.get_names().get_map(id::evDevice).add_name("ghost")};
    rows[2].line = "ERROR: Reducer report removes a device that is not in the circuit\n";
    rows[2].why = "a device the circuit does not hold";
    // The mapping is static, so it stays in place for the rest of the process, not just for this
    // test.
    devices::register_reducer_device(reducer::evOther, "fr_without_factory");
    // No new device asks for this kind; listing it in kinds_used is enough to have the report
    // refused.
    rows[3].report.kinds_used = {reducer::evOther};
    rows[3].line = "ERROR: Unregistered reducer device type\n";
    rows[3].why = "a kind whose type has no container";
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // The error goes to standard output. Each capture has to be ended by GetCapturedStdout
        // before the next pass, as GoogleTest allows only one at a time.
        testing::internal::CaptureStdout();
        circuit.process_reducer_report(r.report);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.line);
        EXPECT_EQ(report(), before);
        // The counter numbers the generated devices, so a refused report that advanced it would
        // leave a gap in later names.
        EXPECT_EQ(circuit.get_reducer_device_count(), 0U) << "no number used up";
    }

    // An empty report changes nothing but refreshes every device.
    auto* r1 =
        dynamic_cast<element*>(circuit.get_topology_graph().find_device(dev("r1")).get_device());
    // Taken just before the call because finishing the expansion may already have refreshed the
    // device; only the difference of one matters.
    int const refreshes = r1->refreshes;
    circuit.process_reducer_report(reducer::report());
    EXPECT_EQ(r1->refreshes, refreshes + 1);
    EXPECT_EQ(report(), before);
}

TEST_F(circuit_fixture, reducer_graph_files_are_read_without_effect) {
    add("fr_resistor", "r1", {{"a", "p"}, {"0", "n"}});
    finish_expansion();
    std::string const before = report();
    // The process id keeps test processes that run at the same time out of each other's directory.
    auto const dir =
        std::filesystem::temp_directory_path() / ("flattened_graph_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string const dumped = (dir / "dump.txt").string();
    ASSERT_TRUE(circuit.get_topology_graph().dump_reducer_graph(dumped));
    // The first file is a real dump from the graph itself; the second is never written and stands
    // for a path that cannot be opened.
    std::vector<std::string> files{dumped, (dir / "missing.txt").string()};
    auto write = [&](std::string const& name, std::string const& text) {
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the file is read.
        std::ofstream(dir / name) << text;
        files.push_back((dir / name).string());
    };
    write("truncated.txt", "net a\ndevice r1 res");
    write("other_words.txt", "hello net a world edge r1 a p device c1 other\n");
    // A single word of 70 * 1024 = 71680 characters, followed by ordinary words, to try a reader
    // with a limited word buffer.
    write("long_word.txt", std::string(70 * 1024, 'x') + " net a");
    // Despite its name this is an empty regular file; the directory case follows after the loop.
    write("directory_like.txt", "");
    for (std::string const& f : files) {
        SCOPED_TRACE(f);
        circuit.read_reducer_graph(f);
        EXPECT_EQ(report(), before);
    }
    circuit.read_reducer_graph(dir.string()); // a directory reads nothing
    std::filesystem::remove_all(dir);
    EXPECT_EQ(report(), before);
}

} // namespace
