// Hysteresis blocks in netlists (instance cards whose master is the kind) run by the simulator
// program as a user runs them: the loop of a transient against the closed form and a black-box
// ngspice run, the operating points, the curve a transient starts on, the multiplicity, and
// the refused instances with their messages and exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

// Runs the netlist text in a scratch directory of its own.
run_result run(std::string const& name, std::string const& netlist, std::string const& options) {
    run_result r;
    r.dir = fs::temp_directory_path() /
            ("devpack_isspice_cm_" + std::to_string(::getpid()) + "_" + name);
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

// The points of an ASCII result file: the operating point's section, or the analysis's
// points with their sweep values.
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

// The closed form of the defaults: the sloped segment through (x0, 0) and (x0 + 1, 1), the
// corners rounded by (x - xc + d)²/(4d) and 1 - (xc + d - x)²/(4d) with d = 0.1; the rising
// curve has x0 = 0.1, the falling one x0 = -0.1.
double curve(double x, double x0) {
    double const d = 0.1;
    double const x1 = x0 + 1.0;
    if (x < x0 - d) {
        return 0.0;
    }
    if (x <= x0 + d) {
        return (x - x0 + d) * (x - x0 + d) / (4.0 * d);
    }
    if (x <= x1 - d) {
        return x - x0;
    }
    if (x <= x1 + d) {
        return 1.0 - (x1 + d - x) * (x1 + d - x) / (4.0 * d);
    }
    return 1.0;
}

std::string const csBlock = "X1 in out isspice_cm_hyst in_low=0 in_high=1 hyst=0.1 "
                            "out_lower_limit=0 out_upper_limit=1 input_domain=0.1";

// V1 rises from -1 to 2 over 3 s and falls back over 3 s; the corners of its waveform at the
// compared times (on the same two lines) make those times points of the run.
//
// ngspice-39 on the same circuit, `a1 in out hy` with `.model hy hyst(in_low=0 in_high=1
// hyst=0.1 out_lower_limit=0 out_upper_limit=1 input_domain=0.1 fraction=FALSE)`, V1
// PWL(0 -1 3 2 6 -1), R1 out 0 1k, .TRAN 1m 6, `meas tran y find v(out) at=t`, gives the
// figures below.
TEST(isspice_cm_program, transient_through_the_loop) {
    struct row {
        double t;
        double vin;
        double closed_form;
        double ngspice;
    };
    std::vector<row> const rows = {
        {1.05, 0.05, 0.00625, 6.248004e-03}, {1.1, 0.1, 0.025, 2.499800e-02},
        {1.6, 0.6, 0.5, 5.000000e-01},       {2.1, 1.1, 0.975, 9.750020e-01},
        {2.2, 1.2, 1.0, 1.000002e+00},       {3.9, 1.1, 1.0, 1.000000e+00},
        {4.6, 0.4, 0.5, 5.000000e-01},       {4.9, 0.1, 0.2, 2.000000e-01},
        {5.0, 0.0, 0.1, 1.000000e-01}};
    std::ostringstream pwl;
    pwl << "V1 in 0 PWL(0 -1";
    bool peaked = false;
    for (row const& r : rows) {
        if (r.t > 3.0 && !peaked) {
            pwl << " 3 2";
            peaked = true;
        }
        pwl << " " << r.t << " " << r.vin;
    }
    pwl << " 6 -1)\n";
    run_result const r = run("loop",
                             "Hysteresis loop\n" + pwl.str() + csBlock +
                                 "\nR1 out 0 1k\n.TRAN 1m 6\n.PUNCH TRAN V(out) V(in)\n.END\n",
                             "-o ascii");
    ASSERT_EQ(r.exit_code, 0) << r.transcript;
    EXPECT_EQ(r.transcript.find("Could not find plug-in: devpack_isspice_cm"), std::string::npos)
        << r.transcript;
    auto const points = read_ascii(r.dir / "loop.vlt.ascii.transient", true);
    ASSERT_GT(points.size(), 20U) << r.transcript;
    EXPECT_NEAR(points.back().x, 6.0, 1e-12);
    // Every point: rising until the peak, falling after it.
    for (point const& p : points) {
        SCOPED_TRACE(p.x);
        double const vin = p.values.at("Vin");
        double const want = curve(vin, p.x <= 3.0 ? 0.1 : -0.1);
        EXPECT_NEAR(p.values.at("Vout"), want, 1e-6);
    }
    for (row const& w : rows) {
        SCOPED_TRACE(w.t);
        auto const at = std::find_if(points.begin(), points.end(),
                                     [&w](point const& p) { return std::fabs(p.x - w.t) < 1e-9; });
        ASSERT_NE(at, points.end());
        EXPECT_NEAR(at->values.at("Vin"), w.vin, 1e-12);
        EXPECT_NEAR(at->values.at("Vout"), w.closed_form, 1e-6);
        EXPECT_NEAR(at->values.at("Vout"), w.ngspice, 1e-4);
    }
    fs::remove_all(r.dir);
}

// The operating point: on the rising curve, or at the top at or above its end.
TEST(isspice_cm_program, operating_points) {
    struct row {
        double vin;
        double vout;
        char const* why;
    };
    for (row const& w : {row{1.3, 1.0, "above the rising curve"},
                         row{1.15, 0.99375, "in the rising curve's upper corner"},
                         row{0.6, 0.5, "on the rising line"}}) {
        SCOPED_TRACE(w.why);
        std::ostringstream netlist;
        netlist << "Operating point\nV1 in 0 dc " << w.vin << "\n"
                << csBlock << "\nR1 out 0 1k\n.OP\n.END\n";
        run_result const r = run("op", netlist.str(), "-o ascii");
        ASSERT_EQ(r.exit_code, 0) << r.transcript;
        auto const op = read_ascii(r.dir / "op.vlt.ascii.op");
        ASSERT_EQ(op.size(), 1U) << r.transcript;
        EXPECT_NEAR(op[0].values.at("Vout"), w.vout, 1e-12);
        EXPECT_NEAR(op[0].values.at("x1,v"), w.vout, 1e-12);
        // The branch current flows into the output: negative while it drives the load.
        EXPECT_NEAR(op[0].values.at("x1,i"), -w.vout / 1e3, 1e-15);
        fs::remove_all(r.dir);
    }
}

// A transient whose operating point lies above the rising curve starts on the falling one: at
// 0.6 V on the way down the output is 0.7 V, not the rising curve's 0.5 V.
TEST(isspice_cm_program, transient_starts_on_the_curve_of_its_operating_point) {
    run_result const r = run("start",
                             "Falling from the top\nV1 in 0 PWL(0 1.3 1 0.6 2 0.6)\n" + csBlock +
                                 "\nR1 out 0 1k\n.TRAN 10m 2\n.PUNCH TRAN V(out) V(in)\n.END\n",
                             "-o ascii");
    ASSERT_EQ(r.exit_code, 0) << r.transcript;
    auto const points = read_ascii(r.dir / "start.vlt.ascii.transient", true);
    ASSERT_GT(points.size(), 2U) << r.transcript;
    EXPECT_NEAR(points.front().values.at("Vout"), 1.0, 1e-12);
    EXPECT_NEAR(points.back().values.at("Vout"), 0.7, 1e-9);
    for (point const& p : points) {
        EXPECT_NEAR(p.values.at("Vout"), curve(p.values.at("Vin"), -0.1), 1e-9) << p.x;
    }
    fs::remove_all(r.dir);
}

// m = 2: the output voltage and the load current stay, each instance carries half of it.
TEST(isspice_cm_program, multiplicity_halves_the_instance_current) {
    for (char const* m : {"m=2", "mi=2"}) {
        SCOPED_TRACE(m);
        run_result const r = run("m",
                                 "Two in parallel\nV1 in 0 dc 0.6\n" + csBlock + " " + m +
                                     "\nR1 out 0 1k\n.OP\n.END\n",
                                 "-o ascii");
        ASSERT_EQ(r.exit_code, 0) << r.transcript;
        auto const op = read_ascii(r.dir / "m.vlt.ascii.op");
        ASSERT_EQ(op.size(), 1U) << r.transcript;
        EXPECT_NEAR(op[0].values.at("Vout"), 0.5, 1e-12);
        EXPECT_NEAR(op[0].values.at("r1,i"), 0.5e-3, 1e-15);
        EXPECT_NEAR(op[0].values.at("x1,i"), -0.25e-3, 1e-15);
        fs::remove_all(r.dir);
    }
}

// Refused instances: our messages name the block and the run ends with 23; a multiplicity
// below 1 is refused by its range with 22.
TEST(isspice_cm_program, bad_instances_are_refused) {
    struct row {
        char const* values;
        int exit_code;
        char const* message;
    };
    for (row const& w :
         {row{"in_low=0.5 in_high=0.5", 23,
              "Hysteresis block x1: in_high = 0.5 must lie above in_low = 0.5; the transfer curve "
              "has no slope otherwise. (HYST-1)"},
          row{"input_domain=-0.1", 23,
              "Hysteresis block x1: input_domain = -0.1 must lie between 0 and half of in_high - "
              "in_low (0.5). (HYST-2)"},
          row{"input_domain=0.6", 23,
              "Hysteresis block x1: input_domain = 0.6 must lie between 0 and half of in_high - "
              "in_low (0.5). (HYST-2)"},
          row{"m=0.5", 22,
              "Device x1: parameter m = 0.5 is outside its allowed range [1, inf]. "
              "(DEVICE-20.2)"}}) {
        SCOPED_TRACE(w.values);
        run_result const r =
            run("bad",
                std::string("Refused\nV1 in 0 dc 0.6\nX1 in out isspice_cm_hyst ") + w.values +
                    "\nR1 out 0 1k\n.OP\n.END\n",
                "-o ascii");
        EXPECT_EQ(r.exit_code, w.exit_code) << r.transcript;
        EXPECT_NE(r.transcript.find(w.message), std::string::npos) << r.transcript;
        fs::remove_all(r.dir);
    }
}

} // namespace
