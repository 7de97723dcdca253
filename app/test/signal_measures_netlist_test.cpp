// The signal-analysis measures through the program: the Fourier report of a .FOUR request
// against the closed form of a sine, with and without the transient's Fourier frequency, and
// the refusals that end the run with code 37.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"

using namespace program_run;

namespace {

class signal_measures_netlist : public program {
protected:
    result run_netlist(std::string const& netlist) {
        std::ofstream(dir / "t.vlt") << netlist;
        return run("t.vlt");
    }
};

// The rows of the Fourier report of that name: harmonic, frequency, magnitude, normalised
// magnitude, phase, normalised phase; the DC component and the distortion (percent) beside.
struct fourier_report {
    double dc = std::nan("");
    double thd = std::nan("");
    std::vector<std::vector<double>> rows;
    std::string first_row;
};

fourier_report read_report(std::string const& out, std::string const& name) {
    fourier_report r;
    auto at = out.find(" FOURIER COMPONENTS OF TRANSIENT RESPONSE OF " + name + "\n");
    if (at == std::string::npos)
        return r;
    std::istringstream lines(out.substr(at));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        if (line.rfind(" DC COMPONENT = ", 0) == 0) {
            r.dc = std::stod(line.substr(16));
        } else if (line.rfind(" TOTAL HARMONIC DISTORTION = ", 0) == 0) {
            r.thd = std::stod(line.substr(29));
            break;
        } else if (line.find("HARMONIC") == std::string::npos &&
                   line.find("(HZ)") == std::string::npos) {
            std::istringstream words(line);
            std::vector<double> row;
            for (double x = 0; words >> x;)
                row.push_back(x);
            if (r.rows.empty())
                r.first_row = line;
            r.rows.push_back(row);
        }
    }
    return r;
}

std::string const csDivider = "fourier of a divided sine\nV1 in 0 sin(0 1 1k)\nR1 in out 1k\n"
                              "R2 out 0 1k\n";

} // namespace

// Half of a 1 V, 1 kHz sine: harmonic 1 is 0.5 at -90 degrees against the cosine, the others
// and the DC component vanish, and the distortion is near 0.
TEST_F(signal_measures_netlist, fourier_report_of_a_sine) {
    auto r = run_netlist(csDivider + ".TRAN 1u 5m four_freq=1e3\n.FOUR vo=v(out)\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const report = read_report(r.out, "vo");
    ASSERT_EQ(report.rows.size(), 9U) << r.out;
    EXPECT_LT(std::abs(report.dc), 1e-6);
    auto const& h1 = report.rows[0];
    ASSERT_EQ(h1.size(), 6U) << report.first_row;
    EXPECT_EQ(h1[0], 1);
    EXPECT_DOUBLE_EQ(h1[1], 1e3);
    EXPECT_NEAR(h1[2], 0.5, 0.5e-4);
    EXPECT_EQ(h1[3], 1.0);
    EXPECT_NEAR(h1[4], -90.0, 0.01);
    EXPECT_EQ(h1[5], 0.0);
    for (std::size_t k = 1; k < 9; ++k) {
        ASSERT_EQ(report.rows[k].size(), 6U);
        EXPECT_DOUBLE_EQ(report.rows[k][1], 1e3 * static_cast<double>(k + 1));
        EXPECT_LT(report.rows[k][2], 5e-5) << "harmonic " << k + 1;
    }
    EXPECT_LT(report.thd, 1e-2);
}

// A .FOUR without any Fourier setting of the transient analyses one period of the whole run:
// 200 Hz for 5 ms, where the 1 kHz sine is harmonic 5; no value is not a number.
TEST_F(signal_measures_netlist, fourier_without_the_transients_frequency) {
    auto r = run_netlist(csDivider + ".TRAN 1u 5m\n.FOUR vo=v(out)\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const report = read_report(r.out, "vo");
    ASSERT_EQ(report.rows.size(), 9U) << r.out;
    EXPECT_DOUBLE_EQ(report.rows[0][1], 200.0);
    EXPECT_NEAR(report.rows[4][2], 0.5, 1e-3);
    EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
}

// A frequency whose period does not fit into the run, and a count of no harmonic: no measure,
// its message, and the run fails with 37.
TEST_F(signal_measures_netlist, refused_fourier_measures) {
    struct row {
        char const* statement;
        char const* message;
    };
    for (row const& w : {
             row{".MEASURE vf function=fourier analysis=[transient] args={sig=v(out) "
                 "frequency=100 num_coefficients=3}\n",
                 "(MEASUREMENT-13)"},
             row{".MEASURE vf function=fourier analysis=[transient] args={sig=v(out) "
                 "num_coefficients=0}\n",
                 "(MEASUREMENT-9)"},
         }) {
        SCOPED_TRACE(w.statement);
        auto r = run_netlist(csDivider + ".TRAN 1u 5m\n" + w.statement + ".END\n");
        EXPECT_EQ(r.code, 37) << r.all();
        EXPECT_NE(r.all().find(w.message), std::string::npos) << r.all();
        EXPECT_EQ(r.out.find("FOURIER COMPONENTS"), std::string::npos);
    }
}
