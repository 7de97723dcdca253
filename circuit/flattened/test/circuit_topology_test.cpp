// The topology check and the RC reducer on a whole flattened circuit: devices created through
// the registry and entered the way the expansion enters them, the circuit's own check object,
// and a reduction report applied by the circuit.
#include "granite/circuit/flattened/devices.h"
#include "granite/circuit/flattened/devices_impl/container.h"
#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/expansion/device.h"
#include "granite/circuit/flattened/flattened.h"
#include "granite/circuit/flattened/reducer/config.h"
#include "granite/circuit/flattened/reducer/engine.h"
#include "granite/circuit/flattened/reducer/report.h"

#include "topology_test_support.h"

#include <granite/util/status.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace gc = granite::circuit;
namespace reducer = gc::reducer;
using gc::devices;
using gc::flattened;
using gc::id;
using gc::expansion::full_device;
using gc::test::role_device;
using gc::test::topology_messages;
using results_type = gc::topology::check_results;

// Registered elements: a role in the check, a kind and value for the reducer.
template <reducer::et_dev_type Kind> class element : public role_device {
public:
    explicit element(role_device::et_role role) : role_device("", role) {}

    // Takes the element's value from the expanded device: "r" for resistors, "c" for capacitors.
    // If neither is present, as for the sources here, it stays 0.0. The cast is to a reference, so
    // an expanded device of another type throws `std::bad_cast` instead of giving null.
    void init(gc::expansion::device const& expanded, granite::status& /*status*/,
              flattened& /*circuit*/) override {
        auto const& full = dynamic_cast<full_device const&>(expanded);
        for (char const* name : {"r", "c"}) {
            if (full.parameters.find_entry(name) != nullptr) {
                value = full.parameters.get_double(name);
            }
        }
    }
    [[nodiscard]] reducer::et_dev_type get_reducer_device_type() const override { return Kind; }
    [[nodiscard]] double get_reducer_rc_val() const override { return value; }

    double value = 0.0;
};

// Conducts in the check, so a net reached through it has a DC path, and is a resistor to the
// reducer.
class ct_resistor : public element<reducer::evResistor> {
public:
    ct_resistor() : element(evConducts) {}
};
// Passive in the check: a net held by capacitors alone is reported under `dc_path`, as d is in the
// first test.
class ct_capacitor : public element<reducer::evCapacitor> {
public:
    ct_capacitor() : element(evPassive) {}
};
// A source in the check, which lets two of them across the same nets form a short loop. To the
// reducer it is neither R nor C.
class ct_vsource : public element<reducer::evOther> {
public:
    ct_vsource() : element(evSource) {}
};

// The registry outlives a single test while `SetUp` runs before each one, so a repeated
// registration is expected. Other exceptions still get through and fail the test.
template <typename T> void register_once(std::string const& type) {
    try {
        devices::register_device<T>(type);
    } catch (gc::duplicate_device_type const&) {
        // registered by an earlier test of this process
    }
}

// Holds a circuit of its own for each test, since googletest builds a new fixture every time. A
// test calls `add` for each device, then `finish_expansion`, and after that runs the check or the
// reducer.
class circuit_topology : public testing::Test {
protected:
    void SetUp() override {
        // The chain walk passes devices by these type names.
        register_once<ct_resistor>("resistor");
        register_once<ct_capacitor>("capacitor");
        register_once<ct_vsource>("vsource");
        // Ties a reducer kind to a registered type name, so a resistor made by the reduction can
        // be created as a `ct_resistor`.
        devices::register_reducer_device(reducer::evResistor, "resistor");
        devices::register_reducer_device(reducer::evCapacitor, "capacitor");
    }

    // A two-pin device on nets p and n.
    void add(std::string const& type, std::string const& name, std::string const& p,
             std::string const& n, double value = 0.0) {
        full_device expanded(name, "");
        // The master name picks the registered element type, so it has to match one of the names
        // given in `SetUp`.
        expanded.master = type;
        expanded.pins.emplace_back(p, "p");
        expanded.pins.emplace_back(n, "n");
        if (type != "vsource") {
            expanded.parameters.set_param(type == "capacitor" ? "c" : "r", value, false);
        }
        granite::status status;
        // A failed ASSERT leaves this helper but not the calling test, which goes on with the
        // device missing.
        ASSERT_NE(circuit.create_device(expanded, status), nullptr) << name;
    }
    void finish_expansion() {
        // Optimizing the devices yields a mapping that the graph needs to keep pointing at the
        // right ones. It therefore comes before the groups are updated and before any check or
        // reduction uses the graph.
        circuit.get_topology_graph().update_device_mapping(
            circuit.get_devices().optimize_devices());
        circuit.get_devices().update_device_groups();
    }
    results_type const& run_check() {
        return circuit.get_topology_check().check_topology(circuit.get_topology_graph(),
                                                           circuit.get_nodes());
    }
    // Turns the findings of one type into names, one inner list for each finding, so that the
    // tests can compare them with plain strings.
    std::vector<std::vector<std::string>> found(results_type::et_type type) {
        std::vector<std::vector<std::string>> out;
        for (gc::topology::check_result const& r : circuit.get_topology_check().results.get(type)) {
            std::vector<std::string> ids;
            for (id const& i : r.get_ids()) {
                ids.emplace_back(i.get_name());
            }
            out.push_back(ids);
        }
        return out;
    }
    id net(std::string const& name) { return circuit.get_names().lookup_id(id::evNet, name); }
    id dev(std::string const& name) { return circuit.get_names().lookup_id(id::evDevice, name); }

    flattened circuit;
    topology_messages messages;
};

using names_list = std::vector<std::vector<std::string>>;

TEST_F(circuit_topology, the_circuit_checks_its_own_graph_and_nodes) {
    // v2 is entered before v1, yet the loop is expected as v1, v2, so the finding doesn't follow
    // the order of entry.
    add("vsource", "v2", "a", "0");
    add("vsource", "v1", "a", "0");
    add("resistor", "r1", "a", "b", 1e3);
    add("capacitor", "c1", "b", "d", 1e-12);
    finish_expansion();

    results_type const& results = run_check();
    // Compares addresses: the returned reference is the object stored in the circuit's check,
    // which `found` reads.
    EXPECT_EQ(&results, &circuit.get_topology_check().results) << "the circuit keeps them";
    EXPECT_EQ(found(results_type::short_loop), (names_list{{"v1", "v2"}}));
    EXPECT_EQ(found(results_type::dangling_net), (names_list{{"d"}}));
    // From d: c1 to b, whose only other device r1 leads on to a, held by both sources.
    EXPECT_EQ(found(results_type::dangling_chain), (names_list{{"c1", "r1"}}));
    EXPECT_EQ(found(results_type::dc_path), (names_list{{"d"}})) << "a capacitor only";
    EXPECT_TRUE(found(results_type::ground_path).empty());
    EXPECT_TRUE(found(results_type::floating_net).empty());
    EXPECT_TRUE(messages.seen.empty()) << "the check itself prints nothing";
}

TEST_F(circuit_topology, a_reduced_circuit_keeps_its_ground_and_checks_clean) {
    // r2 and r3 in series through c; ground touches only resistors and must stay.
    add("vsource", "v1", "a", "b");
    // The circuit is one ring: v1 from a to b, r1 to ground, r2 to c and r3 back to a. Ground and
    // c both touch exactly two resistors, so degree alone can't tell the net to keep from the one
    // to eliminate.
    add("resistor", "r1", "b", "0", 1.0);
    add("resistor", "r2", "0", "c", 2.0);
    add("resistor", "r3", "c", "a", 3.0);
    finish_expansion();

    reducer::value_config const settings = reducer::value_config::standard();
    reducer::report changes;
    {
        // The engine works on the circuit's own graph and fills `changes`. The inner scope ends
        // its life before the circuit applies the report.
        reducer::engine reduce(circuit.get_topology_graph(), settings, changes);
        reduce.run_reducer();
    }
    EXPECT_EQ(changes.removed_nodes, (std::set<id>{net("c")}));
    // Applying the report has to bring the graph and the node list into step, which is why both
    // are asked about 0 and c below.
    circuit.process_reducer_report(changes);

    auto const& graph = circuit.get_topology_graph();
    ASSERT_TRUE(graph.has_net(net("0")));
    ASSERT_TRUE(circuit.get_nodes().has_node(net("0")));
    EXPECT_EQ(circuit.get_nodes().get_node(net("0"))->get_index(), 0U);
    EXPECT_FALSE(circuit.get_nodes().has_node(net("c")));
    EXPECT_FALSE(graph.has_device(dev("r2")));
    EXPECT_FALSE(graph.has_device(dev("r3")));
    ASSERT_TRUE(graph.has_device(dev("r1")));
    // The series pair became one resistor between a and ground.
    std::string made;
    // Either generated name will do, so the test doesn't depend on how many numbers the reducer
    // used up on the way.
    for (char const* name : {"reducer_generated_device_0", "reducer_generated_device_1"}) {
        if (!dev(name).empty() && graph.has_device(dev(name))) {
            made = name;
        }
    }
    ASSERT_FALSE(made.empty());
    gc::topology::device made_device = graph.find_device(dev(made));
    auto const* made_r = dynamic_cast<ct_resistor const*>(made_device.get_device());
    ASSERT_NE(made_r, nullptr);
    // r2 and r3 in series give 2 + 3 = 5 ohms. The element's `value` is written in `init`, so the
    // result went through the same creation path as an entered device.
    EXPECT_DOUBLE_EQ(made_r->value, 5.0);
    // A set, because which end of the new resistor lies on ground makes no difference.
    std::set<std::string> made_nets;
    for (auto const& [pin, n] : made_device.get_nets(false)) {
        made_nets.emplace(n->get_id().get_name());
    }
    EXPECT_EQ(made_nets, (std::set<std::string>{"0", "a"}));

    // The ring is now v1, r1 and the new resistor. Nets a, b and 0 each touch two devices and are
    // joined by resistors or the source, so no type of finding should be left.
    run_check();
    for (auto type : {results_type::floating_net, results_type::dangling_net,
                      results_type::shorted_device, results_type::short_loop, results_type::dc_path,
                      results_type::ground_path, results_type::dangling_chain}) {
        EXPECT_TRUE(found(type).empty()) << "finding type " << type;
    }
}

} // namespace
