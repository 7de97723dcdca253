/*
 * Exercises the thread that runs the simulator, from reading its printed output to complete runs
 * of a child process. The first tests call ProcessOutput and BuildCommand directly, without a
 * process. The fixture tests put a launcher below the plug-in folder, start the thread and serve
 * the main dispatcher until Finished. What the runner reports lands in a recording_simulator,
 * whose statuses, finalisations and result are compared along with the log on disk. Shell scripts
 * play the simulator for failures and for a stop; the last test uses the built simulator and
 * compares its waveform with a formula.
 */
#include "lumenta/run_lmse_thread.h"

#include "lumenta/host_client.h"
#include "lumenta/main_voltaic.h"

#include "fake_host.h"
#include "recording_simulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using lumenta::TRunLmseThrd;
using lumenta_test::recording_simulator;

// Gives an empty string while the file is missing or empty, so it can also be used to poll a log
// that is still being written.
std::string read_all(fs::path const& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(RunLmseThrd, OutputLinesAreReassembledAcrossReadsWhateverTheirEnds) {
    struct row {
        // The pieces are handed over one read at a time. "Expanding circ" must be held back until
        // "uit\r\n" completes it; reported early, it would match no known line. Result lines add
        // no status text but finalise the run, and a PASS cut in two must do so once.
        std::vector<std::string> pieces;
        std::vector<std::string> statuses;
        int finalisations;
        char const* why;
    } const rows[] = {
        {{"\r\nSimulation: PA", "SS\r\n\r\n"}, {}, 1, "a result line cut in two is seen once"},
        {{"Parsing netlists\nWalking AST\n"}, {"Parsing netlists.", "Walking AST"}, 0, "bare LF"},
        {{"Checking Analyses\r\nExpanding circ", "uit\r\nSetting up simulation\r\n"},
         {"Checking Analyses", "Expanding circuit", "Setting up simulation"},
         0,
         "CR LF"},
        {{"Simulation: FAIL\r\n"}, {}, 1, "a failure ends the run too"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        host::platform::main_dispatcher main;
        recording_simulator sim{main};
        TRunLmseThrd runner{sim, "a.nti", "a.csd", "a.vlt", "a.log"};
        for (auto const& p : r.pieces) {
            runner.ProcessOutput(p);
        }
        EXPECT_EQ(sim.status_texts(), r.statuses);
        EXPECT_EQ(sim.finalisations, r.finalisations);
    }
}

TEST(RunLmseThrd, ResultDataBeginsAtTheRuleAfterAnAnalysisStarts) {
    host::platform::main_dispatcher main;
    recording_simulator sim{main};
    TRunLmseThrd runner{sim, "a.nti", "a.csd", "a.vlt", "a.log"};
    // The analysis banner's frame comes before the transient run starts: not yet.
    runner.ProcessOutput("+-----------------------------------------+\r\n"
                         "|   Transient Analysis   |\r\n");
    EXPECT_FALSE(runner.SimStarted());
    // Two things are needed in this order: the line announcing the run and then the rule of
    // dashes. The completion line below switches the state off again, ready for a further
    // analysis.
    runner.ProcessOutput("Starting a transient run ...\r\n\r\n"
                         "--------------------------------------------------------\r\n");
    EXPECT_TRUE(runner.SimStarted());
    runner.ProcessOutput("**    Transient simulation completed    **\r\n");
    EXPECT_FALSE(runner.SimStarted());
    // A syntax error goes to the panel as such.
    runner.ProcessOutput("* ERROR * a.vlt[3:1] Syntax error. unexpected x\r\n");
    // An assertion, because calling back() on an empty vector in the next check would be
    // undefined.
    ASSERT_FALSE(sim.statuses.empty());
    EXPECT_EQ(sim.statuses.back().first, lumenta::eMessage_SyntaxError);
}

TEST(RunLmseThrd, ExtraOutputsComeOnlyFromAllowedFormatsWithAnExtension) {
    // Three comma-separated requests, each meant as format and extension. Only psdat:dat passes:
    // foo is not an allowed format, and wavx has no colon and so no extension. The accepted one
    // writes beside the data file as /o/rc.dat.
    std::string const genout = "psdat:dat,foo:x,wavx";
    std::vector<std::string> added;
    auto const argv =
        TRunLmseThrd::BuildCommand("/p/osprey", "/o/rc.vlt", "/o/rc.csd", 2, &genout, &added);
    EXPECT_EQ(argv, (std::vector<std::string>{"/p/osprey", "--plugin", "voltaic", "--numcpus=2",
                                              "/o/rc.vlt", "-o", "csdf:///o/rc.csd", "-o",
                                              "psdat:///o/rc.dat"}));
    // The list of added outputs puts the path in quotes, while the argument vector carries it
    // bare, since no shell splits it there.
    EXPECT_EQ(added, (std::vector<std::string>{"psdat://\"/o/rc.dat\""}));
    auto const plain =
        TRunLmseThrd::BuildCommand("/p/osprey", "/o/rc.vlt", "/o/rc.csd", -1, nullptr);
    // Program, --plugin, voltaic, the netlist, -o and the csdf target make six; a count of -1 adds
    // no --numcpus, and a null request adds no further output.
    EXPECT_EQ(plain.size(), 6u) << "no processor count unless it is positive";
}

// A plug-in folder whose launcher is a shell script or the built simulator, an output folder
// with the run's netlist, and the host.
struct run_fixture : ::testing::Test {
    fs::path root = fs::temp_directory_path() /
                    ("lumenta_run_" + std::to_string(getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The runner finds its launcher by this path below the folder the host client reports, so the
    // layout must stay as it is.
    fs::path bin = root / "plugin" / "LMSE" / "bin" / "l64";
    fs::path out = root / "out";
    std::shared_ptr<lumenta_test::fake_host_client> client =
        std::make_shared<lumenta_test::fake_host_client>();
    // Must be declared before sim, which takes a reference to it: members are built in order of
    // declaration and destroyed in reverse.
    host::platform::main_dispatcher main;
    recording_simulator sim{main};

    void SetUp() override {
        fs::create_directories(bin);
        fs::create_directories(out);
        client->plugin_folder = (root / "plugin").string();
        lumenta::SetHostClient(client);
    }
    void TearDown() override {
        lumenta::SetHostClient(nullptr);
        fs::remove_all(root);
    }
    // Installs a shell script as the launcher. The stream is a temporary that closes at the end of
    // its statement, so the script is complete on disk before it is made executable; without that
    // permission the launch would fail.
    void script(std::string const& body) {
        fs::path const p = bin / "osprey";
        std::ofstream(p) << "#!/bin/sh\n" << body;
        fs::permissions(p, fs::perms::owner_all);
    }
    std::string file(char const* ext) const { return (out / "rc").string() + ext; }
    void netlist() { std::ofstream(file(".nti"), std::ios::binary) << "R1 a 0 1\r\n"; }
    // Runs the thread while the test's main thread serves its calls.
    void run() {
        TRunLmseThrd runner{sim, file(".nti"), file(".csd"), file(".vlt"), file(".log")};
        runner.Start();
        // The thread hands its reports to the main dispatcher, so this loop has to keep serving it
        // while waiting. Just joining the thread would leave those calls unanswered.
        while (!runner.Finished()) {
            main.run_for(std::chrono::milliseconds(10));
        }
        // Serves what was queued between the last round and the end of the thread, such as a late
        // finalisation.
        main.run_pending();
    }
};

TEST_F(run_fixture, a_result_before_any_analysis_finalises_without_the_reader) {
    netlist();
    // The script writes its working folder and then one argument per line. The file name is
    // relative, so finding argv.txt in the output folder already shows where the child ran.
    script("pwd > argv.txt\nfor a in \"$@\"; do echo \"$a\" >> argv.txt; done\n"
           "printf 'Parsing netlists\\r\\n\\r\\nSimulation: PASS\\r\\n'\n");
    run();
    EXPECT_EQ(sim.finalisations, 1);
    EXPECT_EQ(sim.result_at_finalisation, lumenta::eSimSuccess);
    // No analysis was announced before the result line, so the reader is not started and the
    // runner has to finalise by itself.
    EXPECT_FALSE(sim.CsdParsingStarted.load());
    // The log holds the child's output byte for byte, with its CR LF ends and the empty line.
    EXPECT_EQ(read_all(file(".log")), "Parsing netlists\r\n\r\nSimulation: PASS\r\n");
    // The child ran in the output folder, with the simulator's command line.
    std::string const argv = read_all(out / "argv.txt");
    // The canonical path is compared because pwd may resolve symbolic links in the path of the
    // temporary folder.
    EXPECT_EQ(argv.substr(0, argv.find('\n')), fs::canonical(out).string());
    EXPECT_NE(argv.find("--plugin\nvoltaic\n"), std::string::npos) << argv;
    EXPECT_NE(argv.find(file(".vlt") + "\n-o\ncsdf://" + file(".csd") + "\n"), std::string::npos)
        << argv;
    EXPECT_EQ(sim.codes.front(), 70) << "status Connecting to LMSE";
    EXPECT_EQ(sim.status_texts().front(), "Connecting to LMSE");
}

TEST_F(run_fixture, every_failure_to_run_ends_in_one_finalisation) {
    struct row {
        bool with_netlist;
        char const* script; // nullptr: no launcher
        char const* box;    // expected error box, nullptr none
        char const* log;    // expected log, nullptr: not written
        lumenta::TSimulationResult result;
        char const* why;
    } const rows[] = {
        {false, "echo never\n", "Netlist file does not exist at ", nullptr, lumenta::eSimFail,
         "no netlist: no process, no log"},
        {true, nullptr, "Invoking LMSE Failed.", "Invoking LMSE Failed.", lumenta::eSimFail,
         "no launcher"},
        {true, "printf 'Parsing netlists\\n'\nexit 3\n", nullptr, "Parsing netlists\n",
         lumenta::eSimInProgress, "no result line: still finalised, reported as failed"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // The rows share one folder, so netlist, log and launcher of the row before are taken away
        // first; remove accepts files that are not there.
        fs::remove(file(".nti"));
        fs::remove(file(".log"));
        fs::remove(bin / "osprey");
        // A fresh recorder for each row, as its counts are not reset.
        recording_simulator s{main};
        if (r.with_netlist) {
            netlist();
        }
        if (r.script) {
            script(r.script);
        }
        client->boxes->shown.clear();
        {
            TRunLmseThrd runner{s, file(".nti"), file(".csd"), file(".vlt"), file(".log")};
            runner.Start();
            while (!runner.Finished()) {
                main.run_for(std::chrono::milliseconds(10));
            }
        }
        EXPECT_EQ(s.finalisations, 1);
        EXPECT_EQ(s.result_at_finalisation, r.result);
        if (r.box) {
            ASSERT_EQ(client->boxes->shown.size(), 1u);
            // Compares the beginning only, because the text about the missing netlist goes on with
            // a path that differs from run to run.
            EXPECT_EQ(client->boxes->shown[0].second.rfind(r.box, 0), 0u);
        } else {
            EXPECT_TRUE(client->boxes->shown.empty());
        }
        if (r.log) {
            EXPECT_EQ(read_all(file(".log")), r.log);
        } else {
            EXPECT_FALSE(fs::exists(file(".log")));
        }
    }
}

TEST_F(run_fixture, a_stop_during_a_silent_child_ends_it_and_the_run) {
    netlist();
    // With exec, sleep takes the place of the shell, so ending the child ends the sleeper too. As
    // a separate process it could survive the shell and keep the output pipe open for ten minutes.
    script("echo started\nexec sleep 600\n");
    std::ofstream(file(".log"));
    TRunLmseThrd runner{sim, file(".nti"), file(".csd"), file(".vlt"), file(".log")};
    runner.Start();
    // Until the child has printed its line (the runner logs each piece as it reads it).
    while (!sim.LmseRunning.load() || read_all(file(".log")).empty()) {
        main.run_for(std::chrono::milliseconds(10));
    }
    // The flag is set before the event, so a thread woken by the event already finds the request.
    sim.StopRequested.store(true);
    sim.fStopSimEvent.set();
    while (!runner.Finished()) {
        main.run_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(sim.finalisations, 1);
    EXPECT_EQ(sim.result_at_finalisation, lumenta::eSimInterrupted);
    EXPECT_FALSE(sim.LmseRunning.load());
    // What the child printed before the stop stays in the log, with nothing added.
    EXPECT_EQ(read_all(file(".log")), "started\n");
}

// The closed form of V(OUT) for the RC driven by a 0-to-5 V step with a 1 us rise: the ramp's
// response, RC = 1 ms, for t past the rise.
double rc_closed_form(double t) {
    // The general form is 5 * (1 - (RC/tr) * (exp(tr/RC) - 1) * exp(-t/RC)). With RC = 1 ms and a
    // rise tr of 1 us, RC/tr is 1000 and tr/RC is 0.001. At t = 1 ms the factor 1.0005 times
    // 0.36788 is 0.36806, which gives 3.1597 V.
    return 5.0 * (1.0 - 1000.0 * (std::exp(0.001) - 1.0) * std::exp(-t / 1e-3));
}

// Finds the first point at or past t and draws a straight line from the point before it: with
// points at 0.9 and 1.1 ms, t = 1 ms gives f = 0.5. The points must be in ascending x. When the
// sweep ends before t the result is NaN, which fails every EXPECT_NEAR.
double interpolate(std::vector<recording_simulator::point> const& w, double t) {
    for (std::size_t i = 1; i < w.size(); ++i) {
        if (w[i].x >= t) {
            double const f = (t - w[i - 1].x) / (w[i].x - w[i - 1].x);
            return w[i - 1].re + f * (w[i].re - w[i - 1].re);
        }
    }
    return std::nan("");
}

TEST_F(run_fixture, the_simulator_runs_an_rc_and_its_points_follow_the_closed_form) {
    // 1k times 1u gives the time constant of 1 ms used by the closed form. The pulse stays high
    // for 10 ms, longer than the 5 ms sweep, so its falling edge does not come into the
    // comparison.
    std::ofstream(file(".nti"), std::ios::binary)
        << "V1 IN 0 PULSE(0 5 0 1u 1u 10m 20m)\r\nR1 IN OUT 1k\r\nC1 OUT 0 1u\r\n";
    std::ofstream(file(".vlt"), std::ios::binary)
        << "rc\r\n.INCLUDE \"" << file(".nti") << "\"\r\n.PUNCH TRAN V(OUT)\r\n"
        << ".TRAN 1u 5m 0 10u\r\n.END\r\n";
    // The build root is joined to the rest of the path at compile time, so the macro must be a
    // string literal. A link leaves the simulator in its build folder while the runner still finds
    // it under the plug-in path.
    fs::create_symlink(OSPREY_BUILD_ROOT "/bin/osprey", bin / "osprey");
    std::ofstream(file(".log"));
    run();
    std::string const log = read_all(file(".log"));
    EXPECT_EQ(sim.finalisations, 1) << log;
    EXPECT_EQ(sim.result_at_finalisation, lumenta::eSimSuccess) << log;
    EXPECT_TRUE(sim.CsdParsingStarted.load()) << "the reader followed the file";
    // The markers the runner relies on, in order.
    std::size_t at = 0;
    // Each search begins where the last marker was found, so a marker that appears only earlier in
    // the log counts as missing. This checks order as well as presence.
    for (char const* marker :
         {"Parsing netlists", "Walking AST", "Checking Analyses", "Expanding circuit",
          "Starting a transient run ...",
          "--------------------------------------------------------", "Simulation: PASS"}) {
        auto const next = log.find(marker, at);
        ASSERT_NE(next, std::string::npos) << marker << "\n" << log;
        at = next;
    }
    EXPECT_EQ(sim.status_texts(),
              (std::vector<std::string>{"Connecting to LMSE", "Parsing netlists.", "Walking AST",
                                        "Checking Analyses", "Expanding circuit",
                                        "Setting up simulation", "Running simulation"}));
    ASSERT_EQ(sim.signals, (std::vector<std::string>{"V(out)"}));
    ASSERT_EQ(sim.analyses.size(), 1u);
    EXPECT_EQ(sim.analyses[0].XEnd, 0.005);
    // The recorder numbers signals from 0, and one signal was requested, so index 0 is the output
    // voltage.
    auto const w = sim.wave(0);
    ASSERT_GT(w.size(), 100u);
    EXPECT_EQ(w.back().x, 0.005);
    for (double t : {1e-3, 2e-3, 5e-3}) {
        SCOPED_TRACE(t);
        // The last point was just checked to lie exactly at 5 ms, so its value is used as it is.
        // The allowed error is one part in a thousand, about 0.003 V at 1 ms.
        double const v = t == 5e-3 ? w.back().re : interpolate(w, t);
        EXPECT_NEAR(v, rc_closed_form(t), 1e-3 * rc_closed_form(t));
    }
    // Checks the formula itself against fixed numbers, so that a slip in rc_closed_form cannot go
    // unnoticed by shifting the expected values.
    EXPECT_NEAR(rc_closed_form(1e-3), 3.159683, 1e-6);
    EXPECT_NEAR(rc_closed_form(5e-3), 4.966293, 1e-6);
    // 60: the sweep reached its end.
    EXPECT_NE(std::find(sim.codes.begin(), sim.codes.end(), 60), sim.codes.end());
}

} // namespace
