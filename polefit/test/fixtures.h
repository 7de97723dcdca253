// Fixtures of the compiler's tests: S-parameter files written from exact rational admittances,
// scratch directories, and an independent evaluation of a fitted model.
#pragma once

#include <complex>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace prfapi {
class fitting_results;
}

namespace polefit::testing {

using cplx = std::complex<double>;
using cmatrix = std::vector<std::vector<cplx>>;
using admittance = std::function<cmatrix(cplx)>;

// The angular frequency of f hertz as the compiler computes it.
inline constexpr double csTwoPi = 6.28318530717958;

// S = (I - r Y)(I + r Y)^-1 of a small complex matrix.
cmatrix s_from_y(cmatrix const& y, double r);

// A Touchstone file "# Hz S RI R <r>" with 17 digits, one point per line, two-ports in the
// file order S11 S21 S12 S22; a point at 0 Hz uses Y(0).
std::string touchstone_text(int ports, std::vector<double> const& f_hz, admittance const& y,
                            double r = 50.0);

// f0 * 10^(k / per_decade) for k = 0 .. count - 1.
std::vector<double> log_grid(double f0, int per_decade, int count);

// Y(s) = 0.03 - 4e5 / (s + 2e7): 100 ohm parallel to 50 ohm + 1 nF.
cmatrix one_port(cplx s);
// The pi network: shunt arms Ya (as above) and Yb (10 ohm + 10 nH + 10 pF), 200 ohm between.
cmatrix pi_network(cplx s);

// A fresh directory under the build tree's tests directory.
std::filesystem::path scratch_dir(std::string const& name);
void write_text(std::filesystem::path const& p, std::string const& text);

// Y(j w) of a fitted model from its record: D + sum_k r_k / (j w - p_k).
cmatrix model_y(prfapi::fitting_results const& r, double w);
// The smallest eigenvalue of the real part of a 1 x 1 or 2 x 2 model.
double min_real_eigenvalue(cmatrix const& y);

} // namespace polefit::testing
