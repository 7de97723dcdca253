// N-port netlists run by the simulator program as a user runs them, with the S-parameter
// compiler behind the fitting-results cache: the one-port 100 ohm || (50 ohm + 1 nF) given as
// a Touchstone file, Y(s) = 0.03 - 4e5/(s + 2e7), driven through 50 ohm. The operating point,
// AC and the transient against the closed forms and against ngspice on the lumped circuit,
// two transients in one run, the restart, and the bad input with its messages and exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cplx = std::complex<double>;

cplx admittance(double hertz) {
    cplx const s(0.0, 2.0 * M_PI * hertz);
    return 0.03 - 4e5 / (s + 2e7);
}

// The one-port as "# Hz S RI R 50", 17 digits: a 0 Hz point, then 1 kHz to 1 GHz at 10 points
// a decade.
std::string touchstone() {
    std::ostringstream out;
    out << "! 100 ohm || (50 ohm + 1 nF)\n# Hz S RI R 50\n";
    std::vector<double> frequencies{0.0};
    for (int k = 0; k <= 60; ++k) {
        frequencies.push_back(1e3 * std::pow(10.0, k / 10.0));
    }
    for (double f : frequencies) {
        cplx const y = admittance(f);
        cplx const s = (1.0 - 50.0 * y) / (1.0 + 50.0 * y);
        char line[128];
        std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", f, s.real(), s.imag());
        out << line;
    }
    return out.str();
}

// Two such one-ports coupled by 200 ohm as one 2-port: Y = [[Y1 + g, -g], [-g, Y1 + g]],
// g = 1/200, S = (I - 50 Y)(I + 50 Y)^-1, the same frequencies.
std::string coupled_touchstone() {
    std::ostringstream out;
    out << "! two coupled one-ports\n# Hz S RI R 50\n";
    std::vector<double> frequencies{0.0};
    for (int k = 0; k <= 60; ++k) {
        frequencies.push_back(1e3 * std::pow(10.0, k / 10.0));
    }
    for (double f : frequencies) {
        cplx const d = 50.0 * (admittance(f) + 0.005); // 50 Y, diagonal
        cplx const o = -50.0 * 0.005;                  // 50 Y, off the diagonal
        // (I + 50 Y)^-1 = [[1 + d, -o], [-o, 1 + d]] / det; S = (I - 50 Y) times it.
        cplx const det = (1.0 + d) * (1.0 + d) - o * o;
        cplx const s11 = ((1.0 - d) * (1.0 + d) + o * o) / det;
        cplx const s12 = (-(1.0 - d) * o - o * (1.0 + d)) / det;
        char line[256];
        std::snprintf(line, sizeof line, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n",
                      f, s11.real(), s11.imag(), s12.real(), s12.imag(), s12.real(), s12.imag(),
                      s11.real(), s11.imag());
        out << line;
    }
    return out.str();
}

struct run_result {
    int exit_code = -1;
    std::string transcript;
};

class nport_program : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("devpack_nport_program_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "tmp");
        fs::create_directories(dir / "cache");
        std::ofstream(dir / "rc1.s1p") << touchstone();
        std::ofstream(dir / "two.s2p") << coupled_touchstone();
    }
    void TearDown() override { fs::remove_all(dir); }

    run_result run(std::string const& name, std::string const& netlist,
                   std::string const& options = "-o ascii") {
        return run_file(name + ".vlt", netlist, options);
    }

    // The netlist written to `file`, whose extension picks the dialect.
    run_result run_file(std::string const& file, std::string const& netlist,
                        std::string const& options = "-o ascii") {
        std::ofstream(dir / file) << netlist;
        std::string const cmd = "cd '" + dir.string() + "' && TMP='" + (dir / "tmp").string() +
                                "' " OSPREY_BUILD_ROOT "/bin/osprey --plugin voltaic " + file +
                                " -D prf_cache_dir='" + (dir / "cache").string() + "' " + options +
                                " >run.log 2>&1 </dev/null";
        int const status = std::system(cmd.c_str());
        run_result r;
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream log(dir / "run.log");
        r.transcript.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
        return r;
    }

    struct point {
        double x = 0.0;
        std::map<std::string, double> values;
        std::map<std::string, cplx> complex_values;
    };

    // The points of an ASCII result file (the operating point's section gives one).
    std::vector<point> read(std::string const& file) const {
        std::vector<point> points;
        std::ifstream in(dir / file);
        std::string line;
        bool op = file.find(".op") != std::string::npos;
        while (std::getline(in, line)) {
            if (op && line.rfind("Begin operating point results", 0) == 0) {
                points.emplace_back();
                continue;
            }
            if (!op && line.rfind("Xvalue = ", 0) == 0) {
                points.emplace_back();
                points.back().x = std::stod(line.substr(9));
                continue;
            }
            if (points.empty() || line.rfind("(", 0) != 0) {
                continue;
            }
            std::istringstream fields(line);
            std::string tag;
            std::string signal;
            std::string equals;
            std::string value;
            if (!(fields >> tag >> signal >> equals >> value) || equals != "=") {
                continue;
            }
            if (value.rfind("(", 0) == 0) {
                std::size_t const comma = value.find(',');
                points.back().complex_values[signal] = {std::stod(value.substr(1, comma - 1)),
                                                        std::stod(value.substr(comma + 1))};
            } else {
                points.back().values[signal] = std::stod(value);
            }
        }
        return points;
    }

    // The signal at time t, linear between the points around it.
    static double at(std::vector<point> const& points, double t, std::string const& signal) {
        for (std::size_t k = 1; k < points.size(); ++k) {
            if (points[k].x >= t - 1e-18) {
                double const x0 = points[k - 1].x;
                double const x1 = points[k].x;
                double const v0 = points[k - 1].values.at(signal);
                double const v1 = points[k].values.at(signal);
                return x1 == x0 ? v1 : v0 + (v1 - v0) * (t - x0) / (x1 - x0);
            }
        }
        return std::nan("");
    }

    fs::path dir;
};

std::string const csDriven = "V1 in 0 PULSE(0 1 0 1n 1n 10u 20u)\nR1 in p 50\n";
std::string const csDc = "V1 in 0 dc 1 ac 1\nR1 in p 50\n";

TEST_F(nport_program, operating_point_through_the_compiler_and_the_cache) {
    std::string const netlist =
        "One-port OP\n" + csDc + "S1 p 0 file=\"rc1.s1p\" poles=1\n.OP\n.PUNCH DC I(s1,n1)\n.END\n";
    run_result const first = run("op", netlist);
    ASSERT_EQ(first.exit_code, 0) << first.transcript;
    EXPECT_NE(first.transcript.find("Running PRF compiler: "), std::string::npos)
        << first.transcript;
    EXPECT_NE(first.transcript.find("--input \"" + (dir / "rc1.s1p").string() + "\" --poles 1"),
              std::string::npos)
        << first.transcript;
    auto const points = read("op.vlt.ascii.op");
    ASSERT_EQ(points.size(), 1U) << first.transcript;
    EXPECT_NEAR(points[0].values.at("Vp"), 2.0 / 3.0, 1e-9);
    EXPECT_NEAR(points[0].values.at("v1,i"), -1.0 / 150.0, 1e-12);
    // The element connects its port alone (two pins each for V1, R1 and S1): the pins of the
    // ports its line leaves out are not bound to ground.
    EXPECT_NE(first.transcript.find("Total Connections  6\n"), std::string::npos)
        << first.transcript;
    // A second run finds the fit in the cache and starts nothing.
    run_result const second = run("op", netlist);
    ASSERT_EQ(second.exit_code, 0) << second.transcript;
    EXPECT_NE(second.transcript.find("Using cached PRF file: "), std::string::npos)
        << second.transcript;
    EXPECT_EQ(second.transcript.find("Running PRF compiler"), std::string::npos);
}

// The same one-port in a Spectre netlist: its line's two nodes are its only connections, and
// the operating point is the native netlist's, bit for bit.
TEST_F(nport_program, a_spectre_netlist_gives_the_native_operating_point) {
    std::string const native =
        "One-port OP\n" + csDc + "S1 p 0 file=\"rc1.s1p\" poles=1\n.OP\n.END\n";
    std::string const spectre = "One-port OP\nv1 (in 0) vsource type=dc dc=1\n"
                                "r1 (in p) resistor r=50\n"
                                "s1 (p 0) nport file=\"rc1.s1p\" poles=1\n"
                                "simulator lang=spice\n.OP\nsimulator lang=spectre\n";
    run_result const ours = run_file("one.scs", spectre);
    ASSERT_EQ(ours.exit_code, 0) << ours.transcript;
    EXPECT_NE(ours.transcript.find("Total Connections  6\n"), std::string::npos) << ours.transcript;
    run_result const theirs = run("one", native);
    ASSERT_EQ(theirs.exit_code, 0) << theirs.transcript;
    auto const got = read("one.scs.ascii.op");
    auto const want = read("one.vlt.ascii.op");
    ASSERT_EQ(got.size(), 1U) << ours.transcript;
    ASSERT_EQ(want.size(), 1U) << theirs.transcript;
    EXPECT_NEAR(got[0].values.at("Vp"), 2.0 / 3.0, 1e-9);
    EXPECT_EQ(got[0].values.at("Vp"), want[0].values.at("Vp"));
    EXPECT_EQ(got[0].values.at("v1,i"), want[0].values.at("v1,i"));
}

// AC loads the measured admittance: at a measured frequency V(p) = 1/(1 + 50 Y).
TEST_F(nport_program, small_signal_from_the_measured_data) {
    run_result const r = run("ac", "One-port AC\n" + csDc +
                                       "S1 p 0 file=\"rc1.s1p\" poles=1\n.AC DEC 1 1MEG 100MEG\n"
                                       ".PUNCH AC V(p) I(s1,n1)\n.END\n");
    ASSERT_EQ(r.exit_code, 0) << r.transcript;
    auto const points = read("ac.vlt.ascii.ac");
    ASSERT_EQ(points.size(), 3U) << r.transcript;
    std::map<double, std::pair<double, double>> const published = {
        {1e6, {0.6190650, -10.1959}}, {1e7, {0.4123229, 0.0}}, {1e8, {0.4001296, 0.0}}};
    for (auto const& p : points) {
        cplx const want = 1.0 / (1.0 + 50.0 * admittance(p.x));
        cplx const got = p.complex_values.at("Vp");
        EXPECT_LT(std::abs(got - want), 1e-9 * std::abs(want)) << p.x << " " << got;
        // The port current is Y V(p).
        cplx const current = p.complex_values.at("Is1,n1");
        EXPECT_LT(std::abs(current - admittance(p.x) * want),
                  1e-9 * std::abs(admittance(p.x) * want))
            << p.x << " " << current;
        auto const& [magnitude, phase] = published.at(p.x);
        EXPECT_NEAR(std::abs(got), magnitude, 1e-7) << p.x;
        if (phase != 0.0) {
            EXPECT_NEAR(std::arg(got) * 180.0 / M_PI, phase, 1e-4) << p.x;
        }
    }
}

// ngspice 39 on the lumped circuit (V1 PULSE(0 1 0 1n 1n 10u 20u), R1 in p 50, Ra p 0 100,
// Rb p m 50, Cb m 0 1n; .tran 0.1n 1u): V(p) = 0.4287297 at 10 ns, 0.5679706 at 83.33 ns,
// 0.6423295 at 200 ns, 0.666665 at 1 us. The ideal step gives 2/3 - (4/15) e^(-1.2e7 t).
TEST_F(nport_program, transient_against_ngspice_and_a_second_transient) {
    for (char const* method : {"", " method=convolution"}) {
        bool const conv = *method != '\0';
        run_result const r = run("tran", "One-port transient\n" + csDriven +
                                             "S1 p 0 file=\"rc1.s1p\" poles=1" + method +
                                             "\n.TRAN 1n 1u stepctrl=const\n.TRAN 1n 1u "
                                             "stepctrl=const\n.PUNCH TRAN V(p)\n.END\n");
        ASSERT_EQ(r.exit_code, 0) << r.transcript;
        auto const first = read("tran.vlt.ascii.transient");
        auto const second = read("tran.vlt.ascii.transient.1");
        ASSERT_GT(first.size(), 900U) << r.transcript;
        std::vector<std::pair<double, double>> const ngspice = {
            {10e-9, 0.4287297}, {83.33e-9, 0.5679706}, {200e-9, 0.6423295}, {1e-6, 0.666665}};
        for (auto const& [t, want] : ngspice) {
            EXPECT_NEAR(at(first, t, "Vp"), want, 0.005 * want) << method << " " << t;
        }
        if (conv) {
            // The convolution reads the taps inside a step from the present wave too, so the
            // default steps (tens of ns, far above the impulse spacing) stay as close.
            run_result const free =
                run("free", "One-port transient\n" + csDriven + "S1 p 0 file=\"rc1.s1p\"" + method +
                                "\n.TRAN 1n 1u\n.PUNCH TRAN V(p)\n.END\n");
            ASSERT_EQ(free.exit_code, 0) << free.transcript;
            auto const points = read("free.vlt.ascii.transient");
            for (auto const& [t, want] : ngspice) {
                EXPECT_NEAR(at(points, t, "Vp"), want, 0.005 * want) << t;
            }
        }
        // The second transient starts from the same operating point and history.
        ASSERT_EQ(second.size(), first.size());
        for (std::size_t k = 0; k < first.size(); ++k) {
            EXPECT_NEAR(second[k].values.at("Vp"), first[k].values.at("Vp"), 1e-12) << k;
        }
    }
}

// The rational model's conductances follow the step and are linear stamps, loaded again
// whenever an evaluation changes them: under the default step control the step changes at
// most points, and every point keeps to the closed form of the driven one-port, V(p) =
// 0.4 (s + 2e7)/(s + 1.2e7) times the source, whose 1 ns ramp gives 1e9 (R(t) - R(t - 1 ns)),
// R(t) = 2/3 t - 4/15 (1 - e^(-1.2e7 t))/1.2e7, within the step control's truncation (about
// 1 mV at its longest steps). A conductance of
// another step left in the matrix (the DC one at the first step, or the last one after a
// change) misses it by percents.
TEST_F(nport_program, variable_steps_keep_to_the_closed_form) {
    run_result const r = run("steps", "One-port variable steps\n" + csDriven +
                                          "S1 p 0 file=\"rc1.s1p\" poles=1\n.TRAN 1n 1u\n"
                                          ".PUNCH TRAN V(p)\n.END\n");
    ASSERT_EQ(r.exit_code, 0) << r.transcript;
    auto const points = read("steps.vlt.ascii.transient");
    ASSERT_GT(points.size(), 20U) << r.transcript;
    auto ramp = [](double t) {
        double const a = 1.2e7;
        return t <= 0.0 ? 0.0 : 2.0 / 3.0 * t - 4.0 / 15.0 * (1.0 - std::exp(-a * t)) / a;
    };
    std::vector<double> steps;
    double worst = 0.0;
    for (std::size_t k = 1; k < points.size(); ++k) {
        double const t = points[k].x;
        steps.push_back(t - points[k - 1].x);
        double const want = 1e9 * (ramp(t) - ramp(t - 1e-9));
        worst = std::max(worst, std::abs(points[k].values.at("Vp") - want));
    }
    std::sort(steps.begin(), steps.end());
    auto const distinct =
        std::unique(steps.begin(), steps.end(),
                    [](double a, double b) { return std::abs(a - b) <= 1e-13 * std::max(a, b); }) -
        steps.begin();
    EXPECT_GT(distinct, 10) << r.transcript;
    EXPECT_LT(worst, 2e-3) << r.transcript;
}

// A port biased at DC starts the transient at its operating point: no step from zero states.
TEST_F(nport_program, a_constant_source_holds_the_operating_point) {
    run_result const r = run("hold", "One-port held\n" + csDc +
                                         "S1 p 0 file=\"rc1.s1p\" poles=1\n.TRAN 1n 1u\n"
                                         ".PUNCH TRAN V(p)\n.END\n");
    ASSERT_EQ(r.exit_code, 0) << r.transcript;
    auto const points = read("hold.vlt.ascii.transient");
    ASSERT_GT(points.size(), 10U);
    for (auto const& p : points) {
        EXPECT_NEAR(p.values.at("Vp"), 2.0 / 3.0, 1e-6) << p.x;
    }
}

// A run saved at 0.5 us and continued from its restart file gives the uninterrupted waveform.
TEST_F(nport_program, restart_continues_the_states) {
    std::string const body = "One-port restart\n" + csDriven +
                             "V2 q 0 PULSE(0 1 100n 1n 1n 10u 20u)\nR2 q r 50\n"
                             "S1 p 0 file=\"rc1.s1p\" poles=1\n"
                             "S2 r 0 file=\"rc1.s1p\" poles=1 method=convolution fbase=1e6 "
                             "fmax=1e9\n.PUNCH TRAN V(p) V(r)\n";
    run_result const whole = run("r", body + ".TRAN 1n 1u stepctrl=const\n.END\n");
    ASSERT_EQ(whole.exit_code, 0) << whole.transcript;
    auto const expected = read("r.vlt.ascii.transient");
    run_result const first = run("r", body + ".TRAN 1n 0.5u stepctrl=const\n.END\n");
    ASSERT_EQ(first.exit_code, 0) << first.transcript;
    fs::copy_file(dir / "r.vlt.init" / "r.vlt.restart", dir / "saved.restart",
                  fs::copy_options::overwrite_existing);
    run_result const second =
        run("r", body + ".TRAN 1n 1u stepctrl=const\n.END\n", "-o ascii --restart saved.restart");
    ASSERT_EQ(second.exit_code, 0) << second.transcript;
    EXPECT_NE(second.transcript.find("Restarting a transient run"), std::string::npos)
        << second.transcript;
    auto const continued = read("r.vlt.ascii.transient");
    std::size_t compared = 0;
    for (auto const& p : continued) {
        if (p.x <= 0.5e-6 + 1e-12) {
            continue;
        }
        for (char const* signal : {"Vp", "Vr"}) {
            EXPECT_NEAR(p.values.at(signal), at(expected, p.x, signal), 1e-9)
                << signal << " " << p.x;
        }
        ++compared;
    }
    EXPECT_GT(compared, 400U);
}

// The convolution method's operating point takes the data's own DC point.
TEST_F(nport_program, convolution_operating_point) {
    run_result const r = run("cop", "One-port convolution OP\n" + csDc +
                                        "S1 p 0 file=\"rc1.s1p\" method=convolution\n.OP\n.END\n");
    ASSERT_EQ(r.exit_code, 0) << r.transcript;
    EXPECT_NE(r.transcript.find("--skip_fitting 1"), std::string::npos) << r.transcript;
    auto const points = read("cop.vlt.ascii.op");
    ASSERT_EQ(points.size(), 1U);
    EXPECT_NEAR(points[0].values.at("Vp"), 2.0 / 3.0, 1e-9);
}

// The coupled 2-port against ngspice 39 on the lumped circuit (V1 in 0 dc 1 ac 1 PULSE(0 1 0
// 1n 1n 10u 20u); R1 in a 50; R2 b 0 50; at a and at b 100 ohm || (50 ohm + 1 nF); 200 ohm
// from a to b; op, ac dec 1 1meg 100meg, tran 0.1n 1u): the off-diagonal entries carry port 1
// into port 2. The passivity level -1 keeps the fit's off-diagonal constant.
TEST_F(nport_program, coupled_two_port_against_ngspice) {
    run_result const r =
        run("two", "Two coupled one-ports\nV1 in 0 dc 1 ac 1 PULSE(0 1 0 1n 1n 10u 20u)\n"
                   "R1 in a 50\nR2 b 0 50\nS1 a 0 b 0 file=\"two.s2p\" poles=1 lvlpsv=-1\n.OP\n"
                   ".AC DEC 1 1MEG 100MEG\n.TRAN 1n 1u stepctrl=const\n.PUNCH TRAN V(a) V(b)\n"
                   ".PUNCH AC V(a) V(b)\n.END\n");
    ASSERT_EQ(r.exit_code, 0) << r.transcript;
    auto const op = read("two.vlt.ascii.op");
    ASSERT_EQ(op.size(), 1U);
    EXPECT_NEAR(op[0].values.at("Va"), 5.833333e-01, 1e-6);
    EXPECT_NEAR(op[0].values.at("Vb"), 8.333333e-02, 1e-6);
    auto const ac = read("two.vlt.ascii.ac");
    ASSERT_EQ(ac.size(), 3U);
    std::vector<std::pair<cplx, cplx>> const ngspice = {
        {{5.395017e-01, -8.69257e-02}, {6.978727e-02, -2.26577e-02}},
        {{3.749499e-01, -4.14905e-02}, {3.443467e-02, -7.64677e-03}},
        {{3.667528e-01, -4.31314e-03}, {3.334444e-02, -7.77958e-04}}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_LT(std::abs(ac[k].complex_values.at("Va") - ngspice[k].first), 1e-6) << k;
        EXPECT_LT(std::abs(ac[k].complex_values.at("Vb") - ngspice[k].second), 1e-6) << k;
    }
    auto const tran = read("two.vlt.ascii.transient");
    for (auto const& [t, signal, want] :
         std::vector<std::tuple<double, char const*, double>>{{10e-9, "Va", 3.909454e-01},
                                                              {10e-9, "Vb", 3.778437e-02},
                                                              {100e-9, "Va", 5.208187e-01},
                                                              {100e-9, "Vb", 6.504570e-02},
                                                              {300e-9, "Vb", 8.120475e-02},
                                                              {1e-6, "Vb", 8.333265e-02}}) {
        EXPECT_NEAR(at(tran, t, signal), want, 0.005 * want) << signal << " " << t;
    }
}

// A debug printout of an element inside a subcircuit instance is named without a directory
// part, and a subcircuit's multiplicity reaches the element.
TEST_F(nport_program, subcircuit_names_and_multiplicity) {
    std::string const sub = ".SUBCKT one a\nS1 a 0 file=\"rc1.s1p\" poles=1 print=dc\n.ENDS\n";
    run_result const r = run("sub", "Inside\n" + csDc + sub + "X1 p one\n.OP\n.END\n");
    ASSERT_EQ(r.exit_code, 0) << r.transcript;
    bool found = false;
    for (auto const& entry : fs::directory_iterator(dir)) {
        std::string const name = entry.path().filename().string();
        if (name.find("_dc.txt") != std::string::npos) {
            found = true;
            EXPECT_TRUE(entry.is_regular_file()) << name;
            EXPECT_NE(name.find("s1"), std::string::npos) << name;
            std::ifstream in(entry.path());
            double y = 0.0;
            in >> y;
            EXPECT_NEAR(y, 0.01, 1e-12);
        }
        EXPECT_FALSE(entry.is_directory() && name != "tmp" && name != "cache" &&
                     name != "sub.vlt.init")
            << name;
    }
    EXPECT_TRUE(found);
    run_result const m = run("subm", "Inside twice\n" + csDc + sub + "X1 p one m=2\n.OP\n.END\n");
    EXPECT_EQ(m.exit_code, 23) << m.transcript;
    EXPECT_NE(m.transcript.find("(NPORT-3)"), std::string::npos) << m.transcript;
}

// "print=all" with the convolution method writes the DC admittance, the measured admittance
// by entry and the impulse responses.
TEST_F(nport_program, debug_printouts) {
    run_result const r = run("pr", "Printouts\n" + csDc +
                                       "S1 p 0 file=\"rc1.s1p\" method=convolution print=all\n"
                                       ".OP\n.END\n");
    ASSERT_EQ(r.exit_code, 0) << r.transcript;
    std::ifstream dc(dir / "s1_dc.txt");
    double y = 0.0;
    ASSERT_TRUE(dc >> y);
    EXPECT_NEAR(y, 0.01, 1e-9);
    std::ifstream ydata(dir / "s1_ydata_1_1.txt");
    double f = 0.0;
    double re = 0.0;
    double im = 0.0;
    ASSERT_TRUE(ydata >> f >> re >> im);
    EXPECT_NEAR(f, 1e3, 1e-6);
    EXPECT_NEAR(re, admittance(1e3).real(), 1e-6);
    EXPECT_NEAR(im, admittance(1e3).imag(), 1e-9);
    std::ifstream impulse(dir / "s1_impulse_00.txt");
    double t = -1.0;
    double h = 0.0;
    double used = 0.0;
    ASSERT_TRUE(impulse >> t >> h >> used);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(used, h);
    EXPECT_NE(r.transcript.find("printing impulse response ..."), std::string::npos);
}

TEST_F(nport_program, bad_input) {
    struct row {
        char const* label;
        std::string instance;
        int exit_code;
        std::vector<std::string> texts;
    };
    std::ofstream(dir / "two.s2p") << "# Hz S RI R 50\n"
                                      "1e6 0.1 0 0.2 0 0.2 0 0.1 0\n"
                                      "1e7 0.1 0 0.2 0 0.2 0 0.1 0\n"
                                      "1e8 0.1 0 0.2 0 0.2 0 0.1 0\n";
    std::ofstream(dir / "cut.prf") << "not a fitting-results file";
    std::vector<row> const rows = {
        {"missing file",
         "S1 p 0 file=\"missing.s1p\"",
         23,
         {"Could not open file: ", "missing.s1p", "(NPORT-5)", "s1", "-22"}},
        {"m = 2", "S1 p 0 file=\"rc1.s1p\" m=2", 23, {"(NPORT-3)", "Multiplicity 2"}},
        {"m = 0.5", "S1 p 0 file=\"rc1.s1p\" m=0.5", 22, {"(DEVICE-20.2)", "m = 0.5"}},
        {"empty band", "S1 p 0 file=\"rc1.s1p\" rmsfmin=1e6 rmsfmax=1e6", 23, {"(DEVICE-20)"}},
        {"a 2-port file on a 1-port line", "S1 p 0 file=\"two.s2p\"", 23, {"(NPORT-1)"}},
        {"nfftmax", "S1 p 0 file=\"rc1.s1p\" nfftmax=63", 22, {"(DEVICE-20.2)", "nfftmax"}},
        {"lvlpsv", "S1 p 0 file=\"rc1.s1p\" lvlpsv=4", 22, {"(DEVICE-20.2)", "lvlpsv"}},
        {"type", "S1 p 0 file=\"rc1.s1p\" type=2", 22, {"(DEVICE-20.2)", "type"}},
        {"truncated results file", "S1 p 0 file=\"cut.prf\" type=1", 23, {"(NPORT-5)"}},
    };
    for (row const& r : rows) {
        run_result const got =
            run("bad", "Bad n-port\n" + csDc + r.instance + "\n.OP\n.END\n", "-o ascii");
        EXPECT_EQ(got.exit_code, r.exit_code) << r.label << "\n" << got.transcript;
        for (std::string const& text : r.texts) {
            EXPECT_NE(got.transcript.find(text), std::string::npos)
                << r.label << ": " << text << "\n"
                << got.transcript;
        }
    }
    // A file name with a blank and a semicolon reaches the compiler as one argument: nothing
    // runs "touch".
    run_result const odd =
        run("odd", "Odd name\n" + csDc + "S1 p 0 file=\"a b;touch x.s1p\"\n.OP\n.END\n");
    EXPECT_EQ(odd.exit_code, 23) << odd.transcript;
    EXPECT_FALSE(fs::exists(dir / "x.s1p"));
    EXPECT_NE(odd.transcript.find("Could not open file: "), std::string::npos) << odd.transcript;
}

} // namespace
