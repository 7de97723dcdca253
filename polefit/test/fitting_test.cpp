// Vector fitting of exact rational data: a fit must recover the poles, residues and constants.
#include "fixtures.h"

#include "polefit/vector_fitting_analysis.h"
#include "polefit/y_parameter_data.h"

#include <granite/params/expression.h>
#include <osprey/output/scheduler.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

using namespace polefit::testing;
using polefit::vector_fitting_analysis;
using polefit::vector_fitting_parameters;
using polefit::y_parameter_data;

// Runs the whole path from a data file to a finished fit in its constructor, so a test only
// inspects the results. Members are destroyed in reverse order: the fit goes before the scheduler
// that supplied its block, and the scheduler before the streams it was given.
struct fitted {
    std::ostringstream out, err;
    osprey::output::scheduler scheduler{out, err};
    vector_fitting_parameters settings;
    y_parameter_data data;
    std::unique_ptr<vector_fitting_analysis> fit;
    double error = 0.0;

    fitted(std::filesystem::path const& file, int poles, int level) {
        settings.passivity_level = level;
        data.file_name = file.string();
        // The port count comes out of the file, so the data must be generated before the analysis
        // is constructed with these settings.
        settings.num_ports = data.generate_yparams();
        fit = std::make_unique<vector_fitting_analysis>(*scheduler.create_block(), poles, settings);
        error = fit->run_vector_fitting({}, data, false, false);
    }
    // RMS of |Y| over the samples of the upper triangle.
    double rms_data() const {
        double s = 0.0;
        for (int i = 0; i < fit->data_real.size; ++i)
            s += fit->data_real.data[i] * fit->data_real.data[i] +
                 fit->data_imag.data[i] * fit->data_imag.data[i];
        // The real and imaginary squares of one sample add up to one |Y|^2, so the divisor is the
        // number of complex samples, not twice that.
        return std::sqrt(s / fit->data_real.size);
    }
};

// b is the reference and must not be zero, which is why expected zeros are compared directly in
// the tests.
double relative(double a, double b) {
    return std::fabs(a - b) / std::fabs(b);
}

TEST(VectorFitting, OnePortRecoversItsPoleResidueAndConstants) {
    auto const dir = scratch_dir("fit_one_port");
    // A logarithmic grid cannot reach 0 Hz, so that point is put in front by hand. The other 61
    // points run from 1 kHz to 1 GHz, which encloses the pole at 2e7 rad/s (about 3.2 MHz).
    std::vector<double> f{0.0};
    for (double x : log_grid(1e3, 10, 61))
        f.push_back(x);
    write_text(dir / "one.s1p", touchstone_text(1, f, one_port));
    fitted r(dir / "one.s1p", 1, -1);
    ASSERT_EQ(r.settings.num_ports, 1);
    EXPECT_EQ(r.data.num_freqs, 61); // the 0 Hz point is the DC data
    // Y(0) = 0.03 - 4e5 / 2e7 = 0.03 - 0.02 = 0.01.
    EXPECT_NEAR(r.data.y_dc.get(0, 0), 0.01, 1e-14);
    EXPECT_LT(relative(r.fit->pole_real.data[0], -2e7), 1e-8);
    EXPECT_EQ(r.fit->pole_imag.data[0], 0.0);
    EXPECT_LT(relative(r.fit->residue_real.data[0], -4e5), 1e-8);
    EXPECT_LT(relative(r.fit->dconsts.data[0], 0.03), 1e-8);
    EXPECT_LE(r.error, 1e-8 * r.rms_data());
}

TEST(VectorFitting, PiNetworkRecoversThreePolesAndTheConstantMatrix) {
    auto const dir = scratch_dir("fit_pi");
    write_text(dir / "pi.s2p", touchstone_text(2, log_grid(1e6, 50, 201), pi_network));
    fitted r(dir / "pi.s2p", 3, -1);
    ASSERT_EQ(r.settings.num_ports, 2);
    EXPECT_EQ(r.fit->num_freqs, 201); // 0.02 decade apart: no refinement
    // The test assumes no order of the poles: the real one is known by its zero imaginary part,
    // the upper one of the pair by its positive sign. The start value -1 lets the assertions below
    // stop the test before a pole that was not found is used as an index.
    int real = -1, upper = -1;
    for (int k = 0; k < 3; ++k) {
        if (r.fit->pole_imag.data[k] == 0.0)
            real = k;
        else if (r.fit->pole_imag.data[k] > 0.0)
            upper = k;
    }
    ASSERT_GE(real, 0);
    ASSERT_GE(upper, 0);
    EXPECT_LT(relative(r.fit->pole_real.data[real], -2e7), 1e-8);
    // The pair belongs to the series arm of 10 ohm, 10 nH and 10 pF: the real part is -R / 2L =
    // -10 / 2e-8 = -5e8, the imaginary part sqrt(1 / LC - (R / 2L)^2) = sqrt(1e19 - 2.5e17) =
    // 3.1225e9.
    EXPECT_LT(relative(r.fit->pole_real.data[upper], -5e8), 1e-8);
    EXPECT_LT(relative(r.fit->pole_imag.data[upper], 3.1224989991992e9), 1e-8);
    // Elements 0, 1, 2 are Y11, Y12, Y22.
    double const d[] = {0.035, -0.005, 0.005};
    for (int e = 0; e < 3; ++e)
        EXPECT_LT(relative(r.fit->dconsts.data[e], d[e]), 1e-8) << "element " << e;
    // Residues are stored element after element with three poles each, so 2 * 3 + upper is Y22 at
    // the upper pole. There the residue is (1 / L) p / (p - conj p) = 1e8 (0.5 + j 5e8 / 6.245e9),
    // or 5e7 + j 8.006e6.
    EXPECT_LT(relative(r.fit->residue_real.data[2 * 3 + upper], 5e7), 1e-8);
    EXPECT_LT(relative(r.fit->residue_imag.data[2 * 3 + upper], 8.006407690e6), 1e-8);
    EXPECT_NEAR(r.rms_data(), 0.023663, 5e-6);
    EXPECT_LE(r.error, 1e-8 * r.rms_data());
}

TEST(VectorFitting, GridRefinementInsertsLogSpacedPointsInWideGaps) {
    // 10 Hz, 100 Hz, 1 kHz: each decade gives round(9) = 9 steps, 8 new points; 10 Hz to
    // 10^1.15 Hz (0.15 decade): round(1.35) = 1, nothing inserted.
    struct row {
        std::vector<double> f;
        int expected;
        char const* why;
    } const rows[] = {
        {{10.0, 100.0, 1000.0}, 19, "two decades"},
        {{10.0, std::pow(10.0, 1.15), 100.0}, 3 + 7, "0.15 decade: none; 0.85: round(7.65) - 1"},
        {{10.0, std::pow(10.0, 1.1), std::pow(10.0, 1.2)}, 3, "gaps of 0.1"}};
    for (row const& c : rows) {
        SCOPED_TRACE(c.why);
        auto const dir = scratch_dir("refine");
        write_text(dir / "r.s1p", touchstone_text(1, c.f, one_port));
        fitted r(dir / "r.s1p", 1, -1);
        EXPECT_EQ(r.fit->num_freqs, c.expected);
        // Strictly greater also rules out duplicates, such as an inserted point that falls on a
        // sample.
        for (int j = 1; j < r.fit->num_freqs; ++j)
            EXPECT_GT(r.fit->freqs.data[j], r.fit->freqs.data[j - 1]);
    }
}

// Calls the pole helpers one by one on poles that are set by hand, without running a fit: real
// poles at -1 and -5 and the pair -2 +- 3j.
TEST(VectorFitting, PoleKindsZerosAndStability) {
    std::ostringstream out, err;
    osprey::output::scheduler scheduler(out, err);
    vector_fitting_parameters settings;
    vector_fitting_analysis fit(*scheduler.create_block(), 4, settings);
    double const re[] = {-1, -2, -2, -5}, im[] = {0, 3, -3, 0};
    fit.pole_real.resize(4);
    fit.pole_imag.resize(4);
    for (int k = 0; k < 4; ++k) {
        fit.pole_real.data[k] = re[k];
        fit.pole_imag.data[k] = im[k];
    }
    voltaic::matrix::dmp_vector kinds(4, 1), zero(4, 1), zr(4, 1), zi(4, 1);
    fit.calculate_complex_pole_index(kinds);
    // A real pole gets kind 0, the first member of a conjugate pair 1 and the second 2, so the two
    // members of a pair must be neighbours.
    double const expected[] = {0, 1, 2, 0};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(kinds.data[k], expected[k]);
    // sigma = 1: its zeros are the poles themselves.
    fit.compute_zeros(zero, kinds, zr, zi);
    std::vector<std::pair<double, double>> got, want;
    for (int k = 0; k < 4; ++k) {
        got.emplace_back(zr.data[k], zi.data[k]);
        want.emplace_back(re[k], im[k]);
    }
    // The zeros may come back in another order than the poles, so both lists are sorted by real
    // part and then by imaginary part before they are compared.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(got[k].first, want[k].first, 1e-13);
        EXPECT_NEAR(got[k].second, want[k].second, 1e-13);
    }
    // Two poles are moved into the right half plane. Stability is restored by changing the sign of
    // the real part, 2 to -2 and 3 to -3, while the imaginary part stays. A change of sign is
    // exact, so the checks need no tolerance.
    fit.pole_real.data[0] = 2.0;
    fit.pole_real.data[1] = 3.0;
    fit.enforce_stability();
    EXPECT_EQ(fit.pole_real.data[0], -2.0);
    EXPECT_EQ(fit.pole_real.data[1], -3.0);
    EXPECT_EQ(fit.pole_imag.data[1], 3.0);
}

TEST(VectorFitting, ExpressionGridAndConstantTerm) {
    struct row {
        char const* text;
        double low, high;
        // The counts fit ten steps per decade, rounded up, plus the starting point: 12 decades
        // give 120 + 1, and 3.301 decades give 34 + 1, which ends near 2512.
        int points;
        double dconst;
        char const* why;
    } const rows[] = {
        {"0.03 - 4e5/(s + 2e7)", 1.0, 1e12, 121, 0.03, "12 whole decades"},
        {"1/(s + 1)", 1.0, 2000.0, 35, 0.0, "3.301 decades: last point above the bound"},
        {"-2", 5.0, 5.0, 1, 2.0, "equal bounds, a constant: its magnitude"},
    };
    for (row const& c : rows) {
        SCOPED_TRACE(c.why);
        granite::expression e(c.text);
        y_parameter_data y;
        EXPECT_EQ(y.generate_yparams(e, c.low, c.high), 1);
        EXPECT_EQ(y.num_freqs, c.points);
        EXPECT_EQ(y.freqs.data[0], c.low);
        // The small factor leaves room for rounding when the last point is meant to fall on the
        // bound itself.
        EXPECT_GE(y.freqs.data[c.points - 1], c.high * (1 - 1e-15));
        EXPECT_NEAR(y.dconst, c.dconst, 1e-12);
    }
}

TEST(VectorFitting, FitsAnExpressionWithItsConstant) {
    std::ostringstream out, err;
    osprey::output::scheduler scheduler(out, err);
    granite::expression e("0.03 - 4e5/(s + 2e7)");
    y_parameter_data y;
    y.generate_yparams(e, 1.0, 1e12);
    vector_fitting_parameters settings;
    settings.expression_input = true;
    settings.num_ports = 1;
    // The constant found while sampling reaches the fit through the settings, so y must be
    // generated before this line.
    settings.dconst = y.dconst;
    vector_fitting_analysis fit(*scheduler.create_block(), 1, settings);
    double const error = fit.run_vector_fitting({}, y, false, false);
    EXPECT_LT(relative(fit.pole_real.data[0], -2e7), 1e-8);
    EXPECT_LT(relative(fit.residue_real.data[0], -4e5), 1e-7);
    EXPECT_LT(relative(fit.dconsts.data[0], 0.03), 1e-8);
    EXPECT_LT(error, 1e-9);
}

} // namespace
