// Eigenvalues of the dense real matrix and of dense pencils (LAPACK's expert drivers).
#include "voltaic/matrix/dmp_matrix.h"

#include "dmp_blas.h"

#include "voltaic/matrix/dmp_vector.h"

#include <cmath>
#include <vector>

namespace voltaic::matrix {

namespace {

// The eigenvalue outputs go through a contiguous buffer, then into the caller's vector with
// its own stride; a vector without storage gets some.
void store(dmp_vector& v, const std::vector<double>& values, int count) {
    // A vector that already has storage is not resized, so it must have room for count entries at
    // its stride.
    if (v.data == nullptr && count > 0)
        v.resize(count);
    for (int i = 0; i < count; ++i)
        v.data[i * v.stride] = values[static_cast<std::size_t>(i)];
}

// Finite generalised eigenvalues: beta clearly non-zero against alpha.
bool finite(double ar, double ai, double beta) {
    // With alpha 1, a beta of 1e-15 is below the limit of 1e-14 and counts as infinite. The strict
    // comparison also rejects the undefined case of alpha and beta both zero, while alpha 0 with a
    // non-zero beta is kept as eigenvalue 0.
    return std::fabs(beta) > 1e-14 * (std::fabs(ar) + std::fabs(ai));
}

// Eigenvalue j is wr[j] + i wi[j]; info is LAPACK's return code and stays 0 for an empty matrix.
struct geev_result {
    std::vector<double> wr, wi;
    int info = 0;
};

// dgeevx on a (n = rows), right eigenvectors into vr when given.
geev_result geevx(dmp_matrix& a, char balanc, dmp_matrix* vr) {
    const int n = a.rows;
    geev_result out;
    out.wr.assign(static_cast<std::size_t>(n), 0.0);
    out.wi.assign(static_cast<std::size_t>(n), 0.0);
    if (n <= 0)
        return out;
    std::vector<double> scale(static_cast<std::size_t>(n), 0.0), rconde(scale), rcondv(scale);
    // Vectors that are not requested are not referenced, but LAPACK still wants a leading
    // dimension of at least 1, so a single double stands in for them.
    double dummy_l = 0.0, dummy_r = 0.0, abnrm = 0.0;
    int ilo = 0, ihi = 0;
    // The driver overwrites a. Nothing here sizes vr, so the caller must pass it with room for n
    // by n entries.
    out.info = dmp_detail::dense().dgeevx(
        LAPACK_COL_MAJOR, balanc, 'N', vr != nullptr ? 'V' : 'N', 'N', n, a.data, a.ld,
        out.wr.data(), out.wi.data(), &dummy_l, 1, vr != nullptr ? vr->data : &dummy_r,
        vr != nullptr ? vr->ld : 1, &ilo, &ihi, scale.data(), &abnrm, rconde.data(), rcondv.data());
    return out;
}

// Eigenvalue j is (ar[j] + i ai[j]) / beta[j]. The parts stay separate because beta may be zero
// for a singular second matrix.
struct ggev_result {
    std::vector<double> ar, ai, beta;
    int info = 0;
};

ggev_result ggevx(dmp_matrix& a, const dmp_matrix& b, dmp_matrix* vr, char balanc = 'b') {
    const int n = a.rows;
    ggev_result out;
    out.ar.assign(static_cast<std::size_t>(n), 0.0);
    out.ai = out.beta = out.ar;
    if (n <= 0)
        return out;
    std::vector<double> lscale(static_cast<std::size_t>(n), 0.0), rscale(lscale), rconde(lscale),
        rcondv(lscale);
    double dummy_l = 0.0, dummy_r = 0.0, abnrm = 0.0, bbnrm = 0.0;
    int ilo = 0, ihi = 0;
    // b's storage is overwritten by the QZ iteration, as the pencil's second matrix always is.
    out.info = dmp_detail::dense().dggevx(
        LAPACK_COL_MAJOR, balanc, 'n', vr != nullptr ? 'v' : 'n', 'n', n, a.data, a.ld, b.data,
        b.ld, out.ar.data(), out.ai.data(), out.beta.data(), &dummy_l, 1,
        vr != nullptr ? vr->data : &dummy_r, vr != nullptr ? vr->ld : 1, &ilo, &ihi, lscale.data(),
        rscale.data(), &abnrm, &bbnrm, rconde.data(), rcondv.data());
    return out;
}

// The finite eigenvalues, compacted to the front of re and im (whose size becomes their
// number); with v, each kept eigenvector moves to its eigenvalue's position and v's cols
// becomes the number kept.
void keep_finite(const ggev_result& r, dmp_vector& re, dmp_vector& im, dmp_matrix* v) {
    std::vector<double> kr, ki;
    const int one = 1;
    for (std::size_t j = 0; j < r.ar.size(); ++j) {
        if (!finite(r.ar[j], r.ai[j], r.beta[j]))
            continue;
        // The target is never to the right of the source, so no column is overwritten before it
        // has been read. If columns 0 and 2 of three are finite, column 2 moves to position 1 and
        // two are kept.
        const auto to = static_cast<int>(kr.size());
        if (v != nullptr && to != static_cast<int>(j) && v->rows > 0)
            dmp_detail::dense().dcopy(&v->rows, v->data + static_cast<int>(j) * v->ld, &one,
                                      v->data + to * v->ld, &one);
        // The test above has ruled out a zero beta.
        kr.push_back(r.ar[j] / r.beta[j]);
        ki.push_back(r.ai[j] / r.beta[j]);
    }
    const int kept = static_cast<int>(kr.size());
    store(re, kr, kept);
    store(im, ki, kept);
    // The sizes shrink only after the values are stored; storage that was larger stays allocated.
    re.size = im.size = kept;
    if (v != nullptr)
        v->cols = kept;
}

} // namespace

// The matrix is used as LAPACK's workspace, so its entries are lost.
int dmp_matrix::calculate_eig_value(dmp_vector& wr, dmp_vector& wi) {
    geev_result r = geevx(*this, 'N', nullptr);
    store(wr, r.wr, rows);
    store(wi, r.wi, rows);
    return info = r.info;
}

int dmp_matrix::calculate_eig_value(std::vector<std::complex<double>>& out) {
    geev_result r = geevx(*this, 'N', nullptr);
    if (r.info == 0)
        for (std::size_t j = 0; j < r.wr.size(); ++j)
            if (r.wr[j] * r.wr[j] + r.wi[j] * r.wi[j] > 9.999999999999999e-33)
                out.emplace_back(r.wr[j], r.wi[j]);
    return info = r.info;
}

int dmp_matrix::calculate_eig_value_vector(dmp_matrix& v, dmp_vector& wr, dmp_vector& wi) {
    // 'B' both permutes and scales. A complex pair comes back as two real columns, real part
    // first, the layout that the dmp_cmplx_matrix constructor unpacks.
    geev_result r = geevx(*this, 'B', &v);
    store(wr, r.wr, rows);
    store(wi, r.wi, rows);
    return info = r.info;
}

int dmp_matrix::calculate_sym_eig_value(dmp_vector& w) {
    const int n = rows;
    if (n <= 0)
        return info = 0;
    std::vector<double> values(static_cast<std::size_t>(n), 0.0);
    std::vector<int> ifail(static_cast<std::size_t>(n), 0);
    int found = 0;
    double dummy_z = 0.0;
    // Only the upper triangle is read, and the matrix is overwritten. With range 'A' the four
    // zeros for the value and index bounds are ignored; 1e-6 is the absolute tolerance on the
    // eigenvalues.
    info = dmp_detail::dense().dsyevx(LAPACK_COL_MAJOR, 'N', 'A', 'U', n, data, ld, 0.0, 0.0, 0, 0,
                                      1e-6, &found, values.data(), &dummy_z, 1, ifail.data());
    store(w, values, found);
    return info;
}

int dmp_matrix::calculate_sym_eig_vector(dmp_matrix& v, dmp_vector& w) const {
    const int n = rows;
    if (v.rows != n || v.cols != n || v.data == nullptr)
        v.resize(n, n);
    if (n <= 0)
        return 0;
    // dsyevd replaces its input with the eigenvectors, so it works on the copy in v and this
    // matrix stays intact. Being const, the method returns the code without recording it in info.
    v.copy_from(*this);
    std::vector<double> values(static_cast<std::size_t>(n), 0.0);
    const int result =
        dmp_detail::dense().dsyevd(LAPACK_COL_MAJOR, 'V', 'U', n, v.data, v.ld, values.data());
    store(w, values, n);
    return result;
}

// Both this matrix and b are overwritten, although b is passed as const.
int dmp_matrix::calculate_qz_eig_value(const dmp_matrix& b, dmp_vector& re, dmp_vector& im) {
    ggev_result r = ggevx(*this, b, nullptr);
    keep_finite(r, re, im, nullptr);
    return info = r.info;
}

int dmp_matrix::calculate_qz_eig_value(const dmp_matrix& b, std::vector<std::complex<double>>& out,
                                       bool balance) {
    ggev_result r = ggevx(*this, b, nullptr, balance ? 'b' : 'n');
    // Finite eigenvalues are appended without a test for zero ones, unlike the standard problem's
    // vector overload.
    for (std::size_t j = 0; j < r.ar.size(); ++j)
        if (finite(r.ar[j], r.ai[j], r.beta[j]))
            out.emplace_back(r.ar[j] / r.beta[j], r.ai[j] / r.beta[j]);
    return info = r.info;
}

int dmp_matrix::calculate_qz_eig_value_vector(const dmp_matrix& b, dmp_vector& re, dmp_vector& im,
                                              dmp_matrix& v) {
    // v must have room for n by n vectors on entry, even though keep_finite may then reduce its
    // cols.
    ggev_result r = ggevx(*this, b, &v);
    keep_finite(r, re, im, &v);
    return info = r.info;
}

} // namespace voltaic::matrix
