// The n-port's debug printouts on the one-port 100 ohm || (50 ohm + 1 nF), Y(s) = 0.03 -
// 4e5/(s + 2e7), from a fitting-results file ("type" 1): the numbers in the printed text are
// read back and compared with the fit and its closed forms.
#include "voltaic/devpack_nport/nport.h"

#include "nport_registration.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/device_check.h"

#include <voltaic/base/device_input.h>
#include <voltaic/sources/breakpoints.h>

#include <prfapi/fitting_results.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cplx = std::complex<double>;
using voltaic::devices::device_input;
using voltaic::plugin::device::nport;

cplx admittance(double hertz) {
    return 0.03 - 4e5 / (cplx(0.0, 2.0 * M_PI * hertz) + 2e7);
}

cplx reflection(double hertz) {
    cplx const y = admittance(hertz);
    return (1.0 - 50.0 * y) / (1.0 + 50.0 * y);
}

// The printouts write into the working directory: each test works in a directory of its own,
// removed with it.
class nport_print : public testing::Test {
protected:
    void SetUp() override {
        nport_testing::ensure_registered();
        home = fs::current_path();
        dir = fs::temp_directory_path() /
              ("devpack_nport_print_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        fs::current_path(dir);
        prfapi::fitting_results r;
        r.num_ports = 1;
        r.num_poles = 1;
        r.poles = {cplx(-2e7, 0.0)};
        r.residues[0] = {cplx(-4e5, 0.0)};
        r.dconsts = {0.03};
        r.dc = {0.01};
        r.s_dc = {1.0 / 3.0};
        r.rms_error = 0.00125;
        for (int k = 0; k <= 60; ++k) {
            double const hertz = 1e3 * std::pow(10.0, k / 10.0);
            r.frequencies.push_back(2.0 * M_PI * hertz);
            r.measured_y[0].push_back(admittance(hertz));
            r.measured_s[0].push_back(reflection(hertz));
        }
        r.num_frequencies = r.frequencies.size();
        ASSERT_TRUE(r.write_result_file((dir / "rc1.prf").string()));
    }
    void TearDown() override {
        fs::current_path(home);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::unique_ptr<voltaic_test::device_check>
    build(std::string const& print, std::vector<std::pair<std::string, std::string>> texts = {},
          voltaic_test::device_check::params extra = {}) {
        voltaic_test::device_check::params instance = {{"type", 1.0},
                                                       {"granite::nport_num_pins", 2.0}};
        instance.insert(instance.end(), extra.begin(), extra.end());
        texts.emplace_back("file", (dir / "rc1.prf").string());
        texts.emplace_back("print", print);
        return std::make_unique<voltaic_test::device_check>(
            "nport", std::vector<std::string>{"p", "0"}, instance,
            voltaic_test::device_check::params{}, granite::circuit::model::evNType, false,
            granite::language::evIdVoltaic3, 300.15, texts);
    }

    // The lines of a text that start with `prefix` (leading blanks ignored), less the prefix.
    static std::vector<std::string> lines_after(std::string const& text,
                                                std::string const& prefix) {
        std::vector<std::string> out;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            std::size_t const start = line.find_first_not_of(' ');
            if (start != std::string::npos && line.compare(start, prefix.size(), prefix) == 0) {
                out.push_back(line.substr(start + prefix.size()));
            }
        }
        return out;
    }

    // Operating point at t = 0, then one accepted transient point after each step, the port
    // held at v; the accepted times.
    static std::vector<double> accept_points(voltaic_test::device_check& check, nport& n, double v,
                                             std::vector<double> const& steps) {
        std::vector<double> x(n.node(0) + 2, 0.0);
        x.at(n.node(0)) = v;
        voltaic::analysis::breakpoints none;
        auto transient = [](double t) {
            device_input in;
            in.analysis_kind = device_input::evTran;
            in.phase = device_input::evRunning;
            in.time = t;
            return in;
        };
        n.evaluate_dc(x.data(), check.input());
        n.accept_timepoint(x.data(), transient(0.0), none);
        std::vector<double> times = {0.0};
        for (double h : steps) {
            times.push_back(times.back() + h);
            n.evaluate_all(x.data(), transient(times.back()));
            n.accept_timepoint(x.data(), transient(times.back()), none);
        }
        return times;
    }

    fs::path home;
    fs::path dir;
};

nport& element(voltaic_test::device_check& check) {
    return dynamic_cast<nport&>(check.device());
}

TEST(nport_print_words, print_texts_and_file_names) {
    struct row {
        char const* text;
        std::uint32_t flags;
    };
    std::vector<row> const rows = {
        {"", 0},
        {"dc", nport::evPrintDc},
        {"all", nport::evPrintDc | nport::evPrintYparam | nport::evPrintImpulse},
        {"nport,prf", nport::evPrintNport | nport::evPrintPrf},
        {"stamp sampled", nport::evPrintStamp | nport::evPrintSampled},
        {"jac,rhs input", nport::evPrintJac | nport::evPrintRhs | nport::evPrintInput},
        {"read_impulse,,yparam", nport::evPrintReadImpulse | nport::evPrintYparam},
        {"stamps", 0},
        {"DC", 0},
    };
    for (row const& r : rows) {
        EXPECT_EQ(nport::print_flags_of(r.text), r.flags) << r.text;
    }
    // An element inside a subcircuit instance writes no subdirectory, whichever separator its
    // name holds.
    EXPECT_EQ(nport::file_name_from("x1/s1"), "x1_s1");
    EXPECT_EQ(nport::file_name_from("x1\\x2/s1"), "x1_x2_s1");
    EXPECT_EQ(nport::file_name_from("s1"), "s1");
}

// "nport" and "prf": the element's terminals and parameters, the fitted record and its sorted
// poles, printed at set-up.
TEST_F(nport_print, set_up_printouts_carry_the_fit) {
    voltaic_test::stdout_capture out;
    auto check = build("nport,prf", {}, {{"poles", 3.0}, {"rmsfmin", 5.0}});
    ASSERT_TRUE(check->built()) << check->failed_step();
    std::string const text = out.text();
    nport& n = element(*check);
    std::string const name(n.get_name());
    EXPECT_NE(text.find("Found nport: " + name + "\n"), std::string::npos) << text;
    auto const terminals = lines_after(text, "Terminals: (");
    ASSERT_EQ(terminals.size(), 1U) << text;
    EXPECT_EQ(terminals[0], std::string(n.node_name(0)) + " " + std::string(n.node_name(1)) + ")");
    // The parameters, each continuation under the first.
    auto value_of = [&](std::string const& key) {
        auto const found = lines_after(text, key + "=");
        return found.size() == 1 ? found[0] : std::string("<missing>");
    };
    EXPECT_EQ(lines_after(text, "Parameters: (DATAFMT=").at(0), "touchstone");
    EXPECT_EQ(value_of("FILE"), (dir / "rc1.prf").string());
    EXPECT_DOUBLE_EQ(std::stod(value_of("RMSFMIN")), 5.0);
    EXPECT_DOUBLE_EQ(std::stod(value_of("RMSFMAX")), 1e12);
    EXPECT_EQ(value_of("POLES"), "3");
    EXPECT_EQ(value_of("TYPE"), "1");
    EXPECT_EQ(value_of("ITERS"), "10");
    EXPECT_EQ(value_of("MINPOLES"), "30");
    EXPECT_EQ(value_of("STOREFIT"), "0)");
    EXPECT_NE(text.find("\n" + std::string(17, ' ') + "FILE="), std::string::npos);
    // The record: RMS error, counts, the pole, and Y(0, 0) at every measured frequency.
    EXPECT_NE(text.find("For " + name + " :\n"), std::string::npos);
    EXPECT_DOUBLE_EQ(std::stod(lines_after(text, "RMS error = ").at(0)), 0.00125);
    EXPECT_EQ(lines_after(text, "Num ports = ").at(0), "1");
    EXPECT_EQ(lines_after(text, "Num poles = ").at(0), "1");
    auto const pole = lines_after(text, "[0] = ");
    ASSERT_EQ(pole.size(), 1U) << text;
    EXPECT_DOUBLE_EQ(std::stod(pole[0]), -2e7);
    EXPECT_EQ(pole[0].substr(pole[0].find(", ")), ", 0");
    std::uint64_t rows = 0;
    for (int k = 0; k <= 60; ++k) {
        // The Y-data line of point k (the pole lines read "[k] = ").
        std::vector<std::string> found;
        for (std::string const& line : lines_after(text, "[" + std::to_string(k) + "] ")) {
            if (line.rfind("= ", 0) != 0) {
                found.push_back(line);
            }
        }
        ASSERT_EQ(found.size(), 1U) << k;
        std::istringstream fields(found[0]);
        double omega = 0.0;
        std::string colon;
        double re = 0.0;
        char comma = 0;
        double im = 0.0;
        ASSERT_TRUE(fields >> omega >> colon >> re >> comma >> im) << found[0];
        double const hertz = 1e3 * std::pow(10.0, k / 10.0);
        cplx const want = admittance(hertz);
        // Six significant digits.
        EXPECT_NEAR(omega, 2.0 * M_PI * hertz, 1e-5 * 2.0 * M_PI * hertz) << k;
        EXPECT_NEAR(re, want.real(), 1e-5 * std::abs(want.real())) << k;
        EXPECT_NEAR(im, want.imag(), 1e-5 * std::abs(want.imag()) + 1e-300) << k;
        ++rows;
    }
    EXPECT_EQ(rows, 61U);
    auto const sorted = lines_after(text, "Real[0] = ");
    ASSERT_EQ(sorted.size(), 1U) << text;
    EXPECT_DOUBLE_EQ(std::stod(sorted[0]), -2e7);
    EXPECT_TRUE(lines_after(text, "Complex[").empty());
}

// "stamp": at every accepted point the loaded conductance and the port current, which for a
// real pole p with residue r over a step h are D + r beta(h), beta = (e^(p h) - 1 - p h)/(p^2 h),
// and the steady current Y(0) v while the port holds its operating point.
TEST_F(nport_print, stamp_printout_at_accepted_points) {
    auto check = build("stamp");
    ASSERT_TRUE(check->built()) << check->failed_step();
    nport& n = element(*check);
    double const v = 0.6;
    std::vector<double> const steps = {1e-9, 1e-8};
    voltaic_test::stdout_capture out;
    static_cast<void>(accept_points(*check, n, v, steps));
    auto const rows = lines_after(out.text(), "row 0 : ");
    ASSERT_EQ(rows.size(), 3U) << out.text();
    std::vector<double> want_g = {0.01};
    for (double h : steps) {
        double const z = -2e7 * h;
        want_g.push_back(0.03 - 4e5 * (std::exp(z) - 1.0 - z) / (-2e7 * z));
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
        std::istringstream fields(rows[k]);
        double g = 0.0;
        std::string rhs;
        std::string equals;
        double current = 0.0;
        ASSERT_TRUE(fields >> g >> rhs >> equals >> current) << rows[k];
        EXPECT_EQ(rhs + equals, "rhs=");
        EXPECT_NEAR(g, want_g[k], 1e-5 * want_g[k]) << k;
        EXPECT_NEAR(current, 0.01 * v, 1e-5 * 0.01 * v) << k;
    }
}

// "jac", "rhs" and "input": one line per accepted point appended to the shared files, the time
// first, then the conductance, the port current and the port voltage of that point (the same
// closed forms as the stamp printout); a file of an earlier run is added to, not replaced.
TEST_F(nport_print, shared_files_at_accepted_points) {
    std::ofstream("nport_jac.txt") << "earlier\n";
    auto check = build("jac,rhs input");
    ASSERT_TRUE(check->built()) << check->failed_step();
    nport& n = element(*check);
    double const v = 0.6;
    std::vector<double> const steps = {1e-9, 1e-8};
    std::vector<double> const times = accept_points(*check, n, v, steps);
    std::vector<double> want_g = {0.01};
    for (double h : steps) {
        double const z = -2e7 * h;
        want_g.push_back(0.03 - 4e5 * (std::exp(z) - 1.0 - z) / (-2e7 * z));
    }
    auto read = [](char const* file) {
        std::vector<std::vector<double>> rows;
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::vector<double> row;
            double value = 0.0;
            while (fields >> value) {
                row.push_back(value);
            }
            rows.push_back(row);
        }
        return rows;
    };
    auto const jac = read("nport_jac.txt");
    auto const rhs = read("nport_rhs.txt");
    auto const input = read("nport_input.txt");
    ASSERT_EQ(jac.size(), 4U);
    EXPECT_TRUE(jac[0].empty()) << "the earlier line stays first";
    ASSERT_EQ(rhs.size(), 3U);
    ASSERT_EQ(input.size(), 3U);
    for (std::size_t k = 0; k < times.size(); ++k) {
        ASSERT_EQ(jac[k + 1].size(), 2U) << k;
        ASSERT_EQ(rhs[k].size(), 2U) << k;
        ASSERT_EQ(input[k].size(), 2U) << k;
        EXPECT_NEAR(jac[k + 1][0], times[k], 1e-5 * times[k]) << k;
        EXPECT_NEAR(rhs[k][0], times[k], 1e-5 * times[k]) << k;
        EXPECT_NEAR(input[k][0], times[k], 1e-5 * times[k]) << k;
        EXPECT_NEAR(jac[k + 1][1], want_g[k], 1e-5 * want_g[k]) << k;
        EXPECT_NEAR(rhs[k][1], 0.01 * v, 1e-5 * 0.01 * v) << k;
        EXPECT_NEAR(input[k][1], v, 1e-5 * v) << k;
    }
}

// "sampled" and "read_impulse" with the convolution method: the sampled S entry on the grid
// k f_b against the one-port's reflection, kept in the element's storage; impulse samples
// read from a file replace the computed ones and set the instantaneous admittance.
TEST_F(nport_print, convolution_sampled_data_and_read_impulse) {
    // f_b = 1 MHz, f_max = 10 MHz: L = 32, samples 0 ... 16 MHz.
    {
        std::ofstream modified("modified_impulse_00.dat");
        modified << "0 0.2\n1e-9 0\n2e-9 0\n";
    }
    voltaic_test::stdout_capture out;
    auto check =
        build("sampled,read_impulse", {{"method", "convolution"}}, {{"fbase", 1e6}, {"fmax", 1e7}});
    ASSERT_TRUE(check->built()) << check->failed_step();
    nport& n = element(*check);
    ASSERT_EQ(n.fft_length(), 32U);
    std::string const file = nport::file_name_from(n.get_name()) + "sampled_s00.txt";
    EXPECT_NE(out.text().find("printing " + file + " ..."), std::string::npos) << out.text();
    std::ifstream in(dir / file);
    ASSERT_TRUE(in.good()) << file;
    std::vector<std::vector<cplx>> const* kept = n.analysis_storage();
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->size(), 1U);
    ASSERT_EQ(kept->at(0).size(), 32U);
    double f = 0.0;
    double re = 0.0;
    double im = 0.0;
    std::uint64_t k = 0;
    for (; in >> f >> re >> im; ++k) {
        EXPECT_NEAR(f, 1e6 * static_cast<double>(k), 1e-5 * 1e6 * static_cast<double>(k));
        cplx const printed(re, im);
        EXPECT_NEAR(std::abs(printed - kept->at(0)[k]), 0.0, 1e-5) << k;
        if (k == 0) {
            // The DC point: S of Y(0) = 0.01 S.
            EXPECT_NEAR(re, 1.0 / 3.0, 1e-6);
            EXPECT_EQ(im, 0.0);
        } else if (k < 16) {
            // Between the measured points (10 a decade), within the interpolation's error;
            // on them (1 and 10 MHz) to the printed digits.
            cplx const want = reflection(f);
            double const tol = (k == 1 || k == 10) ? 1e-5 : 2e-3;
            EXPECT_NEAR(std::abs(printed - want), 0.0, tol) << k;
        } else {
            // The highest frequency keeps only its magnitude.
            EXPECT_NEAR(re, std::abs(reflection(f)), 2e-3);
            EXPECT_EQ(im, 0.0);
        }
    }
    EXPECT_EQ(k, 17U);
    // The kept spectrum is that of a real signal.
    for (std::uint64_t m = 1; m < 16; ++m) {
        EXPECT_EQ(kept->at(0)[32 - m], std::conj(kept->at(0)[m])) << m;
    }
    // Three samples read, the rest as computed.
    EXPECT_NE(out.text().find("reading modified_impulse_00.dat\n"), std::string::npos);
    EXPECT_NE(out.text().find("totally read 3 points\n"), std::string::npos);
    auto const& h = n.impulse_response(0);
    EXPECT_EQ(h.at(0), 0.2);
    EXPECT_EQ(h.at(1), 0.0);
    EXPECT_EQ(h.at(2), 0.0);
    EXPECT_NE(h.at(3), 0.0);
    // The first time step loads Y0 = (1/z0)(1 - H0)/(1 + H0) of the sample read.
    std::vector<double> x(n.node(0) + 2, 0.0);
    voltaic::analysis::breakpoints none;
    device_input in0;
    in0.analysis_kind = device_input::evTran;
    in0.phase = device_input::evRunning;
    in0.time = 0.0;
    n.evaluate_dc(x.data(), in0);
    n.accept_timepoint(x.data(), in0, none);
    device_input in1 = in0;
    in1.time = 0.5 * n.impulse_step();
    n.evaluate_all(x.data(), in1);
    EXPECT_NEAR(n.conductance(0, 0), (1.0 / 50.0) * 0.8 / 1.2, 1e-12);
    // The storage goes with delete_analysis_storage.
    std::int64_t const with = n.get_dev_mem_usage();
    n.delete_analysis_storage();
    EXPECT_EQ(n.analysis_storage(), nullptr);
    EXPECT_LE(n.get_dev_mem_usage() + 32 * 16, with);
}

// Without the words nothing is printed or kept, and no modified impulse is read.
TEST_F(nport_print, nothing_unasked) {
    std::ofstream("modified_impulse_00.dat") << "0 0.2\n";
    voltaic_test::stdout_capture out;
    auto check = build("dc", {{"method", "convolution"}}, {{"fbase", 1e6}, {"fmax", 1e7}});
    ASSERT_TRUE(check->built()) << check->failed_step();
    nport& n = element(*check);
    EXPECT_EQ(n.analysis_storage(), nullptr);
    EXPECT_NE(n.impulse_response(0).at(0), 0.2);
    EXPECT_EQ(out.text().find("reading"), std::string::npos);
    EXPECT_EQ(out.text().find("Found nport"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / (nport::file_name_from(n.get_name()) + "_dc.txt")));
    EXPECT_FALSE(fs::exists(dir / "nport_jac.txt"));
}

} // namespace
