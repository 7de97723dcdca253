// Diode netlists run by the simulator program as a user runs them: the values of the
// operating point and of a DC sweep against the closed form of the junction, fixed bias, and
// the bad model cards and instances with their messages and exit codes.
#include <osprey/testing/launcher_run.h>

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
#include <set>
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
        fs::temp_directory_path() / ("devpack_diode_" + std::to_string(::getpid()) + "_" + name);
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

// The junction voltage of is = 1e-14 at 300.15 K fed from v1 through 1 kΩ, gmin 1e-12 across
// it: (v1 - v)/1k = is (e^(v/vt) - 1) + gmin v, by bisection (reverse biased the bracket
// reaches down to v1).
double junction(double v1) {
    double const vt = 8.617086918058125e-5 * 300.15;
    auto excess = [&](double v) {
        return (v1 - v) / 1000.0 - 1e-14 * std::expm1(v / vt) - 1e-12 * v;
    };
    double lo = std::min(v1, -1.0);
    double hi = std::max(v1, 1.0);
    for (int i = 0; i < 200; ++i) {
        double const mid = 0.5 * (lo + hi);
        (excess(mid) > 0.0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

std::string const csSeries = "V1 in 0 dc 5\nR1 in out 1k\n";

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

TEST(diode_program, operating_point_and_sweep_against_the_closed_form) {
    run_result const op = run("op",
                              "Diode through 1k\n" + csSeries +
                                  "D1 out 0 dmod\n.MODEL dmod D (is=1e-14)\n.OP\n.END\n",
                              "-o ascii");
    ASSERT_EQ(op.exit_code, 0) << op.transcript;
    EXPECT_EQ(op.transcript.find("Could not find plug-in: devpack_diode.so"), std::string::npos);
    auto const points = read_ascii(op.dir / "op.vlt.ascii.op");
    ASSERT_EQ(points.size(), 1U) << op.transcript;
    EXPECT_NEAR(points[0].values.at("Vout"), 0.69286814, 1e-8);
    EXPECT_NEAR(points[0].values.at("Vout"), junction(5.0), 1e-9);
    EXPECT_NEAR(points[0].values.at("d1,id"), (5.0 - junction(5.0)) / 1000.0, 1e-12);
    fs::remove_all(op.dir);

    run_result const dc =
        run("dc",
            "Diode swept\n" + csSeries +
                "D1 out 0 dmod\n.MODEL dmod D (is=1e-14 tnom=27)\n.DC V1 0 5 0.5\n"
                ".PUNCH DC V(out) I(r1)\n.END\n",
            "-o ascii");
    ASSERT_EQ(dc.exit_code, 0) << dc.transcript;
    auto const sweep = read_ascii(dc.dir / "dc.vlt.ascii.dc", true);
    ASSERT_EQ(sweep.size(), 11U) << dc.transcript;
    for (point const& p : sweep) {
        double const want = junction(p.x);
        EXPECT_NEAR(p.values.at("Vout"), want, 1e-8) << p.x;
        EXPECT_NEAR(p.values.at("Ir1,p"), (p.x - want) / 1000.0, 1e-11) << p.x;
    }
    fs::remove_all(dc.dir);
}

// The forward-biased diode as a small signal: V(out)/V(in) = 1 / (1 + R (gd + j w C)) with gd
// and C of the operating point: gd = (I + is)/vt + gmin, C = tt (gd - gmin) plus the depletion
// capacitance continued linearly above fc·vj (cjo/f2 (f3 + m v/vj), f2 = 0.5^1.5, f3 = 0.25).
TEST(diode_program, small_signal_against_the_operating_point) {
    std::string const card =
        ".MODEL dmod D (is=1e-14 cjo=1p tt=1n tnom=27)\n.AC LIN 2 1 1G\n.PUNCH AC V(out)\n.END\n";
    std::string const source = "V1 in 0 dc 5 ac 1\nR1 in out 1k\n";
    run_result const one = run("ac", "Diode AC\n" + source + "D1 out 0 dmod\n" + card, "-o ascii");
    ASSERT_EQ(one.exit_code, 0) << one.transcript;
    auto const values = read_ascii_ac(one.dir / "ac.vlt.ascii.ac");
    double const vt = 8.617086918058125e-5 * 300.15;
    double const v = junction(5.0);
    double const gd = ((5.0 - v) / 1000.0 - 1e-12 * v + 1e-14) / vt + 1e-12;
    double const c = 1e-9 * (gd - 1e-12) + 1e-12 / std::pow(0.5, 1.5) * (0.25 + 0.5 * v);
    for (double const f : {1.0, 1e9}) {
        std::complex<double> const want =
            1.0 / (1.0 + 1000.0 * std::complex<double>(gd, 2.0 * M_PI * f * c));
        auto const got = values.at({f, "Vout"});
        EXPECT_LT(std::abs(got - want), 1e-7 * std::abs(want))
            << f << ": " << got << " against " << want;
    }
    // m = 2 as two diodes in the small-signal analysis too.
    run_result const m2 =
        run("acm2", "Diode AC m 2\n" + source + "D1 out 0 dmod m=2\n" + card, "-o ascii");
    run_result const two =
        run("ac2", "Diode AC two\n" + source + "D1 out 0 dmod\nD2 out 0 dmod\n" + card, "-o ascii");
    ASSERT_EQ(m2.exit_code, 0) << m2.transcript;
    ASSERT_EQ(two.exit_code, 0) << two.transcript;
    auto const a = read_ascii_ac(m2.dir / "acm2.vlt.ascii.ac");
    auto const b = read_ascii_ac(two.dir / "ac2.vlt.ascii.ac");
    for (double const f : {1.0, 1e9}) {
        EXPECT_LT(std::abs(a.at({f, "Vout"}) - b.at({f, "Vout"})), 1e-12) << f;
    }
    for (run_result const* r : {&one, &m2, &two}) {
        fs::remove_all(r->dir);
    }
}

// The diode's shot noise 2q·I and the resistor's 4kT/R into the node impedance
// Z = 1/(1/R + gd): onoise² = (2q I + 4kT/R)·Z² at 1 kHz (the capacitance plays no part).
TEST(diode_program, noise_against_the_operating_point) {
    std::string const card =
        ".MODEL dmod D (is=1e-14 tnom=27)\n.noise points np 1 1k outp=out insrc=v1\n"
        ".punch noise onoise inoise gain total_noise\n.END\n";
    std::string const source = "V1 in 0 dc 5 ac 1\nR1 in out 1k\n";
    run_result const one =
        run("nz", "Diode noise\n" + source + "D1 out 0 dmod\n" + card, "-o ascii");
    ASSERT_EQ(one.exit_code, 0) << one.transcript;
    auto const points = read_ascii(one.dir / "nz.vlt.ascii.noise", true);
    ASSERT_EQ(points.size(), 1U) << one.transcript;
    double const vt = 8.617086918058125e-5 * 300.15;
    double const v = junction(5.0);
    double const current = (5.0 - v) / 1000.0; // the junction's, gmin included
    double const gd = (current - 1e-12 * v + 1e-14) / vt + 1e-12;
    double const z = 1.0 / (1e-3 + gd);
    double const density = (3.2043836e-19 * current + 5.5224904e-23 * 300.15 / 1000.0) * z * z;
    double const onoise = points[0].values.at("onoise");
    EXPECT_LT(std::fabs(onoise * onoise - density), 1e-6 * density) << onoise;
    // m = 2 as two diodes: the same output noise.
    run_result const m2 =
        run("nzm2", "Diode noise m 2\n" + source + "D1 out 0 dmod m=2\n" + card, "-o ascii");
    run_result const two = run(
        "nz2", "Diode noise two\n" + source + "D1 out 0 dmod\nD2 out 0 dmod\n" + card, "-o ascii");
    ASSERT_EQ(m2.exit_code, 0) << m2.transcript;
    ASSERT_EQ(two.exit_code, 0) << two.transcript;
    auto const a = read_ascii(m2.dir / "nzm2.vlt.ascii.noise", true);
    auto const b = read_ascii(two.dir / "nz2.vlt.ascii.noise", true);
    ASSERT_EQ(a.size(), 1U);
    ASSERT_EQ(b.size(), 1U);
    EXPECT_LT(std::fabs(a[0].values.at("onoise") - b[0].values.at("onoise")),
              1e-9 * b[0].values.at("onoise"));
    for (run_result const* r : {&one, &m2, &two}) {
        fs::remove_all(r->dir);
    }
}

TEST(diode_program, multiplicity_two_equals_two_diodes) {
    std::string const card = ".MODEL dmod D (is=1e-14 rs=5 tnom=27)\n.OP\n.END\n";
    run_result const one =
        run("m2", "m = 2\n" + csSeries + "D1 out 0 dmod m=2\n" + card, "-o ascii");
    run_result const two = run(
        "twice", "two diodes\n" + csSeries + "D1 out 0 dmod\nD2 out 0 dmod\n" + card, "-o ascii");
    ASSERT_EQ(one.exit_code, 0) << one.transcript;
    ASSERT_EQ(two.exit_code, 0) << two.transcript;
    auto const a = read_ascii(one.dir / "m2.vlt.ascii.op");
    auto const b = read_ascii(two.dir / "twice.vlt.ascii.op");
    ASSERT_EQ(a.size(), 1U);
    ASSERT_EQ(b.size(), 1U);
    EXPECT_NEAR(a[0].values.at("Vout"), b[0].values.at("Vout"), 1e-10);
    EXPECT_NEAR(a[0].values.at("d1,id"), b[0].values.at("d1,id") + b[0].values.at("d2,id"), 1e-13);
    fs::remove_all(one.dir);
    fs::remove_all(two.dir);
}

// The temperature enters through is(T) and vj(T): the copies must agree at every nested point.
TEST(diode_program, multiplicity_over_a_dc_and_temperature_sweep) {
    std::string const tail =
        ".MODEL dmod D (is=1e-14 rs=5 cjo=1p tnom=27)\n.DC V1 0 5 1 TEMP POINTS 3 0 27 100\n"
        ".PUNCH DC V(out)\n.END\n";
    run_result const one =
        run("m2t", "m = 2\n" + csSeries + "D1 out 0 dmod m=2\n" + tail, "-o ascii");
    run_result const two = run(
        "twicet", "two diodes\n" + csSeries + "D1 out 0 dmod\nD2 out 0 dmod\n" + tail, "-o ascii");
    ASSERT_EQ(one.exit_code, 0) << one.transcript;
    ASSERT_EQ(two.exit_code, 0) << two.transcript;
    auto const a = read_ascii(one.dir / "m2t.vlt.ascii.dc", true);
    auto const b = read_ascii(two.dir / "twicet.vlt.ascii.dc", true);
    ASSERT_EQ(a.size(), 18U) << one.transcript;
    ASSERT_EQ(b.size(), a.size());
    std::set<double> distinct;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].values.at("Vout"), b[i].values.at("Vout"), 1e-9) << i;
        distinct.insert(std::round(a[i].values.at("Vout") * 1e6));
    }
    // The temperature changes the junction: the three families differ.
    EXPECT_GT(distinct.size(), 12U);
    fs::remove_all(one.dir);
    fs::remove_all(two.dir);
}

TEST(diode_program, fixed_bias_only_for_the_operating_point) {
    std::string const circuit =
        "VA a 0 dc 0\nVC c 0 dc 5\nD1 a c dmod\n.MODEL dmod D (is=1e-14 rs=10 tnom=27)\n";
    run_result const op = run("fixed", "Fixed bias\n" + circuit + ".OP\n.END\n", "-o ascii");
    ASSERT_EQ(op.exit_code, 0) << op.transcript;
    EXPECT_NE(op.transcript.find("(DIODE-3)"), std::string::npos) << op.transcript;
    auto const points = read_ascii(op.dir / "fixed.vlt.ascii.op");
    ASSERT_EQ(points.size(), 1U);
    // The diode's constant reverse current, about is, flows out of VA into the anode.
    EXPECT_NEAR(points[0].values.at("Vva.p"), 1e-14, 1e-22);
    fs::remove_all(op.dir);
    // A sweep in the job turns the fixed bias off: the diode is an ordinary device again.
    run_result const dc =
        run("swept", "Fixed bias off\n" + circuit + ".DC VC 4 5 1\n.END\n", "-o none");
    ASSERT_EQ(dc.exit_code, 0) << dc.transcript;
    EXPECT_EQ(dc.transcript.find("(DIODE-3)"), std::string::npos) << dc.transcript;
    fs::remove_all(dc.dir);
}

TEST(diode_program, bad_cards_and_instances) {
    struct row {
        char const* name;
        char const* instance;
        char const* card;
        int exit_code;
        char const* message;
    };
    row const rows[] = {
        {"eg", "", "eg=0.05", 22, "EG = 0.05 is < 0.1. (DEVICE-26)"},
        {"fc", "", "fc=0.96", 22, "FC = 0.96 is > 0.95. (DEVICE-26)"},
        {"tnom", "", "tnom=-300", 22, "TNOM = -300 is less than absolute zero. (DEVICE-26)"},
        {"n0", "", "n=0", 22, "(DEVICE-26)"},
        {"m", "", "m=0.95", 0, "M = 0.95 is > 0.9. (DEVICE-26)"},
        {"temp", "temp=-274", "", 23, "(DEVICE-24)"},
        {"area", "area=0", "", 22, "(DEVICE-20.2)"},
        {"noise", "noise=2", "", 0, "(DEVICE-25)"},
    };
    for (row const& r : rows) {
        std::string const netlist = std::string("Bad diode\n") + csSeries + "D1 out 0 dmod " +
                                    r.instance + "\n.MODEL dmod D (is=1e-14 " + r.card +
                                    ")\n.OP\n.END\n";
        run_result const got = run(r.name, netlist, "-o none");
        EXPECT_EQ(got.exit_code, r.exit_code) << r.name << "\n" << got.transcript;
        EXPECT_NE(got.transcript.find(r.message), std::string::npos) << r.name << "\n"
                                                                     << got.transcript;
        EXPECT_FALSE(osprey::testing::prints_nan(got.transcript)) << r.name;
        fs::remove_all(got.dir);
    }
}

// A model card whose value comes from a global parameter, swept: every point simulates the
// card as written with that value. The first value of the sweep must not stay in the devices
// (nor a later card's refusal pass as a point computed with the old values).
double diode_current(double is, double v) {
    double const vt = 8.617086918058125e-5 * 300.15;
    return is * std::expm1(v / vt) + 1e-12 * v;
}

TEST(diode_program, swept_card_parameter_equals_the_card_written_out) {
    std::string const circuit = "V1 a 0 dc 0.6\nD1 a 0 dm\n";
    run_result const swept = run("isx",
                                 "Card swept\n.param isx=1e-14\n" + circuit +
                                     ".MODEL dm D (is={isx})\n.DC isx POINTS 2 1e-14 2e-14\n"
                                     ".PUNCH DC I(v1)\n.END\n",
                                 "-o ascii");
    ASSERT_EQ(swept.exit_code, 0) << swept.transcript;
    auto const points = read_ascii(swept.dir / "isx.vlt.ascii.dc", true);
    ASSERT_EQ(points.size(), 2U) << swept.transcript;
    // The card without tnom is warned about once, not at every point.
    EXPECT_EQ(swept.transcript.find("(DEVICE-23)"), swept.transcript.rfind("(DEVICE-23)"))
        << swept.transcript;
    EXPECT_NE(swept.transcript.find("(DEVICE-23)"), std::string::npos) << swept.transcript;
    for (std::size_t k = 0; k < points.size(); ++k) {
        double const is = k == 0 ? 1e-14 : 2e-14;
        std::ostringstream card;
        card << ".MODEL dm D (is=" << is << ")\n";
        std::string const name = "isfixed" + std::to_string(k);
        run_result const fixed =
            run(name, "Card written\n" + circuit + card.str() + ".OP\n.END\n", "-o ascii");
        ASSERT_EQ(fixed.exit_code, 0) << fixed.transcript;
        auto const op = read_ascii(fixed.dir / (name + ".vlt.ascii.op"));
        ASSERT_EQ(op.size(), 1U) << fixed.transcript;
        double const got = -points[k].values.at("Iv1,p");
        double const want = op[0].values.at("d1,id");
        EXPECT_NEAR(got, want, 1e-12 * want) << k;
        EXPECT_NEAR(got, diode_current(is, 0.6), 1e-9 * want) << k;
        fs::remove_all(fixed.dir);
    }
    fs::remove_all(swept.dir);
}

TEST(diode_program, swept_card_value_the_checks_refuse_fails_that_point) {
    run_result const r = run("fcx",
                             "Card refused at a point\n.param fcx=0.5\nV1 a 0 dc 0.6\nD1 a 0 dm\n"
                             ".MODEL dm D (is=1e-14 tnom=27 fc={fcx})\n.DC fcx POINTS 2 0.5 0.96\n"
                             ".PUNCH DC I(v1)\n.END\n",
                             "-o ascii");
    EXPECT_EQ(r.exit_code, 23) << r.transcript;
    EXPECT_NE(r.transcript.find("FC = 0.96 is > 0.95. (DEVICE-26)"), std::string::npos)
        << r.transcript;
    fs::remove_all(r.dir);
}

// The load voltage of a half-wave rectifier: v1 through the diode into 1 kΩ. The diode
// carries the load current, so its voltage is that of the diode fed through 1 kΩ above.
double rectified(double v1) {
    return v1 - junction(v1);
}

std::size_t occurrences(std::string const& text, std::string const& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos;
         pos = text.find(what, pos + what.size())) {
        ++n;
    }
    return n;
}

// Without charge the rectifier is resistive: every transient point is the DC solution at the
// source's value then, the peak 9.2872586 V at the quarter period (1e-6 V).
TEST(diode_program, half_wave_rectifier_equals_the_dc_solution_at_every_point) {
    run_result const r =
        run("rect",
            "Half-wave rectifier\nV1 in 0 SIN(0 10 1k)\nD1 in out dmod\nR1 out 0 1k\n"
            ".MODEL dmod D (is=1e-14 tnom=27)\n.TRAN 10u 2m stepctrl=const_backup\n.PUNCH TRAN "
            "V(in) V(out)\n.END\n",
            "-o ascii");
    ASSERT_EQ(r.exit_code, 0) << r.transcript;
    auto const points = read_ascii(r.dir / "rect.vlt.ascii.transient", true);
    ASSERT_EQ(points.size(), 201U) << r.transcript;
    double peak = 0.0;
    for (point const& p : points) {
        double const v1 = 10.0 * std::sin(2.0 * std::numbers::pi * 1e3 * p.x);
        EXPECT_NEAR(p.values.at("Vin"), v1, 1e-9) << p.x;
        // Within the transient Newton's own test (reltol 1e-3, vabstol 1e-6): each point is
        // as close to the DC solution as the iteration is asked to come.
        double const want = rectified(v1);
        EXPECT_NEAR(p.values.at("Vout"), want, 1e-3 * std::abs(want) + 1e-6) << p.x;
        peak = std::max(peak, p.values.at("Vout"));
    }
    EXPECT_NEAR(rectified(10.0), 9.2872586, 1e-7);
    EXPECT_NEAR(peak, 9.2872586, 1e-6);
    EXPECT_EQ(occurrences(r.transcript, "(DEVICE-37)"), 0U) << r.transcript;
    fs::remove_all(r.dir);
}

// The same limit in a bank of 5000 diodes, long enough that the accepted point looks for
// diodes with something to report in parallel before it visits them: the two limited diodes
// (one early, one late in the bank) still warn once each way, at the same times as alone, in
// device order, on one thread as on four.
TEST(diode_program, current_limit_warned_in_a_long_bank_in_device_order) {
    std::ostringstream net;
    net << "Bank with two limited diodes\nV1 in 0 SIN(0 10 1k)\n";
    for (int i = 0; i < 5000; ++i) {
        bool const limited = i == 10 || i == 4321;
        net << "D" << i << " in o" << i << (limited ? " dlim\n" : " dmod\n") << "R" << i << " o"
            << i << " 0 1k\n";
    }
    net << ".MODEL dmod D (is=1e-14 tnom=27)\n.MODEL dlim D (is=1e-14 imelt=1m tnom=27)\n"
           ".TRAN 10u 1m stepctrl=const_backup\n.PUNCH TRAN V(o10)\n.END\n";
    for (char const* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        run_result const r = run(std::string("bank") + threads, net.str(),
                                 std::string("-o none --numcpus ") + threads);
        ASSERT_EQ(r.exit_code, 0) << r.transcript;
        EXPECT_EQ(occurrences(r.transcript, "(DEVICE-37)"), 2U) << r.transcript;
        EXPECT_EQ(occurrences(r.transcript, "(DEVICE-38)"), 2U) << r.transcript;
        auto const at = [&r](char const* text) { return r.transcript.find(text); };
        auto const up10 = at("Device d10: the junction current passed its limit at time 30us");
        auto const up4321 = at("Device d4321: the junction current passed its limit at time 30us");
        auto const back10 =
            at("Device d10: the junction current is back within its limit at time 480us");
        auto const back4321 =
            at("Device d4321: the junction current is back within its limit at time 480us");
        ASSERT_NE(up10, std::string::npos) << r.transcript;
        ASSERT_NE(up4321, std::string::npos) << r.transcript;
        ASSERT_NE(back10, std::string::npos) << r.transcript;
        ASSERT_NE(back4321, std::string::npos) << r.transcript;
        EXPECT_LT(up10, up4321);
        EXPECT_LT(up4321, back10);
        EXPECT_LT(back10, back4321);
        fs::remove_all(r.dir);
    }
}

// With imelt 1 mA the junction current passes its limit once on the rising half period and
// comes back once on the falling one: one DEVICE-37 and one DEVICE-38 in a period.
TEST(diode_program, current_limit_warned_once_beyond_and_once_back_in_a_run) {
    run_result const r =
        run("limit",
            "Rectifier past the limit\nV1 in 0 SIN(0 10 1k)\nD1 in out dmod\nR1 out 0 1k\n"
            ".MODEL dmod D (is=1e-14 imelt=1m tnom=27)\n.TRAN 10u 1m stepctrl=const_backup\n"
            ".PUNCH TRAN V(out)\n.END\n",
            "-o ascii");
    ASSERT_EQ(r.exit_code, 0) << r.transcript;
    EXPECT_EQ(occurrences(r.transcript, "(DEVICE-37)"), 1U) << r.transcript;
    EXPECT_EQ(occurrences(r.transcript, "(DEVICE-38)"), 1U) << r.transcript;
    // The limit voltage is vt ln(imelt/is) = 0.65497 V, so the load current reaches 1 mA at
    // v1 = 1.65497 V: 26.63 us into the period and 26.63 us before its half; the warnings
    // come at the first accepted points past those, 30 us and 480 us on the 10 us grid.
    double const vt = 8.617086918058125e-5 * 300.15;
    double const crossing =
        std::asin((1.0 + vt * std::log(1e-3 / 1e-14)) / 10.0) / (2.0 * std::numbers::pi * 1e3);
    ASSERT_GT(crossing, 20e-6);
    ASSERT_LT(crossing, 30e-6);
    EXPECT_EQ(
        occurrences(r.transcript, "Device d1: the junction current passed its limit at time 30us"),
        1U)
        << r.transcript;
    EXPECT_EQ(occurrences(r.transcript,
                          "Device d1: the junction current is back within its limit at time 480us"),
              1U)
        << r.transcript;
    fs::remove_all(r.dir);
}

// m = 2 is two diodes in parallel in a transient too, charge storage included: the same load
// voltage at every point of a run on constant steps that may back up.
TEST(diode_program, multiplicity_equals_parallel_copies_in_transient) {
    std::string const head = "Rectifier\nV1 in 0 SIN(0 10 1k)\nR1 out 0 500\nC1 out 0 0.1u\n";
    std::string const tail =
        ".MODEL dmod D (is=1e-14 rs=5 cjo=10p tt=10n tnom=27)\n.TRAN 10u 2m stepctrl=const_backup\n"
        ".PUNCH TRAN V(out)\n.END\n";
    run_result const with_m = run("m2", head + "D1 in out dmod m=2\n" + tail, "-o ascii");
    run_result const copies =
        run("copies", head + "D1 in out dmod\nD2 in out dmod\n" + tail, "-o ascii");
    ASSERT_EQ(with_m.exit_code, 0) << with_m.transcript;
    ASSERT_EQ(copies.exit_code, 0) << copies.transcript;
    auto const a = read_ascii(with_m.dir / "m2.vlt.ascii.transient", true);
    auto const b = read_ascii(copies.dir / "copies.vlt.ascii.transient", true);
    ASSERT_EQ(a.size(), 201U);
    ASSERT_EQ(b.size(), 201U);
    double peak = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x) << i;
        double const want = b[i].values.at("Vout");
        peak = std::max(peak, want);
        EXPECT_NEAR(a[i].values.at("Vout"), want, 1e-9 * std::max(1.0, std::abs(want))) << a[i].x;
    }
    EXPECT_GT(peak, 5.0);
    fs::remove_all(with_m.dir);
    fs::remove_all(copies.dir);
}

} // namespace
