// diode3 netlists (native D cards with level 3 or 6) run by the simulator program as a user
// runs them: the operating point against the closed form, the level-1 diode on the same plain
// card, the small signal against a black-box ngspice run, m = 2 over a temperature sweep, the
// current-limit warnings of a transient, and the bad cards and instances with their messages
// and exit codes.
#include <osprey/testing/launcher_run.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct run_result {
    int exit_code = -1;
    std::string transcript;
    fs::path dir;
};

// Runs the netlist text in a scratch directory of its own.
run_result run(std::string const& name, std::string const& netlist, std::string const& options) {
    run_result r;
    r.dir =
        fs::temp_directory_path() / ("devpack_diode3_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(r.dir);
    fs::create_directories(r.dir / "tmp");
    std::ofstream(r.dir / (name + ".vlt")) << netlist;
    std::string const cmd = "cd '" + r.dir.string() + "' && TMP='" + (r.dir / "tmp").string() +
                            "' " OSPREY_BUILD_ROOT "/bin/osprey --plugin voltaic " + name +
                            ".vlt " + options + " >run.log 2>&1 </dev/null";
    int const status = std::system(cmd.c_str());
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream log(r.dir / "run.log");
    r.transcript.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    return r;
}

std::size_t count(std::string const& text, std::string const& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The points of an ASCII result file: the operating point's section, or the sweep's points
// with their sweep values.
struct point {
    double x = 0.0;
    std::map<std::string, double> values;
};

std::vector<point> read_ascii(fs::path const& file, bool sweep = false) {
    std::vector<point> points;
    std::ifstream in(file);
    std::string line;
    bool results = false;
    while (std::getline(in, line)) {
        if (line.rfind(sweep ? "Begin analysis results" : "Begin operating point results", 0) ==
            0) {
            results = true;
            if (!sweep) {
                points.emplace_back();
            }
            continue;
        }
        if (line.rfind("End ", 0) == 0) {
            results = false;
        }
        if (!results) {
            continue;
        }
        if (sweep && line.rfind("Xvalue = ", 0) == 0) {
            points.emplace_back();
            points.back().x = std::stod(line.substr(9));
            continue;
        }
        std::istringstream fields(line);
        std::string tag;
        std::string signal;
        std::string equals;
        double value = 0.0;
        if (line.rfind("(", 0) == 0 && (fields >> tag >> signal >> equals >> value) &&
            equals == "=" && !points.empty()) {
            points.back().values[signal] = value;
        }
    }
    return points;
}

// The complex values of a small-signal ASCII file: (frequency, signal) -> value.
std::map<std::pair<double, std::string>, std::complex<double>> read_ascii_ac(fs::path const& file) {
    std::map<std::pair<double, std::string>, std::complex<double>> values;
    std::ifstream in(file);
    std::string line;
    double x = 0.0;
    while (std::getline(in, line)) {
        if (line.rfind("Xvalue = ", 0) == 0) {
            x = std::stod(line.substr(9));
            continue;
        }
        std::istringstream fields(line);
        std::string tag;
        std::string signal;
        std::string equals;
        std::string pair;
        if (line.rfind("(", 0) == 0 && (fields >> tag >> signal >> equals >> pair) &&
            equals == "=" && pair.rfind("(", 0) == 0) {
            std::size_t const comma = pair.find(',');
            values[{x, signal}] = {std::stod(pair.substr(1, comma - 1)),
                                   std::stod(pair.substr(comma + 1))};
        }
    }
    return values;
}

std::string const csSeries = "V1 in 0 dc 5\nR1 in out 1k\n";

TEST(diode3_program, operating_point_against_the_closed_form) {
    for (char const* level : {"3", "6"}) {
        std::string const name = std::string("op") + level;
        run_result const op = run(name,
                                  "diode3 at 0.6 V\nV1 a 0 dc 0.6\nD1 a 0 dm\n"
                                  ".MODEL dm D (level=" +
                                      std::string(level) + " is=1e-14)\n.OP\n.END\n",
                                  "-o ascii");
        ASSERT_EQ(op.exit_code, 0) << op.transcript;
        EXPECT_EQ(op.transcript.find("(DEVICE-23)"), std::string::npos) << op.transcript;
        auto const points = read_ascii(op.dir / (name + ".vlt.ascii.op"));
        ASSERT_EQ(points.size(), 1U) << op.transcript;
        // is (e^(0.6/vt) - 1) + gmin 0.6
        EXPECT_NEAR(points[0].values.at("d1,id"), 1.187974510e-4, 1e-9 * 1.187974510e-4) << level;
        fs::remove_all(op.dir);
    }
}

// A plain card (no sidewall, no breakdown) is the level-1 diode's: the same sweep agrees.
TEST(diode3_program, plain_card_agrees_with_the_level_one_diode) {
    std::map<std::string, std::vector<point>> sweeps;
    for (char const* level : {"1", "3"}) {
        std::string const name = std::string("plain") + level;
        run_result const dc =
            run(name,
                "Plain card\n" + csSeries + "D1 out 0 dm area=1.5\n.MODEL dm D (level=" + level +
                    " is=2e-14 n=1.1 rs=7 tnom=27)\n.DC V1 -2 5 0.5\n"
                    ".PUNCH DC V(out) I(r1)\n.END\n",
                "-o ascii");
        ASSERT_EQ(dc.exit_code, 0) << dc.transcript;
        sweeps[level] = read_ascii(dc.dir / (name + ".vlt.ascii.dc"), true);
        ASSERT_EQ(sweeps[level].size(), 15U) << dc.transcript;
        fs::remove_all(dc.dir);
    }
    // The Newton iteration stops within about 1e-13 V of the solution, which the reverse
    // currents of a few pA show through the 1 kOhm.
    for (std::size_t k = 0; k < sweeps["1"].size(); ++k) {
        double const a = sweeps["1"][k].values.at("Ir1,p");
        double const b = sweeps["3"][k].values.at("Ir1,p");
        EXPECT_LE(std::fabs(a - b), 1e-9 * std::fabs(a) + 1e-15) << sweeps["1"][k].x;
        double const va = sweeps["1"][k].values.at("Vout");
        double const vb = sweeps["3"][k].values.at("Vout");
        EXPECT_LE(std::fabs(va - vb), 1e-9 * std::fabs(va) + 1e-12) << sweeps["1"][k].x;
    }
}

// ngspice (Debian ngspice-39) as a black box on the same circuit, its level-1 diode with the
// same card:
//   V1 in 0 dc 5 ac 1 / R1 in out 1k / D1 out 0 dm
//   .model dm D(is=1e-14 cjo=1p vj=0.8 m=0.5 fc=0.5 tt=1n rs=5)
//   .options gmin=1e-12 temp=27 tnom=27 / set numdgt=10 / op / ac lin 3 1 1e9
// gave vdb(out) = -39.24050659 dB at 1 Hz and -45.67710699 dB at 1 GHz. dcap=1 is the
// depletion capacitance of that diode (linear above fc·pb). Its V(out), 0.71419191658 V, lies
// 2.3e-5 V above the closed form of the junction, as its V(out) without rs lies above that
// form: its constants give a thermal voltage 3.3e-5 larger. The operating point is checked
// against the closed form (5 - v)/1k = is (e^((v - 5 (5 - v)/1k)/vt) - 1) + gmin (...).
TEST(diode3_program, small_signal_against_ngspice) {
    run_result const ac = run("ac",
                              "diode3 AC\nV1 in 0 dc 5 ac 1\nR1 in out 1k\nD1 out 0 dm\n"
                              ".MODEL dm D (level=3 is=1e-14 cj=1p pb=0.8 m=0.5 fc=0.5 tt=1n rs=5 "
                              "dcap=1)\n.OP\n.AC LIN 2 1 1G\n.PUNCH AC V(out)\n.END\n",
                              "-o ascii");
    ASSERT_EQ(ac.exit_code, 0) << ac.transcript;
    auto const op = read_ascii(ac.dir / "ac.vlt.ascii.op");
    ASSERT_EQ(op.size(), 1U) << ac.transcript;
    EXPECT_NEAR(op[0].values.at("Vout"), 0.714169068947047, 1e-8);
    auto const values = read_ascii_ac(ac.dir / "ac.vlt.ascii.ac");
    for (auto const& [f, db] : {std::pair{1.0, -39.24050659}, std::pair{1e9, -45.67710699}}) {
        auto const found = values.find({f, "Vout"});
        ASSERT_NE(found, values.end()) << f << "\n" << ac.transcript;
        EXPECT_NEAR(20.0 * std::log10(std::abs(found->second)), db, 1e-3) << f;
    }
    fs::remove_all(ac.dir);
}

// The junction voltage of is = 1e-14 at 300.15 K fed from v1 through 1 kOhm, gmin 1e-12
// across it: (v1 - v)/1k = is (e^(v/vt) - 1) + gmin v, by bisection.
double junction(double v1) {
    double const vt = 8.617086918058125e-5 * 300.15;
    auto excess = [&](double v) {
        return (v1 - v) / 1000.0 - 1e-14 * std::expm1(v / vt) - 1e-12 * v;
    };
    double lo = -1.0;
    double hi = 1.0;
    for (int i = 0; i < 200; ++i) {
        double const mid = 0.5 * (lo + hi);
        (excess(mid) > 0.0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// The diode's shot noise 2q I and the resistor's 4kT/R into the node impedance
// Z = 1/(1/R + gd): onoise^2 = (2q I + 4kT/R) Z^2 at 1 kHz; with kf, af = 2 the flicker
// density kf I^2/f adds to it. m = 2 is two diodes there too.
TEST(diode3_program, noise_against_the_operating_point) {
    std::string const source = "V1 in 0 dc 5 ac 1\nR1 in out 1k\n";
    std::string const tail = ".noise points np 1 1k outp=out insrc=v1\n"
                             ".punch noise onoise inoise gain total_noise\n.END\n";
    double const vt = 8.617086918058125e-5 * 300.15;
    double const v = junction(5.0);
    double const current = (5.0 - v) / 1000.0; // the junction's, gmin included
    double const gd = (current - 1e-12 * v + 1e-14) / vt + 1e-12;
    double const z = 1.0 / (1e-3 + gd);
    for (double const kf : {0.0, 1e-12}) {
        std::ostringstream card;
        card << ".MODEL dm D (level=3 is=1e-14 tnom=27 af=2 kf=" << kf << ")\n";
        run_result const one =
            run("nz", "diode3 noise\n" + source + "D1 out 0 dm\n" + card.str() + tail, "-o ascii");
        ASSERT_EQ(one.exit_code, 0) << one.transcript;
        auto const points = read_ascii(one.dir / "nz.vlt.ascii.noise", true);
        ASSERT_EQ(points.size(), 1U) << one.transcript;
        double const density = (3.2043836e-19 * current + 5.5224904e-23 * 300.15 / 1000.0 +
                                kf * current * current / 1000.0) *
                               z * z;
        double const onoise = points[0].values.at("onoise");
        EXPECT_LT(std::fabs(onoise * onoise - density), 1e-6 * density) << kf << ": " << onoise;
        fs::remove_all(one.dir);
        run_result const m2 =
            run("nzm2", "diode3 noise m 2\n" + source + "D1 out 0 dm m=2\n" + card.str() + tail,
                "-o ascii");
        run_result const two = run(
            "nz2", "diode3 noise two\n" + source + "D1 out 0 dm\nD2 out 0 dm\n" + card.str() + tail,
            "-o ascii");
        ASSERT_EQ(m2.exit_code, 0) << m2.transcript;
        ASSERT_EQ(two.exit_code, 0) << two.transcript;
        auto const a = read_ascii(m2.dir / "nzm2.vlt.ascii.noise", true);
        auto const b = read_ascii(two.dir / "nz2.vlt.ascii.noise", true);
        ASSERT_EQ(a.size(), 1U);
        ASSERT_EQ(b.size(), 1U);
        EXPECT_LT(std::fabs(a[0].values.at("onoise") - b[0].values.at("onoise")),
                  1e-9 * b[0].values.at("onoise"))
            << kf;
        fs::remove_all(m2.dir);
        fs::remove_all(two.dir);
    }
}

// The temperature enters through is(T), the potentials and the series conductance, which a
// new preprocessing renews: m = 2 and two copies must agree at every nested point.
TEST(diode3_program, multiplicity_over_a_dc_and_temperature_sweep) {
    std::string const tail = ".MODEL dm D (level=3 is=1e-14 rs=5 cj=1p trs=0.01 tnom=27)\n"
                             ".DC V1 0 5 1 TEMP POINTS 2 27 77\n.PUNCH DC V(out)\n.END\n";
    run_result const one =
        run("m2t", "m = 2\n" + csSeries + "D1 out 0 dm m=2\n" + tail, "-o ascii");
    run_result const two =
        run("twicet", "two diodes\n" + csSeries + "D1 out 0 dm\nD2 out 0 dm\n" + tail, "-o ascii");
    ASSERT_EQ(one.exit_code, 0) << one.transcript;
    ASSERT_EQ(two.exit_code, 0) << two.transcript;
    auto const a = read_ascii(one.dir / "m2t.vlt.ascii.dc", true);
    auto const b = read_ascii(two.dir / "twicet.vlt.ascii.dc", true);
    ASSERT_EQ(a.size(), 12U) << one.transcript;
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].values.at("Vout"), b[i].values.at("Vout"), 1e-9) << i;
    }
    // The two temperatures differ at 5 V.
    EXPECT_GT(std::fabs(a[5].values.at("Vout") - a[11].values.at("Vout")), 1e-3);
    fs::remove_all(one.dir);
    fs::remove_all(two.dir);
}

// With imelt given, the exponential turns straight at vt ln(imelt/is) = 0.774 V: a sine that
// drives the junction past it once and back gives one warning each way.
TEST(diode3_program, transient_crossing_of_the_current_limit) {
    run_result const tr = run("tran",
                              "diode3 limit\nV1 in 0 sin(0 2 1k)\nR1 in a 2\nD1 a 0 dm\n"
                              ".MODEL dm D (level=3 is=1e-14 imelt=0.1 tnom=27)\n"
                              ".TRAN 10u 1m\n.END\n",
                              "-o none");
    ASSERT_EQ(tr.exit_code, 0) << tr.transcript;
    EXPECT_EQ(count(tr.transcript, "(DEVICE-37)"), 1U) << tr.transcript;
    EXPECT_EQ(count(tr.transcript, "(DEVICE-38)"), 1U) << tr.transcript;
    fs::remove_all(tr.dir);
}

TEST(diode3_program, bad_cards_and_instances) {
    struct row {
        char const* name;
        char const* instance;
        char const* card;
        int exit_code;
        char const* message;
    };
    row const rows[] = {
        {"fc", "", "fc=1", 22, "(DEVICE-26)"},  {"n0", "", "n=0", 22, "(DEVICE-26)"},
        {"mj", "", "m=1 cj=1p", 0, ""},         {"temp", "temp=-280", "", 23, "(DEVICE-24)"},
        {"dcap", "", "dcap=0", 0, "(MODEL-1)"}, {"noise", "noise=2", "", 22, "(DEVICE-20.2)"},
    };
    for (row const& r : rows) {
        std::string const netlist = std::string("Bad diode3\n") + csSeries + "D1 out 0 dm " +
                                    r.instance + "\n.MODEL dm D (level=3 is=1e-14 tnom=27 " +
                                    r.card + ")\n.OP\n.END\n";
        run_result const got = run(r.name, netlist, "-o none");
        EXPECT_EQ(got.exit_code, r.exit_code) << r.name << "\n" << got.transcript;
        EXPECT_NE(got.transcript.find(r.message), std::string::npos) << r.name << "\n"
                                                                     << got.transcript;
        EXPECT_FALSE(osprey::testing::prints_nan(got.transcript)) << r.name;
        fs::remove_all(got.dir);
    }
    // A junction held forward between fixed node voltages is a topology warning only.
    run_result const fixed = run("pn",
                                 "Forward between sources\nVA a 0 dc 1\nVC c 0 dc 0\nD1 a c dm\n"
                                 ".MODEL dm D (level=3 is=1e-14 rs=10 tnom=27)\n.OP\n.END\n",
                                 "-o none");
    EXPECT_EQ(fixed.exit_code, 0) << fixed.transcript;
    EXPECT_NE(fixed.transcript.find("(TOPOLOGY-55)"), std::string::npos) << fixed.transcript;
    fs::remove_all(fixed.dir);
}

} // namespace
