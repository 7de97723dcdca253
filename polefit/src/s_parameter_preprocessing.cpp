// Preprocessing of the S samples: bilinear preconditioning, DC extrapolation along the
// Smith-chart spiral of the first samples, and phase slopes.
#include "polefit/s_parameter_data.h"

#include <voltaic/matrix/dmp_util.h>

#include <cmath>
#include <iostream>

namespace polefit {

namespace {
constexpr double csTwoPi = 6.28318530717958;
constexpr double csInvTwoPi = 0.1591549430918955;
constexpr double csPi = 3.14159265358979;
} // namespace

void s_parameter_data::preconditioning_smatrix(voltaic::matrix::dmp_matrix& re,
                                               voltaic::matrix::dmp_matrix& im, double x) {
    using voltaic::matrix::dmp_matrix;
    int const n = re.rows;
    dmp_matrix ar(n, n), ai(n, n);
    ar.copy_from(re);
    ai.copy_from(im);
    // Numerator M = (2 - x) S + x I (in re, im); denominator D = (2 + x) I - x S (in ar, ai).
    dmp_matrix mr(n, n), mi(n, n);
    mr.copy_from(re);
    mi.copy_from(im);
    mr.scale(2.0 - x);
    mi.scale(2.0 - x);
    ar.scale(-x);
    ai.scale(-x);
    for (int i = 0; i < n; ++i) {
        mr.add(i, i, x);
        ar.add(i, i, 2.0 + x);
    }
    dmp_matrix br(n, n), bi(n, n);
    voltaic::matrix::dmp_util::inverse_complex_matrix(ar, ai, br, bi);
    dmp_matrix cr(n, n), ci(n, n);
    voltaic::matrix::dmp_util::multiply_complex_matrices(mr, mi, br, bi, cr, ci);
    re.copy_from(cr);
    im.copy_from(ci);
}

void s_parameter_data::preprocessing() {
    double const x = precond_factor;
    if (x == 0.0)
        return;
    std::cout << "Preprocessing s-parameter data with preconditioning factor = " << x << std::endl;
    preconditioning_smatrix(s_dc_real, s_dc_imag, x);
    int const n = s_real.rows;
    if (n <= 0)
        return;
    int const blocks = s_real.cols / n;
    for (int k = 0; k < blocks; ++k) {
        voltaic::matrix::dmp_matrix vr, vi;
        vr.attach(s_real, 0, k * n, n, n);
        vi.attach(s_imag, 0, k * n, n, n);
        preconditioning_smatrix(vr, vi, x);
    }
}

double s_parameter_data::do_dc_extrap_smith(std::complex<double> const& z0,
                                            std::complex<double> const& z1,
                                            std::complex<double> const& z2, double c) const {
    std::complex<double> const q = (z1 - z0) / (z2 - z1);
    double const rho = std::log(std::abs(q));
    double const theta = std::atan2(q.imag(), q.real());
    double const w0 = freqs.data[0];
    double const w1 = freqs.data[freqs.stride];
    double const f0 = w0 * csInvTwoPi;
    double const dw = w1 - w0;
    double const df = dw * csInvTwoPi;
    double const u = -(rho / df) * f0;
    double const v = -(theta / dw) * csTwoPi * f0;
    std::complex<double> const e = std::exp(std::complex<double>(u, v));
    if (c < -1.0)
        return z0.real() + (z0.imag() / e.imag()) * (1.0 - e.real());
    double const r = std::sqrt((z0.real() - c) * (z0.real() - c) + z0.imag() * z0.imag());
    return c + r * std::exp(f0 * rho / df);
}

void s_parameter_data::dc_extrap_smith() {
    int const n = num_ports;
    int const count = num_freqs;
    if (count <= 2) {
        std::cout << "Needs at least three points to do extrapolation! " << std::endl;
        // Without an estimate the DC point itself stands in.
        s_dc_smith.resize(n, n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                s_dc_smith.set(i, j, s_dc_real.get(i, j));
        return;
    }
    s_dc_smith.resize(n, n);
    int const k0 = static_cast<int>(std::floor(0.95 * count));
    int const m = count - k0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            auto at = [&](int k) {
                return std::complex<double>(s_real.get(i, j + k * n), s_imag.get(i, j + k * n));
            };
            double mr = 0.0, mi = 0.0;
            for (int k = k0; k < count; ++k) {
                mr += s_real.get(i, j + k * n);
                mi += s_imag.get(i, j + k * n);
            }
            mr /= m;
            mi /= m;
            double const c = std::fabs(mi) < 0.01 ? mr : -100.0;
            s_dc_smith.set(i, j, do_dc_extrap_smith(at(0), at(1), at(2), c));
        }
}

void s_parameter_data::calculate_group_delays(double f_hz) {
    int const n = num_ports;
    int const count = num_freqs;
    group_delays.resize(n, n);
    if (count < 2)
        return; // no interval: zero slopes
    double const w = f_hz * csTwoPi;
    auto f = [this](int k) { return freqs.data[k * freqs.stride]; };
    int d = 0;
    if (f(0) >= w)
        d = 0;
    else if (w >= f(count - 1))
        d = count - 2;
    else
        while (!(f(d) <= w && w < f(d + 1)))
            ++d;
    double const dw = f(d + 1) - f(d);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double const p0 = std::atan2(s_imag.get(i, j + d * n), s_real.get(i, j + d * n));
            double const p1 =
                std::atan2(s_imag.get(i, j + (d + 1) * n), s_real.get(i, j + (d + 1) * n));
            group_delays.set(i, j, (p1 - p0) / dw);
        }
}

bool s_parameter_data::check_phase_shift(std::complex<double> a, std::complex<double>& b) {
    double const pa = std::atan2(a.imag(), a.real());
    double const pb = std::atan2(b.imag(), b.real());
    std::cout << "  check_phase_shift: arg1=" << pa << " arg2=" << pb << std::endl;
    if (std::fabs(pa - pb) > csPi) {
        b = -b;
        return true;
    }
    return false;
}

} // namespace polefit
