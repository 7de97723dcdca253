// The design model of a drawn and compiled schematic, read by the netlist output: the RC
// low-pass drawn from a design file with its simulation models, its components, pins and nets
// through the component queries, and the circuit netlist the generator writes from it.
#include "host/headless/sch_design.h"

#include "host/headless/sch_server.h"

#include <host/sdk/client.h>
#include <host/sdk/ui.h>
#include <host/sdk/workspace.h>
#include <lumenta/host_client.h>
#include <lumenta/netlist/component_queries.h>
#include <lumenta/netlist/netlist_generator.h>
#include <lumenta/netlist/netlist_settings.h>
#include <lumenta/rt_lumenta.h>
#include <lumenta/sch_builder.h>
#include <lumenta/sch_sim_import.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace sdk = host::sdk;
namespace q = lumenta::XSpice_Util;
using host::headless::sch_design;
using host::headless::sch_document;
using host::headless::sch_server;
using lines = std::vector<std::string>;

class boxes : public sdk::IMessageBoxes {
public:
    sdk::et_answer ShowMessage(sdk::et_message_box, std::string_view,
                               std::string_view text) override {
        shown.emplace_back(text);
        return sdk::et_answer::ok;
    }
    std::vector<std::string> shown;
};

// The host as the builder, the model importer and the generator see it.
class client : public sdk::IClient {
public:
    std::shared_ptr<sdk::IServerModule> GetServerModuleByName(std::string_view name) override {
        return name == "SCH" ? server : nullptr;
    }
    bool StartServer(std::string_view) override { return false; }
    std::string GetDocumentKindFromDocumentPath(std::string_view) override { return "UNKNOWN"; }
    std::string SpecialFolder_ExportPreferences() override { return {}; }
    std::string PluginFolder(std::string_view) override { return "/plugins"; }
    void* LoadHostLibrary(std::string_view) override { return nullptr; }
    void* FindHostEntry(void*, std::string_view) override { return nullptr; }
    void BeginCursor(int) override {}
    void EndCursor() override {}
    std::shared_ptr<sdk::IProcessLauncher> ProcessLauncher() override { return nullptr; }
    std::shared_ptr<sdk::IWorkspace> Workspace() override { return nullptr; }
    std::shared_ptr<sdk::IStatusBar> StatusBar() override { return nullptr; }
    std::shared_ptr<sdk::IMessageBoxes> MessageBoxes() override { return message_boxes; }
    std::shared_ptr<sdk::IOptionsManager> OptionsManager() override { return nullptr; }
    std::shared_ptr<sdk::IOutputJob> OutputJob() override { return nullptr; }

    std::shared_ptr<sch_server> server = std::make_shared<sch_server>();
    std::shared_ptr<boxes> message_boxes = std::make_shared<boxes>();
};

// A compiled project of the one drawn schematic.
class project : public sdk::IProject {
public:
    std::string DM_ProjectFullPath() const override { return path; }
    std::string DM_GetOutputPath() const override { return output_path; }
    std::vector<std::string> DM_LogicalDocumentPaths() const override { return {}; }
    void DM_AddGeneratedDocument(std::string_view) override {}
    std::string DM_ProjectFileName() const override { return fs::path(path).filename().string(); }
    std::vector<std::shared_ptr<sdk::IDocument>> DM_PhysicalDocuments() const override {
        return {design};
    }
    std::shared_ptr<sdk::IDocument> DM_DesignLevelDocument() const override { return design; }

    std::string path;
    std::string output_path;
    std::shared_ptr<sch_design> design;
};

// A two-pin symbol: pin 1 connects at -10,0 and pin 2 at 10,0 from the component.
std::string two_pins(std::string const& designator) {
    return "<image><pin text=\"1\" position=\"-10,0\" length=\"3\" dir=\"180\"/>"
           "<pin text=\"2\" position=\"10,0\" length=\"3\" dir=\"0\"/>"
           "<shape type=\"line\" points=\"-7,0,7,0\"/><label text=\"" +
           designator + "\" position=\"0,-5\"/></image>";
}
std::string component(std::string const& type, std::string const& designator, int y,
                      std::string const& value) {
    return "<component type=\"" + type + "\" typeid=\"1\" position=\"0," + std::to_string(y) +
           "\">" + two_pins(designator) + "<parameter idx=\"0\" value=\"\"/>" +
           "<parameter idx=\"1\" name=\"VALUE\" value=\"" + value + "\"/></component>";
}
std::string net_label(std::string const& text, int x, int y) {
    return "<component type=\"NL\" typeid=\"4\" position=\"" + std::to_string(x) + "," +
           std::to_string(y) + "\"><image><label text=\"" + text + "\"/></image></component>";
}
std::string ground(int x, int y) {
    return "<component type=\"GROUND\" typeid=\"2\" position=\"" + std::to_string(x) + "," +
           std::to_string(y) + "\"/>";
}

// The RC low-pass: V1 PULSE(0 5 0 1u 1u 10m 20m) from IN to GND, R1 1k from IN to OUT, C1 1u
// from OUT to GND. IN is a wire from V1 to R1 named by one net label, OUT two net labels of one
// text, GND two ground symbols.
std::string const csRcDesign =
    "<schematic><circuit>" + component("V", "V1", 0, "PULSE(0 5 0 1u 1u 10m 20m)") +
    component("R", "R1", 40, "1k") + component("C", "C1", 80, "1u") +
    "<wire points=\"-10,0,-10,40\"/>" + net_label("IN", -10, 0) + ground(10, 0) +
    net_label("OUT", 10, 40) + net_label("OUT", -10, 80) + ground(10, 80) +
    "</circuit></schematic>";

std::string read_file(fs::path const& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SchDesign : public ::testing::Test {
protected:
    SchDesign() {
        fs::remove_all(dir);
        fs::create_directories(dir);
        lumenta::SetHostClient(client_);
    }
    ~SchDesign() override {
        lumenta::SetHostClient(nullptr);
        fs::remove_all(dir);
    }
    SchDesign(SchDesign const&) = delete;
    SchDesign& operator=(SchDesign const&) = delete;

    // Draws the design with its simulation models, as the importer does, and compiles it.
    std::shared_ptr<sch_design> draw(std::string const& xml) {
        auto const design = lumenta::LoadSchematicText(xml, (dir / "rc.xml").string());
        doc = client_->server->NewDocument((dir / "rc.SchDoc").string());
        lumenta::TSchSimImporter importer((dir / "rc.SchDoc").string());
        lumenta::ImportWires(*doc, design);
        lumenta::ImportComponents(
            *doc, design,
            [&](sdk::ISch_Component& c, lumenta::TXMLComponentType const& e,
                std::vector<std::string>& plot) {
                std::string value;
                importer.CreateSimModel(c, e, value, plot);
            },
            plot_variables);
        return std::make_shared<sch_design>(*doc);
    }
    // The component of the designator, or null.
    static std::shared_ptr<sdk::IComponent> find(sch_design const& d, std::string const& name) {
        for (auto const& c : d.DM_Components()) {
            if (c->DM_PhysicalDesignator() == name) {
                return c;
            }
        }
        return nullptr;
    }
    static std::string net_of(sdk::IComponent const& c, std::string const& pin) {
        return q::GetPinNetName(q::FindComponentPin(&c, pin).get());
    }

    fs::path dir = fs::temp_directory_path() /
                   ("host_sch_design_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::shared_ptr<client> client_ = std::make_shared<client>();
    std::shared_ptr<sch_document> doc;
    std::vector<std::string> plot_variables;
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
