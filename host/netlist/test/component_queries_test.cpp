// The questions asked of a schematic component: designators with their Spice prefix, the
// simulation model of a part, port maps and net names, on a design model in miniature.
#include <lumenta/netlist/component_queries.h>

#include "fake_design.h"

#include <lumenta/netlist/xspice_util.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace lumenta;
using namespace lumenta_netlist_test;
namespace xu = lumenta::XSpice_Util;

// Appends to the part's list, so the order of calls is the order in which the lookups meet the
// models. The returned pointer is the one stored in the part, which lets a test check which model
// was chosen and not merely that one was found.
std::shared_ptr<fake_implementation> model(std::shared_ptr<fake_part> const& part, std::string type,
                                           std::string name, bool current) {
    auto m = std::make_shared<fake_implementation>();
    m->type = std::move(type);
    m->name = std::move(name);
    m->current = current;
    m->part = part;
    part->implementations.push_back(m);
    return m;
}

TEST(ComponentQueries, DesignatorTakesTheSpicePrefixWhenItStartsDifferently) {
    struct row {
        char const* prefix;
        char const* designator;
        char const* letter;
        char const* expected;
        bool error;
        char const* why;
    };
    // The prefix goes in front only when its first character differs from the designator's. X
    // against U gives XU1, while QN against Q1 matches on Q, so the N is never looked at and Q1
    // stays as it is. The part's letter goes on at the end: X + U1 + B = XU1B.
    row const rows[] = {
        {"X", "U1", "", "XU1", false, "prefix put in front"},
        {"R", "R5", "", "R5", false, "same first letter"},
        {"r", "R5", "", "R5", false, "first letters compared in any case"},
        {"QN", "Q1", "", "Q1", false, "only the prefix's first character counts"},
        {"X", "U1", "B", "XU1B", false, "the part's letter of a multi-part component"},
        {"", "R5", "", "R5", true, "no prefix: still formed, with the error"},
        {"X", "", "", "", false, "no designator: no prefix alone"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        auto part = part_with_model(r.designator, r.prefix);
        part->letter = r.letter;
        // Starts as non-empty text so that a successful call must clear it; a query that wrote the
        // error only on failure would leave "stale" behind and fail the comparison with "".
        std::string error = "stale";
        EXPECT_EQ(xu::GetSimDesignator(part->implementations[0].get(), error), r.expected);
        EXPECT_EQ(error, r.error ? "No Spice Prefix specified for SIM Model" : "");
        // Set again because the call above has overwritten it, and the part form must clear it by
        // itself.
        error = "stale";
        EXPECT_EQ(xu::GetPartDesignator(part.get(), error), r.expected);
        // Only the presence of an error is compared for the part form. Its text is checked in the
        // next test, on a part with no current model.
        EXPECT_EQ(!error.empty(), r.error);
        EXPECT_EQ(xu::GetPartDesignator(part.get()), r.expected);
        EXPECT_EQ(xu::GetImplementationPartDesignator(part->implementations[0].get()), r.expected);
    }
}

TEST(ComponentQueries, TheSimulationModelOfAPart) {
    // Held by a shared pointer because model() stores that pointer in each model as the way back
    // to its part.
    auto const holder = std::make_shared<fake_part>();
    fake_part& part = *holder;
    part.designator = "U1";
    // The order and flags leave one right answer: the first model is current but not of type SIM,
    // the second is SIM but not current, so the third is the first to meet both conditions, with
    // its type in lower case. The fourth comes last so that pop_back can take it away later.
    auto const pcb = model(holder, "PCBLIB", "SOIC8", true);
    auto const first = model(holder, "SIM", "AdvancedSimOpamp", false);
    auto const second = model(holder, "sim", "LM741", true);
    auto const named = model(holder, "SIM", "advancedsim_opamp", false);
    EXPECT_EQ(xu::GetCurrentSimImplementation(&part), second)
        << "the first current one of type SIM in any case; other types are passed over";
    EXPECT_EQ(xu::FindSimImplementation(&part, "AdvancedSim"), named)
        << "a name beginning with the asked name and _ wins over the current one";
    // Removes the advancedsim_opamp model. With no name beginning with AdvancedSim_ left, the
    // search falls back to the current simulation model.
    part.implementations.pop_back();
    EXPECT_EQ(xu::FindSimImplementation(&part, "AdvancedSim"), second)
        << "AdvancedSimOpamp has no _ after the name: the current model is taken";

    // The part's prefix is its current model's, so a designator asked through another model
    // of the part still carries the current model's prefix.
    first->parameters.push_back({"Spice Prefix", "Q"});
    // The parameter name is in lower case here and capitalised on the other model, so both lookups
    // below must ignore case. U1 begins with neither Q nor X, so whichever prefix is used shows in
    // the result.
    second->parameters.push_back({"spice prefix", "X"});
    EXPECT_EQ(xu::GetSpicePrefix(first.get()), "Q");
    EXPECT_EQ(xu::GetPartSpicePrefix(&part), "X");
    std::string error;
    // This form takes the prefix of the model it is given, hence QU1. The next one goes from the
    // model to its part and on to the part's current model, hence XU1 from the same argument.
    EXPECT_EQ(xu::GetSimDesignator(first.get(), error), "QU1");
    EXPECT_EQ(xu::GetImplementationPartDesignator(first.get()), "XU1");
    EXPECT_EQ(xu::GetModelName(second.get()), "LM741");

    auto const none = std::make_shared<fake_part>();
    none->designator = "R1";
    (void)model(none, "SIM", "R", false);
    // Being the only simulation model is not enough: without the current flag it is not chosen.
    // The part then has no prefix either, so the designator comes back bare, together with the
    // error.
    EXPECT_EQ(xu::GetCurrentSimImplementation(none.get()), nullptr) << "no model is current";
    EXPECT_EQ(xu::GetPartDesignator(none.get(), error), "R1");
    EXPECT_EQ(error, "No Spice Prefix specified for SIM Model");
}

TEST(ComponentQueries, ParametersOfModelAndPart) {
    auto part = part_with_model("R1", "R");
    // Two entries whose names differ only in case, with different values, so the value found tells
    // which entry was taken.
    part->parameters = {{"Value", "1k"}, {"VALUE", "2k"}};
    fake_implementation& m = *part->implementations[0];
    m.parameters.push_back({"Temperature", "27"});
    auto const found = xu::FindParameter(part.get(), "value");
    // Stops the test here if nothing was found, since the next line dereferences the result.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value, "1k") << "the first of that name in any case";
    EXPECT_FALSE(xu::FindParameter(part.get(), "Tolerance"));

    struct row {
        char const* name;
        bool exists;
        char const* why;
    };
    // The last three names are in neither parameter list filled above, yet they count as existing,
    // so a lookup in the lists alone would not be enough.
    row const rows[] = {
        {"temperature", true, "on the model"},
        {"Value", true, "on the model's part"},
        {"Tolerance", false, "on neither"},
        {"Designator", true, "formed by the netlist output"},
        {"model", true, "formed by the netlist output"},
        {"ModelLocation", true, "formed by the netlist output"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(xu::SimParameterExists(&m, r.name), r.exists);
    }
}

TEST(ComponentQueries, PortMapsGiveTheSchematicPin) {
    auto part = part_with_model("U1", "X");
    auto const a = labelled_net("A");
    auto const p1 = add_pin(*part, "1", a);
    auto const p2 = add_pin(*part, "2", a);
    auto const pa1 = add_pin(*part, "a1", a);
    fake_implementation& m = *part->implementations[0];
    // Holds the same single part, so the part form and the component form must agree on every row
    // below.
    fake_component component;
    component.parts.push_back(part);
    struct row {
        char const* map;
        char const* model_pin;
        std::shared_ptr<fake_item> expected;
        char const* why;
    };
    // Each pair reads (schematic pin:model pin), and the question goes from right to left: in (1 :
    // A)(2:B), asking for A gives pin 1. In (9:A)(2:A) both pairs match A, but the part has no pin
    // 9, so the search goes on to the next pair and gives pin 2.
    row const rows[] = {
        {"(1 : A)(2:B)", "A", p1, "blanks around the fields are ignored"},
        {"(1 : A)(2:B)", "b", p2, "model pin ids compared in any case"},
        {"(1 : A)(2:B)", "C", nullptr, "not in the map"},
        {"(A1:IN)", "IN", pa1, "pin numbers compared in any case"},
        {"(9:A)(2:A)", "A", p2, "a listed pin the part lacks is passed over"},
        {"(1:A", "A", nullptr, "no closing parenthesis: an empty id"},
        {"(1 A)", "A", nullptr, "no colon: the pin number is empty"},
        {"1:A)", "A", nullptr, "no opening parenthesis: no pair"},
        {"", "A", nullptr, "empty map"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // The passed parameter list is null in both calls below, so the map is read from the model
        // itself.
        m.port_map = r.map;
        EXPECT_EQ(xu::MapTemplatePinToPartPin(&m, part.get(), r.model_pin, nullptr), r.expected);
        EXPECT_EQ(xu::MapTemplatePinToComponentPin(&m, &component, r.model_pin, nullptr),
                  r.expected);
    }

    // A parameter list brings its own map, and without a "Port Map" entry maps nothing.
    m.port_map = "(1:A)";
    // The model's own map would give pin 1 for A. The null result from the empty list shows that
    // there is no falling back to it once a list is passed, and the entry added next leads to pin
    // 2 instead.
    TParameterDataList list;
    EXPECT_EQ(xu::MapTemplatePinToPartPin(&m, part.get(), "A", &list), nullptr);
    list.AddParameter("Port Map", "(2:A)");
    EXPECT_EQ(xu::MapTemplatePinToPartPin(&m, part.get(), "A", &list), p2);
    EXPECT_EQ(xu::MapTemplatePinToComponentPin(&m, &component, "A", &list), p2);

    EXPECT_EQ(xu::MapTemplatePinToPartPin(nullptr, part.get(), "A", nullptr), nullptr);
    EXPECT_EQ(xu::MapTemplatePinToPartPin(&m, nullptr, "A", nullptr), nullptr);
    EXPECT_EQ(xu::MapTemplatePinToComponentPin(&m, nullptr, "A", nullptr), nullptr);
    EXPECT_EQ(xu::FindPartPin(part.get(), "A1"), pa1);
    EXPECT_EQ(xu::FindComponentPin(&component, "3"), nullptr);
}

TEST(ComponentQueries, ThePartFormTakesThePinOfThePartInHand) {
    // The model's part holds the pins of both parts; the map lists model pin 1 for schematic
    // pins 1 (on part 2) and 8 (on part 1).
    auto owner = part_with_model("U1", "X", "(1:1)(8:1)");
    auto const n = labelled_net("N");
    // Kept only through the owner's pin list, where it is pins[0] because it was added first.
    add_pin(*owner, "1", n)->part_id = 2;
    auto const p8 = add_pin(*owner, "8", n);
    fake_implementation const& m = *owner->implementations[0];
    // Has no pins of its own. Its part number alone picks pin 1 from the pins of the model's part,
    // whereas asking with the owner passes over that pair and reaches pin 8.
    fake_part second;
    second.part_id = 2;
    EXPECT_EQ(xu::MapTemplatePinToPartPin(&m, owner.get(), "1", nullptr), p8);
    EXPECT_EQ(xu::MapTemplatePinToPartPin(&m, &second, "1", nullptr), owner->pins[0]);

    // A pin only another part of the component has is found by the component form alone.
    auto other = std::make_shared<fake_part>();
    other->designator = "U1";
    other->part_id = 3;
    auto const p3 = add_pin(*other, "3", n);
    fake_component component;
    component.parts = {owner, other};
    // Linked to its part but not entered in the part's list of models; the mapping needs only the
    // model's map and its part.
    fake_implementation m3;
    m3.port_map = "(3:OUT)";
    m3.part = owner;
    EXPECT_EQ(xu::MapTemplatePinToPartPin(&m3, owner.get(), "OUT", nullptr), nullptr);
    EXPECT_EQ(xu::MapTemplatePinToComponentPin(&m3, &component, "OUT", nullptr), p3);
}

TEST(ComponentQueries, TheNetNameOfAPin) {
    struct row {
        char const* why;
        std::function<void(fake_item&, fake_net&)> make;
        char const* expected;
    };
    std::vector<std::shared_ptr<fake_item>> keep; // the net holds its pins weakly
    // Puts the pin in keep before handing out the weak pointer; otherwise the pin would be
    // destroyed on return and the net would hold an expired entry.
    auto other_pin = [&keep](char const* designator, char const* id) {
        auto p = std::make_shared<fake_item>();
        p->designator = designator;
        p->id = id;
        keep.push_back(p);
        return std::weak_ptr<sdk::INetItem>(p);
    };
    // Most rows set two competing sources, and the expected name shows which one wins: flattened
    // name over label, label over power object, port over pin, pin over sheet entry, sheet entry
    // over number. A number is padded with zeros to four digits, so 3 gives N0003. A pin gives Net
    // + R1 + _ + 1, and the underscore goes when the pin has no name.
    row const rows[] = {
        {"an unnamed net takes its number in four digits",
         [](fake_item&, fake_net& n) { n.number = 3; }, "N0003"},
        {"a longer number is not cut", [](fake_item&, fake_net& n) { n.number = 12345; }, "N12345"},
        {"a power object only",
         [](fake_item&, fake_net& n) { n.power_objects.push_back(named_item("GND")); }, "GND"},
        {"the net label before the power object",
         [](fake_item&, fake_net& n) {
             n.power_objects.push_back(named_item("GND"));
             n.labels.push_back(named_item("OUT"));
             // A second label, to show that the first one in the list is used.
             n.labels.push_back(named_item("OTHER"));
         },
         "OUT"},
        {"a port before the pins",
         [&](fake_item&, fake_net& n) {
             n.ports.push_back(named_item("P1"));
             n.pins.push_back(other_pin("R1", "1"));
         },
         "P1"},
        {"the first pin's designator and name, before a sheet entry",
         [&](fake_item&, fake_net& n) {
             n.pins.push_back(other_pin("R1", "1"));
             n.sheet_entries.push_back(named_item("S"));
         },
         "NetR1_1"},
        {"a pin without a name",
         [&](fake_item&, fake_net& n) { n.pins.push_back(other_pin("C2", "")); }, "NetC2"},
        {"a sheet entry",
         [](fake_item&, fake_net& n) {
             n.sheet_entries.push_back(named_item("SE"));
             // Without the sheet entry the name would be N0004, so SE proves that the entry comes
             // before the number.
             n.number = 4;
         },
         "SE"},
        {"the flattened name when the host knows one",
         [](fake_item& pin, fake_net& n) {
             n.labels.push_back(named_item("OUT"));
             // A separate net with nothing on it. The label sits on the ordinary net, so the
             // expected name can come only from the pin's flattened name.
             pin.flattened_net = std::make_shared<fake_net>();
             pin.flattened_name = "U1_OUT";
         },
         "U1_OUT"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // A new net and pin for each row, so nothing set by one row can decide the name in the
        // next.
        auto const net = std::make_shared<fake_net>();
        fake_item pin;
        pin.net = net;
        r.make(pin, *net);
        EXPECT_EQ(xu::GetPinNetName(&pin), r.expected);
    }
    fake_item loose;
    loose.net_name = "NetR9_2";
    EXPECT_EQ(xu::GetPinNetName(&loose), "NetR9_2") << "no net: the pin's own net name";
    EXPECT_EQ(xu::GetPinNetName(nullptr), "");
}

TEST(ComponentQueries, AbsentObjectsGiveNothing) {
    // Even with no model to ask, the error text must be cleared and not left as it was.
    std::string error = "stale";
    EXPECT_EQ(xu::GetSimDesignator(nullptr, error), "");
    EXPECT_EQ(error, "");
    EXPECT_EQ(xu::GetPartDesignator(nullptr), "");
    EXPECT_EQ(xu::GetImplementationPartDesignator(nullptr), "");
    EXPECT_EQ(xu::GetModelName(nullptr), "");
    EXPECT_EQ(xu::GetSpicePrefix(nullptr), "");
    EXPECT_EQ(xu::GetPartSpicePrefix(nullptr), "");
    EXPECT_EQ(xu::GetCurrentSimImplementation(nullptr), nullptr);
    EXPECT_EQ(xu::FindSimImplementation(nullptr, "AdvancedSim"), nullptr);
    EXPECT_FALSE(xu::FindParameter(nullptr, "Value"));
    EXPECT_FALSE(xu::SimParameterExists(nullptr, "Value"));
    EXPECT_EQ(xu::FindPartPin(nullptr, "1"), nullptr);
    EXPECT_EQ(xu::FindComponentPin(nullptr, "1"), nullptr);
    // The model exists here, but the way to a designator runs through its part, so the result is
    // empty as it is for a null model.
    fake_implementation orphan; // a model without a part
    EXPECT_EQ(xu::GetSimDesignator(&orphan, error), "");
    EXPECT_EQ(xu::GetImplementationPartDesignator(&orphan), "");
}

TEST(ComponentQueries, DoubleBarsComeBackFromTheCaronZ) {
    // The literal is split because a hex escape in C++ takes in every hex digit that follows, and
    // b is one: written together, it would be read as part of the escape. Single bars in the input
    // stay single.
    EXPECT_EQ(xu::ExpandDoubleBar("?IC|a\xC5\xBD"
                                  "b|"),
              "?IC|a||b|");
    EXPECT_EQ(xu::ExpandDoubleBar("\xC5\xBD\xC5\xBD"), "||||");
    // The last character shares its first byte, C5, with the caron Z and differs only in the
    // second, so both bytes have to be compared. The percent and at signs pass through untouched.
    EXPECT_EQ(xu::ExpandDoubleBar("R%1 %2 @VALUE \xC5\xBC"), "R%1 %2 @VALUE \xC5\xBC")
        << "no caron Z: unchanged, a neighbouring letter too";
}

} // namespace
