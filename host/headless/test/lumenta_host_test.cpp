#include "host/headless/project_file.h"

#include <host/platform/ini_file.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using host::headless::parse_project_text;
using host::headless::project_error;

std::string read_all(fs::path const& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string const csProject =
    "<project name=\"rc\" output_dir=\"out\"><document name=\"rc.SchDoc\">\n"
    "  <component designator=\"R1\" prefix=\"R\" netlist=\"@DESIGNATOR %1 %2 @VALUE\" "
    "portmap=\"(1:1)(2:2)\">\n"
    "    <parameter name=\"Value\" value=\"1k\"/><pin number=\"1\" net=\"IN\"/>"
    "<pin number=\"2\" net=\"OUT\"/></component>\n"
    "  <net name=\"GND\" power=\"true\"/><net name=\"OUT\"/></document>\n"
    "  <output name=\"LMSENetlist\" "
    "parameter1=\"Record=XSpiceNetlistView|TRAN_StopTime=0.005|Variable0=OUT\"/></project>\n";

TEST(ProjectFile, ReadsDocumentsComponentsNetsAndOutputs) {
    auto const p = parse_project_text(csProject, "/work/p/rc.xml");
    EXPECT_EQ(p.name, "rc");
    EXPECT_EQ(p.output_dir, "/work/p/out");
    ASSERT_EQ(p.documents.size(), 1u);
    auto const& d = p.documents[0];
    EXPECT_EQ(d.name, "rc.SchDoc");
    ASSERT_EQ(d.components.size(), 1u);
    auto const& c = d.components[0];
    EXPECT_EQ(c.designator, "R1");
    EXPECT_EQ(c.prefix, "R");
    EXPECT_EQ(c.netlist, "@DESIGNATOR %1 %2 @VALUE");
    EXPECT_EQ(c.portmap, "(1:1)(2:2)");
    ASSERT_EQ(c.parameters.size(), 1u);
    EXPECT_EQ(c.parameters[0].second, "1k");
    ASSERT_EQ(c.pins.size(), 2u);
    EXPECT_EQ(c.pins[1].net, "OUT");
    ASSERT_EQ(d.nets.size(), 2u);
    EXPECT_TRUE(d.nets[0].power);
    EXPECT_FALSE(d.nets[1].power);
    ASSERT_EQ(p.outputs.size(), 1u);
    EXPECT_EQ(
        p.outputs[0].parameters,
        (std::vector<std::string>{"Record=XSpiceNetlistView|TRAN_StopTime=0.005|Variable0=OUT"}));
}

TEST(ProjectFile, RefusesWhatIsNoProject) {
    struct row {
        char const* text;
        char const* says;
    } const rows[] = {
        {"<project name=\"a\"><document>", "p.xml:1"},
        {"<design name=\"a\"/>", "the root element is not <project>"},
        {"<project/>", "the project has no name"},
        {"", "p.xml"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.text);
        try {
            (void)parse_project_text(r.text, "p.xml");
            ADD_FAILURE() << "accepted";
        } catch (project_error const& e) {
            EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW((void)host::headless::read_project_file("/nonexistent/p.xml"), project_error);
}

// Would catch: a rewrite that loses the rest of the file, a declaration added or dropped, a
// temporary file left behind, a missing output that still writes.
TEST(ProjectFile, StoresAnOutputParameterInPlace) {
    fs::path const dir = fs::temp_directory_path() / ("project_store_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path const file = dir / "rc.xml";
    for (bool declared : {false, true}) {
        SCOPED_TRACE(declared);
        std::string const head = declared ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" : "";
        std::ofstream(file, std::ios::binary) << head << csProject;
        host::headless::store_output_parameter(file.string(), "lmsenetlist", 1,
                                               "Record=XSpiceNetlistView|A=1 & <2>");
        std::string const text = read_all(file);
        EXPECT_EQ(text.rfind("<?xml", 0) == 0, declared) << text;
        auto const p = parse_project_text(text, file.string());
        ASSERT_EQ(p.outputs.size(), 1u);
        EXPECT_EQ(p.outputs[0].parameters,
                  (std::vector<std::string>{"Record=XSpiceNetlistView|A=1 & <2>"}));
        ASSERT_EQ(p.documents.size(), 1u);
        EXPECT_EQ(p.documents[0].components.size(), 1u);
        EXPECT_NE(text.find("  <net name=\"GND\" power=\"true\"/>"), std::string::npos) << text;
        std::string const before = text;
        EXPECT_THROW(host::headless::store_output_parameter(file.string(), "Other", 1, "x"),
                     project_error);
        EXPECT_EQ(read_all(file), before);
    }
    std::size_t files = 0;
    for (auto const& entry : fs::directory_iterator(dir)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u) << "no temporary file left";
    fs::remove_all(dir);
}

// Would catch: a writer that drops documents, components, nets, outputs or parameters, that
// makes names inside the folder absolute or those outside relative, or leaves a temporary file.
TEST(ProjectFile, WritesWhatItReadsBack) {
    fs::path const dir = fs::temp_directory_path() / ("project_write_" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto p = parse_project_text(csProject, (dir / "rc.xml").string());
    p.documents.push_back({"/elsewhere/lib.ckt", {}, {}});
    p.parameters.emplace_back("isLumentaExportedDesign", "YES");
    p.outputs[0].parameters.push_back("A=\"1\" & <2>");
    host::headless::write_project_file(p);
    std::string const text = read_all(dir / "rc.xml");
    EXPECT_NE(text.find("<project name=\"rc\" output_dir=\"out\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<document name=\"/elsewhere/lib.ckt\"/>"), std::string::npos) << text;
    auto const q = host::headless::read_project_file((dir / "rc.xml").string());
    EXPECT_EQ(q.output_dir, p.output_dir);
    ASSERT_EQ(q.documents.size(), 2u);
    EXPECT_EQ(q.documents[0].name, "rc.SchDoc");
    ASSERT_EQ(q.documents[0].components.size(), 1u);
    auto const& c = q.documents[0].components[0];
    EXPECT_EQ(c.designator + c.prefix + c.netlist + c.portmap,
              "R1R@DESIGNATOR %1 %2 @VALUE(1:1)(2:2)");
    EXPECT_EQ(c.parameters, p.documents[0].components[0].parameters);
    ASSERT_EQ(c.pins.size(), 2u);
    EXPECT_EQ(c.pins[0].number + c.pins[0].net + c.pins[1].number + c.pins[1].net, "1IN2OUT");
    ASSERT_EQ(q.documents[0].nets.size(), 2u);
    EXPECT_TRUE(q.documents[0].nets[0].power);
    EXPECT_FALSE(q.documents[0].nets[1].power);
    EXPECT_EQ(q.documents[1].name, "/elsewhere/lib.ckt");
    EXPECT_EQ(q.parameters, p.parameters);
    ASSERT_EQ(q.outputs.size(), 1u);
    EXPECT_EQ(q.outputs[0].parameters, p.outputs[0].parameters);
    std::size_t files = 0;
    for (auto const& entry : fs::directory_iterator(dir)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u) << "no temporary file left";
    p.path = (dir / "missing" / "rc.xml").string();
    EXPECT_THROW(host::headless::write_project_file(p), project_error);
    fs::remove_all(dir);
}

struct run_result {
    int code = -1;
    std::string out, err;
};

// The program with the arguments (already quoted for the shell) in dir.
run_result run_host(fs::path const& dir, std::string const& args) {
    // Without the automatic processor count: the launcher's command line then holds the count.
    std::string const cmd = "cd '" + dir.string() +
                            "' && env -u LMSE_AUTO_NUMCPUS " OSPREY_BUILD_ROOT
                            "/bin/lumenta_host " +
                            args + " >out.txt 2>err.txt </dev/null";
    int const status = std::system(cmd.c_str());
    run_result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_all(dir / "out.txt");
    r.err = read_all(dir / "err.txt");
    return r;
}

struct host_fixture : ::testing::Test {
    fs::path root = fs::temp_directory_path() /
                    ("lumenta_host_" + std::to_string(getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path out = root / "out";
    fs::path plugin = root / "plugin";
    fs::path bin = plugin / "LMSE" / "bin" / "l64";

    void SetUp() override {
        fs::create_directories(out);
        fs::create_directories(bin);
        fs::create_directories(root / "config");
        std::ofstream(root / "rc.xml") << csProject;
        // The launcher keeps its command line, then runs the built simulator.
        std::ofstream(bin / "osprey")
            << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"" << (root / "argv.txt").string()
            << "\"\nexec " << OSPREY_BUILD_ROOT "/bin/osprey \"$@\"\n";
        fs::permissions(bin / "osprey", fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(root); }
    std::string base_args() const {
        return "--plugin-folder '" + plugin.string() + "' --config '" + (root / "config").string() +
               "' --project rc.xml --log log.txt";
    }
    void netlists() {
        std::ofstream(out / "rc.nti", std::ios::binary)
            << "V1 IN 0 PULSE(0 5 0 1u 1u 10m 20m)\r\nR1 IN OUT 1k\r\nC1 OUT 0 1u\r\n";
        std::ofstream(out / "rc.vlt", std::ios::binary)
            << "rc\r\n.INCLUDE \"" << (out / "rc.nti").string() << "\"\r\n.PUNCH TRAN V(OUT)\r\n"
            << ".TRAN 1u 5m 0 10u\r\n.END\r\n";
    }
};

double rc_closed_form(double t) {
    return 5.0 * (1.0 - 1000.0 * (std::exp(0.001) - 1.0) * std::exp(-t / 1e-3));
}

TEST_F(host_fixture, a_project_runs_the_simulator_end_to_end) {
    netlists();
    auto const r = run_host(root, base_args() + " --command RunSimulator --params 'File1=" +
                                      (out / "rc.nti").string() + "'");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // The launcher's command line.
    std::vector<std::string> argv;
    std::stringstream lines(read_all(root / "argv.txt"));
    for (std::string l; std::getline(lines, l);) {
        argv.push_back(l);
    }
    ASSERT_EQ(argv.size(), 7u) << read_all(root / "argv.txt");
    EXPECT_EQ(argv[0], (bin / "osprey").string());
    EXPECT_EQ(argv[1], "--plugin");
    EXPECT_EQ(argv[2], "voltaic");
    EXPECT_EQ(argv[3].rfind("--numcpus=", 0), 0u);
    EXPECT_EQ(argv[4], (out / "rc.vlt").string());
    EXPECT_EQ(argv[5], "-o");
    EXPECT_EQ(argv[6], "csdf://" + (out / "rc.csd").string());
    EXPECT_EQ(read_all(out / "rc.status"), "Simulation: PASS\r\n");
    std::string const log = read_all(out / "rc.log");
    std::size_t at = 0;
    for (char const* marker :
         {"Parsing netlists", "Walking AST", "Checking Analyses", "Expanding circuit",
          "Starting a transient run ...",
          "--------------------------------------------------------", "Simulation: PASS"}) {
        auto const next = log.find(marker, at);
        ASSERT_NE(next, std::string::npos) << marker;
        at = next;
    }
    // The messages panel.
    std::string const panel = read_all(root / "log.txt");
    EXPECT_NE(panel.find("[Info]\tLMSE\trc.vlt\t\t73\tConnecting to LMSE\n"), std::string::npos)
        << panel;
    EXPECT_NE(panel.find("\tSimulation Completed Successfully.\n"), std::string::npos) << panel;
    // The viewer's chart: V(out) shown (probed as OUT), its points on the closed form.
    std::stringstream charts(read_all(out / "rc.charts"));
    std::vector<std::pair<double, double>> points;
    bool chart = false, visible = false, complete = false;
    for (std::string l; std::getline(charts, l);) {
        chart = chart || l == "chart\tLMSE: Transient Analysis";
        visible = visible || l == "wave\t0\tV(out)\tvisible\tvolts";
        complete = complete || l == "complete";
        if (l.rfind("point\t0\t", 0) == 0) {
            std::stringstream f(l.substr(8));
            double x = 0, y = 0;
            f >> x >> y;
            points.emplace_back(x, y);
        }
    }
    EXPECT_TRUE(chart && visible && complete) << read_all(out / "rc.charts").substr(0, 400);
    ASSERT_GT(points.size(), 100u);
    EXPECT_EQ(points.back().first, 0.005);
    auto at_time = [&points](double t) {
        for (std::size_t i = 1; i < points.size(); ++i) {
            if (points[i].first >= t) {
                double const f =
                    (t - points[i - 1].first) / (points[i].first - points[i - 1].first);
                return points[i - 1].second + f * (points[i].second - points[i - 1].second);
            }
        }
        return std::nan("");
    };
    EXPECT_NEAR(at_time(1e-3), 3.159683, 1e-3 * 3.159683);
    EXPECT_NEAR(points.back().second, 4.966293, 1e-3 * 4.966293);
    EXPECT_NEAR(rc_closed_form(1e-3), 3.159683, 1e-6);
}

// Would catch: blocks other than the generator's (".pch", LF line ends, a lost stop time).
TEST_F(host_fixture, statements_prints_the_blocks_of_a_stored_text) {
    auto const r =
        run_host(root, "--statements 'Record=XSpiceNetlistView|TRAN_StopTime=0.005|Variable0=OUT'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("\r\n*Save Signals\r\n.PUNCH TRAN  V(OUT)\r\n.PUNCH OP  V(OUT)\r\n", 0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("\r\n.TRAN \r\n+ TSTOP=0.005\r\n+ TSTART=0\r\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("\n\n"), std::string::npos) << "every line ends with CR LF";
}

// Would catch: a dump that depends on the run (addresses, map order), a bad design file
// reported as success, message boxes mixed into the dump.
TEST_F(host_fixture, dump_schematic_draws_a_design_the_same_on_every_run) {
    std::ofstream(root / "rc.LMQ")
        << "<schematic><circuit>"
           "<component type=\"R\" typeid=\"1\" position=\"0,0\"><image>"
           "<pin text=\"1\" position=\"-10,0\" length=\"3\" dir=\"180\"/>"
           "<pin text=\"2\" position=\"10,0\" length=\"3\" dir=\"0\"/>"
           "<label text=\"R1\"/></image></component>"
           "<component type=\"GROUND\" typeid=\"2\" position=\"10,0\"/>"
           "<component type=\"X\" typeid=\"1\"/>" // no symbol: a box, and the next goes on
           "<component type=\"NL\" typeid=\"4\" position=\"-10,0\"><image>"
           "<label text=\"IN\"/></image></component>"
           "</circuit></schematic>";
    auto const a = run_host(root, "--dump-schematic rc.LMQ");
    ASSERT_EQ(a.code, 0) << a.err;
    auto const b = run_host(root, "--dump-schematic rc.LMQ");
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.out.rfind("schematic \"rc.SchDoc\"\nsheet A4 11500x7600\nsnap-grid 50\n", 0), 0u)
        << a.out;
    EXPECT_NE(a.out.find("\nnet \"IN\" R1-1\nnet \"GND\" R1-2\n"), std::string::npos) << a.out;
    EXPECT_NE(a.err.find("occured while importing\r\nX - X"), std::string::npos) << a.err;

    std::ofstream(root / "bad.LMQ") << "<schematic><circuit>";
    auto const bad = run_host(root, "--dump-schematic bad.LMQ");
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.out.empty()) << bad.out;
    EXPECT_NE(bad.err.find("design_file_error"), std::string::npos) << bad.err;
}

// The program's command line for the design import of the file, with no project open.
std::string import_args(fs::path const& plugin, fs::path const& config, fs::path const& file) {
    return "--plugin-folder '" + plugin.string() + "' --config '" + config.string() +
           "' --command ImportLumentaXML --params 'FileName=" + file.string() + "'";
}

std::vector<std::string> file_names(fs::path const& dir) {
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

fs::path const csImportData = fs::path(OSPREY_SOURCE_ROOT) / "host/connector/test/data";

// The program's command line for the preferences script, without project or command.
std::string preferences_args(fs::path const& plugin, fs::path const& config,
                             fs::path const& script) {
    return "--plugin-folder '" + plugin.string() + "' --config '" + config.string() +
           "' --preferences '" + script.string() + "'";
}

// Would catch: a page registered twice or under another name, fresh preferences that are not
// the defaults, "Interactively plot waveforms" shown, GetModified that compares the wrong
// fields, an apply that does not reach the options store, an export with more than the five
// shared keys, an import that takes another server's file, a script error reported as success.
TEST_F(host_fixture, the_preferences_page_edits_exports_and_imports_the_preferences) {
    fs::path const config = root / "config";
    std::ofstream(root / "edit.txt") << "pages\n"
                                        "open LMSE\n"
                                        "show\n"
                                        "modified\n"
                                        "set DirectoryEdit_VoltaicLocation = /opt/lmse\n"
                                        "modified\n"
                                        "set DirectoryEdit_VoltaicLocation =\n"
                                        "modified\n"
                                        "# the user unticks hints and picks a folder\n"
                                        "set CheckBox_ShowHints = False\n"
                                        "set DirectoryEdit_VoltaicLocation = /opt/lmse\n"
                                        "modified\n"
                                        "apply\n"
                                        "modified\n"
                                        "export\n";
    // The module's store section is written whole; other sections of the file stay.
    std::ofstream(config / "Voltaic.ini") << "[LMSE]\nstale=1\n[Other]\nkeep=1\n";
    auto const r = run_host(root, preferences_args(plugin, config, root / "edit.txt"));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "page LMSE\n"
                     "control DirectoryEdit_VoltaicLocation = \n"
                     "control CheckBox_AlwaysLoadErrorFiles = False\n"
                     "control CheckBox_ShowHints = True\n"
                     "control CheckBox_ShowWarnings = True\n"
                     "control CheckBox_ShowModelLocations = True\n"
                     "control CheckBox_useExtBrowser = True\n"
                     "control CheckBox_InteractivelyPlot = True hidden\n"
                     "modified false\n"
                     "modified true\n"
                     "modified false\n"
                     "modified true\n"
                     "modified false\n"
                     "exported " +
                         (config / "SIM_Voltaic.ini").string() + "\n");
    // Applied: the module saved it into the options store when it shut down.
    auto const store = host::platform::ini_file::load((config / "Voltaic.ini").string());
    EXPECT_EQ(store.read_string("LMSE", "ShowHints", ""), "False");
    EXPECT_EQ(store.read_string("LMSE", "InstallationDirectory", ""), "/opt/lmse");
    EXPECT_FALSE(store.has_key("LMSE", "stale"));
    EXPECT_EQ(store.read_string("Other", "keep", ""), "1");
    EXPECT_EQ(read_all(config / "SIM_Voltaic.ini"), "[SimPrefs_Voltaic]\r\n"
                                                    "InstallationDirectory=/opt/lmse\r\n"
                                                    "AlwaysLoadErrorFile=0\r\n"
                                                    "ShowHints=0\r\n"
                                                    "ShowWarnings=1\r\n"
                                                    "ShowModelFoundLocation=1\r\n");

    // Import from a list whose first entry is another server's file: the second is read.
    fs::remove(config / "Voltaic.ini");
    std::ofstream(root / "Other.ini") << "[SimPrefs_Voltaic]\nInstallationDirectory=/wrong\n";
    std::ofstream(root / "import.txt")
        << "open LMSE\nimport " << (root / "Other.ini").string() << "|"
        << (config / "SIM_Voltaic.ini").string() << "\nopen LMSE\nshow\n";
    auto const imported = run_host(root, preferences_args(plugin, config, root / "import.txt"));
    ASSERT_EQ(imported.code, 0) << imported.out << imported.err;
    EXPECT_NE(imported.out.find("control DirectoryEdit_VoltaicLocation = /opt/lmse\n"
                                "control CheckBox_AlwaysLoadErrorFiles = False\n"
                                "control CheckBox_ShowHints = False\n"),
              std::string::npos)
        << imported.out;

    // Lines the dialog cannot follow are exit 4; a failed export is exit 8.
    for (auto const& [script, code] :
         std::vector<std::pair<std::string, int>>{{"open Other\n", 4},
                                                  {"show\n", 4},
                                                  {"open LMSE\nset NoSuch = 1\n", 4},
                                                  {"open LMSE\nfrobnicate\n", 4},
                                                  {"open LMSE\nimport-version x\n", 4}}) {
        SCOPED_TRACE(script);
        std::ofstream(root / "bad.txt") << script;
        auto const bad = run_host(root, preferences_args(plugin, config, root / "bad.txt"));
        EXPECT_EQ(bad.code, code) << bad.err;
        EXPECT_NE(bad.err.find("bad.txt: line "), std::string::npos) << bad.err;
    }
    std::ofstream(root / "export.txt") << "open LMSE\nexport\n";
    auto const failed =
        run_host(root, preferences_args(plugin, root / "no_such_folder", root / "export.txt"));
    EXPECT_EQ(failed.code, 8) << failed.err;
    EXPECT_NE(failed.err.find("line 2: the page's export failed"), std::string::npos) << failed.err;
}

// Would catch: earlier versions' keys not answered by the host, a wrong key tail, a version the
// host does not know that reads something anyway.
TEST_F(host_fixture, the_preferences_of_earlier_versions_come_from_the_registry) {
    fs::path const config = root / "config";
    std::ofstream(config / "PreviousVersions.ini")
        << "[PreviousVersions]\n2=Software\\Altium\\DXP 19\n";
    fs::create_directories(config / "registry" / "Software" / "Altium" / "DXP 19" / "Preferences");
    std::ofstream(config / "registry" / "Software" / "Altium" / "DXP 19" / "Preferences" /
                  "LMSE.ini")
        << "[LMSE]\nInstallationDirectory=/old\nShowWarnings=0\n";
    fs::create_directories(config / "registry" / "Software" / "Old DXP");
    std::ofstream(config / "registry" / "Software" / "Old DXP" / "LMSE.ini")
        << "[LMSE]\nInstallationDirectory=/older\n";
    std::ofstream(root / "old.txt") << "open LMSE\n"
                                       "import-version 7\n"
                                       "open LMSE\n"
                                       "show\n"
                                       "import-version 2\n"
                                       "open LMSE\n"
                                       "show\n"
                                       "import-registry Software\\Old DXP\n"
                                       "open LMSE\n"
                                       "show\n";
    auto const r = run_host(root, preferences_args(plugin, config, root / "old.txt"));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::vector<std::string> directories, warnings;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("control DirectoryEdit_VoltaicLocation = ", 0) == 0) {
            directories.push_back(line.substr(40));
        } else if (line.rfind("control CheckBox_ShowWarnings = ", 0) == 0) {
            warnings.push_back(line.substr(32));
        }
    }
    EXPECT_EQ(directories, (std::vector<std::string>{"", "/old", "/older"})) << r.out;
    EXPECT_EQ(warnings, (std::vector<std::string>{"True", "False", "False"})) << r.out;
}

// Would catch: an import without "FileName=" that does not ask, asks with another title or
// filter or without the main window as owner, a cancel that shows a box or fails, a chosen
// file that is not imported.
TEST_F(host_fixture, an_import_without_a_file_name_asks_for_the_file) {
    fs::copy_file(csImportData / "import_rc.xml", root / "rc.LMQ");
    std::string const dialog = "dialog open: Import Lumenta XML Document [Lumenta XML Document "
                               "(*.LMQ; *_AD14_SIM.XML)|*_AD14_SIM.XML;*.LMQ] owned by the main "
                               "window\n";
    std::string const args = "--plugin-folder '" + plugin.string() + "' --config '" +
                             (root / "config").string() + "' --command ImportLumentaXML";
    auto const cancelled = run_host(root, args + " --open-files cancel");
    EXPECT_EQ(cancelled.code, 0) << cancelled.err;
    EXPECT_EQ(cancelled.out, dialog);
    EXPECT_FALSE(fs::exists(root / "rc.PrjPcb"));
    auto const chosen = run_host(root, args + " --open-files rc.LMQ");
    EXPECT_EQ(chosen.code, 0) << chosen.err;
    EXPECT_EQ(chosen.out, dialog);
    EXPECT_TRUE(fs::exists(root / "rc.PrjPcb"));
}

// Would catch: an import whose project cannot be written that ends as a success, or goes on to
// draw a schematic beside a project that does not exist. The project file's place is taken by a
// folder that holds a file, so the write fails for every user (root included).
TEST_F(host_fixture, an_import_whose_project_cannot_be_saved_fails) {
    fs::create_directories(root / "d" / "rc.PrjPcb");
    std::ofstream(root / "d" / "rc.PrjPcb" / "keep") << "x";
    fs::copy_file(csImportData / "import_rc.xml", root / "d" / "rc.LMQ");
    auto const r = run_host(root, import_args(plugin, root / "config", root / "d" / "rc.LMQ"));
    EXPECT_EQ(r.code, 6) << r.out << r.err;
    EXPECT_NE(r.out.find("box error: Could not save the document '" +
                         (root / "d" / "rc.PrjPcb").string() + "'"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(file_names(root / "d"), (std::vector<std::string>{"rc.LMQ", "rc.PrjPcb"}));

    // The project saves, the schematic cannot: the same failure.
    fs::remove_all(root / "d" / "rc.PrjPcb");
    fs::create_directories(root / "d" / "rc.SchDoc");
    std::ofstream(root / "d" / "rc.SchDoc" / "keep") << "x";
    auto const schematic =
        run_host(root, import_args(plugin, root / "config", root / "d" / "rc.LMQ"));
    EXPECT_EQ(schematic.code, 6) << schematic.out << schematic.err;
    EXPECT_NE(schematic.out.find("box error: Could not save the document '" +
                                 (root / "d" / "rc.SchDoc").string() + "'"),
              std::string::npos)
        << schematic.out;
}

// Would catch: a new project that is never written or lists no schematic, a compile that
// leaves the project without components or nets, a saved schematic the dump cannot read back,
// temporary files left behind, an import that changes the project the host was started with,
// two imports of one design that differ.
TEST_F(host_fixture, an_imported_design_becomes_a_project_and_a_schematic) {
    fs::copy_file(csImportData / "import_rc.xml", root / "rc.LMQ");
    std::string const started_with = read_all(root / "rc.xml");
    auto const r = run_host(root, import_args(plugin, root / "config", root / "rc.LMQ"));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("box"), std::string::npos) << r.out;
    EXPECT_EQ(file_names(root),
              (std::vector<std::string>{"config", "err.txt", "out", "out.txt", "plugin", "rc.LMQ",
                                        "rc.PrjPcb", "rc.SchDoc", "rc.xml"}));

    auto const project = host::headless::read_project_file((root / "rc.PrjPcb").string());
    EXPECT_EQ(project.name, "rc");
    EXPECT_EQ(project.output_dir, root.lexically_normal().string());
    ASSERT_EQ(project.documents.size(), 1u);
    auto const& document = project.documents[0];
    EXPECT_EQ(document.name, "rc.SchDoc");
    std::vector<std::string> components;
    for (auto const& c : document.components) {
        std::string text = c.designator + " " + c.prefix;
        for (auto const& pin : c.pins) {
            text += " " + pin.number + ":" + pin.net;
        }
        components.push_back(text);
    }
    EXPECT_EQ(components,
              (std::vector<std::string>{"V1 V 1:IN 2:GND", "R1 R 1:IN 2:OUT", "C1 C 1:OUT 2:GND"}));
    std::vector<std::string> nets;
    for (auto const& n : document.nets) {
        nets.push_back(n.name + (n.power ? " power" : ""));
    }
    EXPECT_EQ(nets, (std::vector<std::string>{"IN", "OUT", "GND power"}));
    EXPECT_EQ(project.parameters, (std::vector<std::pair<std::string, std::string>>{
                                      {"isLumentaExportedDesign", "YES"}}));
    ASSERT_EQ(project.outputs.size(), 1u);
    EXPECT_EQ(project.outputs[0].name, "LMSENetlist");
    ASSERT_EQ(project.outputs[0].parameters.size(), 1u);
    std::string const& settings = project.outputs[0].parameters[0];
    EXPECT_EQ(settings.rfind("Record=XSpiceNetlistView|", 0), 0u) << settings;
    EXPECT_NE(settings.find("|Variable0=IN|Variable1=OUT|"), std::string::npos) << settings;
    // The design's transient analysis (".tran" "tstop", read without regard to case).
    EXPECT_NE(settings.find("|TRAN_Analysis=True|"), std::string::npos) << settings;
    EXPECT_NE(settings.find("|TRAN_StopTime=0.005|"), std::string::npos) << settings;

    std::string const saved = read_all(root / "rc.SchDoc");
    EXPECT_EQ(saved.rfind("schematic-document 1\n", 0), 0u) << saved.substr(0, 200);
    auto const dump = run_host(root, "--dump-schematic rc.SchDoc");
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_EQ(dump.out.rfind("schematic \"" + (root / "rc.SchDoc").string() + "\"\n", 0), 0u)
        << dump.out.substr(0, 200);
    for (char const* designator : {"V1", "R1", "C1"}) {
        EXPECT_NE(dump.out.find(std::string(" designator=\"") + designator + "\""),
                  std::string::npos)
            << designator;
    }
    EXPECT_NE(dump.out.find("\nnet \"IN\" V1-1 R1-1\nnet \"OUT\" R1-2 C1-1\n"
                            "net \"GND\" V1-2 C1-2\n"),
              std::string::npos)
        << dump.out;

    // Again with a project open: the same files, and the open project as it was.
    std::string const project_text = read_all(root / "rc.PrjPcb");
    auto const again = run_host(root, base_args() +
                                          " --command ImportLumentaXML --params "
                                          "'FileName=" +
                                          (root / "rc.LMQ").string() + "'");
    ASSERT_EQ(again.code, 0) << again.out << again.err;
    EXPECT_EQ(read_all(root / "rc.PrjPcb"), project_text);
    EXPECT_EQ(read_all(root / "rc.SchDoc"), saved);
    EXPECT_EQ(read_all(root / "rc.xml"), started_with);

    std::ofstream(root / "other.SchDoc") << "<schematic/>";
    auto const other = run_host(root, "--dump-schematic other.SchDoc");
    EXPECT_EQ(other.code, 2);
    EXPECT_NE(other.err.find("is no schematic saved by this host"), std::string::npos) << other.err;
    std::ofstream(root / "cut.SchDoc") << saved.substr(0, saved.size() / 2);
    auto const cut = run_host(root, "--dump-schematic cut.SchDoc");
    EXPECT_EQ(cut.code, 2);
    EXPECT_TRUE(cut.out.empty()) << cut.out;
    EXPECT_NE(cut.err.find("cut.SchDoc:"), std::string::npos) << cut.err;
}

// Would catch: a project whose design model has no components or nets, values lost on the way
// from the design to the netlist, the reference net not written as 0, LF line ends, an include
// line that is not absolute, a failed generation or an unknown output that exits 0, an output
// that writes files when refused, a project without a drawn schematic that reports success.
TEST_F(host_fixture, generate_writes_the_netlists_of_the_imported_design) {
    fs::copy_file(csImportData / "import_rc_values.xml", root / "rc.LMQ");
    std::string const import = import_args(plugin, root / "config", root / "rc.LMQ");
    std::string const plugin_args =
        "--plugin-folder '" + plugin.string() + "' --config '" + (root / "config").string() + "'";
    auto const r = run_host(root, import + " --generate LMSENetlist");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("box"), std::string::npos) << r.out;
    std::string const nti = read_all(root / "rc.nti");
    EXPECT_NE(nti.find("\r\n*Schematic Netlist:\r\nV1 IN 0 PULSE(0 5 0 1u 1u 10m 20m)\r\n"
                       "R1 IN OUT 1k\r\nC1 OUT 0 1u\r\n"),
              std::string::npos)
        << nti;
    std::string const vlt = read_all(root / "rc.vlt");
    EXPECT_NE(vlt.find("\r\n.INCLUDE \"isspice://" + (root / "rc.nti").lexically_normal().string() +
                       "\"\r\n"),
              std::string::npos)
        << vlt;
    EXPECT_NE(vlt.find("\r\n+ TSTOP=0.005\r\n"), std::string::npos) << vlt;
    EXPECT_NE(vlt.find("\r\n.END\r\n"), std::string::npos) << vlt;
    for (std::string const* text : {&nti, &vlt}) {
        for (std::size_t at = text->find('\n'); at != std::string::npos;
             at = text->find('\n', at + 1)) {
            ASSERT_TRUE(at > 0 && (*text)[at - 1] == '\r') << "a line without CR LF";
        }
    }

    struct row {
        std::string args;
        int code;
        char const* says;
        char const* why;
    } const rows[] = {
        {import + " --generate NoSuch", 2, "the project has no output NoSuch", "an unknown output"},
        {import + " --generate LMSENetlist --netlist-module '" + (root / "none.so").string() + "'",
         2, "cannot load", "a missing netlist module"},
        {import + " --netlist-module x.so", 2, "--netlist-module without --generate",
         "a module without an output"},
        {plugin_args + " --project none.xml --generate LMSENetlist", 7,
         "the output LMSENetlist failed", "a project whose schematic file is missing"},
        {plugin_args + " --project bad.xml --generate LMSENetlist", 2,
         "bad.SchDoc:2: missing field 2 of \"sheet\"", "a saved schematic that is cut short"},
    };
    std::string const project = "\"/><output name=\"LMSENetlist\" "
                                "parameter1=\"Record=XSpiceNetlistView\"/></project>";
    std::ofstream(root / "none.xml")
        << "<project name=\"none\"><document name=\"none.SchDoc" << project;
    std::ofstream(root / "bad.xml")
        << "<project name=\"bad\"><document name=\"bad.SchDoc" << project;
    std::ofstream(root / "bad.SchDoc") << "schematic-document 1\nsheet 0\n";
    for (row const& w : rows) {
        SCOPED_TRACE(w.why);
        fs::remove(root / "rc.nti");
        fs::remove(root / "rc.vlt");
        auto const res = run_host(root, w.args);
        EXPECT_EQ(res.code, w.code) << res.out << res.err;
        EXPECT_NE((res.out + res.err).find(w.says), std::string::npos) << res.out << res.err;
        EXPECT_FALSE(fs::exists(root / "rc.nti")) << "the design's netlist is not written";
    }
}

// The file's lines without the generator's header line, which holds the time of the run.
std::string without_header(std::string const& text) {
    std::string out;
    std::stringstream lines(text);
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind("*Lumenta Simulation Engine", 0) != 0) {
            out += l + "\n";
        }
    }
    return out;
}

// Would catch: a saved project whose schematic is not read back (no design model, exit 7), a
// model, value or net that the saved file loses so that the second run's netlist differs from
// the same-run one, a read-back netlist that the simulator runs to another curve.
TEST_F(host_fixture, a_saved_project_is_netlisted_by_a_later_run) {
    fs::copy_file(csImportData / "import_rc_values.xml", root / "rc.LMQ");
    std::string const import = import_args(plugin, root / "config", root / "rc.LMQ");
    auto const same_run = run_host(root, import + " --generate LMSENetlist");
    ASSERT_EQ(same_run.code, 0) << same_run.out << same_run.err;
    std::string const nti = read_all(root / "rc.nti");
    std::string const vlt = read_all(root / "rc.vlt");
    fs::remove(root / "rc.nti");
    fs::remove(root / "rc.vlt");

    auto const later = run_host(root, "--plugin-folder '" + plugin.string() + "' --config '" +
                                          (root / "config").string() +
                                          "' --project rc.PrjPcb --generate LMSENetlist");
    ASSERT_EQ(later.code, 0) << later.out << later.err;
    EXPECT_EQ(later.out.find("box"), std::string::npos) << later.out;
    EXPECT_EQ(without_header(read_all(root / "rc.nti")), without_header(nti));
    EXPECT_EQ(without_header(read_all(root / "rc.vlt")), without_header(vlt));
    EXPECT_NE(nti.find("\r\nV1 IN 0 PULSE(0 5 0 1u 1u 10m 20m)\r\nR1 IN OUT 1k\r\nC1 OUT 0 1u\r\n"),
              std::string::npos)
        << nti;

    std::string const command = "cd '" + root.string() +
                                "' && '" OSPREY_BUILD_ROOT
                                "/bin/osprey' --plugin voltaic rc.vlt -o ascii://rc >run.log 2>&1";
    int const status = std::system(command.c_str());
    std::string const run = read_all(root / "run.log");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run << read_all(root / "rc.vlt");
    EXPECT_NE(run.find("Simulation: PASS"), std::string::npos) << run;
    // The ascii table: "Xvalue = <time>" heads each point, "V(OUT)"'s value follows on its line.
    std::vector<std::pair<double, double>> points;
    std::stringstream table(read_all(root / "rc.transient"));
    double time = std::nan("");
    for (std::string l; std::getline(table, l);) {
        if (l.rfind("Xvalue = ", 0) == 0) {
            time = std::strtod(l.c_str() + 9, nullptr);
        }
        std::size_t const v = l.find("Vout = ");
        if (v != std::string::npos && !std::isnan(time)) {
            points.emplace_back(time, std::strtod(l.c_str() + v + 7, nullptr));
        }
    }
    double at_1ms = std::nan("");
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i - 1].first < 1e-3 && points[i].first >= 1e-3) {
            double const f = (1e-3 - points[i - 1].first) / (points[i].first - points[i - 1].first);
            at_1ms = points[i - 1].second + f * (points[i].second - points[i - 1].second);
        }
    }
    EXPECT_NEAR(at_1ms, rc_closed_form(1e-3), 2e-3) << points.size() << " points";
    EXPECT_NEAR(rc_closed_form(1e-3), 3.159683, 1e-6);
}

// Would catch: a dump without the components' simulation models or their files, models in an
// order that changes between runs, a dump that leaves model files behind.
TEST_F(host_fixture, dump_schematic_lists_the_simulation_models) {
    fs::copy_file(csImportData / "import_models.xml", root / "models.LMQ");
    auto const a = run_host(root, "--dump-schematic models.LMQ");
    ASSERT_EQ(a.code, 0) << a.err;
    auto const b = run_host(root, "--dump-schematic models.LMQ");
    EXPECT_EQ(a.out, b.out);
    // U3's own subcircuit text becomes its model file, listed with the model.
    std::size_t const u3 = a.out.find(" designator=\"U3\"");
    ASSERT_NE(u3, std::string::npos) << a.out;
    std::size_t const model = a.out.find("  implementation \"SIM\" model=\"OPA_DC\"", u3);
    ASSERT_NE(model, std::string::npos) << a.out.substr(u3, 1500);
    EXPECT_NE(a.out.find("    data-file \"OPA_DC\" \"OPA_DC.ckt\" \"ckt\"\n", model),
              std::string::npos)
        << a.out.substr(model, 400);
    EXPECT_EQ(a.out.find(" designator=\"", u3 + 1) > model, true) << "the model is U3's";
    EXPECT_NE(a.out.find("  implementation \"SIM\" model=\"R1\" map=\"\" current=yes"),
              std::string::npos);
    EXPECT_NE(a.out.find("    parameter \"SubKind\" \"Resistor\" read-only=0 type=0\n"),
              std::string::npos);
    EXPECT_EQ(file_names(root), (std::vector<std::string>{"config", "err.txt", "models.LMQ", "out",
                                                          "out.txt", "plugin", "rc.xml"}));
}

// Would catch: model files missing from the project, files written outside the design's
// folder, a wrong extension that still makes a project.
TEST_F(host_fixture, an_import_lists_its_model_files_and_refuses_other_extensions) {
    fs::path const designs = root / "designs";
    fs::create_directories(designs);
    fs::copy_file(csImportData / "import_models.xml", designs / "models.LMQ");
    auto const r = run_host(root, import_args(plugin, root / "config", designs / "models.LMQ"));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("box error: The model file name '../m' of the component 'U9'"),
              std::string::npos)
        << r.out;
    auto const project = host::headless::read_project_file((designs / "models.PrjPcb").string());
    std::vector<std::string> documents;
    for (auto const& d : project.documents) {
        documents.push_back(d.name);
    }
    EXPECT_EQ(documents, (std::vector<std::string>{"models.SchDoc", "OPA_DC.ckt", "U4.Ckt"}));
    EXPECT_EQ(file_names(designs), (std::vector<std::string>{"OPA_DC.ckt", "U4.Ckt", "models.LMQ",
                                                             "models.PrjPcb", "models.SchDoc"}));
    EXPECT_EQ(file_names(root), (std::vector<std::string>{"config", "designs", "err.txt", "out",
                                                          "out.txt", "plugin", "rc.xml"}));

    fs::copy_file(csImportData / "import_rc.xml", designs / "rc.txt");
    auto const bad = run_host(root, import_args(plugin, root / "config", designs / "rc.txt"));
    EXPECT_EQ(bad.code, 0) << bad.err;
    EXPECT_NE(bad.out.find("box error: Invalid parameter value of LMSE, the filename should be "
                           "*.LMQ or *_AD14_SIM.XML"),
              std::string::npos)
        << bad.out;
    EXPECT_EQ(file_names(designs),
              (std::vector<std::string>{"OPA_DC.ckt", "U4.Ckt", "models.LMQ", "models.PrjPcb",
                                        "models.SchDoc", "rc.txt"}));
}

// The stored settings text of the project's netlist output.
std::string stored_settings(fs::path const& project) {
    auto const p = host::headless::read_project_file(project.string());
    return p.outputs.empty() || p.outputs[0].parameters.empty() ? std::string()
                                                                : p.outputs[0].parameters[0];
}

// Would catch: values typed into the dialog that never reach the project file, a stored text
// the statements do not read back, plot variables dropped by the dialog, a Cancel that writes.
TEST_F(host_fixture, setup_runs_the_dialog_and_stores_the_settings_on_ok) {
    std::ofstream(root / "ok.txt", std::ios::binary)
        << "Transient.Edit_StepTime = 2u\r\nTransient.Edit_StopTime = 8m\r\n\r\nclick OK\r\n";
    auto const r = run_host(root, "--project rc.xml --setup lmsenetlist --controls ok.txt");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::string const text = stored_settings(root / "rc.xml");
    EXPECT_EQ(text.rfind("Record=XSpiceNetlistView|", 0), 0u) << text;
    for (char const* pair : {"|TRAN_StopTime=0.008|", "|TRAN_StepTime=2E-6|", "|Variable0=OUT|"}) {
        EXPECT_NE(text.find(pair), std::string::npos) << pair << " in " << text;
    }
    auto const s = run_host(root, "--statements '" + text + "'");
    ASSERT_EQ(s.code, 0) << s.err;
    EXPECT_NE(s.out.find("\r\n.TRAN \r\n+ TSTOP=0.008\r\n+ TSTART=0\r\n"), std::string::npos)
        << s.out;
    EXPECT_NE(s.out.find("\r\n+ TSTEP=2E-6\r\n"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find(".PUNCH TRAN  V(OUT)\r\n"), std::string::npos) << s.out;

    std::string const before = read_all(root / "rc.xml");
    std::ofstream(root / "cancel.txt") << "Transient.Edit_StopTime = 1m\nclick Cancel\n";
    auto const c = run_host(root, "--project rc.xml --setup LMSENetlist --controls cancel.txt");
    EXPECT_EQ(c.code, 3) << c.out << c.err;
    EXPECT_NE(c.err.find("cancelled; nothing stored"), std::string::npos) << c.err;
    EXPECT_EQ(read_all(root / "rc.xml"), before) << "Cancel leaves the project byte for byte";
}

TEST_F(host_fixture, setup_refuses_bad_input_and_leaves_the_project) {
    std::ofstream(root / "unknown.txt") << "Transient.Edit_StopTime = 8m\nTransient.NoSuch = 3\n"
                                        << "click OK\n";
    std::ofstream(root / "refused.txt") << "Transient.Edit_StepTime = 0\nclick OK\n";
    std::ofstream(root / "open.txt") << "Transient.Edit_StopTime = 8m\n";
    struct row {
        std::string args;
        int code;
        char const* says;
        char const* why;
    } const rows[] = {
        {"--project rc.xml --setup LMSENetlist --controls unknown.txt", 4,
         "unknown.txt:2: no control Transient.NoSuch; nothing stored", "an unknown control"},
        {"--project rc.xml --setup LMSENetlist --controls refused.txt", 5,
         "box error: STEP time must be greater than zero", "an OK the checks refuse"},
        {"--project rc.xml --setup LMSENetlist --controls open.txt", 5,
         "ended with the set-up dialog open", "no OK or Cancel"},
        {"--project rc.xml --setup Nope --controls open.txt", 2, "rc.xml has no output Nope",
         "an unknown output"},
        {"--project missing.xml --setup LMSENetlist --controls open.txt", 2,
         "missing.xml: cannot open the file", "no project file"},
        {"--project rc.xml --setup LMSENetlist --controls none.txt", 2,
         "cannot open the control script none.txt", "no control script"},
        {"--project rc.xml --setup LMSENetlist", 2, "missing --controls", "no --controls"},
        {"--project rc.xml --setup LMSENetlist --controls open.txt --answers perhaps", 2,
         "bad answer: perhaps", "a bad answer"},
    };
    std::string const before = read_all(root / "rc.xml");
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        auto const res = run_host(root, r.args);
        EXPECT_EQ(res.code, r.code) << res.out << res.err;
        EXPECT_NE((res.out + res.err).find(r.says), std::string::npos) << res.out << res.err;
        EXPECT_EQ(read_all(root / "rc.xml"), before);
    }
}

// Would catch: the dialog shown on a design that could not be read although the user declined.
TEST_F(host_fixture, setup_asks_before_showing_the_dialog_of_a_design_without_nets) {
    std::ofstream(root / "empty.xml") << "<project name=\"e\"><output name=\"LMSENetlist\" "
                                         "parameter1=\"Record=XSpiceNetlistView\"/></project>\n";
    std::ofstream(root / "ok.txt") << "Transient.Edit_StopTime = 8m\nclick OK\n";
    std::string const before = read_all(root / "empty.xml");
    auto const no = run_host(root, "--project empty.xml --setup LMSENetlist --controls ok.txt");
    EXPECT_EQ(no.code, 3) << no.out << no.err;
    EXPECT_NE(no.out.find("box confirmation: Errors occured parsing the circuit. Do you wish to "
                          "continue?"),
              std::string::npos)
        << no.out;
    EXPECT_EQ(read_all(root / "empty.xml"), before);
    auto const yes =
        run_host(root, "--project empty.xml --setup LMSENetlist --controls ok.txt --answers yes");
    EXPECT_EQ(yes.code, 0) << yes.out << yes.err;
    EXPECT_NE(stored_settings(root / "empty.xml").find("|TRAN_StopTime=0.008|"), std::string::npos);
}

TEST_F(host_fixture, bad_input_gets_a_message_and_a_defined_exit_code) {
    struct row {
        std::string args;
        int code;
        char const* says;
        char const* why;
    } const rows[] = {
        {base_args() + " --command RunSimulator --params 'File1=" + (out / "rc.nti").string() + "'",
         0, "box error: Could not find Lumenta netlist file: \r\n\"", "no netlist"},
        {base_args() + " --command NoSuch", 1, "no command NoSuch", "an unknown command"},
        {"--plugin-folder x --config y --project missing.xml --command RunSimulator", 2,
         "cannot open the file", "no project file"},
        {"--plugin-folder x --command RunSimulator", 2, "missing --config", "missing options"},
        {"--plugin-folder '" + plugin.string() + "' --config config --command NoSuch", 1,
         "no command NoSuch", "no project open"},
        {base_args() + " --command RunSimulator --answers maybe", 2, "bad answer: maybe",
         "a bad answer"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        auto const res = run_host(root, r.args);
        EXPECT_EQ(res.code, r.code) << res.out << res.err;
        EXPECT_NE((res.out + res.err).find(r.says), std::string::npos) << res.out << res.err;
    }
    EXPECT_FALSE(fs::exists(out / "rc.status")) << "a refused run writes no status";
}

} // namespace
