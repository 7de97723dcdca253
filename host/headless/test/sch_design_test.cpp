// The design model of a drawn and compiled schematic, read by the netlist output: the RC
// low-pass drawn from a design file with its simulation models, its components, pins and nets
// through the component queries, and the circuit netlist the generator writes from it.
#include "sch_design_fixture.h"

#include <lumenta/netlist/component_queries.h>
#include <lumenta/netlist/netlist_generator.h>
#include <lumenta/netlist/netlist_settings.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace sch_design_test;
namespace q = lumenta::XSpice_Util;

class SchDesign : public drawing_test {
protected:
    static std::string net_of(sdk::IComponent const& c, std::string const& pin) {
        return q::GetPinNetName(q::FindComponentPin(&c, pin).get());
    }
};

// Would catch: pins left off their nets or on the wrong one, nets named by the wrong object,
// the power objects not on GND, the component parameters or the model's parameters lost, the
// model not the part's current one.
TEST_F(SchDesign, TheDrawnRcAnswersTheComponentQueries) {
    auto const design = draw(csRcDesign);
    ASSERT_EQ(client_->message_boxes->shown, lines{});
    ASSERT_EQ(design->DM_Components().size(), 3U);
    EXPECT_EQ(design->DM_FileName(), "rc.SchDoc");
    ASSERT_EQ(design->DM_NetCount(), 3);

    struct pin_case {
        std::string designator, pin, net;
    };
    for (auto const& [designator, pin, net] : std::vector<pin_case>{{"V1", "1", "IN"},
                                                                    {"V1", "2", "GND"},
                                                                    {"R1", "1", "IN"},
                                                                    {"R1", "2", "OUT"},
                                                                    {"C1", "1", "OUT"},
                                                                    {"C1", "2", "GND"}}) {
        auto const c = find(*design, designator);
        ASSERT_TRUE(c) << designator;
        EXPECT_EQ(net_of(*c, pin), net) << designator << "-" << pin;
        EXPECT_EQ(q::FindComponentPin(c.get(), pin)->DM_PhysicalPartDesignator(), designator);
    }
    auto const r1 = find(*design, "R1");
    ASSERT_EQ(r1->DM_SubParts().size(), 1U);
    auto const part = r1->DM_SubParts().front();
    EXPECT_EQ(q::GetPartDesignator(part.get()), "R1");
    ASSERT_TRUE(q::FindParameter(part.get(), "VALUE"));
    EXPECT_EQ(q::FindParameter(part.get(), "VALUE")->value, "1k");
    auto const model = q::GetCurrentSimImplementation(part.get());
    ASSERT_TRUE(model);
    EXPECT_EQ(model, r1->DM_CurrentImplementation("SIM"));
    EXPECT_EQ(model->DM_Part(), part);
    EXPECT_EQ(q::GetSpicePrefix(model.get()), "R");
    EXPECT_EQ(q::FindParameter(model.get(), "Netlist")->value, "@DESIGNATOR %1 %2 @VALUE");
    EXPECT_EQ(q::MapTemplatePinToPartPin(model.get(), part.get(), "2", nullptr),
              q::FindPartPin(part.get(), "2"));

    // The nets: names, their own objects, pins in document order.
    std::vector<lines> nets;
    for (auto const& net : design->nets()) {
        lines members{net->DM_NetName(), std::to_string(net->DM_NetLabels().size()),
                      std::to_string(net->DM_PowerObjects().size()),
                      net->DM_IsPower() ? "power" : "signal"};
        for (auto const& pin : net->DM_Pins()) {
            members.push_back(pin->DM_PhysicalPartDesignator() + "-" + pin->DM_PinNumber());
            EXPECT_EQ(pin->DM_OwnerNet(), net);
        }
        nets.push_back(members);
    }
    EXPECT_EQ(nets, (std::vector<lines>{{"IN", "1", "0", "signal", "V1-1", "R1-1"},
                                        {"GND", "0", "2", "power", "V1-2", "C1-2"},
                                        {"OUT", "2", "0", "signal", "R1-2", "C1-1"}}));
    EXPECT_EQ(design->nets()[1]->DM_PowerObjects().front()->DM_Id(), "GND");
}

// Would catch: an unconnected pin given no net at all, a model without a pin map whose pins
// cannot be found, a component without a model given one.
TEST_F(SchDesign, AnOpenPinIsItsOwnNetAndModelsWithoutMapsTakeThePinNumbers) {
    auto const design =
        draw("<schematic><circuit>" + component("R", "R1", 0, "1k") +
             "<component type=\"Q\" typeid=\"1\" position=\"0,40\">" + two_pins("Q1") +
             "</component>" + ground(10, 0) + "</circuit></schematic>");
    auto const r1 = find(*design, "R1");
    ASSERT_TRUE(r1);
    EXPECT_EQ(net_of(*r1, "1"), "NetR1_1");
    EXPECT_EQ(net_of(*r1, "2"), "GND");
    auto const r1_model = r1->DM_CurrentImplementation("SIM");
    ASSERT_TRUE(r1_model);
    EXPECT_EQ(r1_model->DM_PortMap(), "(1:1)(2:2)");
    auto const q1 = find(*design, "Q1");
    ASSERT_TRUE(q1);
    EXPECT_TRUE(q1->DM_CurrentImplementation("SIM")) << "the importer gives every kind a model";
    EXPECT_EQ(q1->DM_CurrentImplementation("PCBLIB"), nullptr);
    EXPECT_EQ(design->DM_NetCount(), 4);
    // A component drawn without a model has none.
    auto bare = client_->server->SchObjectFactory(sdk::TObjectId::eSchComponent,
                                                  sdk::TObjectCreationMode::eCreate_Default);
    std::dynamic_pointer_cast<sdk::ISch_Component>(bare)->SetState_DesignatorText("U7");
    doc->RegisterSchObjectInContainer(bare);
    sch_design const again(*doc);
    auto const u7 = find(again, "U7");
    ASSERT_TRUE(u7);
    EXPECT_EQ(q::GetCurrentSimImplementation(u7->DM_SubParts().front().get()), nullptr);
    EXPECT_EQ(u7->DM_Pins().size(), 0U);
}

// Would catch: the bridge missing anything the generator reads (templates, values, nets, the
// ground), so the circuit netlist lacks a component line or writes the ground by its name.
TEST_F(SchDesign, TheGeneratorWritesTheDrawnRcsCircuitNetlist) {
    auto p = std::make_shared<project>();
    p->path = (dir / "rc.PrjPcb").string();
    p->output_path = (dir / "out").string();
    p->design = draw(csRcDesign);
    lumenta::TXSpiceNetlistSettings settings;
    settings.Import_FromParameters("Record=XSpiceNetlistView|TRAN_StopTime=0.005|Variable0=OUT");
    settings.SimIncludeLibs.clear();
    lumenta::TXSpiceNetlistGenerator generator(settings, p);
    generator.Generate();
    ASSERT_TRUE(generator.OutputStatus) << ::testing::PrintToString(client_->message_boxes->shown);
    std::string const circuit = read_file(dir / "out" / "rc.nti");
    EXPECT_NE(circuit.find("\r\n*Schematic Netlist:\r\nV1 IN 0 PULSE(0 5 0 1u 1u 10m 20m)\r\n"
                           "R1 IN OUT 1k\r\nC1 OUT 0 1u\r\n"),
              std::string::npos)
        << circuit;
}

} // namespace
