/*
 * Exercises a TSimulator from outside: small helpers through tables of rows, chart handling
 * through message codes fed by hand, and whole runs with a shell script or the built osprey
 * program as the child. The simulator reaches its host through a process-wide client, so the
 * fixture plants fakes there and the tests read back what these recorded: panel lines, boxes,
 * documents and charts. A full run sets the project, calls Run, pumps the main dispatcher until
 * the run is finalised, and calls Shutdown before the status file is checked. The chart collection
 * and lumenta::RunState() outlive a single test, so their values are reset or compared by
 * difference.
 */
#include "lumenta/sim_interface.h"

#include "lumenta/host_client.h"
#include "lumenta/main_voltaic.h"
#include "lumenta/sim_util.h"

#include "fake_viewer.h"

#include <host/platform/main_dispatcher.h>
#include <host/sdk/server_module.h>
#include <host/sdk/workspace.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using lumenta::TSimulator;
using namespace lumenta_test;

// Binary mode keeps "\r\n" as it is on disk, which the status checks compare exactly. A file that
// does not exist gives an empty string and no error, so a caller can poll a log that has yet to be
// created.
std::string read_all(fs::path const& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Held at namespace level because get_collection is handed over as a plain function pointer and
// cannot carry a fixture with it. A test may swap in a new collection between runs; a later call
// of get_collection then hands out the new one.
std::shared_ptr<fake_collection> glCollection;
void get_collection(char16_t const*, std::shared_ptr<sdk::IChartCollection>* out) {
    *out = glCollection;
}

// Needs no fixture, since ReplaceExtension is static. An empty extension takes the full stop away
// too, so "x.nti" becomes "x" and not "x.", while a name without an extension stays as it was.
// Both kinds of slash end the folder part, whatever the platform.
TEST(Simulator, ExtensionsAreReplacedOnlyInTheFileNamePart) {
    struct row {
        char const* name;
        char const* ext;
        char const* expected;
    } const rows[] = {
        {"/a.b/run", "log", "/a.b/run.log"}, // the full stop of a folder is no extension
        {"C:\\a.b\\run", "log", "C:\\a.b\\run.log"},
        {"/o/rc.nti", "sdf", "/o/rc.sdf"},
        {"x.nti", "", "x"},
        {"x", "", "x"},
        {"/o/rc.log", "status", "/o/rc.status"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TSimulator::ReplaceExtension(r.name, r.ext), r.expected);
    }
}

// The member order matters: sim is built on main, so main must be declared before it and is
// destroyed after it. The process id and the test name in root keep tests, and parallel runs of
// the program, out of each other's folders.
struct simulator_fixture : ::testing::Test {
    fs::path root = fs::temp_directory_path() /
                    ("lumenta_sim_" + std::to_string(getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path out = root / "out";
    fs::path bin = root / "plugin" / "LMSE" / "bin" / "l64";
    std::shared_ptr<fake_run_host> host = std::make_shared<fake_run_host>();
    std::shared_ptr<fake_project> project = std::make_shared<fake_project>();
    host::platform::main_dispatcher main;
    TSimulator sim{main};

    void SetUp() override {
        fs::create_directories(out);
        fs::create_directories(bin);
        host->plugin_folder = (root / "plugin").string();
        host->workspace = host->space;
        project->full_path = (root / "rc.PrjPcb").string();
        project->output_path = out.string();
        host->space->projects.push_back(project);
        glCollection = std::make_shared<fake_collection>();
        // The fake library table stores untyped pointers, so the function is cast here and must
        // keep the exact signature under which the simulator calls it; the compiler cannot check
        // that.
        host->libraries["SimView.dll"]["SimViewAPI_GetChartCollectionByFilename"] =
            reinterpret_cast<void*>(&get_collection);
        lumenta::SetHostClient(host);
        lumenta::SimUtil::ReleaseLibraries();
        // The run state is shared by the whole process, so a flag left set by an earlier test
        // would otherwise leak into this one.
        lumenta::RunState().RunInProgress = false;
        sim.NtiFilename = (out / "rc.nti").string();
    }
    // Shutdown comes first, while the host client, the collection and the folder still exist,
    // because a test that failed halfway may leave a run active. Removing the folder earlier would
    // pull the files from under that run.
    void TearDown() override {
        sim.Shutdown();
        lumenta::SimUtil::ReleaseLibraries();
        lumenta::SetHostClient(nullptr);
        glCollection.reset();
        fs::remove_all(root);
    }
    std::vector<sdk::TMessageRecord>& panel() { return host->space->messages->lines; }
    // Pumps the main dispatcher instead of sleeping, so that work posted to it can run while the
    // test waits. There is no time limit: a run that is never finalised hangs the test here.
    void wait_finalised() {
        while (!sim.SimulationFinalised()) {
            main.run_for(std::chrono::milliseconds(10));
        }
    }
    // Puts a shell script where the simulator program is expected, in the bin folder under the
    // plugin folder. The temporary stream closes at the end of its statement, so the text is fully
    // written before the file is made executable and started. A second call overwrites the first
    // script.
    void script(std::string const& body) {
        fs::path const p = bin / "osprey";
        std::ofstream(p) << "#!/bin/sh\n" << body;
        fs::permissions(p, fs::perms::owner_all);
    }
    void netlist() { std::ofstream(out / "rc.nti", std::ios::binary) << "R1 a 0 1\r\n"; }
};

// The text has four line breaks' worth of pieces, "first", "second", an empty one and "third", and
// three records are expected: "\r\n" counts as one break, empty lines are dropped, and the two
// blanks before "third" are trimmed. The document is expected as rc.vlt although the fixture sets
// rc.nti.
TEST_F(simulator_fixture, messages_go_to_the_panel_one_per_line_and_syntax_errors_as_such) {
    sim.OutputMessage(lumenta::eMessage_Warning, "\tfirst\r\nsecond\n\n  third", -1);
    ASSERT_EQ(panel().size(), 3u);
    for (auto const& m : panel()) {
        EXPECT_EQ(m.image_index, 73);
        EXPECT_EQ(m.message_class, "[Warning]");
        EXPECT_EQ(m.document, "rc.vlt");
        EXPECT_EQ(m.source, "LMSE");
    }
    EXPECT_EQ(panel()[2].text, "third");
    panel().clear();
    sim.OutputMessage(lumenta::eMessage_SyntaxError, "* ERROR * /o/rc.vlt[12:3] bad thing", -1);
    EXPECT_TRUE(panel().empty()) << "no \"Syntax error.\": nothing";
    // The panel text is just what follows "Syntax error. ", while the callback keeps the full
    // message. The file name and the line come from "/o/rc.vlt[12:3]": the 12 goes into LineNumber
    // and the 3 appears nowhere on its own.
    sim.OutputMessage(lumenta::eMessage_SyntaxError,
                      "* ERROR * /o/rc.vlt[12:3] Syntax error. unexpected token", -1);
    ASSERT_EQ(panel().size(), 1u);
    EXPECT_EQ(panel()[0].message_class, "[Syntax Error]");
    EXPECT_EQ(panel()[0].text, "unexpected token");
    EXPECT_EQ(panel()[0].document, "rc.vlt");
    EXPECT_EQ(panel()[0].image_index, 74);
    EXPECT_EQ(panel()[0].callback, "EditSim:ShowSimulatorErrors");
    EXPECT_EQ(panel()[0].callback_parameters,
              "NetListFilename=/o/rc.vlt|ErrorString=* ERROR * /o/rc.vlt[12:3] Syntax error. "
              "unexpected token|LineNumber=12");
}

// The result is negative: true means that the signal is to be hidden. For "I(V1,p)" the name V1
// lies between "I(" and the three characters ",p)", and so meets the probe "V1#branch". "I(V1)"
// ends in one such character, and the same cut does not leave V1. The rows share one simulator, so
// SetPlotVariables must replace the earlier list and not add to it.
TEST_F(simulator_fixture, probed_signals_match_by_name_node_and_branch) {
    struct row {
        std::vector<std::string> probes;
        char const* signal;
        bool not_probed;
        char const* why;
    } const rows[] = {
        {{"v(out)"}, "V(OUT)", false, "case-insensitive"},
        {{"out"}, "V(out)", false, "the node of a voltage"},
        {{"V1#branch"}, "I(V1,p)", false, "the branch of a current with its terminal"},
        {{"V1#branch"}, "I(V1)", true, "a current without the three closing characters"},
        {{}, "V(out)", true, "an empty probe list shows nothing"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        sim.SetPlotVariables(r.probes);
        EXPECT_EQ(sim.IsNotPlotVariable(r.signal), r.not_probed);
    }
    // No list at all counts like an empty one: the signal is not probed.
    sim.SetPlotVariables(std::nullopt);
    EXPECT_TRUE(sim.IsNotPlotVariable("V(out)"));
}

// Codes 20 and 30 of an analysis as the reader sends them, with the collection opened.
struct bridge_fixture : simulator_fixture {
    // Plays the reader's part without a child process or threads. The sweep fields must be filled
    // before code 20 and the node fields before code 30, since the handler takes its data from
    // HandOff. NodeUnits gets one entry for each name. A failed ASSERT leaves this helper but not
    // the calling test, which then goes on with no chart.
    void analysis(int kind, bool complex, std::vector<std::string> names) {
        netlist();
        ASSERT_TRUE(sim.SetProject(project->full_path));
        ASSERT_TRUE(sim.InitialiseSimulation());
        sim.HandOff.Analysis.Kind = kind;
        sim.HandOff.Analysis.SweepMode = kind == 1 ? 1 : 0;
        sim.HandOff.Analysis.SweepVariable = kind == 1 ? "frequency" : "time";
        sim.HandOff.Analysis.XStart = 1;
        sim.HandOff.Analysis.XEnd = 1e6;
        sim.HandleSimDataMessage(TSimulator::csSimDataMessage, 20);
        sim.HandOff.NodeNames = names;
        sim.HandOff.NodeUnits.assign(names.size(), "volts");
        sim.HandOff.Complex = complex;
        sim.HandleSimDataMessage(TSimulator::csSimDataMessage, 30);
    }
    // Uses at(), so a collection without charts throws and fails the test instead of reading out
    // of bounds.
    fake_chart& chart() { return *glCollection->charts.at(0); }
};

// The probe is written "v(out)" and the signal "V(OUT)", so this also covers the case-insensitive
// match on its way from the project parameters to the chart. A signal that is not probed is
// hidden, not left out: it keeps its wave and its index.
TEST_F(bridge_fixture, a_transient_shows_the_probed_signals_and_hides_the_others) {
    project->output_parameters = {
        {"OutputConfigurationParameter1", "Record=XSpiceNetlistView|Variable0=v(out)"}};
    analysis(0, false, {"V(OUT)", "V(IN)"});
    ASSERT_EQ(glCollection->charts.size(), 1u);
    EXPECT_EQ(chart().name, "LMSE: Transient Analysis");
    EXPECT_EQ(glCollection->active, glCollection->charts[0]);
    EXPECT_EQ(chart().x_label, "time");
    EXPECT_EQ(chart().x_max, 1e6);
    EXPECT_FALSE(chart().wave("V(OUT)")->hidden);
    EXPECT_TRUE(chart().wave("V(IN)")->hidden);
    EXPECT_EQ(sim.HandOff.WaveIndices, (std::vector<int>{0, 1}));
    EXPECT_EQ(host->bar->captions, (std::vector<std::string>{"Running Transient Analysis"}));
    EXPECT_EQ(glCollection->stop_process, "LMSE:StopSimulator");
    // Code 10 draws the buffer into the waves by index.
    sim.HandOff.Points.Add({1, 0.5, 2.0, 0});
    // The point added above carries wave index 1, x 0.5 and real part 2.0. WaveIndices is {0, 1},
    // so it lands in waves[1], which is V(IN): hidden waves receive data as well.
    sim.HandleSimDataMessage(TSimulator::csSimDataMessage, 10);
    ASSERT_EQ(chart().waves[1]->points.size(), 1u);
    EXPECT_EQ(chart().waves[1]->points[0].re, 2.0);
}

// Three complex signals give three hidden waves. All three are probed, but the project is marked
// as exported, so just V(VOUT) gets a gain and a phase wave, and 3 + 2 makes the five waves
// expected. Without that mark the count would not show whether IN and X had been filtered.
TEST_F(bridge_fixture, an_ac_run_hides_complex_signals_and_plots_gain_and_phase_of_probed_ones) {
    project->output_parameters = {
        {"OutputConfigurationParameter1", "Variable0=VOUT|Variable1=IN|Variable2=X"}};
    project->parameters = {{"isLumentaExportedDesign", "YES"}};
    analysis(1, true, {"V(VOUT)", "V(IN)", "V(X)"});
    EXPECT_EQ(chart().name, "LMSE: AC Analysis");
    EXPECT_EQ(chart().grid, sdk::TSimViewGridType::eSimViewGridType_Logarithmic);
    for (auto const* n : {"V(VOUT)", "V(IN)", "V(X)"}) {
        EXPECT_TRUE(chart().wave(n)->hidden) << n;
    }
    // An exported design plots only the outputs; V(VOUT) gets the short names.
    ASSERT_EQ(chart().waves.size(), 5u);
    auto const gain = chart().wave("Gain");
    auto const phase = chart().wave("Phase");
    // Stops here if either wave is missing, since the checks below dereference both.
    ASSERT_TRUE(gain && phase);
    EXPECT_EQ(gain->equation, "dB(V(VOUT))");
    EXPECT_EQ(gain->data_type, 3);
    EXPECT_TRUE(gain->new_plot);
    EXPECT_EQ(phase->equation, "PHASE(V(VOUT))");
    EXPECT_EQ(phase->data_type, 4);
    EXPECT_FALSE(phase->new_plot);
}

// No netlist is written, so Run finds none at the path that SetUp gave. The progress flag is set
// by hand first, as a caller would, to prove that the refusal clears it. Stop is then called with
// nothing running and must not wait for a run to end.
TEST_F(simulator_fixture, a_missing_netlist_is_refused_and_the_controller_is_idle_again) {
    lumenta::RunState().RunInProgress = true;
    sim.Run();
    ASSERT_EQ(host->boxes->shown.size(), 1u);
    EXPECT_EQ(host->boxes->shown[0].second,
              "Could not find Lumenta netlist file: \r\n\"" + (out / "rc.nti").string() + "\"");
    EXPECT_TRUE(sim.SimulationFinalised());
    EXPECT_FALSE(lumenta::RunState().RunInProgress.load());
    sim.Stop(); // returns
}

TEST_F(simulator_fixture, a_stop_during_a_silent_child_aborts_the_run_once) {
    netlist();
    // With exec the shell is replaced by sleep, so the process that the simulator started is
    // itself the silent one. Ending it leaves no grandchild behind that could hold the output pipe
    // open for ten minutes.
    script("echo started\nexec sleep 600\n");
    ASSERT_TRUE(sim.SetProject(project->full_path));
    sim.Run();
    // Waits for the log text as well as the flag, so the stop comes after the child's output has
    // arrived and during its silence, not during the start.
    while (!sim.LmseRunning.load() || read_all(out / "rc.log").empty()) {
        main.run_for(std::chrono::milliseconds(10));
    }
    sim.Stop();
    EXPECT_TRUE(sim.SimulationFinalised());
    sim.Shutdown(); // the runner ends its child and the run
    EXPECT_EQ(read_all(out / "rc.status"), "Simulation: ABORT\r\n");
    int aborted = 0;
    for (auto const& m : panel()) {
        aborted += m.text == "Simulation Aborted by User." ? 1 : 0;
    }
    EXPECT_EQ(aborted, 1) << "finalised once";
    EXPECT_EQ(glCollection->stop_process, "") << "the stop button is released";
}

TEST_F(simulator_fixture, a_failed_run_offers_the_error_file_unless_it_is_a_regression_run) {
    // Both passes use one fixture, so the script, the error file and the fakes' records are set
    // afresh in each. In the first pass the box is answered with yes and the error file must open;
    // in the second no box may appear at all. The child prints a bare "\n", yet the status file
    // must end in "\r\n".
    for (bool regression : {false, true}) {
        SCOPED_TRACE(regression);
        netlist();
        std::ofstream(out / "rc.err") << "trouble\r\n";
        script("printf 'Simulation: FAIL\\n'\n");
        host->boxes->shown.clear();
        host->boxes->answers = {sdk::et_answer::yes};
        host->space->opened.clear();
        ASSERT_TRUE(sim.SetProject(project->full_path));
        lumenta::RunState().RegressionRun = regression;
        sim.Run();
        wait_finalised();
        sim.Shutdown();
        EXPECT_EQ(read_all(out / "rc.status"), "Simulation: FAIL\r\n");
        EXPECT_EQ(host->boxes->shown.size(), regression ? 0u : 1u);
        bool const err_opened =
            std::find(host->space->opened.begin(), host->space->opened.end(),
                      "TEXT " + (out / "rc.err").string()) != host->space->opened.end();
        EXPECT_EQ(err_opened, !regression);
        // A run uses the regression flag up: it must be false again after the pass that set it to
        // true.
        EXPECT_FALSE(lumenta::RunState().RegressionRun.load());
    }
}

// Voltage across C1 for a source that rises from 0 to 5 V in 1 us, with R times C = 1k * 1u = 1
// ms. The factor 1000 is 1 ms / 1 us and 0.001 its inverse; together they correct for the ramp. It
// holds from the end of the ramp to the end of the 10 ms pulse. At 5 ms: 5 * (1 - 1.0005 *
// 0.006738) = 4.9663.
double rc_closed_form(double t) {
    return 5.0 * (1.0 - 1000.0 * (std::exp(0.001) - 1.0) * std::exp(-t / 1e-3));
}

// The whole path with the real program. The deck runs to 5 ms in steps of at most 10 us, which
// means at least 500 steps, so asking for more than 100 points leaves a wide margin. The final
// value may be off by a thousandth of the closed form, about 5 mV.
TEST_F(simulator_fixture, the_simulator_draws_the_rc_into_the_waveform_document) {
    std::ofstream(out / "rc.nti", std::ios::binary)
        << "V1 IN 0 PULSE(0 5 0 1u 1u 10m 20m)\r\nR1 IN OUT 1k\r\nC1 OUT 0 1u\r\n";
    std::ofstream(out / "rc.vlt", std::ios::binary)
        << "rc\r\n.INCLUDE \"" << (out / "rc.nti").string() << "\"\r\n.PUNCH TRAN V(OUT)\r\n"
        << ".TRAN 1u 5m 0 10u\r\n.END\r\n";
    // OSPREY_BUILD_ROOT has to be a string literal, since it is joined to the path at compile
    // time. The link sits where script() would write, so a test uses one or the other.
    fs::create_symlink(OSPREY_BUILD_ROOT "/bin/osprey", bin / "osprey");
    project->output_parameters = {{"OutputConfigurationParameter1", "Variable0=OUT"}};
    ASSERT_TRUE(sim.SetProject(project->full_path));
    sim.Run();
    wait_finalised();
    sim.Shutdown();
    EXPECT_EQ(read_all(out / "rc.status"), "Simulation: PASS\r\n");
    ASSERT_EQ(glCollection->charts.size(), 1u);
    auto const wave = glCollection->charts[0]->wave("V(out)");
    ASSERT_TRUE(wave);
    EXPECT_FALSE(wave->hidden);
    ASSERT_GT(wave->points.size(), 100u);
    EXPECT_EQ(wave->points.back().x, 0.005);
    EXPECT_NEAR(wave->points.back().re, rc_closed_form(5e-3), 1e-3 * rc_closed_form(5e-3));
    EXPECT_EQ(glCollection->completes, 1);
    EXPECT_EQ(host->bar->progress, 100);
    EXPECT_EQ(host->bar->ends, 1);
    // The waveform document was opened, shown and saved after the run.
    auto const sdf = host->space->GetDocumentByPath((out / "rc.sdf").string());
    ASSERT_TRUE(sdf);
    EXPECT_EQ(std::dynamic_pointer_cast<fake_document>(sdf)->saves,
              (std::vector<std::string>{"SDF"}));
    EXPECT_EQ(read_all(out / "rc.log").find("Simulation: PASS") != std::string::npos, true);
}

// A netlist document shown by an editor: it may be modified, and its save may fail.
class netlist_document : public fake_document {
public:
    using fake_document::fake_document;
    bool Modified() const override { return modified; }
    bool DoSafeFileSave(std::string_view kind) override {
        // The attempt is recorded before the result is returned, so a failed save shows up in the
        // list too.
        safe_saves.emplace_back(kind);
        return save_works;
    }
    bool modified = false;
    bool save_works = true;
    std::vector<std::string> safe_saves;
};

// Has a name and nothing else to offer: queries for interfaces, services or a launcher come back
// empty, so a test with it shows that the editor is judged by its name.
class editor_module : public sdk::IServerModule {
public:
    explicit editor_module(std::string name) : name_(std::move(name)) {}
    std::string ModuleName() const override { return name_; }
    std::shared_ptr<sdk::IInterface> QueryInterface(std::string_view) override { return nullptr; }
    bool SupportsService(std::string_view) const override { return false; }
    std::shared_ptr<sdk::ICommandLauncher> CommandLauncher() override { return nullptr; }

private:
    std::string name_;
};

class document_view : public sdk::IServerDocumentView {
public:
    std::shared_ptr<sdk::IServerDocument> OwnerDocument() const override { return document; }
    std::shared_ptr<sdk::IServerModule> EditorModule() const override { return editor; }
    std::shared_ptr<sdk::IServerDocument> document;
    std::shared_ptr<sdk::IServerModule> editor;
};

// Would catch: another editor or extension accepted, the wrong box texts, a netlist name that
// keeps ".vlt", messages of an earlier run left in the panel, an unsaved edit that is not saved
// (or a saved document saved again), a failed save reported as success, a stale netlist or
// project left after a refusal.
TEST_F(simulator_fixture, the_active_netlist_comes_from_a_netlist_editor) {
    std::string const wrong_extension =
        "Simulations can only be run on SPICE netlists\nwith the .nti or .vlt file extension.";
    struct row {
        char const* editor; // empty: the view has no editor
        char const* file;
        bool modified;
        bool save_works;
        char const* box; // empty: none
        char const* netlist;
        bool saved;
    } const rows[] = {
        {"EditSim", "/p/out/rc.nti", false, true, "", "/p/out/rc.nti", false},
        {"textedit", "/p/out/rc.VLT", true, true, "", "/p/out/rc.nti", true},
        {"TextEdit", "/p.x/out/rc", false, true, wrong_extension.c_str(), "", false},
        {"EditSim", "/p/out/rc.cir", false, true, wrong_extension.c_str(), "", false},
        {"SCH", "/p/out/rc.nti", false, true, "Cannot run simulation\rWrong editor: SCH", "",
         false},
        {"", "/p/out/rc.nti", false, true, "", "", false},
        {"EditSim", "/p/out/rc.nti", true, false, "Could not save the document '/p/out/rc.nti'",
         "/p/out/rc.nti", true},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(std::string(r.editor) + " " + r.file);
        host->boxes->shown.clear();
        // Seeds the panel with one record, the project and a stale netlist name, so that a refusal
        // is seen to empty the name and the project but to leave the panel alone.
        panel().assign(1, sdk::TMessageRecord{});
        ASSERT_TRUE(sim.SetProject(project->full_path));
        sim.NtiFilename = "/stale.nti";
        auto document = std::make_shared<netlist_document>(r.file, "EditSim");
        document->modified = r.modified;
        document->save_works = r.save_works;
        document_view view;
        view.document = document;
        if (*r.editor) {
            view.editor = std::make_shared<editor_module>(r.editor);
        }
        bool const expected = !*r.box && *r.netlist;
        EXPECT_EQ(sim.SetActiveNti(&view), expected);
        EXPECT_EQ(sim.NtiFilename, r.netlist);
        EXPECT_FALSE(sim.Project());
        std::vector<std::string> boxes;
        for (auto const& b : host->boxes->shown) {
            boxes.push_back(b.second);
        }
        EXPECT_EQ(boxes, *r.box ? std::vector<std::string>{r.box} : std::vector<std::string>{});
        EXPECT_EQ(panel().size(), *r.netlist ? 0u : 1u); // cleared once the netlist is taken
        EXPECT_EQ(document->safe_saves,
                  r.saved ? std::vector<std::string>{"NTI"} : std::vector<std::string>{});
    }
    EXPECT_FALSE(sim.SetActiveNti(nullptr));
}

// A workspace that cannot open a file that is not there.
class existing_files_workspace : public fake_workspace {
public:
    std::shared_ptr<sdk::IServerDocument> OpenDocument(std::string_view kind,
                                                       std::string_view p) override {
        std::error_code ec;
        return fs::exists(p, ec) ? fake_workspace::OpenDocument(kind, p) : nullptr;
    }
};

// Would catch: another kind or file opened, an opened document not shown, a missing file
// without its box or with the full path in it.
TEST_F(simulator_fixture, design_documents_of_the_netlist_open_as_text) {
    auto space = std::make_shared<existing_files_workspace>();
    host->workspace = space;
    std::ofstream(out / "rc.log") << "log";
    EXPECT_TRUE(sim.OpenDesignDocumentWithExtension("log"));
    EXPECT_EQ(space->opened, std::vector<std::string>{"Text " + (out / "rc.log").string()});
    EXPECT_EQ(space->shown, std::vector<std::string>{(out / "rc.log").string()});
    EXPECT_TRUE(host->boxes->shown.empty());

    EXPECT_FALSE(sim.OpenDesignDocumentWithExtension("err"));
    ASSERT_EQ(host->boxes->shown.size(), 1u);
    EXPECT_EQ(host->boxes->shown[0].second, "Cannot locate file : rc.err");
    EXPECT_EQ(space->shown.size(), 1u);
}

// Would catch: a stop that does not end the real simulator, a run finalised twice (by the stop
// and again by the reader's end), a controller left busy so that the next run is refused.
// The stop comes when the viewer has drawn points (work, not time): the run is then far from
// its end.
TEST_F(simulator_fixture, a_stop_ends_a_long_real_run_once_and_the_next_run_starts) {
    std::ofstream(out / "rc.nti", std::ios::binary)
        << "V1 IN 0 PULSE(0 5 0 1u 1u 10m 20m)\r\nR1 IN OUT 1k\r\nC1 OUT 0 1u\r\n";
    // One second in steps of at most 1 us: a million points.
    std::ofstream(out / "rc.vlt", std::ios::binary)
        << "rc\r\n.INCLUDE \"" << (out / "rc.nti").string() << "\"\r\n.PUNCH TRAN V(OUT)\r\n"
        << ".TRAN 1u 1 0 1u\r\n.END\r\n";
    fs::create_symlink(OSPREY_BUILD_ROOT "/bin/osprey", bin / "osprey");
    ASSERT_TRUE(sim.SetProject(project->full_path));
    // The counter runs on across the tests of the process, so it is read before the run and later
    // compared by difference.
    int const finalised_before = lumenta::RunState().RunsFinalised.load();
    lumenta::RunState().RunInProgress = true;
    sim.Run();
    // Looks the wave up again on each call, because the chart and the wave do not exist until the
    // run has begun to deliver data; until then the count is 0.
    auto drawn = [] {
        if (glCollection->charts.empty()) {
            return std::size_t{0};
        }
        auto const wave = glCollection->charts[0]->wave("V(out)");
        return wave ? wave->points.size() : std::size_t{0};
    };
    while (drawn() < 1000 && !sim.SimulationFinalised()) {
        main.run_for(std::chrono::milliseconds(10));
    }
    // Past this line at least 1000 points were drawn, so the use of points.back() further down is
    // valid.
    ASSERT_FALSE(sim.SimulationFinalised()) << "the run ended before the stop";
    sim.Stop();
    // Checked without pumping the dispatcher: Stop itself must finalise the run before it returns.
    EXPECT_TRUE(sim.SimulationFinalised());
    EXPECT_FALSE(lumenta::RunState().RunInProgress.load());
    sim.Shutdown(); // the child and both threads are gone
    EXPECT_EQ(lumenta::RunState().RunsFinalised.load() - finalised_before, 1);
    EXPECT_EQ(read_all(out / "rc.status"), "Simulation: ABORT\r\n");
    auto const wave = glCollection->charts[0]->wave("V(out)");
    ASSERT_TRUE(wave);
    EXPECT_LT(wave->points.back().x, 0.5) << "stopped far from the end";
    EXPECT_EQ(read_all(out / "rc.log").find("Simulation: PASS"), std::string::npos);
    int aborted = 0;
    for (auto const& m : panel()) {
        aborted += m.text == "Simulation Aborted by User." ? 1 : 0;
    }
    EXPECT_EQ(aborted, 1);

    // The controller is idle: the next run (5 ms) starts and passes.
    std::ofstream(out / "rc.vlt", std::ios::binary)
        << "rc\r\n.INCLUDE \"" << (out / "rc.nti").string() << "\"\r\n.PUNCH TRAN V(OUT)\r\n"
        << ".TRAN 1u 5m 0 10u\r\n.END\r\n";
    // A fresh collection keeps the charts of the stopped run apart from those of the next one.
    glCollection = std::make_shared<fake_collection>();
    ASSERT_TRUE(sim.SetProject(project->full_path));
    sim.Run();
    wait_finalised();
    sim.Shutdown();
    EXPECT_EQ(read_all(out / "rc.status"), "Simulation: PASS\r\n");
    EXPECT_EQ(lumenta::RunState().RunsFinalised.load() - finalised_before, 2);
}

// Would catch: the stopped run's reader, ending after the stop, finalising the run started
// right after it (the new run then reports "Simulation: ABORT" or finalises twice).
TEST_F(simulator_fixture, a_run_started_right_after_a_stop_is_not_ended_by_the_stopped_one) {
    std::ofstream(out / "rc.nti", std::ios::binary)
        << "V1 IN 0 PULSE(0 5 0 1u 1u 10m 20m)\r\nR1 IN OUT 1k\r\nC1 OUT 0 1u\r\n";
    // Writes the deck with a given end time: "1" is one second, long enough to be stopped, and
    // "5m" is five milliseconds, short enough to finish. The second call overwrites the first
    // deck.
    auto vlt = [this](char const* stop) {
        std::ofstream(out / "rc.vlt", std::ios::binary)
            << "rc\r\n.INCLUDE \"" << (out / "rc.nti").string()
            << "\"\r\n.PUNCH TRAN V(OUT)\r\n.TRAN 1u " << stop << " 0 1u\r\n.END\r\n";
    };
    vlt("1");
    fs::create_symlink(OSPREY_BUILD_ROOT "/bin/osprey", bin / "osprey");
    ASSERT_TRUE(sim.SetProject(project->full_path));
    int const finalised_before = lumenta::RunState().RunsFinalised.load();
    sim.Run();
    while (glCollection->charts.empty() && !sim.SimulationFinalised()) {
        main.run_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(sim.SimulationFinalised()) << "the run ended before the stop";
    sim.Stop();
    // At once, while the stopped run's threads are still ending.
    vlt("5m");
    glCollection = std::make_shared<fake_collection>();
    ASSERT_TRUE(sim.SetProject(project->full_path));
    sim.Run();
    wait_finalised();
    sim.Shutdown();
    EXPECT_EQ(read_all(out / "rc.status"), "Simulation: PASS\r\n");
    EXPECT_EQ(lumenta::RunState().RunsFinalised.load() - finalised_before, 2);
    ASSERT_EQ(glCollection->charts.size(), 1u);
    auto const wave = glCollection->charts[0]->wave("V(out)");
    ASSERT_TRUE(wave);
    // The deck of the stopped run goes on to 1 s, so a last point at exactly 5 ms belongs to the
    // second deck, run to completion.
    EXPECT_EQ(wave->points.back().x, 0.005) << "the second run ran to its end";
}

} // namespace
