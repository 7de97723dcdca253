#include "lumenta/design_import.h"

#include "lumenta/errors.h"
#include "lumenta/host_client.h"
#include "lumenta/import_command.h"
#include "lumenta/main_voltaic.h"
#include "lumenta/sch_sim_import.h"

#include "fake_viewer.h"

#include <host/headless/sch_server.h>

#include <host/sdk/command_launcher.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace lumenta_test;

// Reads bytes unchanged, so "\r\n" endings can be compared exactly. A file that cannot be opened
// gives "", the same as an empty file, so a check against "" does not by itself show that the file
// exists.
std::string read(fs::path const& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces any earlier content. The stream is a temporary that closes at the end of the statement,
// so the text has been handed to the file system before the caller goes on to import it.
void write(fs::path const& p, std::string const& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// A document that writes its kind into its file on each save, so that what the import saved
// can be seen on disk.
class saving_document : public fake_document {
public:
    using fake_document::fake_document;
    std::string FileName() const override { return file_; }
    void SetFileName(std::string_view p) override { file_ = p; }
    // The base is called first, so a refused save has still passed through it; its result is
    // dropped and refuse_save alone decides the answer.
    bool DoFileSave(std::string_view kind) override {
        (void)fake_document::DoFileSave(kind);
        if (refuse_save) {
            return false;
        }
        // The kind itself becomes the content: a project saved as "ASCII" leaves a file holding
        // just those five letters.
        write(file_, std::string(kind));
        return true;
    }
    bool refuse_save = false;

private:
    // Initialised after the base constructor has run, so it picks up the name given there. The
    // qualified call goes past the override above, which would read file_ before it exists.
    std::string file_ = fake_document::FileName();
};

class import_project : public fake_project {
public:
    // Derived from full_path, which DM_GetProjectFromPath fills in, so "/t/d/x.PrjPcb" gives
    // "x.PrjPcb" and a project not yet looked up has an empty name.
    std::string DM_ProjectFileName() const override {
        return fs::path(full_path).filename().string();
    }
    // Keeps the order of the calls, because the tests require the schematic to come before the
    // model files.
    void DM_AddSourceDocument(std::string_view p) override { sources.emplace_back(p); }
    void DM_Compile() override { ++compiles; }
    void DM_AddParameter(std::string_view n, std::string_view v) override {
        parameters.push_back({std::string(n), std::string(v)});
    }
    std::vector<std::string> sources;
    int compiles = 0;
};

class import_workspace : public fake_workspace {
public:
    // Logs the request before deciding on it, so a refused project still leaves an entry in
    // created. The entry reads "kind name new_name", with " reuse" at the end only when reuse is
    // set.
    std::shared_ptr<sdk::IServerDocument> OpenNewDocument(std::string_view kind,
                                                          std::string_view name,
                                                          std::string_view new_name,
                                                          bool reuse) override {
        created.push_back(std::string(kind) + " " + std::string(name) + " " +
                          std::string(new_name) + (reuse ? " reuse" : ""));
        if (refuse_project) {
            return nullptr;
        }
        // The document starts without a file name; the import has to name it before
        // DM_GetProjectFromPath can find it.
        project_document = std::make_shared<saving_document>("", std::string(kind));
        // Copied once at creation, so a test has to set the workspace flag before the import
        // starts.
        project_document->refuse_save = refuse_save;
        return project_document;
    }
    // Finds the project only under the exact current name of the document made last. The same
    // project object is returned each time, so its sources and compile count add up over several
    // imports in one test.
    std::shared_ptr<sdk::IProject> DM_GetProjectFromPath(std::string_view p) override {
        if (!project_document || project_document->FileName() != p) {
            return nullptr;
        }
        project->full_path = std::string(p);
        return project;
    }
    // Records the name only; the list of open documents is left as it was.
    void CloseDocument(std::shared_ptr<sdk::IServerDocument> const& d) override {
        closed.push_back(d->FileName());
    }
    std::shared_ptr<saving_document> project_document;
    std::shared_ptr<import_project> project = std::make_shared<import_project>();
    std::vector<std::string> created, closed;
    bool refuse_project = false;
    bool refuse_save = false; // the new project cannot be saved
};

// The schematic server of the headless host, with its in-memory documents; each schematic it
// makes is handed out behind a document that counts its saves.
class counting_document : public sdk::IServerDocument {
public:
    // Shares ownership of the wrapped document, and the calls that matter for the file are passed
    // on to it.
    explicit counting_document(std::shared_ptr<sdk::IServerDocument> inner)
        : inner_(std::move(inner)) {}
    std::string FileName() const override { return inner_->FileName(); }
    std::string Kind() const override { return "SCH"; }
    bool Modified() const override { return false; }
    // Counts the attempt before passing it on, so saves lists the kinds asked for whether or not
    // the inner save succeeds.
    bool DoFileSave(std::string_view kind) override {
        saves.emplace_back(kind);
        return inner_->DoFileSave(kind);
    }
    std::vector<std::string> saves;

private:
    std::shared_ptr<sdk::IServerDocument> inner_;
};

class document_server : public host::headless::sch_server {
public:
    // Keeps the wrapper made last, so schematic stays null until the import asks for a document.
    // Tests use that null to show that an import stopped before this point. The document behind
    // the wrapper is still reached through current().
    std::shared_ptr<sdk::IServerDocument> CreateDocument(std::string_view kind,
                                                         std::string_view p) override {
        auto made = sch_server::CreateDocument(kind, p);
        schematic = made ? std::make_shared<counting_document>(made) : nullptr;
        return schematic;
    }
    std::shared_ptr<counting_document> schematic;
};

class import_host : public fake_host_client {
public:
    // An empty dialog_choice plays the user cancelling: file is set to "" and the result is false.
    // The call is logged as "title|filter" in either case.
    bool OpenFileDialog(std::string_view title, std::string_view filter,
                        std::string& file) override {
        dialogs.push_back(std::string(title) + "|" + std::string(filter));
        file = dialog_choice;
        return !dialog_choice.empty();
    }
    std::shared_ptr<sdk::IProcessLauncher> ProcessLauncher() override { return launcher; }
    std::vector<std::string> dialogs;
    std::string dialog_choice;

    class launcher_type : public sdk::IProcessLauncher {
    public:
        // Logs the process and its arguments joined by a blank and reports 0. PostMessage records
        // nothing, so only messages that were sent show up in the list.
        int SendMessage(std::string_view p, std::string_view a) override {
            sent.push_back(std::string(p) + " " + std::string(a));
            return 0;
        }
        void PostMessage(std::string_view, std::string_view) override {}
        std::vector<std::string> sent;
    };
    std::shared_ptr<launcher_type> launcher = std::make_shared<launcher_type>();
};

class DesignImport : public ::testing::Test {
protected:
    // A folder left by an aborted run is removed first, since old output would satisfy the checks
    // for existing files. The importer is installed for ImportCommand, which reports a box without
    // one; tests calling ImportDesign directly do not go through it.
    void SetUp() override {
        fs::remove_all(root);
        fs::create_directories(root / "d");
        host->workspace = space;
        host->startable["SCH"] = server;
        lumenta::SetHostClient(host);
        lumenta::Main_Voltaic::SetDesignImporter(&lumenta::ImportDesign);
    }
    // The client and importer outlive a single test, so both are reset here. This also runs after
    // a failed assertion in the test body, so the next test does not meet this one's host.
    void TearDown() override {
        lumenta::Main_Voltaic::SetDesignImporter(nullptr);
        lumenta::SetHostClient(nullptr);
        fs::remove_all(root);
    }

    // A design of one circuit with the export-tool text (none when empty) and extra content.
    fs::path design(std::string const& name, std::string const& version_text,
                    std::string const& body = "") {
        std::string xml = "<schematic><circuit>";
        // An empty version_text leaves the element out altogether, which is how a design without
        // version information is made. The strings go in unescaped, so callers have to pass text
        // that is valid inside XML.
        if (!version_text.empty()) {
            xml += "<text id=\"T_123456\">" + version_text + "</text>";
        }
        xml += "</circuit>" + body + "</schematic>";
        fs::path const p = root / "d" / name;
        write(p, xml);
        return p;
    }
    // Works on a copy because the import writes its results beside the design, which would
    // otherwise be the test data folder. The copy throws if the target name is already taken.
    fs::path fixture(std::string const& name, std::string const& as) {
        fs::path const p = root / "d" / as;
        fs::copy_file(fs::path(LUMENTA_TEST_DATA) / name, p);
        return p;
    }
    // Drops the kind of each box and keeps the order shown; tests that care about the kind read
    // shown directly.
    std::vector<std::string> box_texts() const {
        std::vector<std::string> texts;
        for (auto const& b : host->boxes->shown) {
            texts.push_back(b.second);
        }
        return texts;
    }

    // The process id and the test name keep runs in parallel out of each other's folders. The
    // running test is already known here because a new fixture object is built for each test.
    fs::path root = fs::temp_directory_path() /
                    ("lumenta_import_" + std::to_string(getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::shared_ptr<import_host> host = std::make_shared<import_host>();
    std::shared_ptr<import_workspace> space = std::make_shared<import_workspace>();
    std::shared_ptr<document_server> server = std::make_shared<document_server>();
};

// Each row is one way of naming the file. The number of dialogs, the box texts and the number of
// projects requested together tell apart an import, a silent cancel and a refusal.
TEST_F(DesignImport, the_command_takes_the_file_from_its_parameters_or_the_dialog) {
    fs::path const file = design("x_AD14_SIM.XML", "Export Tool Version 2 E1.30-X1.55");
    struct row {
        std::string parameters;
        std::string dialog_choice;
        bool dialog;
        std::string box; // empty: none
        bool imported;
    };
    // Has an accepted ending but is never written, so it passes the name test and fails only on
    // existence.
    std::string const missing = (root / "d" / "gone.LMQ").string();
    row const rows[] = {
        // The key names the file: no dialog.
        {"  FileName=" + file.string() + " ", "", false, "", true},
        // The key in any case.
        {"filename=" + file.string(), "", false, "", true},
        // Without the key the user picks the file; cancelling ends silently.
        {"", "", true, "", false},
        {"Other=1", file.string(), true, "", true},
        // Any ".XML" passes the name test, a ".txt" does not.
        {"FileName=" + (root / "d" / "x.txt").string(), "", false,
         std::string(lumenta::csBadFileNameMessage), false},
        {"FileName=" + missing, "", false,
         "Invalid parameter value of LMSE, the XML File [" + missing + "] does not exist", false},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.parameters);
        // Without clearing, counts from earlier rows would carry over and the "0 or 1" checks
        // below would fail from the second row on.
        host->dialogs.clear();
        host->boxes->shown.clear();
        space->created.clear();
        host->dialog_choice = r.dialog_choice;
        lumenta::ImportCommand(r.parameters);
        EXPECT_EQ(host->dialogs.size(), r.dialog ? 1u : 0u);
        if (r.dialog) {
            EXPECT_EQ(host->dialogs.front(),
                      "Import Lumenta XML Document|Lumenta XML Document (*.LMQ; "
                      "*_AD14_SIM.XML)|*_AD14_SIM.XML;*.LMQ");
        }
        EXPECT_EQ(box_texts(),
                  r.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.box});
        EXPECT_EQ(space->created.size(), r.imported ? 1u : 0u);
    }
    // A plug-in without an installed importer says so instead of importing.
    lumenta::Main_Voltaic::SetDesignImporter(nullptr);
    // The last row left its box for the missing file in the list, which would otherwise stand
    // before the one expected here.
    host->boxes->shown.clear();
    space->created.clear();
    lumenta::ImportCommand("FileName=" + file.string());
    EXPECT_EQ(box_texts(), std::vector<std::string>{"This build has no design importer"});
    EXPECT_TRUE(space->created.empty());
}

// Covers both sides of the question: what counts as older, and that an answer of No leaves neither
// a project request nor a file behind.
TEST_F(DesignImport, old_export_tools_ask_before_anything_is_created) {
    struct row {
        char const* version_text;
        // Answers handed to the message boxes of one row; empty where no question is expected.
        std::vector<sdk::et_answer> answers;
        bool asked;
        bool created;
    };
    // 1.4 passes as newer than 1.30, as decimal fractions compare; compared part by part, 4 would
    // be below 30 and the row would ask. In the rows with E1.2-X2.0 the E number alone is behind,
    // 1.2 against 1.30, and that is enough to ask although X2.0 is ahead of 1.55.
    row const rows[] = {
        // Exactly the current tool.
        {"Export Tool Version 2 E1.30-X1.55", {}, false, true},
        // Newer by number.
        {"Export Tool Version 2 E1.4-X1.6", {}, false, true},
        // Older second version: asks; No creates nothing, Yes goes on.
        {"Export Tool Version 2 E1.2-X2.0", {sdk::et_answer::no}, true, false},
        {"Export Tool Version 2 E1.2-X2.0", {sdk::et_answer::yes}, true, true},
        // No version text: 1.0 and 1.0.
        {"", {sdk::et_answer::no}, true, false},
        // Versions that are no numbers count as 0.
        {"Export Tool Version Ea-Xb", {sdk::et_answer::no}, true, false},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.version_text);
        // All rows use the name v.LMQ, so files from a row that imported would make the existence
        // checks wrong for a following row that must create nothing.
        fs::remove_all(root / "d");
        fs::create_directories(root / "d");
        host->boxes->shown.clear();
        // Replaces the whole list, so an answer left over from one row cannot serve the next.
        host->boxes->answers.assign(r.answers.begin(), r.answers.end());
        space->created.clear();
        fs::path const file = design("v.LMQ", r.version_text);
        lumenta::ImportDesign(file.string(), true, true);
        // Fatal on a wrong count, because the checks below index the first box.
        ASSERT_EQ(host->boxes->shown.size(), r.asked ? 1u : 0u);
        if (r.asked) {
            EXPECT_EQ(host->boxes->shown[0].first, sdk::et_message_box::confirmation);
            // Searching backwards from position 0 can only match at the start, so this tests the
            // beginning of the message and leaves the rest open.
            EXPECT_EQ(host->boxes->shown[0].second.rfind("WARNING :\r\nThe xml you are trying to "
                                                         "import is generated using older version",
                                                         0),
                      0u);
        }
        EXPECT_EQ(space->created.size(), r.created ? 1u : 0u);
        EXPECT_EQ(fs::exists(root / "d" / "v.PrjPcb"), r.created);
        EXPECT_EQ(fs::exists(root / "d" / "v.SchDoc"), r.created);
    }
}

// Three rules in one design: a text with another id is ignored even with higher numbers (9 and 9),
// a later circuit overrides an earlier one, and a later text with the right id but no version
// leaves the values found so far.
TEST_F(DesignImport, the_version_is_read_from_the_last_matching_title_text) {
    auto const d = lumenta::LoadSchematicText(
        "<schematic><circuit><text id=\"T_123456\">Export Tool Version 1 E1.1-X1.2</text>"
        "<text id=\"other\">Export Tool Version 9 E9-X9</text></circuit><circuit>"
        "<text id=\"T_123456\">Export Tool Version 2 E1.30-X1.56</text>"
        "<text id=\"T_123456\">no version here</text></circuit></schematic>",
        "v.xml");
    EXPECT_EQ(lumenta::ExportToolVersions(d),
              (std::pair<std::string, std::string>{"1.30", "1.56"}));
    // Without a circuit both parts fall back to "1.0", which is below the current numbers, so such
    // a design leads to the question about older tools.
    auto const none = lumenta::LoadSchematicText("<schematic/>", "n.xml");
    EXPECT_EQ(lumenta::ExportToolVersions(none),
              (std::pair<std::string, std::string>{"1.0", "1.0"}));
}

// The full successful path, with each effect on the host checked. The version equals the current
// one, so no box may appear.
TEST_F(DesignImport, a_design_becomes_a_project_and_a_schematic_beside_it) {
    fs::path const file = design("x.LMQ", "Export Tool Version 2 E1.30-X1.55");
    std::string const project_path = (root / "d" / "x.PrjPcb").string();
    std::string const schematic_path = (root / "d" / "x.SchDoc").string();
    // An open document at the project path is closed first.
    auto stale = std::make_shared<fake_document>(project_path, "PCBPROJECT");
    // Stands for a project left open from an earlier import to the same path.
    space->open.push_back(stale);

    lumenta::ImportDesign(file.string(), true, true);

    EXPECT_EQ(space->closed, std::vector<std::string>{project_path});
    EXPECT_EQ(space->created, std::vector<std::string>{"PCBPROJECT x.PrjPcb x.PrjPcb"});
    // Fatal because the pointer is used right below; it is null if the import never asked for a
    // project.
    ASSERT_TRUE(space->project_document);
    EXPECT_EQ(space->project_document->FileName(), project_path);
    // Saved at creation, after the schematic, and at the end.
    EXPECT_EQ(space->project_document->saves,
              (std::vector<std::string>{"ASCII", "ASCII", "ASCII"}));
    ASSERT_TRUE(server->schematic);
    // One save comes when the schematic is written first and one at the end of the import. An
    // import that stops at the macros has only the first, as the macro test shows.
    EXPECT_EQ(server->schematic->saves, (std::vector<std::string>{"BINARY", "BINARY"}));
    EXPECT_EQ(read(project_path), "ASCII");
    // The saved schematic reads back into the document.
    EXPECT_EQ(read(schematic_path), server->current()->saved_text());
    EXPECT_EQ(host::headless::sch_server().LoadDocument(schematic_path)->dump(),
              server->current()->dump());
    EXPECT_EQ(space->shown, std::vector<std::string>{schematic_path});

    // A design without components brings no model files, so the schematic is the only source.
    EXPECT_EQ(space->project->sources, std::vector<std::string>{schematic_path});
    EXPECT_EQ(space->project->compiles, 1);
    ASSERT_EQ(space->project->parameters.size(), 1u);
    EXPECT_EQ(space->project->parameters[0].name, "isLumentaExportedDesign");
    EXPECT_EQ(space->project->parameters[0].value, "YES");
    // Sent as the closing step, so an import that ends early leaves this list empty.
    EXPECT_EQ(host->launcher->sent, std::vector<std::string>{"Sch:Zoom Action=Document"});
    EXPECT_TRUE(host->boxes->shown.empty());
}

// A null project is no error: the import returns without a box or an exception, and without going
// on to the schematic.
TEST_F(DesignImport, host_refusals_stop_silently_and_other_roots_open_as_text) {
    space->refuse_project = true;
    lumenta::ImportDesign(design("x.LMQ", "Export Tool Version 2 E1.30-X1.55").string(), true,
                          true);
    EXPECT_FALSE(server->schematic);
    EXPECT_FALSE(fs::exists(root / "d" / "x.PrjPcb"));

    space->refuse_project = false;
    // The refused request was logged too, so it has to go before checking that a text document
    // requests no project.
    space->created.clear();
    fs::path const other = root / "d" / "note_AD14_SIM.XML";
    // Well-formed XML whose root is not a schematic. The name passes the ending test, so the root
    // element alone sends it to the text editor.
    write(other, "<notes><n/></notes>");
    lumenta::ImportDesign(other.string(), true, true);
    EXPECT_TRUE(space->created.empty());
    EXPECT_EQ(space->opened, std::vector<std::string>{"Text " + other.string()});
    EXPECT_EQ(space->shown, std::vector<std::string>{other.string()});
    ASSERT_EQ(space->messages->lines.size(), 1u);
    EXPECT_EQ(space->messages->lines[0].text, "Opening xml as text document");
    EXPECT_TRUE(host->boxes->shown.empty());

    // Malformed XML is the reader's error.
    write(other, "<notes>");
    EXPECT_THROW(lumenta::ImportDesign(other.string(), true, true), lumenta::design_file_error);
}

// A project the host cannot save ends the import with the error, before the schematic is made.
TEST_F(DesignImport, a_project_that_cannot_be_saved_ends_the_import_with_its_error) {
    // Has to be set before the import, since the new document takes over the flag when it is
    // created.
    space->refuse_save = true;
    fs::path const file = design("x.LMQ", "Export Tool Version 2 E1.30-X1.55");
    EXPECT_THROW(lumenta::ImportDesign(file.string(), true, true), lumenta::import_error);
    EXPECT_FALSE(server->schematic);

    // The first attempt showed no box, so exactly one is expected after the command.
    lumenta::ImportCommand("FileName=" + file.string());
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Could not save the document '" +
                                                    (root / "d" / "x.PrjPcb").string() + "'"});
    EXPECT_FALSE(server->schematic);
}

// The models of the fixture's components, in order, through one importer as the component
// step uses it.
class SimModels : public DesignImport {
protected:
    struct built {
        std::shared_ptr<fake_implementation> implementation; // none: no model attached
        std::string type;
    };
    // Sends the components of the first circuit through a single importer, one after the other.
    // Sharing it is the point: text or file names kept from one component would show up in the
    // next one's model.
    std::vector<built> import_models() {
        fs::path const file = fixture("import_models.xml", "m.LMQ");
        host->modules["SCH"] = fake_server;
        auto const design = lumenta::LoadSchematic(file.string());
        // Kept in a member because the tests ask it for the list of written files after the loop.
        // The schematic path only says where model files go; no schematic is saved here.
        importer = std::make_unique<lumenta::TSchSimImporter>((root / "d" / "m.SchDoc").string());
        std::vector<built> result;
        auto const components = design.Circuits().Items(0).Components();
        for (std::size_t i = 0; i < components.Count(); ++i) {
            auto const web = components.Items(i);
            fake_component component;
            component.SetState_LibReference(web.Type());
            // A marker that shows whether making the model changes the component's value; it must
            // come back unchanged for each component.
            std::string value = "kept";
            importer->CreateSimModel(component, web, value, plot_variables);
            EXPECT_EQ(value, "kept");
            // A component gets one model or, when its model is refused, none.
            EXPECT_LE(component.added.size(), 1u);
            // A null implementation stands for a component without a model; the entry is still
            // added, so the indices stay in step with the fixture's components.
            result.push_back(
                {component.added.empty()
                     ? nullptr
                     : std::dynamic_pointer_cast<fake_implementation>(component.added.front()),
                 web.Type()});
        }
        return result;
    }
    std::unique_ptr<lumenta::TSchSimImporter> importer;
    std::vector<std::string> plot_variables;
    std::shared_ptr<fake_sch_server> fake_server = std::make_shared<fake_sch_server>();
};

TEST_F(SimModels, each_component_gets_the_model_of_its_kind) {
    auto const models = import_models();
    // Fatal because the checks below use the indices 0 to 6.
    ASSERT_EQ(models.size(), 7u);
    using params = std::vector<std::pair<std::string, std::string>>;
    // Netlist of a part with two pins and no model file: the pins are %1 and %2, and the value
    // takes the place a model name has in the subcircuits.
    std::string const plain = "@DESIGNATOR %1 %2 @VALUE";

    // R1: a resistor, no model file.
    auto const& r1 = models[0].implementation;
    ASSERT_TRUE(r1);
    EXPECT_EQ(r1->model_name, "R1");
    EXPECT_EQ(r1->model_type, "SIM");
    EXPECT_EQ(r1->description, "Component's model are created by Lumenta XML import wizard");
    EXPECT_EQ(r1->map, "");
    EXPECT_TRUE(r1->links.empty());
    EXPECT_TRUE(r1->current);
    EXPECT_EQ(r1->parameters(), (params{{"Kind", "General"},
                                        {"SubKind", "Resistor"},
                                        {"Spice Prefix", "R"},
                                        {"Netlist", plain}}));

    // U3: the subcircuit of its own text, written as OPA_DC.ckt beside the schematic.
    auto const& u3 = models[1].implementation;
    ASSERT_TRUE(u3);
    EXPECT_EQ(u3->model_name, "OPA_DC");
    // Pairs each pin name with its number in order, matching the three placeholders of the netlist
    // and the nodes 1 2 3 of the .subckt line.
    EXPECT_EQ(u3->map, "(IN+:1),(IN-:2),(OUT:3)");
    EXPECT_EQ(u3->parameters(), (params{{"Kind", "General"},
                                        {"SubKind", "Generic Editor"},
                                        {"Spice Prefix", "X"},
                                        {"Netlist", "@DESIGNATOR %1 %2 %3 @MODEL"}}));
    std::string const opa = (root / "d" / "OPA_DC.ckt").string();
    // The link holds the bare file name without a folder, while the file itself lies beside the
    // schematic.
    EXPECT_EQ(u3->links, (std::vector<data_file_link>{{"OPA_DC", "OPA_DC.ckt", "ckt"}}));
    EXPECT_EQ(read(opa), ".subckt OPA_DC 1 2 3\nR1 1 3 1k\n.ends OPA_DC\n");

    // V1 after it: the subcircuit's first line (with "DC" in it) is not its stimulus.
    auto const& v1 = models[2].implementation;
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->map, "(IN:1),(OUT:2)");
    EXPECT_EQ(v1->parameters(), (params{{"Kind", "Voltage Source"},
                                        {"SubKind", "Voltage-Controlled"},
                                        {"Spice Prefix", "V"},
                                        {"Netlist", plain}}));

    // U4: a subcircuit from its file; the file holds no earlier component's text.
    auto const& u4 = models[3].implementation;
    ASSERT_TRUE(u4);
    EXPECT_EQ(u4->parameters()[1].second, "Spice Subcircuit");
    EXPECT_EQ(u4->parameters()[3].second, "@DESIGNATOR %1 %2 %3 %4 %5 @MODEL");
    EXPECT_EQ(u4->links, (std::vector<data_file_link>{{"U4", "U4.Ckt", "ckt"}}));
    // The text is empty, which read also returns for a missing file; the count of files at the end
    // is what shows that it was written.
    EXPECT_EQ(read(root / "d" / "U4.Ckt"), "");

    // Type id 34 is a DC source, 16 a sine; both add their branch to the plot variables.
    auto const& in = models[4].implementation;
    ASSERT_TRUE(in);
    EXPECT_EQ(in->parameters()[1].second, "DC Source");
    auto const& vs = models[5].implementation;
    ASSERT_TRUE(vs);
    EXPECT_EQ(vs->parameters()[1].second, "Sinusoidal");
    EXPECT_EQ(vs->parameters()[3].second.rfind("@DESIGNATOR %1 %2 ?\"DC MAGNITUDE\"|DC "
                                               "@\"DC MAGNITUDE\"| SIN(?OFFSET/&OFFSET//0/",
                                               0),
              0u);
    // V1, the voltage-controlled source, adds its branch as well, which makes three. They stand in
    // component order and keep the case of their names, and the resistor and the subcircuits add
    // nothing.
    EXPECT_EQ(plot_variables, (std::vector<std::string>{"V1#branch", "VIN#branch", "Vs#branch"}));

    // U9: a subcircuit named "../m" is refused with a box naming it; nothing is written.
    EXPECT_FALSE(models[6].implementation);
    ASSERT_EQ(host->boxes->shown.size(), 1u);
    EXPECT_EQ(host->boxes->shown[0].first, sdk::et_message_box::error);
    EXPECT_NE(host->boxes->shown[0].second.find("'../m'"), std::string::npos);
    EXPECT_NE(host->boxes->shown[0].second.find("'U9'"), std::string::npos);
    // The place the refused name would lead to: "../m" with the ending "ckt", taken from root/d,
    // is root/m.ckt.
    EXPECT_FALSE(fs::exists(root / "m.ckt"));

    // The files written, in order; they become sources after the schematic.
    std::string const u4_file = (root / "d" / "U4.Ckt").string();
    // U9 is not listed, so a refused model does not become a source of the project.
    EXPECT_EQ(importer->GetModelFileList(), (std::vector<std::string>{opa, u4_file}));
    import_project project;
    lumenta::AddImportedDocuments(project, "s.SchDoc", importer->GetModelFileList());
    EXPECT_EQ(project.sources, (std::vector<std::string>{"s.SchDoc", opa, u4_file}));
    EXPECT_EQ(project.compiles, 1);
    // No temporary file is left beside them.
    std::size_t files = 0;
    // Looks at one level only. m.SchDoc is not counted because nothing in this test saves the
    // schematic.
    for (auto const& e : fs::directory_iterator(root / "d")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 3u); // m.LMQ, OPA_DC.ckt, U4.Ckt
}

// The same fixture through the whole import, this time with the headless schematic server, so the
// models have to survive being saved and loaded again.
TEST_F(DesignImport, the_drawn_components_carry_their_models_and_the_model_files_are_sources) {
    fs::path const file = fixture("import_models.xml", "m.LMQ");
    lumenta::ImportDesign(file.string(), true, true);
    fs::path const folder = root / "d";
    EXPECT_EQ(space->project->sources, (std::vector<std::string>{(folder / "m.SchDoc").string(),
                                                                 (folder / "OPA_DC.ckt").string(),
                                                                 (folder / "U4.Ckt").string()}));
    // The models as the saved schematic reads back.
    std::string const dump =
        host::headless::sch_server().LoadDocument((folder / "m.SchDoc").string())->dump();
    // A fresh server loaded the file, so equality shows that the saved form carries everything the
    // dump prints.
    EXPECT_EQ(dump, server->current()->dump());
    for (char const* expected :
         {"implementation \"SIM\" model=\"R1\"", "implementation \"SIM\" model=\"OPA_DC\"",
          "data-file \"OPA_DC\" \"OPA_DC.ckt\" \"ckt\"", "data-file \"U4\" \"U4.Ckt\" \"ckt\"",
          "map=\"(IN+:1),(IN-:2),(OUT:3)\""}) {
        SCOPED_TRACE(expected);
        EXPECT_NE(dump.find(expected), std::string::npos);
    }
    // Every component but the refused one has its model (R1 too, whose position is no number
    // pair).
    std::size_t implementations = 0;
    // Continues one character past each hit until nothing is found. The fixture has seven
    // components and U9 is refused, which leaves six.
    for (std::size_t at = dump.find("implementation "); at != std::string::npos;
         at = dump.find("implementation ", at + 1)) {
        ++implementations;
    }
    EXPECT_EQ(implementations, 6u);
    // The refused model name is the one box; the component is drawn without a model.
    ASSERT_EQ(host->boxes->shown.size(), 1u);
    EXPECT_NE(host->boxes->shown[0].second.find("'../m'"), std::string::npos);
    EXPECT_EQ(dump.find("model=\"../m\""), std::string::npos);
    EXPECT_EQ(read(folder / "OPA_DC.ckt"), ".subckt OPA_DC 1 2 3\nR1 1 3 1k\n.ends OPA_DC\n");
}

// Calls the step that fills in the model details directly, without attaching anything. The rows
// "d2" and "r7" show that the case of the letter does not matter.
TEST_F(SimModels, the_first_letter_picks_the_two_terminal_models) {
    host->modules["SCH"] = fake_server;
    // A separate importer, because the one in the fixture is only created by import_models.
    lumenta::TSchSimImporter kinds((root / "d" / "k.SchDoc").string());
    struct row {
        char const* type;
        char const* kind;
        char const* sub_kind; // empty: no parameters
        char const* prefix;
        char const* netlist;
    };
    char const* const plain = "@DESIGNATOR %1 %2 @VALUE";
    // The potentiometer shares the prefix "R" with the resistor, and the inductor is the one row
    // whose netlist adds an optional initial current.
    row const rows[] = {
        {"C1", "General", "Capacitor", "C", plain},
        {"d2", "General", "Diode", "D", plain},
        // The current source's SubKind is "DC Source".
        {"I1", "Current Source", "DC Source", "I", plain},
        {"L1", "General", "Inductor", "L",
         "@DESIGNATOR %1 %2 @VALUE ?\"INITIAL CURRENT\"|IC=@\"INITIAL CURRENT\"|"},
        {"P1", "General", "Potentiometer", "R", plain},
        {"r7", "General", "Resistor", "R", plain},
        // Any other letter, or no type: defaults and no parameters.
        {"Q1", "", "", "", ""},
        {"", "", "", "", ""},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.type);
        // The component has a type and no pins, so the %1 and %2 expected in the netlist come from
        // the kind of model and not from counting pins.
        auto const design =
            lumenta::LoadSchematicText(std::string("<schematic><circuit><component type=\"") +
                                           r.type + "\"/></circuit></schematic>",
                                       "k.xml");
        fake_component component;
        component.SetState_LibReference(r.type);
        lumenta::TModelDetail detail;
        std::vector<std::string> plots;
        // Succeeds for unknown types too; they still get a name and the "mdl" extension and differ
        // only in having no parameters.
        ASSERT_TRUE(kinds.FillModelDetail(
            component, design.Circuits().Items(0).Components().Items(0), detail, plots));
        EXPECT_EQ(detail.ModelName, r.type);
        EXPECT_EQ(detail.FileExtension, "mdl");
        EXPECT_TRUE(detail.FileLocation.empty());
        if (*r.sub_kind == '\0') {
            EXPECT_TRUE(detail.ModelParameters.empty());
            // The parameter checks below would index an empty list.
            continue;
        }
        // The order is fixed: kind, sub-kind, prefix, netlist. Fatal on another count, since the
        // checks go by position.
        ASSERT_EQ(detail.ModelParameters.size(), 4u);
        EXPECT_EQ(detail.ModelParameters[0].Text, r.kind);
        EXPECT_EQ(detail.ModelParameters[1].Text, r.sub_kind);
        EXPECT_EQ(detail.ModelParameters[2].Text, r.prefix);
        EXPECT_EQ(detail.ModelParameters[3].Text, r.netlist);
        EXPECT_EQ(detail.ModelParameters[3].ReadOnlyState,
                  sdk::TParameter_ReadOnlyState::eReadOnly_None);
        EXPECT_EQ(detail.ModelParameters[3].ParamType, sdk::TParameterType::eParameterType_String);
    }
}

TEST_F(DesignImport, macros_are_written_into_the_project_folder_and_an_empty_one_ends_the_import) {
    fs::path const file = fixture("import_macros.xml", "mac.LMQ");
    fs::path const folder = root / "d";
    // Goes through the command so that the error ending the import arrives as the last box instead
    // of an exception.
    lumenta::ImportCommand("FileName=" + file.string());

    // Plain names are written as one line each and become generated documents.
    EXPECT_EQ(read(folder / "first.mac"), "alpha beta\r\n");
    EXPECT_EQ(read(folder / "second.mac"), "gamma\r\n");
    auto const& project = space->project;
    EXPECT_EQ(project->generated, (std::vector<std::string>{(folder / "first.mac").string(),
                                                            (folder / "second.mac").string()}));
    // Refused names: a box each, nothing written outside the project.
    EXPECT_FALSE(fs::exists(root / "evil.txt"));
    // The name "/tmp/absolute.txt" must not be cut down to its last part and written into the
    // project folder either.
    EXPECT_FALSE(fs::exists(folder / "absolute.txt"));
    // This macro follows the empty one. A refused name only skips its own macro, whereas missing
    // data stops the ones after it as well.
    EXPECT_FALSE(fs::exists(folder / "after.mac"));
    std::vector<std::string> const boxes = box_texts();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find("'../evil.txt'"), std::string::npos);
    EXPECT_NE(boxes[1].find("'/tmp/absolute.txt'"), std::string::npos);
    // The macro without character data ends the import with its path.
    EXPECT_EQ(boxes[2], "Could not read macro for '" + (folder / "empty.mac").string() + "'");

    // The project was filled and compiled but not saved again, the schematic not saved at the
    // end.
    EXPECT_EQ(project->compiles, 1);
    EXPECT_EQ(project->sources, std::vector<std::string>{(folder / "mac.SchDoc").string()});
    // Two of the three saves of a full import: at creation and after the schematic. The closing
    // save comes after the macros and is not reached.
    EXPECT_EQ(space->project_document->saves, (std::vector<std::string>{"ASCII", "ASCII"}));
    EXPECT_EQ(server->schematic->saves, std::vector<std::string>{"BINARY"});
    EXPECT_TRUE(host->launcher->sent.empty());
}

TEST_F(DesignImport, an_existing_file_is_replaced_whole) {
    fs::path const target = root / "d" / "first.mac";
    // Longer than the new text, so writing over the start without cutting the file would leave a
    // visible tail.
    write(target, "an older and much longer text");
    auto const design = lumenta::LoadSchematicText(
        "<schematic><encrypt_macros><macro filename=\"first.mac\"><![CDATA[new]]></macro>"
        "</encrypt_macros></schematic>",
        "r.xml");
    import_project project;
    // Set by hand because no workspace is involved; the macros go into the folder of this path,
    // and the project file itself need not exist.
    project.full_path = (root / "d" / "r.PrjPcb").string();
    lumenta::WriteMacroFiles(project, design);
    // The line ending is added by the writer: the macro data is just "new".
    EXPECT_EQ(read(target), "new\r\n");
    // An unwritable target is an error of the write, not a silent loss.
    fs::create_directories(root / "d" / "dir.mac");
    // "dir.mac" is an acceptable name, so it passes the name check and the failure comes from
    // writing onto a folder.
    auto const onto_folder = lumenta::LoadSchematicText(
        "<schematic><encrypt_macros><macro filename=\"dir.mac\"><![CDATA[x]]></macro>"
        "</encrypt_macros></schematic>",
        "r.xml");
    EXPECT_THROW(lumenta::WriteMacroFiles(project, onto_folder), lumenta::io_error);
}

// Checks functions that work on strings alone, so it needs neither the host nor the folder of the
// fixture.
TEST(PlainFileNames, only_names_inside_the_folder_pass) {
    struct row {
        char const* name;
        bool plain;
    };
    // The rule is stricter than staying inside the folder: "a..b" and "a b" are refused although
    // neither leaves it, while dots, dashes, underscores and "$" within a name pass.
    row const rows[] = {
        {"OPA.ckt", true}, {"a-b_c$1.mac", true},  {"", false},     {".", false},
        {"..", false},     {"../evil.txt", false}, {"a..b", false}, {"/tmp/x", false},
        {"sub/x", false},  {"C:\\x", false},       {"a b", false},  {"x\ny", false},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(lumenta::IsPlainFileName(r.name), r.plain);
    }
    // A comment line before .subckt is skipped, and blanks and tabs may stand between the keyword
    // and the name.
    EXPECT_EQ(lumenta::SubcircuitNameFromText("* c\n.subckt \t OPA 1 2 3"), "OPA");
    // The keyword matches in any case, and the name ends before the "\r", so Windows line endings
    // do not become part of a file name.
    EXPECT_EQ(lumenta::SubcircuitNameFromText(".SUBCKT NAME\r\n1 2"), "NAME");
    // Text without a .subckt line has no name to offer and gives "".
    EXPECT_EQ(lumenta::SubcircuitNameFromText("R1 1 2 1k"), "");
}

} // namespace
