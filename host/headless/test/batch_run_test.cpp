// Batch regression runs through lumenta_host with the built plug-in and the real simulator:
// designs imported, netlisted and simulated one after the other, their result tables moved
// beside their projects, the log, summary and status files of the list.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_all(fs::path const& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> crlf_lines(std::string const& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
        lines.push_back(text.substr(at, end - at));
    }
    EXPECT_EQ(at, text.size()) << "every line ends with CR LF";
    return lines;
}

std::vector<std::string> split(std::string const& line, char separator) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (std::size_t end; (end = line.find(separator, at)) != std::string::npos; at = end + 1) {
        fields.push_back(line.substr(at, end - at));
    }
    fields.push_back(line.substr(at));
    return fields;
}

fs::path const csImportData = fs::path(OSPREY_SOURCE_ROOT) / "host/connector/test/data";

// The RC of the import tests (V1 pulse 0 to 5 V, R1 1k, C1 1u; its source typed "V1" so that
// the probed source current names a device of the netlist); ac is the same circuit with an AC
// source of magnitude 1 and only an AC analysis, 10 Hz to 100 kHz.
void write_designs(fs::path const& folder) {
    std::string rc = read_all(csImportData / "import_rc_values.xml");
    if (rc.find("component type=\"V1\" typeid=\"1\"") == std::string::npos) {
        throw std::runtime_error("the RC fixture no longer types its source V1");
    }
    std::ofstream(folder / "rc.LMQ", std::ios::binary) << rc;
    std::string ac = rc;
    std::string const pulse = "PULSE(0 5 0 1u 1u 10m 20m)";
    ac.replace(ac.find(pulse), pulse.size(), "DC 0 AC 1");
    auto const from = ac.find("<altium_simulation>");
    auto const to = ac.find("</altium_simulation>");
    ac.replace(from, to - from,
               "<altium_simulation>\n"
               "      <parameter name=\"START\" value=\"10\" group=\".AC\"/>\n"
               "      <parameter name=\"STOP\" value=\"100k\" group=\".AC\"/>\n"
               "      <parameter name=\"NP\" value=\"10\" group=\".AC\"/>\n"
               "      <parameter name=\"SCALE\" value=\"DEC\" group=\".AC\"/>\n    ");
    std::ofstream(folder / "ac.LMQ", std::ios::binary) << ac;
    // A design file that is no design: the import opens it as text and makes no project.
    std::ofstream(folder / "notes.LMQ", std::ios::binary) << "<notes/>\n";
}

struct batch_host_fixture : ::testing::Test {
    fs::path root = fs::temp_directory_path() /
                    ("lumenta_batch_" + std::to_string(getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path designs = root / "designs";
    fs::path plugin = root / "plugin";

    void SetUp() override {
        fs::create_directories(designs);
        fs::create_directories(plugin / "LMSE" / "bin" / "l64");
        fs::create_directories(root / "config");
        fs::create_symlink(OSPREY_BUILD_ROOT "/bin/osprey",
                           plugin / "LMSE" / "bin" / "l64" / "osprey");
        write_designs(designs);
    }
    void TearDown() override { fs::remove_all(root); }

    // lumenta_host with the arguments; the runs also write the host-CSV result tables.
    int host(std::string const& args, std::string* out = nullptr) const {
        std::string const cmd = "cd '" + root.string() +
                                "' && env -u LMSE_AUTO_NUMCPUS "
                                "LUMENTA_ALTIUM_APP_GENOUT=altiumcsv:csv " OSPREY_BUILD_ROOT
                                "/bin/lumenta_host --plugin-folder '" +
                                plugin.string() + "' --config '" + (root / "config").string() +
                                "' " + args + " >out.txt 2>&1 </dev/null";
        int const status = std::system(cmd.c_str());
        if (out) {
            *out = read_all(root / "out.txt");
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int reg_run(fs::path const& list, std::string* out = nullptr) const {
        return host("--command RegRun --params 'RegInput=" + list.string() + "'", out);
    }
};

double rc_closed_form(double t) {
    return 5.0 * (1.0 - 1000.0 * (std::exp(0.001) - 1.0) * std::exp(-t / 1e-3));
}

// The column of a result table with that heading, as (x, value) pairs.
std::vector<std::pair<double, double>> table_column(fs::path const& table, std::string const& x,
                                                    std::string const& y) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    auto const heads = split(line, ',');
    auto const column = [&heads](std::string const& name) {
        for (std::size_t i = 0; i < heads.size(); ++i) {
            if (heads[i] == name) {
                return i;
            }
        }
        ADD_FAILURE() << "no column " << name;
        return std::size_t{0};
    };
    std::size_t const xi = column(x);
    std::size_t const yi = column(y);
    std::vector<std::pair<double, double>> points;
    while (std::getline(in, line)) {
        auto const f = split(line, ',');
        if (f.size() > std::max(xi, yi)) {
            points.emplace_back(std::stod(f[xi]), std::stod(f[yi]));
        }
    }
    return points;
}

// Would catch: blank or missing lines taken as entries, a batch that stops at its first
// design, waits for a design without project, moves no table or the wrong one, loses the
// status of a run, writes its texts without CR LF or out of order, or ends without "DONE".
TEST_F(batch_host_fixture, designs_and_projects_are_imported_simulated_and_summarised) {
    // The project entry: made by an import before the batch, imported again by the batch's
    // first entry, then opened and run again as a project.
    std::string out;
    ASSERT_EQ(
        host("--command ImportLumentaXML --params 'FileName=" + (designs / "rc.LMQ").string() + "'",
             &out),
        0)
        << out;
    ASSERT_TRUE(fs::exists(designs / "rc.PrjPcb"));
    std::string const rc = (designs / "rc.LMQ").string();
    std::string const ac = (designs / "ac.LMQ").string();
    std::string const project = (designs / "rc.PrjPcb").string();
    std::string const notes = (designs / "notes.LMQ").string();
    fs::path const list = root / "list.txt";
    std::ofstream(list, std::ios::binary) << "\r\n"
                                          << rc << "\r\n\r\n"
                                          << root / "missing.LMQ"
                                          << "\r\n"
                                          << ac << "\r\n"
                                          << notes << "\r\n"
                                          << project << "\r\n\r\n";
    ASSERT_EQ(reg_run(list, &out), 0) << out;

    EXPECT_EQ(read_all(root / "list.status"), "DONE\r\n");
    // The log: its lines in order, with dates and times.
    std::string const stamp = " on [^ ]+ [^ ]+";
    std::vector<std::string> expected = {"Batch Import : LMSE Dll Version 1.52", "",
                                         "\\*\\*\\*\\*\\* Batch Import started" + stamp +
                                             " \\*\\*\\*\\*\\*"};
    auto const entry_lines = [&](std::string const& entry, bool imported, bool runs) {
        expected.push_back("");
        expected.push_back("\tReg file : " + std::regex_replace(entry, std::regex("[.]"), "[.]"));
        if (imported) {
            expected.push_back("\t\tImport xml started" + stamp);
            expected.push_back("\t\tImport xml complete" + stamp);
        }
        if (runs) {
            expected.push_back("\t\tNetlist and simulate started" + stamp);
            expected.push_back("\t\tSimulation complete" + stamp);
        }
    };
    entry_lines(rc, true, true);
    entry_lines(ac, true, true);
    entry_lines(notes, true, false);
    entry_lines(project, false, true);
    expected.push_back("");
    expected.push_back("\\*\\*\\*\\*\\* Batch Import and Simulate complete" + stamp +
                       " \\*\\*\\*\\*\\*");
    auto const log = crlf_lines(read_all(root / "list.log"));
    ASSERT_EQ(log.size(), expected.size()) << read_all(root / "list.log");
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_TRUE(std::regex_match(log[i], std::regex(expected[i])))
            << "line " << i << ": " << log[i] << " against " << expected[i];
    }

    // The summary: one line per entry, tab-separated, times as "0.##".
    auto const summary = crlf_lines(read_all(root / "list.sum"));
    ASSERT_EQ(summary.size(), 4u) << read_all(root / "list.sum");
    std::regex const seconds("[0-9]+([.][0-9]{1,2})?");
    struct row {
        std::string entry;
        bool imported;
        std::string status, error;
    } const rows[] = {
        {rc, true, "Simulation: PASS", ""},
        {ac, true, "Simulation: PASS", ""},
        {notes, true, "FAIL", "no project file " + (designs / "notes.PrjPcb").string()},
        {project, false, "Simulation: PASS", ""},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].entry);
        auto const f = split(summary[i], '\t');
        ASSERT_EQ(f.size(), 5u) << summary[i];
        EXPECT_EQ(f[0], rows[i].entry);
        if (rows[i].imported) {
            EXPECT_TRUE(std::regex_match(f[1], seconds)) << f[1];
        } else {
            EXPECT_EQ(f[1], "");
        }
        if (rows[i].status == "FAIL") {
            EXPECT_EQ(f[2], "") << "no run, no simulation time";
        } else {
            EXPECT_TRUE(std::regex_match(f[2], seconds)) << f[2];
        }
        EXPECT_EQ(f[3], rows[i].status);
        EXPECT_EQ(f[4], rows[i].error);
    }

    // The transient table beside the RC's project: V(OUT) on the pulse's closed form (the
    // generated tolerances are RELTOL 0.01; the table's points are the simulator's own).
    ASSERT_TRUE(fs::is_regular_file(designs / "rc.csv"));
    auto const tran = table_column(designs / "rc.csv", "time", "out");
    ASSERT_GT(tran.size(), 100u);
    EXPECT_NEAR(tran.back().first, 5e-3, 1e-12);
    double worst = 0;
    for (auto const& [t, v] : tran) {
        if (t >= 2e-6) {
            worst = std::max(worst, std::abs(v - rc_closed_form(t)));
        }
    }
    EXPECT_LT(worst, 1e-2) << "V(OUT) within 10 mV of 5(1 - 1000(e^0.001 - 1)e^(-t/1ms))";
    EXPECT_NEAR(rc_closed_form(1e-3), 3.159683, 1e-6);
    // The AC-only design moved its AC table: |V(OUT)| = 1/sqrt(1 + (2 pi f RC)^2).
    ASSERT_TRUE(fs::is_regular_file(designs / "ac.csv"));
    auto const re = table_column(designs / "ac.csv", "frequency_real", "out_real");
    auto const im = table_column(designs / "ac.csv", "frequency_real", "out_imag");
    ASSERT_EQ(re.size(), 41u);
    for (std::size_t i = 0; i < re.size(); ++i) {
        double const w_rc = 2 * M_PI * re[i].first * 1e-3;
        EXPECT_NEAR(std::hypot(re[i].second, im[i].second), 1 / std::sqrt(1 + w_rc * w_rc), 1e-6)
            << re[i].first;
    }
    // The runs' waveform and live result files are gone; their status files stay.
    for (char const* gone : {"rc.sdf", "rc.csd", "ac.sdf", "ac.csd"}) {
        EXPECT_FALSE(fs::exists(designs / gone)) << gone;
    }
    EXPECT_EQ(read_all(designs / "ac.status"), "Simulation: PASS\r\n");
}

// Would catch: a project entry saved by an earlier run whose schematic the batch does not read
// back (no design model: the netlist output fails and the entry has no run).
TEST_F(batch_host_fixture, a_project_saved_by_an_earlier_run_is_netlisted_and_simulated) {
    std::string out;
    ASSERT_EQ(
        host("--command ImportLumentaXML --params 'FileName=" + (designs / "rc.LMQ").string() + "'",
             &out),
        0)
        << out;
    fs::path const list = root / "list.txt";
    std::ofstream(list, std::ios::binary) << (designs / "rc.PrjPcb").string() << "\r\n";
    ASSERT_EQ(reg_run(list, &out), 0) << out;
    EXPECT_EQ(read_all(root / "list.status"), "DONE\r\n");
    auto const summary = crlf_lines(read_all(root / "list.sum"));
    ASSERT_EQ(summary.size(), 1u) << read_all(root / "list.sum");
    auto const f = split(summary[0], '\t');
    ASSERT_EQ(f.size(), 5u) << summary[0];
    EXPECT_EQ(f[3], "Simulation: PASS") << summary[0] << out;
    auto const tran = table_column(designs / "rc.csv", "time", "out");
    ASSERT_GT(tran.size(), 100u);
    double worst = 0;
    for (auto const& [t, v] : tran) {
        if (t >= 2e-6) {
            worst = std::max(worst, std::abs(v - rc_closed_form(t)));
        }
    }
    EXPECT_LT(worst, 1e-2) << "V(OUT) within 10 mV of 5(1 - 1000(e^0.001 - 1)e^(-t/1ms))";
}

// Would catch: a batch made of nothing (files written, a status "DONE" nobody asked for), a
// missing list treated as an error.
TEST_F(batch_host_fixture, a_list_without_entries_makes_no_batch) {
    fs::path const list = root / "blank.txt";
    std::ofstream(list, std::ios::binary) << "\r\n\n   \r\n"
                                          << root / "missing.LMQ"
                                          << "\n";
    std::string out;
    EXPECT_EQ(reg_run(list, &out), 0) << out;
    EXPECT_EQ(reg_run(root / "none.txt", &out), 0) << out;
    for (char const* file : {"blank.log", "blank.sum", "blank.status", "none.log"}) {
        EXPECT_FALSE(fs::exists(root / file)) << file;
    }
}

// Would catch: a batch that cannot write its files reported as a success, or a crash.
TEST_F(batch_host_fixture, a_batch_that_cannot_write_its_summary_stops_with_exit_9) {
    fs::path const list = root / "list.txt";
    std::ofstream(list, std::ios::binary) << (designs / "rc.LMQ").string() << "\r\n";
    fs::create_directories(root / "list.sum"); // no file can be made there
    std::string out;
    EXPECT_EQ(reg_run(list, &out), 9) << out;
    EXPECT_NE(out.find("box error: The batch run could not start: "), std::string::npos) << out;
    EXPECT_NE(out.find("the batch " + list.string() + " stopped before its end"), std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(root / "list.status"));
    EXPECT_FALSE(fs::exists(designs / "rc.PrjPcb")) << "no entry was started";
}

} // namespace
