/*
 * Produces sampled admittances over angular frequency, either from an S-parameter file or from an
 * expression in s. The file route reads and preprocesses the S data, extrapolates to DC, computes
 * group delays, converts each frequency to Y and may then rotate the phases by the delays, so
 * file_name and the options must be set before the call. The expression route evaluates a one-port
 * on a logarithmic sweep and also estimates the constant at infinity. Matrices of successive
 * frequencies stand side by side, p columns each, in one wide matrix.
 */
#include "polefit/y_parameter_data.h"

#include "polefit/s_parameter_data.h"

#include <granite/params/expression.h>
#include <voltaic/matrix/dmp_util.h>

#include <cmath>
#include <iostream>

namespace polefit {

using voltaic::matrix::dmp_matrix;
using voltaic::matrix::dmp_util;

y_parameter_data::y_parameter_data()
    : freqs(1, 1), y_dc(1, 1), s_dc_smith(1, 1), y_real(1, 1), y_imag(1, 1), s_real(1, 1),
      s_imag(1, 1) {}

y_parameter_data::~y_parameter_data() = default;

// Returns the port count, or 0 if the file cannot be read, in which case the members stay as they
// were.
std::int32_t y_parameter_data::generate_yparams() {
    s_parameter_data data;
    data.file_name = file_name;
    if (!data.read_file()) {
        std::cerr << "Error reading S-parameter file " << file_name << std::endl;
        return 0;
    }
    num_freqs = data.num_freqs;
    ref_resistance = data.ref_resistance;
    int const p = data.num_ports;
    freqs.resize(num_freqs);
    freqs.copy_from(data.freqs);

    y_dc.resize(p, p);
    s_dc_smith.resize(p, p);
    data.precond_factor = precond_factor;
    data.preprocessing();
    data.dc_extrap_smith();
    s_dc_smith.copy_from(data.s_dc_smith);
    // At DC a physical S is real: the real part of each DC entry stands for it.
    y_dc.copy_from(data.s_dc_real);
    dmp_matrix zero(p, p);

    group_delays.resize(p, p);
    // In Hz: a positive delay_freq wins, else the highest sample is converted from rad/s, so
    // 6.283e10 becomes about 1e10.
    double const target = delay_freq > 0.0 ? delay_freq
                          : num_freqs > 0  ? freqs.data[num_freqs - 1] * 0.15915494309189535
                                           : 0.0;
    data.calculate_group_delays(target);
    delays_computed = true;
    group_delays.copy_from(data.group_delays);

    // y_dc holds S values up to this point and is turned into Y in place.
    convert_sparams_to_yparams_dc(p, y_dc, zero, ref_resistance);

    y_real.resize(p, data.s_real.cols);
    y_imag.resize(p, data.s_real.cols);
    s_real.resize(p, data.s_real.cols);
    s_imag.resize(p, data.s_real.cols);
    s_real.copy_from(data.s_real);
    s_imag.copy_from(data.s_imag);
    convert_sparams_to_yparams_complex(data.s_real, data.s_imag, ref_resistance, y_real, y_imag);
    // A negative delay_freq skips the rotation, although the delays are still computed; 0 applies
    // it with delays taken at the highest sample. s_real and s_imag stay unrotated.
    if (delay_freq >= 0.0)
        apply_delay();
    return p;
}

// low must be positive. The sweep has ten points per decade and reaches high: 1e3 to 1e6 gives 3
// decades and 31 points; 1 to 500 gives 2.699 decades, k = 26 and 28 points, the last at about
// 501.
std::int32_t y_parameter_data::generate_yparams(granite::expression& e, double low, double high) {
    double const decades = std::log10(high / low);
    int const k = static_cast<int>(10.0 * decades);
    int const count = decades == std::floor(decades) ? k + 1 : k + 2;
    num_freqs = count;
    freqs.resize(count);
    y_dc.resize(1, 1);
    y_real.resize(1, count);
    y_imag.resize(1, count);
    y_dc.set(0, 0, compute_complex_expression(e, "s", 0.0, 0.0).real());
    for (int i = 0; i < count; ++i) {
        double const w = i == 0 ? low : low * std::pow(10.0, 0.1 * i);
        std::complex<double> const h = compute_complex_expression(e, "s", 0.0, w);
        freqs.data[i] = w;
        y_real.set(0, i, h.real());
        y_imag.set(0, i, h.imag());
    }
    dconst = compute_dconst_for_expr(e);
    return 1;
}

// Leaves the variable set to this value in e. A result that is neither complex nor real counts as
// 0.
std::complex<double> y_parameter_data::compute_complex_expression(granite::expression& e,
                                                                  std::string const& name,
                                                                  double re, double im) {
    e.set_variable(name, std::complex<double>(re, im));
    granite::expression_value const* v = e.eval(0);
    if (v->is_complex())
        return v->get_complex();
    if (v->is_real())
        return {v->get_double(), 0.0};
    return {0.0, 0.0};
}

// If the magnitude falls by less than 1 % from 1e12 to 1e14 rad/s, the response is taken as flat
// and its magnitude at 1e30 is the constant. 1 / (1 + s / 1e9) drops from 1e-3 to 1e-5 and gives
// 0.
double y_parameter_data::compute_dconst_for_expr(granite::expression& e) {
    double const h12 = std::abs(compute_complex_expression(e, "s", 0.0, 1e12));
    double const h14 = std::abs(compute_complex_expression(e, "s", 0.0, 1e14));
    if (h14 > 0.99 * h12)
        return std::abs(compute_complex_expression(e, "s", 0.0, 1e30));
    return 0.0;
}

// Y = (I - S) (I + S)^-1 / r, so S = 1/3 and r = 50 give (2/3) / (4/3) / 50 = 0.01. I + S must be
// invertible: an ideal short, S = -1, has no admittance.
void y_parameter_data::convert_sparams_to_yparams(dmp_matrix const& sr, dmp_matrix const& si,
                                                  dmp_matrix& yr, dmp_matrix& yi, double r) {
    int const p = sr.rows;
    dmp_matrix ar(p, p), ai(p, p), br(p, p), bi(p, p), cr(p, p), ci(p, p), tr(p, p), ti(p, p);
    ar.copy_from(sr);
    ai.copy_from(si);
    cr.copy_from(sr);
    ci.copy_from(si);
    cr.scale(-1.0);
    ci.scale(-1.0);
    for (int i = 0; i < p; ++i) {
        ar.add(i, i, 1.0);
        cr.add(i, i, 1.0);
    }
    dmp_util::inverse_complex_matrix(ar, ai, br, bi);
    dmp_util::multiply_complex_matrices(cr, ci, br, bi, tr, ti);
    tr.scale(1.0 / r);
    ti.scale(1.0 / r);
    yr.copy_from(tr);
    yi.copy_from(ti);
}

// Each entry becomes its magnitude with the sign of the real part, so -0.003 + 0.004j is stored as
// -0.005; with a zero imaginary part that is the real part itself.
void y_parameter_data::convert_sparams_to_yparams_dc(int p, dmp_matrix& m, dmp_matrix const& mi,
                                                     double r) {
    dmp_matrix sr(p, p), yr(p, p), yi(p, p);
    sr.copy_from(m);
    convert_sparams_to_yparams(sr, mi, yr, yi, r);
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j) {
            double const a = yr.get(i, j);
            double const b = yi.get(i, j);
            double const mag = std::sqrt(a * a + b * b);
            m.set(i, j, a < 0.0 ? -mag : mag);
        }
}

void y_parameter_data::convert_sparams_to_yparams_complex(dmp_matrix const& sr,
                                                          dmp_matrix const& si, double r,
                                                          dmp_matrix& yr, dmp_matrix& yi) {
    int const p = sr.rows;
    if (p <= 0)
        return;
    int const blocks = sr.cols / p;
    for (int k = 0; k < blocks; ++k) {
        // The views share storage with the wide matrices, so converting a block fills yr and yi
        // directly; the caller must have sized both.
        dmp_matrix vsr, vsi, vyr, vyi;
        vsr.attach(sr, 0, k * p, p, p);
        vsi.attach(si, 0, k * p, p, p);
        vyr.attach(yr, 0, k * p, p, p);
        vyi.attach(yi, 0, k * p, p, p);
        convert_sparams_to_yparams(vsr, vsi, vyr, vyi, r);
    }
}

// Undoes convert_sparams_to_yparams at the same r: 0.01 at 50 returns to 1/3.
void y_parameter_data::convert_yparams_to_sparams(dmp_matrix const& yr, dmp_matrix const& yi,
                                                  dmp_matrix& sr, dmp_matrix& si, double r) {
    int const p = yr.rows;
    dmp_matrix cr(p, p), ci(p, p), ar(p, p), ai(p, p), br(p, p), bi(p, p), tr(p, p), ti(p, p);
    cr.copy_from(yr);
    ci.copy_from(yi);
    cr.scale(-r);
    ci.scale(-r);
    ar.copy_from(yr);
    ai.copy_from(yi);
    ar.scale(r);
    ai.scale(r);
    for (int i = 0; i < p; ++i) {
        cr.add(i, i, 1.0);
        ar.add(i, i, 1.0);
    }
    dmp_util::inverse_complex_matrix(ar, ai, br, bi);
    dmp_util::multiply_complex_matrices(cr, ci, br, bi, tr, ti);
    sr.copy_from(tr);
    si.copy_from(ti);
}

// Multiplies each entry by exp(-j w tau) with its own tau, taken without sign. Magnitudes stay the
// same; tau = 1e-9 at 1e9 rad/s turns the phase by -1 rad. y_dc needs no change, as the angle is 0
// there.
void y_parameter_data::apply_delay() {
    int const p = y_real.rows;
    if (p <= 0)
        return;
    int const count = y_real.cols / p;
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j) {
            double const tau = std::fabs(group_delays.get(i, j));
            for (int k = 0; k < count; ++k) {
                int const c = j + k * p;
                double const theta = -freqs.data[k] * tau;
                // Both old parts are read first, since each new one needs both.
                double const a = y_real.get(i, c);
                double const b = y_imag.get(i, c);
                y_real.set(i, c, a * std::cos(theta) - b * std::sin(theta));
                y_imag.set(i, c, a * std::sin(theta) + b * std::cos(theta));
            }
        }
}

} // namespace polefit
