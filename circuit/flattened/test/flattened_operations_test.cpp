// Creating devices with extra values and override model cards through the flattened circuit.
#include "granite/circuit/flattened/devices_impl/container.h"
#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/expansion/device.h"
#include "granite/circuit/flattened/flattened.h"
#include "granite/circuit/flattened/subcircuit.h"

#include <granite/util/status.h>

#include <boost/any.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using granite::circuit::devices;
using granite::circuit::flattened;
using granite::circuit::id;
using granite::circuit::expansion::full_device;

// Keeps the extra values it was set up with, as integers, in the order they came.
class valued : public granite::circuit::device {
public:
    // Leaves values alone and only counts, so the sum taken in the first test can show one init
    // per device beside its extra_init.
    void init(granite::circuit::expansion::device const& /*expanded*/, granite::status& status,
              flattened& /*circuit*/) override {
        ++inits;
        static_cast<void>(status);
    }
    // The number of values passed picks the overload. Each one assigns the whole vector instead of
    // appending, so its size equals the number of values of the last call. any_cast<int> throws
    // boost::bad_any_cast for any other held type, so callers must pass plain ints.
    void extra_init(granite::circuit::expansion::device const& /*expanded*/,
                    granite::status& /*status*/, flattened& /*circuit*/,
                    boost::any const& first) override {
        values = {boost::any_cast<int>(first)};
    }
    void extra_init(granite::circuit::expansion::device const& /*expanded*/,
                    granite::status& /*status*/, flattened& /*circuit*/, boost::any const& first,
                    boost::any const& second) override {
        values = {boost::any_cast<int>(first), boost::any_cast<int>(second)};
    }
    void extra_init(granite::circuit::expansion::device const& /*expanded*/,
                    granite::status& /*status*/, flattened& /*circuit*/, boost::any const& first,
                    boost::any const& second, boost::any const& third) override {
        values = {boost::any_cast<int>(first), boost::any_cast<int>(second),
                  boost::any_cast<int>(third)};
    }
    int inits = 0;
    std::vector<int> values;
};

// Registration is static and outlives a single test, so each test that needs the type calls this
// and can run alone or in any order. Only the duplicate error is swallowed; any other exception
// still fails the test.
void register_valued() {
    try {
        devices::register_device<valued>("fo_valued");
    } catch (granite::circuit::duplicate_device_type const&) {
        // registered by an earlier test of this process
    }
}

// Pins are pairs of net and pin name: net a on pin p, ground 0 on pin n. Devices built here differ
// only in name and therefore share both nets.
full_device expanded_named(std::string const& name) {
    full_device expanded(name, "");
    expanded.master = "ignored_master"; // the caller's type argument decides
    expanded.pins = {{"a", "p"}, {"0", "n"}};
    return expanded;
}

TEST(flattened_operations, devices_get_one_two_or_three_values_in_order) {
    register_valued();
    flattened circuit;
    granite::status status;
    boost::any const one = 1;
    boost::any const two = 2;
    boost::any const three = 3;

    full_device const d1 = expanded_named("d1");
    full_device const d2 = expanded_named("d2");
    full_device const d3 = expanded_named("d3");
    // The values go in falling order, so a sorted or reversed hand-over would show: two, one must
    // arrive as {2, 1} and three, two, one as {3, 2, 1}.
    auto* v1 = dynamic_cast<valued*>(circuit.create_device(status, "fo_valued", &d1, one));
    auto* v2 = dynamic_cast<valued*>(circuit.create_device(status, "fo_valued", &d2, two, one));
    auto* v3 =
        dynamic_cast<valued*>(circuit.create_device(status, "fo_valued", &d3, three, two, one));
    // These stop the test on null, since the checks below dereference the pointers. Null means
    // that creation failed or that the device is not a valued.
    ASSERT_NE(v1, nullptr);
    ASSERT_NE(v2, nullptr);
    ASSERT_NE(v3, nullptr);
    EXPECT_EQ(v1->values, (std::vector<int>{1}));
    EXPECT_EQ(v2->values, (std::vector<int>{2, 1}));
    EXPECT_EQ(v3->values, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(v1->inits + v2->inits + v3->inits, 3) << "init before the extra values";
    EXPECT_EQ(v2->get_type_name(), "fo_valued");
    EXPECT_FALSE(status.failed());

    // Each device is entered like a plain one: its name, its nets and connections.
    id const d2_id = circuit.get_names().lookup_id(id::evDevice, "d2");
    ASSERT_FALSE(d2_id.empty());
    EXPECT_EQ(v2->get_id(), d2_id);
    // One connection for each of the two pins in expanded_named.
    EXPECT_EQ(circuit.get_topology_graph().find_device(d2_id).get_num_connections(), 2U);
    // Three devices with two pins each make six connections but reach the same two nets.
    EXPECT_EQ(circuit.get_topology_graph().get_num_nets(), 2U) << "a and ground";
    EXPECT_EQ(circuit.get_devices().find_container("fo_valued")->size(), 3U);

    // A type without a container: no device, but the name is registered.
    full_device const lost = expanded_named("lost");
    // Runs each overload once against a type that was never registered. The name lost is reused on
    // each pass, so a repeated name must not raise an error either.
    for (int count = 1; count <= 3; ++count) {
        granite::circuit::device* made = nullptr;
        if (count == 1) {
            made = circuit.create_device(status, "fo_nothing", &lost, one);
        } else if (count == 2) {
            made = circuit.create_device(status, "fo_nothing", &lost, one, two);
        } else {
            made = circuit.create_device(status, "fo_nothing", &lost, one, two, three);
        }
        EXPECT_EQ(made, nullptr) << count << " values";
    }
    EXPECT_FALSE(circuit.get_names().lookup_id(id::evDevice, "lost").empty());
    EXPECT_FALSE(status.failed()) << "reporting is the caller's";
}

// Calls the device table directly instead of create_device, so the test itself has to supply the
// id that the circuit would otherwise register.
TEST(flattened_operations, devices_add_device_passes_copies_of_two_and_three_values) {
    register_valued();
    flattened circuit;
    granite::status status;
    full_device const d = expanded_named("dd");
    id const dd = circuit.get_names().get_map(id::evDevice).add_name("dd");
    // These are not const, unlike in the test above, so a callee that took them by reference could
    // change them; the check on first guards against that.
    boost::any first = 7;
    boost::any second = 8;
    boost::any third = 9;
    auto* two = dynamic_cast<valued*>(
        circuit.get_devices().add_device("fo_valued", dd, d, status, circuit, first, second));
    // Uses the same id as the call before. The first device is read again after this one is made,
    // so it has to stay in place when its container grows.
    auto* three = dynamic_cast<valued*>(circuit.get_devices().add_device(
        "fo_valued", dd, d, status, circuit, first, second, third));
    ASSERT_NE(two, nullptr);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(two->values, (std::vector<int>{7, 8}));
    EXPECT_EQ(three->values, (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(boost::any_cast<int>(first), 7) << "the caller's values are left alone";
    EXPECT_EQ(circuit.get_devices().add_device("fo_nothing", dd, d, status, circuit, first, second),
              nullptr);
}

TEST(flattened_operations, override_cards_refine_a_base_card_under_a_subcircuit) {
    flattened circuit;
    granite::circuit::subcircuit root;
    circuit.add_subcircuit("", root);
    granite::circuit::subcircuit inner;
    // Set before the subcircuit is added, so that the scope the circuit holds for x1 already has w
    // when the card looks it up.
    inner.scope.set_param("w", 2.0, false);
    circuit.add_subcircuit("x1", inner, "");

    auto& model_names = circuit.get_names().get_map(id::evModel);
    id const base_id = model_names.add_name("nch");
    granite::circuit::model_base* base = circuit.get_models().create_model_base(base_id, 2);
    ASSERT_NE(base, nullptr);

    // The arguments are the card's own name, the base model's name and the subcircuit whose scope
    // the card resolves in. Base model and subcircuit must exist first, hence the set-up order
    // above.
    granite::circuit::model_override* card = circuit.create_model_override("x1.nch", "nch", "x1");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->get_parent(), base);
    EXPECT_EQ(card->get_name(), "x1.nch");
    id const card_id = circuit.get_names().lookup_id(id::evModel, "x1.nch");
    EXPECT_EQ(circuit.get_models().find_model(card_id), card);
    ASSERT_NE(card->get_scope().get_parent(), nullptr) << "resolved under x1";
    EXPECT_EQ(card->get_scope().get_parent()->get_double("w"), 2.0);

    // An unregistered parent subcircuit leaves the card without a parent scope.
    granite::circuit::model_override* loose = circuit.create_model_override("y.nch", "nch", "y");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->get_scope().get_parent(), nullptr);
    EXPECT_TRUE(circuit.get_names().lookup_id(id::evSubcircuit, "y").empty())
        << "the subcircuit name is only looked up";

    // x1.nch was registered by the first call, so the same name is refused although the other
    // arguments are valid.
    EXPECT_THROW(static_cast<void>(circuit.create_model_override("x1.nch", "nch", "x1")),
                 granite::circuit::duplicate_id);
    EXPECT_THROW(static_cast<void>(circuit.create_model_override("z.pch", "pch", "x1")),
                 granite::circuit::invalid_id)
        << "a parent model the circuit does not hold";
    EXPECT_TRUE(circuit.get_names().lookup_id(id::evModel, "pch").empty())
        << "the parent model name is only looked up";
    // x1.nch is a known model but itself an override, so cards cannot be chained.
    EXPECT_THROW(static_cast<void>(circuit.create_model_override("z.two", "x1.nch", "x1")),
                 granite::circuit::invalid_id)
        << "a parent that is no base card";
}

TEST(flattened_operations, the_report_lists_subcircuits_by_name) {
    flattened circuit;
    granite::circuit::subcircuit record;
    circuit.add_subcircuit("", record);
    // Neither sorted nor parent first: a.x1 comes before a. The expected order compares
    // characters, not numbers, so x10 precedes x9 because 1 sorts before 9.
    for (char const* name : {"x9", "b", "x10", "a.x1", "a"}) {
        circuit.add_subcircuit(name, record, "");
    }
    std::ostringstream os;
    circuit.dump_report(os);
    std::string const text = os.str();
    std::size_t const start = text.find("Subcircuits\n===========\n");
    // Must stop here: substr with npos as its start would throw.
    ASSERT_NE(start, std::string::npos);
    std::istringstream section(text.substr(start));
    std::string line;
    std::vector<std::string> names;
    // Two reads skip the heading and its underline. The loop then runs to the blank line that
    // closes the section.
    std::getline(section, line);
    std::getline(section, line);
    while (std::getline(section, line) && !line.empty()) {
        // The name ends at the first space. The root's line starts with that space, so it yields
        // an empty name yet is not an empty line and does not end the loop.
        names.push_back(line.substr(0, line.find(' ')));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"", "a", "a.x1", "b", "x10", "x9"}));
}

} // namespace
