// Coupled-line netlists run by the simulator program as a user runs them, with the line's
// plug-in loaded before the simulator ("--plugin devpack_mtline --plugin voltaic"): a single
// lossless line beside the lossless line T, the even and odd modes of a coupled pair against
// their closed forms, crosstalk and a lossy line against ngspice 39 (the decks are in data/),
// multiplicity against lines in parallel, and the bad instances with their messages and exit
// codes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct run_result {
    int exit_code = -1;
    std::string transcript;
    fs::path dir;
};

// Runs the netlist text in a scratch directory of its own, the RLGC files of data/ beside it.
run_result run(std::string const& name, std::string const& netlist,
               std::string const& options = "-o ascii") {
    run_result r;
    r.dir =
        fs::temp_directory_path() / ("devpack_mtline_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(r.dir);
    fs::create_directories(r.dir / "tmp");
    for (char const* file : {"ll.rlgc", "coupled.rlgc", "lossy.rlgc", "not_dominant.rlgc"}) {
        fs::copy_file(fs::path(MTLINE_TEST_DATA) / file, r.dir / file);
    }
    std::ofstream(r.dir / (name + ".vlt")) << netlist;
    std::string const cmd = "cd '" + r.dir.string() + "' && TMP='" + (r.dir / "tmp").string() +
                            "' " OSPREY_BUILD_ROOT
                            "/bin/osprey --plugin devpack_mtline --plugin voltaic " +
                            name + ".vlt " + options + " >run.log 2>&1 </dev/null";
    int const status = std::system(cmd.c_str());
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream log(r.dir / "run.log");
    r.transcript.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    return r;
}

// The points of an ASCII result file: x (time, frequency; 0 for the operating point) and the
// values by signal, complex for a small-signal file (a real value has no imaginary part). An
// analysis file's operating-point section is left out unless asked for.
struct point {
    double x = 0.0;
    std::map<std::string, std::complex<double>> values;
    [[nodiscard]] double re(std::string const& signal) const { return values.at(signal).real(); }
};

std::vector<point> read_ascii(fs::path const& file, bool op = false) {
    std::vector<point> points;
    std::ifstream in(file);
    std::string line;
    bool results = false;
    while (std::getline(in, line)) {
        if (op && line.rfind("Begin operating point results", 0) == 0) {
            results = true;
            points.emplace_back();
            continue;
        }
        if (!op && line.rfind("Begin analysis results", 0) == 0) {
            results = true;
            continue;
        }
        if (line.rfind("End ", 0) == 0) {
            results = false;
        }
        if (!results) {
            continue;
        }
        if (line.rfind("Xvalue = ", 0) == 0) {
            points.emplace_back();
            points.back().x = std::stod(line.substr(9));
            continue;
        }
        std::istringstream fields(line);
        std::string tag;
        std::string signal;
        std::string equals;
        std::string value;
        if (line.rfind("(", 0) != 0 || !(fields >> tag >> signal >> equals >> value) ||
            equals != "=" || points.empty()) {
            continue;
        }
        if (value.rfind("(", 0) == 0) {
            std::size_t const comma = value.find(',');
            points.back().values[signal] = {std::stod(value.substr(1, comma - 1)),
                                            std::stod(value.substr(comma + 1))};
        } else {
            points.back().values[signal] = std::stod(value);
        }
    }
    return points;
}

// A signal at time t, linear between the points around it.
double at(std::vector<point> const& points, std::string const& signal, double t) {
    for (std::size_t k = 1; k < points.size(); ++k) {
        if (points[k].x >= t) {
            double const x0 = points[k - 1].x;
            double const x1 = points[k].x;
            double const w = x1 > x0 ? (t - x0) / (x1 - x0) : 1.0;
            return (1.0 - w) * points[k - 1].re(signal) + w * points[k].re(signal);
        }
    }
    return points.back().re(signal);
}

double degrees(std::complex<double> v) {
    return std::arg(v) * 180.0 / std::numbers::pi;
}

// The specified loss of a lossless RLGC line over its delay (e^(-k·tau) with k tau = 1e-7).
double const csLossless = std::exp(-1e-7);

std::string const csSingle = "W1 a 0 b 0 n=1 l=1 rlgcfile=\"ll.rlgc\" risetime=3e-8\n";

// The single lossless line (L 2.5e-7, C 1e-10: 50 ohm, 5 ns) and T beside it, each between
// 50 ohm ends, fed by one ramp 0 -> 1 V from 1 to 2 ns.
std::string single_beside_t(std::string const& analysis) {
    return "Lossless line beside T\n"
           "V1 s 0 pwl(0 0 1n 0 2n 1) ac 1\nR1 s a 50\n" +
           csSingle +
           "R2 b 0 50\n"
           "V2 s2 0 pwl(0 0 1n 0 2n 1) ac 1\nR3 s2 c 50\nT1 c 0 d 0 z0=50 td=5n\nR4 d 0 50\n" +
           analysis + ".end\n";
}

TEST(mtline_program, single_lossless_line_as_the_landed_lossless_line) {
    run_result const tran =
        run("single_tran", single_beside_t(".tran 0.05n 20n stepctrl=const\n"
                                           ".punch tran v(a) v(b) v(c) v(d) i(w1,i1) i(w1,o1)\n"));
    ASSERT_EQ(tran.exit_code, 0) << tran.transcript;
    EXPECT_EQ(tran.transcript.find("Could not find plug-in: devpack_mtline"), std::string::npos);
    // The restart file cannot hold the line's history: the run says so.
    EXPECT_NE(tran.transcript.find("Device w1 keeps no state in restart files"), std::string::npos);
    auto const points = read_ascii(tran.dir / "single_tran.vlt.ascii.transient");
    ASSERT_EQ(points.size(), 401U) << tran.transcript;
    for (point const& p : points) {
        EXPECT_NEAR(p.re("Va"), p.re("Vc"), 1e-9) << p.x;
        EXPECT_NEAR(p.re("Vb"), csLossless * p.re("Vd"), 1e-9) << p.x;
        // One line's currents: into the near end, out of the far end (through its 50 ohm).
        EXPECT_NEAR(p.re("Iw1,i1"), (p.re("Va") > 0 ? p.re("Va") : 0.0) / 50.0, 1e-9) << p.x;
        EXPECT_NEAR(p.re("Iw1,o1"), -p.re("Vb") / 50.0, 1e-9) << p.x;
    }
    // The matched line delays the ramp by td = l sqrt(LC) = 5 ns at half its height.
    EXPECT_NEAR(at(points, "Vb", 6.5e-9), 0.25 * csLossless, 1e-9);
    EXPECT_NEAR(at(points, "Vb", 6.0e-9), 0.0, 1e-9);
    EXPECT_NEAR(at(points, "Vb", 7.0e-9), 0.5 * csLossless, 1e-9);
    fs::remove_all(tran.dir);

    run_result const op = run("single_op", "Lossless line OP\nV1 s 0 dc 1\nR1 s a 50\n" + csSingle +
                                               "R2 b 0 50\n.op\n.end\n");
    ASSERT_EQ(op.exit_code, 0) << op.transcript;
    auto const dc = read_ascii(op.dir / "single_op.vlt.ascii.op", true);
    ASSERT_EQ(dc.size(), 1U) << op.transcript;
    EXPECT_NEAR(dc[0].re("Vb"), 0.49999995, 2e-9);
    EXPECT_NEAR(dc[0].re("Va"), 0.5, 2e-9);
    fs::remove_all(op.dir);

    run_result const ac =
        run("single_ac", single_beside_t(".ac lin 1 10meg 10meg\n.punch ac v(b) v(d)\n"));
    ASSERT_EQ(ac.exit_code, 0) << ac.transcript;
    auto const small = read_ascii(ac.dir / "single_ac.vlt.ascii.ac");
    ASSERT_EQ(small.size(), 1U) << ac.transcript;
    std::complex<double> const ratio = small[0].values.at("Vb") / small[0].values.at("Vd");
    EXPECT_NEAR(std::abs(ratio), csLossless, 1e-9);
    EXPECT_NEAR(std::arg(ratio), 0.0, 1e-9);
    // 10 MHz over 5 ns: -18 degrees behind the source's half.
    EXPECT_NEAR(degrees(small[0].values.at("Vb")), -18.0, 1e-6);
    fs::remove_all(ac.dir);
}

// The coupled pair's modes: even (Le = 3.7e-7, Ce = 1e-10: Ze = 60.827625 ohm, 6.082763 ns)
// and odd (Lo = 2.5e-7, Co = 1.4e-10: Zo = 42.257713 ohm, 5.916080 ns). Ends matched to the
// mode, the far ends see half the source, delayed, with the line's specified loss.
TEST(mtline_program, coupled_pair_modes_against_the_closed_form) {
    struct mode {
        char const* name;
        double impedance;
        double delay;
        double loss;
        double sign;
        double phase; // degrees at 10 MHz
    };
    for (mode const& m : {mode{"even", 60.827625, 6.082763e-9, 0.999999900269, 1.0, -21.8979},
                          mode{"odd", 42.257713, 5.916080e-9, 0.999999903002, -1.0, -21.2979}}) {
        std::ostringstream net;
        net.precision(12);
        std::string const second = m.sign > 0 ? "pwl(0 0 1n 0 2n 1)" : "pwl(0 0 1n 0 2n -1)";
        net << "Coupled pair, " << m.name << " mode\n"
            << "V1 s1 0 pwl(0 0 1n 0 2n 1) ac 1\nV2 s2 0 " << second << " ac " << m.sign << "\n"
            << "R1 s1 a1 " << m.impedance << "\nR2 s2 a2 " << m.impedance << "\n"
            << "W1 a1 a2 0 b1 b2 0 n=2 l=1 rlgcfile=\"coupled.rlgc\" risetime=3e-8\n"
            << "R3 b1 0 " << m.impedance << "\nR4 b2 0 " << m.impedance << "\n";
        std::string const name = std::string("pair_") + m.name;
        run_result const tran = run(
            name, net.str() + ".tran 0.01n 20n stepctrl=const\n.punch tran v(b1) v(b2)\n.end\n");
        ASSERT_EQ(tran.exit_code, 0) << tran.transcript;
        auto const points = read_ascii(tran.dir / (name + ".vlt.ascii.transient"));
        ASSERT_GT(points.size(), 100U) << tran.transcript;
        auto source = [](double t) { return std::clamp((t - 1e-9) / 1e-9, 0.0, 1.0); };
        for (point const& p : points) {
            double const want = 0.5 * m.loss * source(p.x - m.delay);
            double const ramp = p.x > 1e-9 + m.delay && p.x < 2e-9 + m.delay;
            // Within a step of the delayed ramp's corners, the delay line interpolates the
            // history across the corner (the delays are no multiple of the step).
            double const corner =
                std::min(std::abs(p.x - 1e-9 - m.delay), std::abs(p.x - 2e-9 - m.delay));
            double const tolerance = corner < 0.011e-9 ? 2e-3 : ramp ? 1e-4 : 1e-6;
            EXPECT_NEAR(p.re("Vb1"), want, tolerance) << m.name << " " << p.x;
            EXPECT_NEAR(p.re("Vb2"), m.sign * want, tolerance) << m.name << " " << p.x;
        }
        fs::remove_all(tran.dir);

        std::string const ac_name = name + "_ac";
        run_result const ac =
            run(ac_name, net.str() + ".ac lin 1 10meg 10meg\n.punch ac v(b1) v(b2)\n.end\n");
        ASSERT_EQ(ac.exit_code, 0) << ac.transcript;
        auto const small = read_ascii(ac.dir / (ac_name + ".vlt.ascii.ac"));
        ASSERT_EQ(small.size(), 1U) << ac.transcript;
        EXPECT_NEAR(degrees(small[0].values.at("Vb1")), m.phase, 1e-3) << m.name;
        EXPECT_NEAR(std::abs(small[0].values.at("Vb1")), 0.5 * m.loss, 1e-6) << m.name;
        EXPECT_NEAR(std::abs(small[0].values.at("Vb2") - m.sign * small[0].values.at("Vb1")), 0.0,
                    1e-9)
            << m.name;
        fs::remove_all(ac.dir);
    }
}

// Conductor 1 driven through 50 ohm, every other end 50 ohm to ground (data/crosstalk_ngspice.cir,
// ngspice 39's CPL with R = G = 0).
TEST(mtline_program, crosstalk_against_ngspice) {
    run_result const tran =
        run("crosstalk", "Crosstalk\nV1 s 0 pulse(0 1 1n 0.1n 0.1n 1 2)\nR1 s a1 50\n"
                         "R2 a2 0 50\nR3 b1 0 50\nR4 b2 0 50\n"
                         "W1 a1 a2 0 b1 b2 0 n=2 l=1 rlgcfile=\"coupled.rlgc\" risetime=1e-10\n"
                         ".tran 0.01n 12n\n.punch tran v(a1) v(a2) v(b1) v(b2)\n.end\n");
    ASSERT_EQ(tran.exit_code, 0) << tran.transcript;
    auto const points = read_ascii(tran.dir / "crosstalk.vlt.ascii.transient");
    ASSERT_GT(points.size(), 20U) << tran.transcript;
    EXPECT_NEAR(at(points, "Va1", 3e-9), 0.5034444, 2e-3);
    EXPECT_NEAR(at(points, "Va2", 3e-9), 0.04540453, 2e-3);
    EXPECT_NEAR(at(points, "Vb1", 10e-9), 0.4958531, 2e-3);
    EXPECT_NEAR(at(points, "Vb2", 10e-9), -6.255688e-4, 2e-3);
    fs::remove_all(tran.dir);
}

// One lossy conductor (L 3.1e-7, C 1.2e-10, Ro 5 ohm/m, 1 m). The operating point with 50 ohm
// ends is the line's loss-adjusted series resistance; the transient with ends near its 50.8265
// ohm impedance is compared with ngspice 39's LTRA (data/lossy_ngspice.cir).
TEST(mtline_program, lossy_line_against_its_dc_form_and_ngspice) {
    std::string const line = "W1 a 0 b 0 n=1 l=1 rlgcfile=\"lossy.rlgc\"\n";
    run_result const op =
        run("lossy_op", "Lossy OP\nV1 s 0 dc 1\nR1 s a 50\n" + line + "R2 b 0 50\n.op\n.end\n");
    ASSERT_EQ(op.exit_code, 0) << op.transcript;
    auto const dc = read_ascii(op.dir / "lossy_op.vlt.ascii.op", true);
    ASSERT_EQ(dc.size(), 1U) << op.transcript;
    EXPECT_NEAR(dc[0].re("Va"), 0.523802260, 1e-7);
    EXPECT_NEAR(dc[0].re("Vb"), 0.476183224, 1e-7);
    fs::remove_all(op.dir);

    run_result const tran = run(
        "lossy_tran", "Lossy transient\nV1 s 0 pulse(0 1 0 0.1n 0.1n 1 2)\nR1 s a 50.8265\n" +
                          line + "R2 b 0 50.8265\n.tran 0.01n 31n\n.punch tran v(a) v(b)\n.end\n");
    ASSERT_EQ(tran.exit_code, 0) << tran.transcript;
    auto const points = read_ascii(tran.dir / "lossy_tran.vlt.ascii.transient");
    ASSERT_GT(points.size(), 20U) << tran.transcript;
    EXPECT_NEAR(at(points, "Va", 3e-9), 0.5058775, 2e-3);
    EXPECT_NEAR(at(points, "Vb", 8e-9), 0.4761623, 2e-3);
    EXPECT_NEAR(at(points, "Vb", 12e-9), 0.4764133, 2e-3);
    EXPECT_NEAR(at(points, "Vb", 30e-9), 0.4765600, 2e-3);
    fs::remove_all(tran.dir);

    // The bench circuit (50 ohm ends, 10^4 steps) at 20 sample times against LTRA
    // (data/ltra_bench_ngspice.cir).
    run_result const bench =
        run("lossy_bench", "Lossy bench\nV1 s 0 pulse(0 1 0 0.1n 0.1n 1 2)\nR1 s a 50\n" + line +
                               "R2 b 0 50\n.tran 0.01n 100n tmax=0.01n\n.punch tran v(b)\n.end\n");
    ASSERT_EQ(bench.exit_code, 0) << bench.transcript;
    auto const steps = read_ascii(bench.dir / "lossy_bench.vlt.ascii.transient");
    ASSERT_GE(steps.size(), 10000U) << bench.transcript;
    double const ltra[20] = {0.0,       0.4761523, 0.4762189, 0.4761911, 0.4761911,
                             0.4761911, 0.4761912, 0.4761912, 0.4761912, 0.4761912,
                             0.4761912, 0.4761912, 0.4761912, 0.4761912, 0.4761912,
                             0.4761913, 0.4761913, 0.4761913, 0.4761913, 0.4761910};
    for (int k = 0; k < 20; ++k) {
        double const t = 5e-9 * (k + 1);
        EXPECT_NEAR(at(steps, "Vb", t), ltra[k], 2e-3) << t;
    }
    fs::remove_all(bench.dir);
}

// m = 2 is two lines in parallel, in every analysis; the currents stay one line's.
TEST(mtline_program, multiplicity_as_lines_in_parallel) {
    std::string const source = "V1 s 0 pwl(0 0 1n 0 2n 1) ac 1\nR1 s a 25\nR2 b 0 25\n";
    std::string const one = "W1 a 0 b 0 n=1 l=1 rlgcfile=\"lossy.rlgc\" risetime=3e-8 m=2\n";
    std::string const two = "W1 a 0 b 0 n=1 l=1 rlgcfile=\"lossy.rlgc\" risetime=3e-8\n"
                            "W2 a 0 b 0 n=1 l=1 rlgcfile=\"lossy.rlgc\" risetime=3e-8\n";
    struct analysis {
        char const* name;
        char const* statement;
        char const* suffix;
    };
    for (analysis const& a :
         {analysis{"op", ".op\n", "op"},
          analysis{"ac", ".ac dec 3 1meg 1g\n.punch ac v(a) v(b) i(w1,i1)\n", "ac"},
          analysis{"tran", ".tran 0.05n 20n stepctrl=const\n.punch tran v(a) v(b) i(w1,i1)\n",
                   "transient"}}) {
        std::string const n1 = std::string("m2_") + a.name;
        std::string const n2 = std::string("pair_") + a.name;
        run_result const r1 = run(n1, "m 2\n" + source + one + a.statement + ".end\n");
        run_result const r2 = run(n2, "two lines\n" + source + two + a.statement + ".end\n");
        ASSERT_EQ(r1.exit_code, 0) << r1.transcript;
        ASSERT_EQ(r2.exit_code, 0) << r2.transcript;
        bool const op = std::string(a.suffix) == "op";
        auto const p1 = read_ascii(r1.dir / (n1 + ".vlt.ascii." + a.suffix), op);
        auto const p2 = read_ascii(r2.dir / (n2 + ".vlt.ascii." + a.suffix), op);
        ASSERT_EQ(p1.size(), p2.size()) << a.name;
        ASSERT_FALSE(p1.empty()) << a.name;
        for (std::size_t k = 0; k < p1.size(); ++k) {
            ASSERT_EQ(p1[k].values.count("Vb"), 1U) << a.name;
            for (char const* signal : {"Va", "Vb", "Iw1,i1"}) {
                if (p1[k].values.count(signal) == 0) {
                    continue;
                }
                std::complex<double> const x = p1[k].values.at(signal);
                std::complex<double> const y = p2[k].values.at(signal);
                EXPECT_LE(std::abs(x - y), 1e-12 * std::max(std::abs(y), 1e-3))
                    << a.name << " " << signal << " " << p1[k].x;
            }
        }
        fs::remove_all(r1.dir);
        fs::remove_all(r2.dir);
    }
}

// The noise analysis sees the line's small-signal admittance too: the output noise of the
// lossless line between 10 and 100 ohm (mismatched: the line's 18 degrees at 10 MHz shape what
// the far end sees) is T's, up to the line's loss e^(-1e-7).
TEST(mtline_program, noise_through_the_line_as_through_t) {
    std::vector<double> onoise;
    for (char const* line :
         {"W1 a 0 b 0 n=1 l=1 rlgcfile=\"ll.rlgc\"\n", "T1 a 0 b 0 z0=50 td=5n\n"}) {
        std::string const name = line[0] == 'W' ? "noise_w" : "noise_t";
        run_result const r = run(name, std::string("Noise\nV1 s 0 dc 0 ac 1\nR1 s a 10\n") + line +
                                           "R2 b 0 100\n.noise points np 1 10meg outp=b insrc=v1\n"
                                           ".punch noise onoise\n.end\n");
        ASSERT_EQ(r.exit_code, 0) << r.transcript;
        auto const points = read_ascii(r.dir / (name + ".vlt.ascii.noise"));
        ASSERT_EQ(points.size(), 1U) << r.transcript;
        onoise.push_back(points[0].re("onoise"));
        fs::remove_all(r.dir);
    }
    EXPECT_GT(onoise[1], 0.0);
    EXPECT_NEAR(onoise[0], onoise[1], 2e-7 * onoise[1]);
}

TEST(mtline_program, bad_instances_refused_with_their_messages) {
    struct bad {
        char const* name;
        char const* line;
        int exit_code;
        std::vector<char const*> messages;
        std::vector<char const*> absent;
    };
    std::vector<bad> const cases = {
        {"model",
         "W1 a 0 b 0 n=1 rlgcmodel=x rlgcfile=\"ll.rlgc\"\n",
         23,
         {"(MTLINE-2)"},
         {"(MTLINE-3)", "(MTLINE-1)"}},
        {"nofile",
         "W1 a 0 b 0 n=1 rlgcmodel=x rlgcfile=\"nosuch\"\n",
         23,
         {"(MTLINE-2)", "The RLGC file nosuch of the line w1 cannot be opened", "(MTLINE-3)"},
         {"(MTLINE-1)"}},
        {"dominant",
         "W1 a1 a2 0 b1 b2 0 n=2 rlgcfile=\"not_dominant.rlgc\"\n",
         23,
         {"Line w1: Error:", "diagonally dominant", "(MTLINE-1)"},
         {}},
        {"n21",
         "W1 a 0 b 0 n=21 rlgcfile=\"ll.rlgc\"\n",
         22,
         {"parameter n = 21 is outside its allowed range [1, 20]", "(DEVICE-20.2)"},
         {}},
        {"n0",
         "W1 a b n=0 rlgcfile=\"ll.rlgc\"\n",
         22,
         {"parameter n = 0 is outside its allowed range [1, 20]", "(DEVICE-20.2)"},
         {}},
        {"l0",
         "W1 a 0 b 0 n=1 l=0 rlgcfile=\"ll.rlgc\"\n",
         22,
         {"parameter l = 0 is outside", "(DEVICE-20.2)"},
         {}},
    };
    for (bad const& c : cases) {
        run_result const r = run(std::string("bad_") + c.name,
                                 std::string("bad line\nV1 s 0 dc 1\nR1 s a 50\nR2 b 0 50\n") +
                                     c.line + ".op\n.end\n");
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name << "\n" << r.transcript;
        for (char const* text : c.messages) {
            EXPECT_NE(r.transcript.find(text), std::string::npos) << c.name << ": " << text;
        }
        for (char const* text : c.absent) {
            EXPECT_EQ(r.transcript.find(text), std::string::npos) << c.name << ": " << text;
        }
        fs::remove_all(r.dir);
    }
}

// The references are not joined through the line: references on nets of their own have no
// DC path to ground, while each conductor joins its two ends.
TEST(mtline_program, topology_joins_conductors_not_references) {
    run_result const r = run("topology", "Floating references\nV1 s 0 dc 1\nR1 s a 50\n"
                                         "W1 a r1 b r2 n=1 rlgcfile=\"ll.rlgc\"\nR2 b 0 50\n"
                                         ".op\n.end\n");
    EXPECT_NE(r.transcript.find("Node \"r1\" has no DC path to ground (TOPOLOGY-6)"),
              std::string::npos)
        << r.transcript;
    EXPECT_NE(r.transcript.find("Node \"r2\" has no DC path to ground (TOPOLOGY-6)"),
              std::string::npos)
        << r.transcript;
    EXPECT_EQ(r.transcript.find("Node \"b\" has no DC path"), std::string::npos) << r.transcript;
    fs::remove_all(r.dir);
}

// A current name the line does not have is refused by the output layer before the line is
// asked (the names of the line's own manifest are all it offers), with a message and exit 37.
TEST(mtline_program, unknown_current_refused) {
    run_result const r =
        run("unknown", "Unknown current\nV1 s 0 pwl(0 0 1n 0 2n 1)\nR1 s a 50\n" + csSingle +
                           "R2 b 0 50\n.tran 0.1n 5n stepctrl=const\n"
                           ".punch tran v(b) i(w1,x1)\n.end\n");
    EXPECT_EQ(r.exit_code, 37) << r.transcript;
    EXPECT_NE(r.transcript.find("The pin current \"x1\" is not an output of the mtline device "
                                "\"w1\". (OUTPUT-4)"),
              std::string::npos)
        << r.transcript;
    fs::remove_all(r.dir);
}

} // namespace
