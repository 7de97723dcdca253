/*
 * Turns exact rational admittances into S-parameter files for the tests and evaluates fitted
 * models without using the fitting code. On the way to a file, touchstone_text evaluates an
 * admittance at each frequency, s_from_y converts it with the help of inverse, and write_text
 * stores the text in a directory from scratch_dir. On the way back, model_y rebuilds Y from a
 * result record, and min_real_eigenvalue measures its passivity. The file system is the only
 * shared state: scratch_dir empties its directory, so it must run before the files are written.
 */
#include "fixtures.h"

#include <prfapi/fitting_results.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace polefit::testing {

namespace {

// Gauss-Jordan inverse with partial pivoting.
cmatrix inverse(cmatrix a) {
    // The copy in a is reduced to the identity while x takes the same row operations and so
    // becomes the inverse. The matrix must be invertible.
    std::size_t const n = a.size();
    cmatrix x(n, std::vector<cplx>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        x[i][i] = 1.0;
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::abs(a[r][c]) > std::abs(a[p][c]))
                p = r;
        std::swap(a[c], a[p]);
        std::swap(x[c], x[p]);
        // The pivot is copied because the loop overwrites a[c][c] with 1 in its first useful step,
        // and later columns still need the old value. The factor f below is copied for the same
        // reason.
        cplx const d = a[c][c];
        for (std::size_t k = 0; k < n; ++k) {
            a[c][k] /= d;
            x[c][k] /= d;
        }
        for (std::size_t r = 0; r < n; ++r)
            if (r != c) {
                cplx const f = a[r][c];
                for (std::size_t k = 0; k < n; ++k) {
                    a[r][k] -= f * a[c][k];
                    x[r][k] -= f * x[c][k];
                }
            }
    }
    return x;
}

} // namespace

cmatrix s_from_y(cmatrix const& y, double r) {
    std::size_t const n = y.size();
    cmatrix num(n, std::vector<cplx>(n)), den(n, std::vector<cplx>(n));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            // For one port with Y = 0.01 and r = 50 this gives (1 - 0.5) / (1 + 0.5) = 1/3.
            num[i][j] = (i == j ? 1.0 : 0.0) - r * y[i][j];
            den[i][j] = (i == j ? 1.0 : 0.0) + r * y[i][j];
        }
    cmatrix const inv = inverse(den);
    cmatrix s(n, std::vector<cplx>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t k = 0; k < n; ++k)
                s[i][j] += num[i][k] * inv[k][j];
    return s;
}

std::string touchstone_text(int ports, std::vector<double> const& f_hz, admittance const& y,
                            double r) {
    std::ostringstream out;
    out << "! exact rational data\n# Hz S RI R " << r << "\n";
    char buffer[64];
    auto number = [&](double v) {
        // Seventeen significant digits bring a double back unchanged when it is read. Such a
        // number takes at most 24 characters, so the buffer is large enough.
        std::snprintf(buffer, sizeof buffer, " %.17g", v);
        out << buffer;
    };
    for (double f : f_hz) {
        cmatrix const s = s_from_y(y(cplx(0.0, csTwoPi * f)), r);
        std::snprintf(buffer, sizeof buffer, "%.17g", f);
        out << buffer;
        auto const n = static_cast<std::size_t>(ports);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                // Two-port files list S11 S21 S12 S22.
                cplx const v = ports == 2 ? s[j][i] : s[i][j];
                number(v.real());
                number(v.imag());
            }
        out << "\n";
    }
    return out.str();
}

std::vector<double> log_grid(double f0, int per_decade, int count) {
    std::vector<double> f;
    // Each point is computed from its own exponent, so rounding does not build up along the grid.
    // The cast avoids an integer division, which would repeat points within a decade.
    for (int k = 0; k < count; ++k)
        f.push_back(f0 * std::pow(10.0, static_cast<double>(k) / per_decade));
    return f;
}

cmatrix one_port(cplx s) {
    // The arm of R = 50 ohm and C = 1 nF gives 1/R - (1 / R^2 C) / (s + 1 / RC) = 0.02 - 4e5 / (s
    // + 2e7), and the 100 ohm resistor adds 0.01.
    return {{0.03 - 4e5 / (s + 2e7)}};
}

cmatrix pi_network(cplx s) {
    cplx const ya = 0.03 - 4e5 / (s + 2e7);
    // The capacitor term divides by s, so this network must not be evaluated at 0 Hz. Its grids
    // start above zero.
    cplx const yb = 1.0 / (10.0 + s * 10e-9 + 1.0 / (s * 10e-12));
    double const yc = 1.0 / 200.0;
    return {{ya + yc, -yc}, {-yc, yb + yc}};
}

std::filesystem::path scratch_dir(std::string const& name) {
    // One directory per test: ctest runs the tests of this program in parallel processes.
    auto const* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string const owner =
        test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "none";
    auto const dir =
        std::filesystem::path(OSPREY_BUILD_ROOT) / "tests" / "polefit_scratch" / owner / name;
    // Results of an earlier run are removed, since they could satisfy a check that a file exists.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "tmp");
    return dir;
}

void write_text(std::filesystem::path const& p, std::string const& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + p.string());
}

cmatrix model_y(prfapi::fitting_results const& r, double w) {
    auto const n = static_cast<std::size_t>(r.num_ports);
    cmatrix y(n, std::vector<cplx>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            // The record holds all n * n entries row by row, not just the upper triangle.
            cplx v = r.dconsts[i * n + j];
            auto const& res = r.residues.at(i * n + j);
            for (std::size_t k = 0; k < r.poles.size(); ++k)
                v += res[k] / (cplx(0.0, w) - r.poles[k]);
            y[i][j] = v;
        }
    return y;
}

double min_real_eigenvalue(cmatrix const& y) {
    if (y.size() == 1)
        return y[0][0].real();
    // The off-diagonal entries are averaged, which takes the symmetric part of the matrix. For
    // [[1, 2], [2, 1]] the result is 1 - 2 = -1.
    double const a = y[0][0].real(), b = 0.5 * (y[0][1].real() + y[1][0].real()),
                 d = y[1][1].real();
    return 0.5 * (a + d) - std::sqrt(0.25 * (a - d) * (a - d) + b * b);
}

} // namespace polefit::testing
