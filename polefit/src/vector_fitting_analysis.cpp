// The vector-fitting run: sample vectors on the refined grid, starting poles, the iterations
// and the outputs of the full compile.
#include "polefit/vector_fitting_analysis.h"

#include "polefit/admittance_punch_data.h"
#include "polefit/fatal_error.h"
#include "polefit/y_parameter_data.h"

#include <osprey/info.h>
#include <osprey/output/scheduler.h>
#include <prfapi/fitting_results.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace polefit {

namespace {
// The freqs member holds angular frequencies (rad/s), while the settings and the log-spaced grids
// work in hertz. These two factors convert between them.
constexpr double csTwoPi = 6.28318530717958;
constexpr double csInvTwoPi = 0.1591549430918955;
} // namespace

// The arrays start as 1 by 1 placeholders. run_vector_fitting and the steps it calls give the
// samples, poles, residues and constants their real sizes once the port and frequency counts are
// known.
vector_fitting_analysis::vector_fitting_analysis(osprey::output::block& out, std::int32_t poles,
                                                 vector_fitting_parameters const& settings)
    : freqs(1, 1), pole_real(1, 1), pole_imag(1, 1), residue_real(1, 1), residue_imag(1, 1),
      dconsts(1, 1), element_index(1, 1), state_a(1, 1), state_b(1, 1), state_c(1, 1),
      state_d(1, 1), data_real(1, 1), data_imag(1, 1), conductance(1, 1),
      conductance_eigenvalues(1, 1), num_poles(poles), parameters(settings), block(out) {}

vector_fitting_analysis::~vector_fitting_analysis() = default;

void vector_fitting_analysis::flag_vector_fitting_error(std::string const& message) {
    std::cerr << "Vector Fitting Error: " << message << std::endl;
}

void vector_fitting_analysis::flag_vector_fitting_warning(std::string const& message) {
    std::cerr << "Vector Fitting Warning: " << message << std::endl;
}

// Returns the smallest error reached, or 1e10 when no fit was run. With full unset it is a trial:
// the iterations run and the error comes back before any output is written here. With full and
// skip both set, no fit is made, but the record is still filled with the measured data and written
// without poles.
double vector_fitting_analysis::run_vector_fitting(output_map const& outputs,
                                                   y_parameter_data& data, bool full, bool skip) {
    int const n = ports();
    int const nn = n * n;
    prfapi::fitting_results record;
    // Sized and zeroed up front because square() below leaves its target untouched when a matrix
    // does not have n by n entries, and the record then still holds nn defined values.
    record.dc.assign(static_cast<std::size_t>(nn), 0.0);
    record.dconsts.assign(static_cast<std::size_t>(nn), 0.0);
    record.delay.assign(static_cast<std::size_t>(nn), 0.0);
    record.s_dc.assign(static_cast<std::size_t>(nn), 0.0);

    num_freqs = data.num_freqs;
    freqs.resize(num_freqs);
    freqs.copy_from(data.freqs);

    double best = 1e10;
    bool fitted = false;
    if (!full && skip)
        return 1e10;
    if (full) {
        osprey::info const& run = osprey::info::instance();
        record.run_date = run.get_date_time();
        record.program_name = run.get_program_name();
        record.program_version = run.get_version();
        record.command_line = run.get_command_line();
        record.input_kind = parameters.expression_input ? 2 : 1;
        record.input_name = data.file_name;
        record.num_ports = static_cast<std::uint64_t>(n);
        record.num_frequencies = static_cast<std::uint64_t>(num_freqs);
        // Taken from data before the fit, because num_freqs grows when
        // interpolate_and_convert_matrix_to_F_vectors refines the grid. The record therefore
        // describes the samples as they were read, not the interpolated ones.
        record.frequencies.assign(data.freqs.data, data.freqs.data + num_freqs);
        auto measured = [&](dmp_matrix const& re, dmp_matrix const& im,
                            prfapi::fitting_results::entry_map& target) {
            // The n by n matrices of successive frequencies stand side by side, so entry (i, j) of
            // sample k is in column j + k * n. With two ports, entry (0, 1) of sample 3 is in
            // column 7.
            if (re.rows != n || re.cols < n * num_freqs)
                return; // an expression has no S samples
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    auto& list = target[static_cast<std::uint64_t>(i * n + j)];
                    list.reserve(static_cast<std::size_t>(num_freqs));
                    for (int k = 0; k < num_freqs; ++k)
                        list.emplace_back(re.get(i, j + k * n), im.get(i, j + k * n));
                }
        };
        measured(data.y_real, data.y_imag, record.measured_y);
        measured(data.s_real, data.s_imag, record.measured_s);
        auto square = [&](dmp_matrix const& m, std::vector<double>& target) {
            if (m.rows != n || m.cols != n)
                return;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    target[static_cast<std::size_t>(i * n + j)] = m.get(i, j);
        };
        square(data.y_dc, record.dc);
        square(data.s_dc_smith, record.s_dc);
        square(data.group_delays, record.delay);
        record.reference_impedance = data.ref_resistance;
    }
    if (!skip) {
        // The order matters here: the element count sizes the sample vectors, and
        // generate_initial_poles reads both those samples and the refined grid to place its poles.
        set_element_index();
        // The matrix is treated as symmetric, so the upper triangle with its diagonal is enough: 3
        // ports give 6 elements instead of 9.
        num_elements = n * (n + 1) / 2;
        interpolate_and_convert_matrix_to_F_vectors(data.y_real, data.y_imag);
        generate_initial_poles();
        residue_real.resize(num_elements * num_poles);
        residue_imag.resize(num_elements * num_poles);
        dconsts.resize(num_elements);

        double err = 1e10;
        // Each pass starts from the poles the previous one left in pole_real and pole_imag, so the
        // passes cannot be reordered or run independently.
        for (int k = 0; k < parameters.max_iterations;) {
            err = fit_vectors(best, outputs, full, data.ref_resistance, record, data.file_name);
            // fit_vectors returns the best error so far, so this gives up when no pass has come
            // below the limit. The limit tightens with k: 1e9 in the second pass, 1e8 in the third
            // and 1e7 from the fourth on.
            if ((err >= 1e9 && k >= 1) || (err >= 1e8 && k >= 2) || (err >= 1e7 && k >= 3))
                break;
            best = std::min(err, best);
            ++k;
        }
        block.out() << "  Fitting error with " << num_poles << " poles = " << 100.0 * err << "%"
                    << std::endl;
        fitted = true;
        if (!full)
            return best;
        // The same scale as the printed figure: 0.01 is shown as 1%.
        if (best >= 0.01)
            std::cerr << " -> not accurate -> try different number of poles!\n";
        if (check_passivity_after_fit) {
            check_passivity();
            if (!passive)
                std::cerr << "Passivity check failed! "
                          << "Fitted model might not be passive" << std::endl;
        }
    }

    if (!fitted) {
        // Nothing fitted: a model without poles (empty residue lists, zero constants), so that
        // every entry of the record is defined.
        record.num_poles = 0;
        record.poles.clear();
        for (int k = 0; k < nn; ++k)
            record.residues[static_cast<std::uint64_t>(k)];
    }
    // Reached on a full run only, with or without a fit. An output is written just when its key is
    // present in the map, and a failed write is handed to fail with the file name.
    auto const prf = outputs.find(evFittingResults);
    if (prf != outputs.end()) {
        if (fitted) {
            fraction ratio = convert_pole_residue_to_polynomial_ratio();
            for (double c : ratio.get_numerator())
                record.numerators.push_back(c);
            for (double c : ratio.get_denominator())
                record.denominators.push_back(c);
        }
        if (!record.write_result_file(prf->second))
            fail(evWriteOutput, "Error writing output file: " + prf->second);
    }
    auto const spice = outputs.find(evSpice3);
    if (spice != outputs.end() && !record.write_spice3_file(spice->second))
        fail(evWriteOutput, "Error writing output file: " + spice->second);
    return best;
}

// One iteration. The current poles give sigma, the zeros of sigma become the new poles, and the
// residues are then solved for those new poles. The resulting model is evaluated and recorded if
// it beats best. The return value is the smaller of best and the new error, but the relocated
// poles stay in place even when the error did not improve.
double vector_fitting_analysis::fit_vectors(double best, output_map const& outputs, bool full,
                                            double r0, prfapi::fitting_results& record,
                                            std::string const& name) {
    // A first sample at zero is moved to 1 rad/s, about 0.16 Hz. Since freqs itself changes, the
    // matrices and the later evaluation use the same value.
    if (freqs.data[0] == 0.0)
        freqs.data[0] = 1.0;
    int const n = ports();
    int const ns = num_freqs;
    int const np = num_poles;
    int const e_count = num_elements;
    // The matrix builders read the first num_freqs entries and apply them to every element, so a
    // weight belongs to a frequency, not to an element.
    dmp_vector weights(e_count * ns, 1);
    for (int i = 0; i < weights.size; ++i)
        weights.data[i] = 1.0;
    // Counts the elements on the first ident_band diagonals. With 4 ports and a band of 2 that is
    // 2 * 4 - 1 = 7, from 4 on the diagonal and 3 beside it. It has to equal the number of
    // elements check_diagonal accepts, since the rows of b and rhs are sized from it; the formula
    // expects a band no wider than n.
    num_ident_elements =
        ident_band == 0 ? e_count : ident_band * n - ident_band * (ident_band - 1) / 2;
    int const k_ident = num_ident_elements;

    // The matrix a holds the basis for a single element, real rows above imaginary rows, and is
    // shared by all of them. In contrast, b has a block of 2 * ns rows for each element used to
    // identify sigma.
    dmp_matrix a(2 * ns, np + 1), b(k_ident * 2 * ns, np);
    dmp_vector rhs(k_ident * 2 * ns, 1), kinds(np, 1);
    form_matrix_for_first_least_square(weights, a, b, rhs, kinds);
    dmp_vector sigma(np, 1);
    std::int32_t const solved = least_square_solver_QR(a, b, rhs, sigma);

    // The zeros go to separate vectors first because compute_zeros still reads the old poles, and
    // kinds still describes those old poles.
    dmp_vector zr(np, 1), zi(np, 1);
    compute_zeros(sigma, kinds, zr, zi);
    pole_real.copy_from(zr);
    pole_imag.copy_from(zi);
    enforce_stability();

    rhs.resize(e_count * 2 * ns);
    // The first solver scaled a in place, so its contents are no longer the basis. The next call
    // rewrites every entry from the relocated poles and also recomputes kinds, which get_residues
    // needs.
    a.resize(2 * ns, np + 1);
    form_matrix_for_second_least_square(weights, a, rhs, kinds);
    dmp_vector x((np + 1) * e_count, 1);
    least_square_solver_2(a, rhs, x);
    get_residues(x, kinds);

    // With an expression as input, the constant of element 0 is the given one rather than the
    // fitted one, and no passivity enforcement is done.
    if (parameters.expression_input)
        dconsts.data[0] = parameters.dconst;
    else
        enforce_passivity(kinds);

    dmp_vector hr(e_count * ns, 1), hi(e_count * ns, 1);
    // Evaluated after the constants and residues have had their last adjustment, so the error
    // belongs to the model that is saved.
    evaluate_transfer_functions(hr, hi);
    double err = compute_rms_error(hr, hi);
    // A penalty rather than a rejection: an error of 0.02 becomes 100.02, which loses to any
    // ordinary fit yet still beats the starting value of 1e10, so a model is recorded even if
    // nothing better turns up.
    if (solved == 0 || (parameters.passivity_level == 3 && !passive))
        err += 100.0;
    // The comparison is strict, so on a tie the earlier model stays, and an error that is not a
    // number never replaces it. On a full run the files are rewritten at each improvement and end
    // up holding the best pass.
    if (best > err) {
        record.rms_error = err;
        save_fitted_results(record);
        best = err;
        if (full) {
            auto const punch = outputs.find(evPunch);
            if (punch != outputs.end()) {
                admittance_punch_data writer(e_count, ns);
                writer.punch_admittances(freqs, data_real, data_imag, hr, hi, punch->second, np);
            }
            auto const touchstone = outputs.find(evTouchstone);
            if (touchstone != outputs.end())
                write_touchstone_file(hr, hi, r0, touchstone->second, name);
        }
    }
    return best;
}

// Numbers the upper triangle row by row; for 3 ports, row 0 gets 0, 1, 2, row 1 gets 3, 4 and row
// 2 gets 5. The conversions below and evaluate_transfer_function_at_frequency count in the same
// order on their own, so a change here must be made there too. Entries below the diagonal are not
// set.
void vector_fitting_analysis::set_element_index() {
    int const n = ports();
    element_index.resize(n, n);
    int e = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j)
            element_index.set(i, j, e++);
}

// Reads the upper triangle only, so a difference between m(i, j) and m(j, i) is lost.
void vector_fitting_analysis::convert_matrix_to_vector(dmp_matrix const& m, dmp_vector& v) const {
    int const n = ports();
    int e = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j)
            v.data[(e++) * v.stride] = m.get(i, j);
}

// The inverse of convert_matrix_to_vector: each element is written to both (i, j) and (j, i),
// which makes the result symmetric.
void vector_fitting_analysis::convert_vector_to_matrix(dmp_vector const& v, dmp_matrix& m) const {
    int const n = ports();
    int e = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            double const value = v.data[(e++) * v.stride];
            m.set(i, j, value);
            m.set(j, i, value);
        }
}

// Turns the side-by-side n by n matrices into one column per frequency with one row per element.
// The values reach out through column, so get_col has to hand back a view of the storage and not a
// copy.
void vector_fitting_analysis::reshape_matrix(dmp_matrix const& samples, dmp_matrix& out) const {
    int const n = ports();
    int const count = n > 0 ? samples.cols / n : 0;
    for (int j = 0; j < count && j < out.cols; ++j) {
        dmp_matrix view;
        view.attach(samples, 0, j * n, n, n);
        dmp_vector column;
        out.get_col(column, j);
        convert_matrix_to_vector(view, column);
    }
}

// Tells whether element e lies in the identification band. The answers are 1 and -1, both true as
// conditions, so callers must compare with 1. A band of 0 matches nothing here although it stands
// for all elements, which is why callers test ident_band first.
int vector_fitting_analysis::check_diagonal(int e) const {
    int const n = ports();
    for (int i = 0; i < n; ++i)
        for (int c = i; c < i + ident_band && c < n; ++c)
            if (static_cast<int>(element_index.get(i, c)) == e)
                return 1;
    return -1;
}

int vector_fitting_analysis::is_on_diagonal(int e) const {
    for (int i = 0; i < ports(); ++i)
        if (static_cast<int>(element_index.get(i, i)) == e)
            return 1;
    return 0;
}

namespace {

// Points to insert between two samples (hertz); 0 for a narrow gap.
int new_points_between(double f0, double f1, double min_gap, int per_decade) {
    // From 1 kHz to 10 kHz at 10 points per decade the gap is 1, m is 10, and 9 new points split
    // the gap into 10 steps, provided min_gap is below 1.
    double const gap = std::log10(f1) - std::log10(f0);
    // Written as a negated comparison so that a gap that is not a number also yields no points;
    // the test on m below works the same way.
    if (!(gap > min_gap))
        return 0;
    double const m = std::round(gap * per_decade);
    if (!(m >= 2.0))
        return 0;
    // A gap wider than the grid can hold is not refined further than this.
    return static_cast<int>(std::min(m, 1e6)) - 1;
}

} // namespace

// Adds up the same new_points_between calls that insert_new_freq_points makes. The caller sizes
// the target arrays from this total, so both must keep using the same arguments. The sum is 64
// bits wide because one gap alone can contribute 999999 points.
std::int32_t vector_fitting_analysis::calculate_number_of_new_freq_points() const {
    std::int64_t total = 0;
    for (int j = 0; j + 1 < num_freqs; ++j)
        total += new_points_between(freqs.data[j] * csInvTwoPi, freqs.data[j + 1] * csInvTwoPi,
                                    min_decade_gap, parameters.points_per_decade);
    return static_cast<std::int32_t>(std::min<std::int64_t>(total, 10000000));
}

// Builds the refined grid in ascending order, given ascending samples: every original sample is
// kept unchanged and the new points go between it and its successor. The outputs must already have
// room for all columns, as pos simply runs on across both kinds.
void vector_fitting_analysis::insert_new_freq_points(dmp_vector& new_freqs, dmp_matrix const& re,
                                                     dmp_matrix const& im, dmp_matrix& re_out,
                                                     dmp_matrix& im_out) const {
    int const rows = re.rows;
    int pos = 0;
    auto copy_sample = [&](int j) {
        for (int r = 0; r < rows; ++r) {
            re_out.set(r, pos, re.get(r, j));
            im_out.set(r, pos, im.get(r, j));
        }
        new_freqs.data[pos] = freqs.data[j];
        ++pos;
    };
    for (int j = 0; j + 1 < num_freqs; ++j) {
        copy_sample(j);
        double const f0 = freqs.data[j] * csInvTwoPi;
        double const f1 = freqs.data[j + 1] * csInvTwoPi;
        int const added = new_points_between(f0, f1, min_decade_gap, parameters.points_per_decade);
        if (added == 0)
            continue;
        // The two extra places hold the end points f0 and f1. They are original samples that
        // copy_sample handles, so the loop below uses grid entries 1 to added.
        dmp_vector grid(added + 2, 1);
        generate_log_spaced_vectors(grid, std::log10(f0), std::log10(f1));
        dmp_vector a, b, out(rows, 1), out_i(rows, 1), ai, bi;
        re.get_col(a, j);
        re.get_col(b, j + 1);
        im.get_col(ai, j);
        im.get_col(bi, j + 1);
        for (int i = 1; i <= added; ++i) {
            double const h = grid.data[i];
            // The new points are evenly spaced in the logarithm of the frequency, but the values
            // between them follow a straight line in the frequency itself.
            do_linear_interpolation(f0, a, f1, b, h, out);
            do_linear_interpolation(f0, ai, f1, bi, h, out_i);
            for (int r = 0; r < rows; ++r) {
                re_out.set(r, pos, out.data[r]);
                im_out.set(r, pos, out_i.data[r]);
            }
            new_freqs.data[pos] = h * csTwoPi;
            ++pos;
        }
    }
    // The loop copies the sample at the start of each gap, so the last sample still has to be
    // added.
    if (num_freqs > 0)
        copy_sample(num_freqs - 1);
}

// The limits are exponents: a = 0, b = 3 and four entries give 1, 10, 100, 1000. With a single
// entry the second assignment wins and the result is 10 to the power b.
void vector_fitting_analysis::generate_log_spaced_vectors(dmp_vector& v, double a, double b) {
    int const len = v.size;
    if (len <= 0)
        return;
    v.data[0] = std::pow(10.0, a);
    v.data[(len - 1) * v.stride] = std::pow(10.0, b);
    for (int i = 1; i + 1 < len; ++i)
        v.data[i * v.stride] = std::pow(10.0, a + i * (b - a) / (len - 1));
}

void vector_fitting_analysis::do_linear_interpolation(double x1, dmp_vector const& a, double x2,
                                                      dmp_vector const& b, double x,
                                                      dmp_vector& out) {
    // The weight of a, which is 1 at x1 and 0 at x2. For x1 = 1, x2 = 3 and x = 1.5 it is 0.75.
    // The two positions must differ.
    double const t = (x - x2) / (x1 - x2);
    for (int i = 0; i < out.size; ++i)
        out.data[i * out.stride] = t * a.data[i * a.stride] + (1.0 - t) * b.data[i * b.stride];
}

void vector_fitting_analysis::interpolate_and_convert_matrix_to_F_vectors(dmp_matrix const& yre,
                                                                          dmp_matrix const& yim) {
    int const e_count = num_elements;
    dmp_matrix re(e_count, num_freqs), im(e_count, num_freqs);
    reshape_matrix(yre, re);
    reshape_matrix(yim, im);
    dmp_matrix* use_re = &re;
    dmp_matrix* use_im = &im;
    dmp_matrix re2, im2;
    // Samples from an expression are used as they are; other input has its wide gaps filled first.
    if (!parameters.expression_input) {
        int const m = calculate_number_of_new_freq_points();
        if (m > 0) {
            int const total = num_freqs + m;
            re2.resize(e_count, total);
            im2.resize(e_count, total);
            dmp_vector grid(total, 1);
            insert_new_freq_points(grid, re, im, re2, im2);
            freqs.resize(total);
            freqs.copy_from(grid);
            use_re = &re2;
            use_im = &im2;
        }
        // From here on num_freqs counts the refined grid, and every later loop and array size
        // depends on that.
        num_freqs += m;
    }
    int const ns = num_freqs;
    data_real.resize(e_count * ns);
    data_imag.resize(e_count * ns);
    for (int e = 0; e < e_count; ++e)
        for (int j = 0; j < ns; ++j) {
            // Stored element by element, with all frequencies of one element contiguous.
            // evaluate_transfer_functions uses the same layout, so the two can be subtracted index
            // by index.
            data_real.data[e * ns + j] = use_re->get(e, j);
            data_imag.data[e * ns + j] = use_im->get(e, j);
        }
    // The error window is the half-open range from rms_first to rms_end. For samples at 1, 10, 100
    // and 1000 Hz and limits of 5 and 200 Hz, it runs from 1 to 3 and covers 10 and 100 Hz. A
    // limit that no sample satisfies leaves its side of the window fully open.
    double const w_lo = csTwoPi * parameters.rms_fmin;
    double const w_hi = csTwoPi * parameters.rms_fmax;
    rms_first = 0;
    if (ns > 0 && freqs.data[0] < w_lo)
        for (int j = 0; j < ns; ++j)
            if (freqs.data[j] >= w_lo) {
                rms_first = j;
                break;
            }
    rms_end = ns;
    if (ns > 0 && freqs.data[ns - 1] > w_hi) {
        for (int j = ns - 1; j >= 0; --j)
            if (freqs.data[j] <= w_hi) {
                rms_end = j + 1;
                break;
            }
    }
}

// Finds where the response first bends. It takes the element with the largest magnitude at the
// first sample, draws a line through its first two samples and returns the first index that is
// more than 20% off that line, or ns if there is none. Magnitudes 10 and 9 at 1 and 2 Hz predict 8
// at 3 Hz; a measured 6 is 25% off, so index 2 is returned.
std::int32_t vector_fitting_analysis::find_first_pole() const {
    int const ns = num_freqs;
    int best_e = 0;
    double m0 = 0.0;
    for (int e = 0; e < num_elements; ++e) {
        double const mag = std::hypot(data_real.data[e * ns], data_imag.data[e * ns]);
        if (mag > m0) {
            m0 = mag;
            best_e = e;
        }
    }
    if (ns <= 2)
        return 2;
    auto mag = [&](int j) {
        return std::hypot(data_real.data[best_e * ns + j], data_imag.data[best_e * ns + j]);
    };
    auto f = [&](int j) { return freqs.data[j] / csTwoPi; };
    double const m1 = mag(1);
    double const slope = (m1 - m0) / (f(1) - f(0));
    for (int j = 2; j < ns; ++j) {
        double const predicted = m1 + slope * (f(j) - f(1));
        // With a predicted value of zero no ratio exists, so the magnitude itself is compared with
        // the limit.
        double const deviation =
            predicted != 0.0 ? std::fabs((mag(j) - predicted) / predicted) : mag(j);
        if (deviation > 0.2)
            return j;
    }
    return ns;
}

void vector_fitting_analysis::generate_initial_poles() {
    int const np = num_poles;
    int const ns = num_freqs;
    pole_real.resize(np);
    pole_imag.resize(np);
    if (ns <= 0)
        return;
    int const b = find_first_pole();
    // Complex poles come in pairs, so they need an even count; they also need a bend found before
    // the last two samples. Otherwise the start poles are real.
    complex_start_poles = (np % 2 == 0) && b < ns - 2;
    double const f_hi = freqs.data[ns - 1] / csTwoPi;
    double const f_lo = b < ns - 2 ? freqs.data[b] / csTwoPi : freqs.data[0] / csTwoPi;
    // The poles spread one decade beyond the data on either side. With a bend at 1 MHz and a last
    // sample at 1 GHz, they run from 100 kHz to 10 GHz.
    double const lo = std::log10(f_lo) - 1.0;
    double const hi = std::log10(f_hi) + 1.0;
    if (complex_start_poles) {
        dmp_vector f(np / 2, 1);
        generate_log_spaced_vectors(f, lo, hi);
        for (int m = 0; m < np / 2; ++m) {
            double const beta = f.data[m] * csTwoPi;
            // The real part is 1% of the imaginary part and negative, which gives a lightly
            // damped, stable pair. The two conjugates must be neighbours because
            // calculate_complex_pole_index pairs slot k with k + 1.
            pole_real.data[2 * m] = -0.01 * beta;
            pole_imag.data[2 * m] = beta;
            pole_real.data[2 * m + 1] = -0.01 * beta;
            pole_imag.data[2 * m + 1] = -beta;
        }
    } else {
        dmp_vector f(np, 1);
        generate_log_spaced_vectors(f, lo, hi);
        for (int m = 0; m < np; ++m) {
            pole_real.data[m] = -f.data[m];
            pole_imag.data[m] = 0.0;
        }
    }
}

// Sums d and residue / (jw - pole) over the poles in real arithmetic. A pole with zero real part
// exactly at w would make den zero. For a pole at -1 with residue 1 and d = 0, the value at w = 0
// is 1.
void vector_fitting_analysis::EvalFs(double w, double const* rr, double const* ri, double d,
                                     double& re, double& im) const {
    re = d;
    im = 0.0;
    for (int k = 0; k < num_poles; ++k) {
        double const a = pole_real.data[k];
        double const b = pole_imag.data[k];
        double const den = (w - b) * (w - b) + a * a;
        re += rr[k] * (-a / den) - ri[k] * (b - w) / den;
        im += rr[k] * (b - w) / den - ri[k] * a / den;
    }
}

// The basis function 1 / (jw - p) split into its parts. For p = -1 and w = 1, den is 2 and the
// result is 0.5 - 0.5j.
void vector_fitting_analysis::get_real_imag_of_s(double w, double pr, double pi, double& re,
                                                 double& im) {
    double const den = (w - pi) * (w - pi) + pr * pr;
    re = -pr / den;
    im = (pi - w) / den;
}

void vector_fitting_analysis::get_real_imag_of_ks(double w, double pr, double pi, double rr,
                                                  double ri, double& re, double& im) {
    double sr = 0.0, si = 0.0;
    get_real_imag_of_s(w, pr, pi, sr, si);
    re = rr * sr - ri * si;
    im = rr * si + ri * sr;
}

void vector_fitting_analysis::evaluate_transfer_functions(dmp_vector& re, dmp_vector& im) const {
    int const ns = num_freqs;
    for (int e = 0; e < num_elements; ++e)
        for (int j = 0; j < ns; ++j)
            EvalFs(freqs.data[j], residue_real.data + e * num_poles,
                   residue_imag.data + e * num_poles, dconsts.data[e], re.data[e * ns + j],
                   im.data[e * ns + j]);
}

void vector_fitting_analysis::evaluate_transfer_function_at_frequency(dmp_matrix& re,
                                                                      dmp_matrix& im,
                                                                      double w) const {
    int const n = ports();
    int e = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j, ++e) {
            double hr = 0.0, hi = 0.0;
            EvalFs(w, residue_real.data + e * num_poles, residue_imag.data + e * num_poles,
                   dconsts.data[e], hr, hi);
            re.set(i, j, hr);
            re.set(j, i, hr);
            im.set(i, j, hi);
            im.set(j, i, hi);
        }
}

double vector_fitting_analysis::compute_rms_error(dmp_vector const& re,
                                                  dmp_vector const& im) const {
    int const ns = num_freqs;
    double sum = 0.0;
    for (int e = 0; e < num_elements; ++e)
        for (int j = rms_first; j < rms_end; ++j) {
            int const i = e * ns + j;
            double const dr = data_real.data[i] - re.data[i];
            double const di = data_imag.data[i] - im.data[i];
            sum += dr * dr + di * di;
        }
    return std::sqrt(sum) / std::sqrt(static_cast<double>(num_elements) * ns);
}

} // namespace polefit
