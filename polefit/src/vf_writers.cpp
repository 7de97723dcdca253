// The fitted model into the fitting-results record, the Touchstone file of the model and the
// polynomial ratio of the first element.
#include "polefit/vector_fitting_analysis.h"

#include "polefit/fatal_error.h"

#include <osprey/info.h>
#include <prfapi/fitting_results.h>
#include <voltaic/matrix/dmp_util.h>

#include <fstream>

namespace polefit {

namespace {
// 1 / (2 pi), for turning angular frequency into Hz: 1e9 rad/s is about 1.59e8 Hz.
constexpr double csInvTwoPi = 0.1591549430918955;
}

// Expands the stored upper triangle into full n x n entries of the record. record.num_ports must
// be set before the call and be at least n: it is the row length of the keys, so with 4 ports
// entry (1, 2) gets key 1 * 4 + 2 = 6, and a smaller value would make keys collide.
void vector_fitting_analysis::save_fitted_results(prfapi::fitting_results& record) const {
    int const n = ports();
    int const np = num_poles;
    record.num_poles = static_cast<std::uint64_t>(np);
    record.poles.assign(static_cast<std::size_t>(np), {0.0, 0.0});
    for (int k = 0; k < np; ++k)
        record.poles[static_cast<std::size_t>(k)] = {pole_real.data[k], pole_imag.data[k]};
    auto const pr = static_cast<int>(record.num_ports);
    // Only a list that is too short is replaced by zeros; otherwise constants outside the n x n
    // part keep their values.
    if (record.dconsts.size() < static_cast<std::size_t>(pr * pr))
        record.dconsts.assign(static_cast<std::size_t>(pr * pr), 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            int const e =
                static_cast<int>(j < i ? element_index.get(j, i) : element_index.get(i, j));
            prfapi::fitting_results::complex_vector list(static_cast<std::size_t>(np));
            for (int k = 0; k < np; ++k)
                list[static_cast<std::size_t>(k)] = {residue_real.data[e * np + k],
                                                     residue_imag.data[e * np + k]};
            auto const key = static_cast<std::uint64_t>(i * pr + j);
            record.residues[key] = std::move(list);
            if (static_cast<std::size_t>(i * pr + j) < record.dconsts.size())
                record.dconsts[static_cast<std::size_t>(i * pr + j)] = dconsts.data[e];
        }
}

// Samples lie element by element, num_freqs to each, so with 100 frequencies sample 5 of element 2
// is at 205.
void vector_fitting_analysis::build_y_matrix(dmp_vector const& v, dmp_matrix& m, int j) const {
    dmp_vector scratch(num_elements, 1);
    for (int e = 0; e < num_elements; ++e)
        scratch.data[e] = v.data[j + e * num_freqs];
    convert_vector_to_matrix(scratch, m);
}

void vector_fitting_analysis::multiply_complex_matrices(dmp_matrix const& ar, dmp_matrix const& ai,
                                                        dmp_matrix const& br, dmp_matrix const& bi,
                                                        dmp_matrix& cr, dmp_matrix& ci) {
    voltaic::matrix::dmp_util::multiply_complex_matrices(ar, ai, br, bi, cr, ci);
}

// Solves the real system [Ar -Ai; Ai Ar] [Xr; Xi] = [I; 0] of twice the order, which keeps all
// arithmetic real. For 3 + 4j it gives 0.12 and -0.16. xr and xi must already be m x m, since only
// their entries are set.
void vector_fitting_analysis::invert_complex_matrix(dmp_matrix const& ar, dmp_matrix const& ai,
                                                    dmp_matrix& xr, dmp_matrix& xi) {
    int const m = ar.rows;
    dmp_matrix big(2 * m, 2 * m), rhs(2 * m, m);
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) {
            big.set(i, j, ar.get(i, j));
            big.set(i, m + j, -ai.get(i, j));
            big.set(m + i, j, ai.get(i, j));
            big.set(m + i, m + j, ar.get(i, j));
        }
        rhs.set(i, i, 1.0);
    }
    // The solution replaces rhs: real part in the upper m rows, imaginary part in the lower.
    big.solve_mrhs(rhs);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) {
            xr.set(i, j, rhs.get(i, j));
            xi.set(i, j, rhs.get(m + i, j));
        }
}

// S = (I - rY) (I + rY)^-1 with the same reference resistance r at every port. Y = 0.01 and r = 50
// give 0.5 / 1.5 = 1/3.
void vector_fitting_analysis::convert_yparams_to_sparams(dmp_matrix const& yr, dmp_matrix const& yi,
                                                         dmp_matrix& sr, dmp_matrix& si, double r) {
    int const p = yr.rows;
    dmp_matrix cr(p, p), ci(p, p), ar(p, p), ai(p, p), br(p, p), bi(p, p);
    cr.copy_from(yr);
    ci.copy_from(yi);
    cr.scale(-r);
    ci.scale(-r);
    ar.copy_from(yr);
    ai.copy_from(yi);
    ar.scale(r);
    ai.scale(r);
    // Comes after the scaling, or the identity would be multiplied by r as well.
    for (int i = 0; i < p; ++i) {
        cr.add(i, i, 1.0);
        ar.add(i, i, 1.0);
    }
    invert_complex_matrix(ar, ai, br, bi);
    multiply_complex_matrices(cr, ci, br, bi, sr, si);
}

void vector_fitting_analysis::write_touchstone_header(std::ostream& out, std::string const& source,
                                                      double r) const {
    out << "! Libra (TM) Ver. 3.500.103.3\n";
    out << "! " << osprey::info::instance().get_date_time() << "\n";
    out << "! Translated From: " << source << "\n";
    out << "! Number of ports is " << ports() << "\n";
    // This option line fixes how a reader takes the numbers: frequency in Hz, S as real and
    // imaginary pairs, r as reference. The data lines must keep to it.
    out << "# Hz   S       RI      R       " << r << "\n";
    out << "! SCATTERING PARAMETERS  :\n";
}

// One text line per matrix row, the first one after the frequency, so 3 ports give 3 lines per
// sample.
void vector_fitting_analysis::write_touchstone_frequency_line(std::ostream& out, double f_hz,
                                                              dmp_matrix const& sr,
                                                              dmp_matrix const& si) const {
    int const n = ports();
    out << f_hz << "    ";
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out << "\n";
        out << "                    ";
        for (int c = 0; c < n; ++c)
            out << sr.get(i, c) << "  " << si.get(i, c) << "  ";
    }
    out << "\n";
}

// re and im are admittances in the layout of build_y_matrix. The port count goes into the name:
// path model with 2 ports gives model.s2p. An existing file is overwritten.
void vector_fitting_analysis::write_touchstone_file(dmp_vector const& re, dmp_vector const& im,
                                                    double r, std::string const& path,
                                                    std::string const& source) const {
    int const n = ports();
    std::string const name = path + ".s" + std::to_string(n) + "p";
    std::ofstream out(name, std::ios::out | std::ios::trunc);
    if (!out)
        fail(evWriteOutput, "Error writing output file: " + name);
    write_touchstone_header(out, source, r);
    dmp_matrix yr(n, n), yi(n, n), sr(n, n), si(n, n);
    for (int j = 0; j < num_freqs; ++j) {
        build_y_matrix(re, yr, j);
        build_y_matrix(im, yi, j);
        convert_yparams_to_sparams(yr, yi, sr, si, r);
        write_touchstone_frequency_line(out, freqs.data[j] * csInvTwoPi, sr, si);
    }
    // Closing flushes the buffer, so a late write failure such as a full disk shows up in the
    // stream state tested next.
    out.close();
    if (!out)
        fail(evWriteOutput, "Error writing output file: " + name);
}

// Covers the first element only: its constant and residues sit at the front of the arrays, so k
// needs no element offset.
fraction vector_fitting_analysis::convert_pole_residue_to_polynomial_ratio() const {
    fraction result(dconsts.data[0]);
    dmp_vector kinds(num_poles, 1);
    calculate_complex_pole_index(kinds);
    for (int k = 0; k < num_poles; ++k) {
        double const p = pole_real.data[k], p_im = pole_imag.data[k];
        double const r = residue_real.data[k], r_im = residue_imag.data[k];
        if (kinds.data[k] == 0.0) {
            fraction term(p, r);
            result + term;
        } else if (kinds.data[k] == 1.0) {
            // One term takes the whole pair from its first pole; the partner matches neither case
            // and is passed over.
            fraction term(p, p_im, r, r_im);
            result + term;
        }
    }
    return result;
}

} // namespace polefit
