// The RC low-pass drawn from a design file into a headless schematic with its simulation
// models, the host the builder, importer and netlist generator see, and a project of the one
// drawn schematic: for the design-model tests and the run of its netlist; the builder's tests
// use its host alone.
#pragma once

#include "host/headless/sch_design.h"

#include "host/headless/sch_server.h"

#include <host/sdk/client.h>
#include <host/sdk/ui.h>
#include <host/sdk/workspace.h>
#include <lumenta/host_client.h>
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

namespace sch_design_test {

namespace fs = std::filesystem;
namespace sdk = host::sdk;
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
inline std::string two_pins(std::string const& designator) {
    return "<image><pin text=\"1\" position=\"-10,0\" length=\"3\" dir=\"180\"/>"
           "<pin text=\"2\" position=\"10,0\" length=\"3\" dir=\"0\"/>"
           "<shape type=\"line\" points=\"-7,0,7,0\"/><label text=\"" +
           designator + "\" position=\"0,-5\"/></image>";
}
inline std::string component(std::string const& type, std::string const& designator, int y,
                             std::string const& value) {
    return "<component type=\"" + type + "\" typeid=\"1\" position=\"0," + std::to_string(y) +
           "\">" + two_pins(designator) + "<parameter idx=\"0\" value=\"\"/>" +
           "<parameter idx=\"1\" name=\"VALUE\" value=\"" + value + "\"/></component>";
}
inline std::string net_label(std::string const& text, int x, int y) {
    return "<component type=\"NL\" typeid=\"4\" position=\"" + std::to_string(x) + "," +
           std::to_string(y) + "\"><image><label text=\"" + text + "\"/></image></component>";
}
inline std::string ground(int x, int y) {
    return "<component type=\"GROUND\" typeid=\"2\" position=\"" + std::to_string(x) + "," +
           std::to_string(y) + "\"/>";
}

// The RC low-pass: V1 PULSE(0 5 0 1u 1u 10m 20m) from IN to GND, R1 1k from IN to OUT, C1 1u
// from OUT to GND. IN is a wire from V1 to R1 named by one net label, OUT two net labels of one
// text, GND two ground symbols.
inline std::string const csRcDesign =
    "<schematic><circuit>" + component("V", "V1", 0, "PULSE(0 5 0 1u 1u 10m 20m)") +
    component("R", "R1", 40, "1k") + component("C", "C1", 80, "1u") +
    "<wire points=\"-10,0,-10,40\"/>" + net_label("IN", -10, 0) + ground(10, 0) +
    net_label("OUT", 10, 40) + net_label("OUT", -10, 80) + ground(10, 80) +
    "</circuit></schematic>";

inline std::string read_file(fs::path const& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Draws designs in a folder of the test's own.
class drawing_test : public ::testing::Test {
protected:
    drawing_test() {
        fs::remove_all(dir);
        fs::create_directories(dir);
        lumenta::SetHostClient(client_);
    }
    ~drawing_test() override {
        lumenta::SetHostClient(nullptr);
        fs::remove_all(dir);
    }
    drawing_test(drawing_test const&) = delete;
    drawing_test& operator=(drawing_test const&) = delete;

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

    fs::path dir = fs::temp_directory_path() /
                   ("host_sch_design_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::shared_ptr<client> client_ = std::make_shared<client>();
    std::shared_ptr<sch_document> doc;
    std::vector<std::string> plot_variables;
};

} // namespace sch_design_test
