// Transient analyses as users run them: netlists through the program, the results read back
// from the ASCII listing and checked against the circuits' closed forms, the messages and
// exit codes of the runs that must fail, the restart file, and the signals of a running
// transient.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;
using result_files::point;
using result_files::value;
using result_files::value_at;

namespace {

constexpr double csRc = 1e-3; // 1 kOhm times 1 uF, s

double rc_step(double t) {
    return 1.0 - std::exp(-t / csRc);
}

// The RC low-pass behind a 1 V pulse that rises in 1 ns and stays up for 10 ms.
char const* const rc_pulse = "V1 in 0 PULSE(0 1 0 1n 1n 10m 20m)\nR1 in out 1k\nC1 out 0 1u\n";

class tran_netlist : public program {
protected:
    // Runs "t.vlt" holding the title line and the given body, with the ASCII listing.
    result run_netlist(std::string const& body, std::string const& options = "-o ascii") {
        std::ofstream(dir / "t.vlt") << "transient netlist\n" << body << ".END\n";
        return run("t.vlt " + options);
    }
    std::vector<point> points() const {
        return result_files::read_ascii(dir / "t.vlt.ascii.transient");
    }
    fs::path restart_file() const { return dir / "t.vlt.init" / "t.vlt.restart"; }
};

} // namespace

// Constant steps: every output lands on the tstep grid and the second-order integration
// keeps V(out) within 2e-4 of the closed form (a run stuck at first order misses by more).
TEST_F(tran_netlist, rc_pulse_at_constant_steps) {
    auto r =
        run_netlist(std::string(rc_pulse) + ".TRAN 10u 5m stepctrl=const\n.PUNCH TRAN V(out)\n");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_NE(r.out.find("(TRAN-12)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("   # of rejected time points = 0 \n"), std::string::npos) << r.out;
    auto const pts = points();
    ASSERT_EQ(pts.size(), 501u);
    for (std::size_t i = 0; i < pts.size(); ++i)
        EXPECT_NEAR(pts[i].x, 1e-5 * static_cast<double>(i), 1e-12) << i;
    EXPECT_NEAR(value_at(pts, 1e-3, "out"), 0.632121, 2e-4);
    EXPECT_NEAR(value_at(pts, 5e-3, "out"), 0.993262, 2e-4);
}

// Step control by the truncation error: a point on the end of the rise, values within the
// accuracy of the level, a sensible number of points, and the restart file written at the
// end of the run. The default method is Gear's second order, whose truncation error is 8/3
// of the trapezoidal rule's at the same steps, while the error estimate (corrector minus
// predictor) is the same for both: the steps are equal and the trapezoidal rows are the
// tighter ones. At the default level the step stops at tmax = tstop / 20 = RC / 4 (the level's
// truncation-error tolerance, 1 mV absolute, would allow more); variable-step Gear on those
// 46 points misses the closed form by 5.8e-3 where the curve bends most, the trapezoidal
// rule by 1.5e-3. Level 1's 116 points give 2.8e-4 and 7e-5.
TEST_F(tran_netlist, rc_pulse_under_truncation_error_control) {
    struct row {
        char const* options;
        double tolerance;
    };
    row const rows[] = {{"", 6.5e-3},
                        {" accuracy=1", 3.5e-4},
                        {" method=trap", 2e-3},
                        {" accuracy=1 method=trap", 1e-4}};
    for (row const& w : rows) {
        SCOPED_TRACE(w.options);
        fs::remove(dir / "t.vlt.ascii.transient");
        auto r = run_netlist(std::string(rc_pulse) + ".TRAN 10u 5m" + w.options +
                             "\n.PUNCH TRAN V(out)\n");
        ASSERT_EQ(r.code, 0) << r.all();
        auto const pts = points();
        EXPECT_GE(pts.size(), 20u);
        EXPECT_LE(pts.size(), 400u);
        bool on_rise_end = false;
        for (point const& p : pts) {
            on_rise_end = on_rise_end || p.x == 1e-9;
            EXPECT_NEAR(value(p, "out"), rc_step(p.x), w.tolerance) << "t = " << p.x;
        }
        EXPECT_TRUE(on_rise_end) << "no point at 1 ns";
        EXPECT_NEAR(pts.back().x, 5e-3, 1e-15);
        std::string const file = read_file(restart_file());
        ASSERT_GE(file.size(), 24u) << "no restart file";
        std::uint64_t length = 0;
        std::memcpy(&length, file.data(), 8);
        EXPECT_EQ(length, 16u);
        EXPECT_EQ(file.substr(8, 16), "VOLTAIC4_RESTART");
        // Named records are stored as name and value, each behind its 8-byte length: the
        // analysis's own (time, step, the four machines' letters), the time-point result and
        // the integration client's flag.
        for (auto const& [name, size] :
             {std::pair<std::string, std::uint64_t>{"_analysis_tran_", 31},
              {"_timepoint_result_", 128},
              {"_timestep_client_integration_", 8}}) {
            auto const at_name = file.find(name);
            ASSERT_NE(at_name, std::string::npos) << name;
            ASSERT_GE(file.size(), at_name + name.size() + 8);
            std::memcpy(&length, file.data() + at_name + name.size(), 8);
            EXPECT_EQ(length, size) << name;
        }
    }
}

// The initial operating point is solved at analysis time 0: the sources add tshift
// themselves, so a sine shifted by a quarter period starts at its peak.
TEST_F(tran_netlist, initial_point_at_time_zero_with_tshift) {
    struct row {
        char const* tran;
        double v0;
    };
    row const rows[] = {{".TRAN 10u 1m stepctrl=const\n", 0.0},
                        {".TRAN 10u 1m tshift=0.25m stepctrl=const\n", 1.0}};
    for (row const& w : rows) {
        SCOPED_TRACE(w.tran);
        auto r = run_netlist(std::string("V1 in 0 SIN(0 1 1k)\nR1 in 0 1k\n") + w.tran +
                             ".PUNCH TRAN V(in)\n");
        ASSERT_EQ(r.code, 0) << r.all();
        auto const pts = points();
        ASSERT_FALSE(pts.empty());
        EXPECT_NEAR(pts.front().x, 0.0, 1e-15);
        EXPECT_NEAR(value(pts.front(), "in"), w.v0, 1e-9);
    }
}

// With "uic" and option skip_tranop the run starts from the initial conditions; the values
// are the ones the operating point gives.
TEST_F(tran_netlist, uic_with_skip_tranop_skips_the_bias_point) {
    std::string const body =
        "V1 in 0 dc 1\nR1 in out 1k\nR2 out 0 1k\n.IC V(out)=0\n.PUNCH TRAN V(out)\n";
    auto plain = run_netlist(body + ".TRAN 10u 100u stepctrl=const\n");
    ASSERT_EQ(plain.code, 0) << plain.all();
    auto const expected = points();
    auto r = run_netlist(body + ".options skip_tranop=true\n.TRAN 10u 100u uic=1 stepctrl=const\n");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_NE(r.out.find("UIC enabled. Skipping bias point..."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Computing an operating point ..."), std::string::npos) << r.out;
    auto const pts = points();
    ASSERT_EQ(pts.size(), expected.size());
    for (std::size_t i = 1; i < pts.size(); ++i)
        EXPECT_NEAR(value(pts[i], "out"), value(expected[i], "out"), 1e-6);
}

// An initial point beyond the DC limits fails the run with 32 before its first point; with
// "uic" the run starts from the initial conditions instead.
TEST_F(tran_netlist, initial_point_beyond_the_limits) {
    std::string const body = "V1 in 0 dc 100\nR1 in 0 1k\n.options voltmax=50\n.PUNCH TRAN V(in)\n";
    auto r = run_netlist(body + ".TRAN 10u 100u\n");
    EXPECT_EQ(r.code, 32) << r.all();
    for (char const* id : {"(ANAL-3)", "(SOLVER-4)"})
        EXPECT_NE(r.out.find(id), std::string::npos) << id;
    EXPECT_EQ(r.out.find("(SOLVER-3)"), std::string::npos)
        << "the point converged; only the limit refused it";
    EXPECT_EQ(count(r.out, "Starting a transient run"), 0u) << r.out;
    auto u = run_netlist(body + ".TRAN 10u 100u uic=1\n");
    EXPECT_EQ(u.out.find("(SOLVER-4)"), std::string::npos) << u.out;
    EXPECT_NE(u.out.find("Starting a transient run"), std::string::npos) << u.out;
}

// A source whose value has no solution past 1 us: the step control recovers at the minimum
// step, then gives up with SOLVER-12 and 33; the output is closed once.
TEST_F(tran_netlist, step_control_failure_ends_with_33) {
    auto r = run_netlist(
        "E1 out 0 VALUE={sqrt(1u - time)}\nR1 out 0 1k\n.TRAN 1n 2u\n.PUNCH TRAN V(out)\n",
        "-o ascii");
    EXPECT_EQ(r.code, 33) << r.all();
    EXPECT_NE(r.out.find("(TRAN-20)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(SOLVER-12)"), std::string::npos) << r.out;
    auto const pts = points();
    ASSERT_FALSE(pts.empty());
    EXPECT_LT(pts.back().x, 1.01e-6);
    EXPECT_GT(pts.back().x, 0.9e-6);
    // "output::analysis_end" reached the listing once.
    EXPECT_EQ(count(read_file(dir / "t.vlt.ascii.transient"), "\nAnalysis_end  transient\n"), 1u);
}

// A run to 2 ms saved at its end continues to 5 ms from the restart file: the values after
// 2 ms are those of the uninterrupted run.
TEST_F(tran_netlist, restart_continues_a_run) {
    std::string const body = std::string(rc_pulse) + ".PUNCH TRAN V(out)\n";
    auto whole = run_netlist(body + ".TRAN 10u 5m stepctrl=const\n");
    ASSERT_EQ(whole.code, 0) << whole.all();
    auto const expected = points();
    auto first = run_netlist(body + ".TRAN 10u 2m stepctrl=const\n");
    ASSERT_EQ(first.code, 0) << first.all();
    fs::copy_file(restart_file(), dir / "saved.restart");
    auto second =
        run_netlist(body + ".TRAN 10u 5m stepctrl=const\n", "-o ascii --restart saved.restart");
    ASSERT_EQ(second.code, 0) << second.all();
    EXPECT_NE(second.out.find("\nRestarting a transient run ...\n\n"), std::string::npos)
        << second.out;
    auto const pts = points();
    std::size_t compared = 0;
    for (point const& p : pts) {
        if (p.x <= 2e-3 + 1e-12)
            continue;
        double const want = value_at(expected, p.x, "out");
        ASSERT_FALSE(std::isnan(want)) << "t = " << p.x;
        EXPECT_NEAR(value(p, "out"), want, 1e-9) << "t = " << p.x;
        ++compared;
    }
    EXPECT_EQ(compared, 300u);
}

// Restart files are outside input: one from another program and one cut short both refuse
// the run with TRAN-9.
TEST_F(tran_netlist, foreign_and_cut_restart_files) {
    std::string const body =
        std::string(rc_pulse) + ".PUNCH TRAN V(out)\n.TRAN 10u 2m stepctrl=const\n";
    auto first = run_netlist(body);
    ASSERT_EQ(first.code, 0) << first.all();
    std::string const saved = read_file(restart_file());
    std::ofstream(dir / "foreign.restart") << "not a restart file at all\n";
    auto foreign = run_netlist(body, "-o ascii --restart foreign.restart");
    EXPECT_EQ(foreign.code, 24) << foreign.all();
    EXPECT_NE(foreign.out.find("(TRAN-9)"), std::string::npos) << foreign.out;
    // Cut inside the first named record.
    auto const cut_at = saved.find("_analysis_tran_");
    ASSERT_NE(cut_at, std::string::npos);
    std::ofstream(dir / "cut.restart", std::ios::binary) << saved.substr(0, cut_at + 30);
    auto cut = run_netlist(body, "-o ascii --restart cut.restart");
    EXPECT_EQ(cut.code, 24) << cut.all();
    EXPECT_NE(cut.out.find("(TRAN-9)"), std::string::npos) << cut.out;
    // One stored byte changed (it used to be taken, and moved V(out) by volts): the checksum
    // refuses the file.
    std::string damaged = saved;
    damaged[saved.size() / 2] = static_cast<char>(damaged[saved.size() / 2] ^ 0x20);
    std::ofstream(dir / "damaged.restart", std::ios::binary) << damaged;
    auto bad = run_netlist(body, "-o ascii --restart damaged.restart");
    EXPECT_EQ(bad.code, 24) << bad.all();
    EXPECT_NE(bad.out.find("(RESTART-6)"), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("(TRAN-9)"), std::string::npos) << bad.out;
}

namespace {

// Starts the simulator on "long.vlt" in the scratch directory; the child's id.
pid_t start_long_run(fs::path const& dir) {
    return start_program(dir, "long.vlt", "ascii");
}

// Waits until the run has printed its trace head.
bool wait_for_trace(fs::path const& dir) {
    for (int i = 0; i < 1200; ++i) {
        ::usleep(50000);
        if (read_file(dir / "out.txt").find("Starting a transient run") != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

// SIGINT ends a running transient after its current point: results written and closed, the
// restart file of the point reached, exit 30.
TEST_F(tran_netlist, an_interrupt_ends_the_run_with_its_results) {
    std::ofstream(dir / "long.vlt")
        << "long transient\n"
        << rc_pulse << ".TRAN 1n 1 stepctrl=const\n.PUNCH TRAN V(out)\n.END\n";
    pid_t const pid = start_long_run(dir);
    ASSERT_GE(pid, 0);
    EXPECT_TRUE(wait_for_trace(dir)) << read_file(dir / "out.txt");
    ::usleep(200000);
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 30);
    std::string const out = read_file(dir / "out.txt");
    EXPECT_NE(out.find("Transient simulation completed"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(dir / "long.vlt.init" / "long.vlt.restart"));
    auto const pts = result_files::read_ascii(dir / "long.vlt.ascii.transient");
    ASSERT_GE(pts.size(), 2u);
    EXPECT_LT(pts.back().x, 1.0);
}

// A run interrupted and continued from the restart file of the point it reached ends as the
// uninterrupted run does, bit for bit: the continuation starts at the last point the
// interrupted run listed (its last accepted point, whatever the run was solving when the
// interrupt came), the points listed from there on are the same lines, and the restart file
// written at the end (the whole state of the last point, its doubles as stored) is the same
// file. At constant steps, under step control and with limiting (a diode, a bipolar
// transistor of either family, a JFET, a level-3 diode, a hysteresis block). Its damaged forms
// are refused (foreign_and_cut_restart_files).
TEST_F(tran_netlist, an_interrupted_run_continued_from_its_restart_file_is_the_whole_run) {
    struct row {
        char const* why;
        std::string body;
    };
    row const rows[] = {
        {"constant steps", std::string(rc_pulse) + ".TRAN 1u 200m stepctrl=const\n"},
        {"step control", "V1 in 0 SIN(0 1 1meg)\nR1 in out 1k\nC1 out 0 1n\n.TRAN 1n 10m\n"},
        // The pulse edges are periodic breakpoints, which the continuation reaches in one jump
        // and the whole run edge by edge; the step past the restored point is bounded by the
        // optimal maximum step, and the rejections near the edges leave the latency machine in
        // a state that the restored point's own result moves on.
        {"rectifier under step control",
         "V1 in 0 PULSE(0 5 0 10n 10n 0.2u 0.5u)\nD1 in out dmod\nR1 out 0 1k\nC1 out 0 1n\n"
         ".MODEL dmod D (is=1e-14)\n.TRAN 1n 1m\n"},
        // With limiting in the transient, a solve's first iterations skip the convergence
        // tests while the diode limits, and judge with the tolerances of an earlier point; the
        // limiting starts from the junction voltage of the diode's last evaluation.
        {"rectifier with limiting",
         "V1 in 0 SIN(0 5 1meg)\nD1 in out dmod\nR1 out 0 1k\nC1 out 0 10n\n"
         ".MODEL dmod D (is=1e-14)\n.OPTIONS tran_limiting=true\n.TRAN 1n 2m\n"},
        // The same for a bipolar switch: its limiting starts from the junction voltages of
        // its last evaluation; its emitter charges stamped at ground are no node's.
        {"bipolar switch with limiting",
         "V1 in 0 SIN(0 2 1meg)\nVCC vcc 0 DC 5\nRB in b 10k\nQ1 out b 0 qmod\nRC vcc out 1k\n"
         "C1 out 0 1n\n.MODEL qmod NPN (is=1e-15 bf=100 cje=1p cjc=1p tf=1n)\n"
         ".OPTIONS tran_limiting=true\n.TRAN 1n 2m\n"},
        // A JFET whose gate diode conducts on the positive half waves: its record carries the
        // junction voltages and slots of its last evaluation.
        {"JFET stage with limiting",
         "V1 in 0 SIN(0 2 1meg)\nVDD vdd 0 DC 5\nRG in g 1k\nJ1 out g 0 jmod\nRD vdd out 1k\n"
         "C1 out 0 1n\n.MODEL jmod NJF (vto=-2 beta=1e-3 lambda=0.02 cgs=1p cgd=1p is=1e-14)\n"
         ".OPTIONS tran_limiting=true\n.TRAN 1n 3m\n"},
        // A level-3 rectifier with diffusion and depletion charges: its record carries the
        // junction voltage, values and warned bits of its last evaluation.
        {"level-3 rectifier with limiting",
         "V1 in 0 SIN(0 5 1meg)\nD1 in out dmod\nR1 out 0 1k\nC1 out 0 10n\n"
         ".MODEL dmod D (level=3 is=1e-14 cj=1p tt=1n)\n.OPTIONS tran_limiting=true\n"
         ".TRAN 1n 2m\n"},
        // The second bipolar family's switch.
        {"level-1 bipolar switch with limiting",
         "V1 in 0 SIN(0 2 1meg)\nVCC vcc 0 DC 5\nRB in b 10k\nQ1 out b 0 qmod\nRC vcc out 1k\n"
         "C1 out 0 1n\n.MODEL qmod NPN (level=1 is=1e-15 bf=100 cje=1p cjc=1p tf=1n tnom=27)\n"
         ".OPTIONS tran_limiting=true\n.TRAN 1n 2m\n"},
        // A hysteresis block driven around its loop: its record carries the curve it is on,
        // which the output at the restored point does not tell.
        {"hysteresis block around its loop",
         "V1 in 0 SIN(0.5 1 1meg)\nX1 in out isspice_cm_hyst in_low=0 in_high=1 hyst=0.1\n"
         "R1 out 0 1k\nC1 out 0 1n\n.TRAN 1n 3m\n"},
    };
    fs::path const listing = dir / "long.vlt.ascii.transient";
    fs::path const saved = dir / "long.vlt.init" / "long.vlt.restart";
    // The data lines of a listing ("Xvalue = t" and the value line after it).
    auto data_lines = [](std::string const& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        std::string line;
        bool next = false;
        while (std::getline(in, line)) {
            if (next || line.rfind("Xvalue = ", 0) == 0)
                lines.push_back(line);
            next = line.rfind("Xvalue = ", 0) == 0;
        }
        return lines;
    };
    for (row const& w : rows) {
        SCOPED_TRACE(w.why);
        std::ofstream(dir / "long.vlt") << "long transient\n"
                                        << w.body << ".PUNCH TRAN V(out)\n.END\n";
        auto whole = run("long.vlt -o ascii");
        ASSERT_EQ(whole.code, 0) << whole.all();
        std::vector<std::string> const expected = data_lines(read_file(listing));
        std::string const expected_state = read_file(saved);
        ASSERT_GT(expected.size(), 2 * 50000u);

        fs::remove(dir / "out.txt"); // the trace head waited for is the new run's
        pid_t const pid = start_long_run(dir);
        ASSERT_GE(pid, 0);
        EXPECT_TRUE(wait_for_trace(dir)) << read_file(dir / "out.txt");
        ::usleep(200000);
        ::kill(pid, SIGINT);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
        ASSERT_EQ(WEXITSTATUS(status), 30) << "the run ended before the interrupt";
        std::size_t const reached = data_lines(read_file(listing)).size();
        ASSERT_GE(reached, 2u);
        ASSERT_LT(reached, expected.size());
        fs::copy_file(saved, dir / "interrupted.restart", fs::copy_options::overwrite_existing);

        auto continued = run("long.vlt -o ascii --restart interrupted.restart");
        ASSERT_EQ(continued.code, 0) << continued.all();
        std::vector<std::string> const rest = data_lines(read_file(listing));
        // The continuation lists the point it starts from again, then every later one.
        ASSERT_EQ(reached + rest.size(), expected.size() + 2);
        for (std::size_t k = 0; k < rest.size(); ++k)
            ASSERT_EQ(rest[k], expected[reached - 2 + k]) << "line " << k << " of the continuation";
        EXPECT_TRUE(read_file(saved) == expected_state) << "the final states differ";
    }
}

// A continuation from the restart file of a run that reached its stop time has nothing to
// solve: it lists that last point once (no step past the stop time) and saves the same file.
TEST_F(tran_netlist, a_continuation_of_a_finished_run_ends_at_its_stop_time) {
    std::ofstream(dir / "long.vlt") << "long transient\n"
                                    << "V1 in 0 SIN(0 1 1meg)\nR1 in out 1k\nC1 out 0 1n\n"
                                    << ".TRAN 1n 3u\n.PUNCH TRAN V(out)\n.END\n";
    auto whole = run("long.vlt -o ascii");
    ASSERT_EQ(whole.code, 0) << whole.all();
    fs::path const saved = dir / "long.vlt.init" / "long.vlt.restart";
    fs::copy_file(saved, dir / "finished.restart", fs::copy_options::overwrite_existing);
    auto const last = result_files::read_ascii(dir / "long.vlt.ascii.transient").back();
    auto continued = run("long.vlt -o ascii --restart finished.restart");
    ASSERT_EQ(continued.code, 0) << continued.all();
    auto const listed = result_files::read_ascii(dir / "long.vlt.ascii.transient");
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0].x, last.x);
    EXPECT_EQ(listed[0].x, 3e-6);
    EXPECT_TRUE(read_file(saved) == read_file(dir / "finished.restart"));
}

// SIGUSR2 asks for partial results: the run pauses once to convert them and goes on to the
// same final values.
TEST_F(tran_netlist, partial_results_on_request) {
    std::ofstream(dir / "long.vlt")
        << "long transient\n"
        << rc_pulse << ".TRAN 100n 5m stepctrl=const\n.PUNCH TRAN V(out)\n.END\n";
    pid_t const pid = start_long_run(dir);
    ASSERT_GE(pid, 0);
    EXPECT_TRUE(wait_for_trace(dir)) << read_file(dir / "out.txt");
    ::kill(pid, SIGUSR2);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string const out = read_file(dir / "out.txt");
    EXPECT_EQ(count(out, "--- Pausing Transient to Convert Partial Results ---"), 1u) << out;
    auto const pts = result_files::read_ascii(dir / "long.vlt.ascii.transient");
    ASSERT_FALSE(pts.empty());
    EXPECT_NEAR(pts.back().x, 5e-3, 1e-12);
    EXPECT_NEAR(value(pts.back(), "out"), 0.993262, 2e-4);
}
