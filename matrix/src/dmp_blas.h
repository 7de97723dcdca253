// Private: the BLAS routines of the dense classes (Fortran calling convention: every
// argument by address) and the LAPACKE declarations with std::complex as the complex type.
// OpenBLAS's own header clashes with LAPACK's, so the few BLAS routines used are declared
// here. The declarations only give the entries' types: the libraries are loaded when the
// first dense routine runs (see dense()).
#pragma once

#include <complex>

#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <lapacke.h>

extern "C" {
void daxpy_(const int* n, const double* a, const double* x, const int* incx, double* y,
            const int* incy);
void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy);
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
double dnrm2_(const int* n, const double* x, const int* incx);
void dscal_(const int* n, const double* a, double* x, const int* incx);
void dgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc);
void dgemv_(const char* t, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy);
void zgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k,
            const std::complex<double>* alpha, const std::complex<double>* a, const int* lda,
            const std::complex<double>* b, const int* ldb, const std::complex<double>* beta,
            std::complex<double>* c, const int* ldc);
void zgemv_(const char* t, const int* m, const int* n, const std::complex<double>* alpha,
            const std::complex<double>* a, const int* lda, const std::complex<double>* x,
            const int* incx, const std::complex<double>* beta, std::complex<double>* y,
            const int* incy);
void openblas_set_num_threads(int threads);
}

namespace voltaic::matrix::dmp_detail {

// The LAPACKE and BLAS entries the dense classes call. LAPACKE on OpenBLAS is loaded when a
// dense routine first runs, not with this library: binding their many symbols was about a
// fifth of the start of every run, and most runs never call a dense routine.
struct dense_entries {
    decltype(&::LAPACKE_dgetrf) dgetrf;
    decltype(&::LAPACKE_dgetrs) dgetrs;
    decltype(&::LAPACKE_dgesv) dgesv;
    decltype(&::LAPACKE_dgetri) dgetri;
    decltype(&::LAPACKE_dgeqrf) dgeqrf;
    decltype(&::LAPACKE_dorgqr) dorgqr;
    decltype(&::LAPACKE_dgeevx) dgeevx;
    decltype(&::LAPACKE_dggevx) dggevx;
    decltype(&::LAPACKE_dsyevx) dsyevx;
    decltype(&::LAPACKE_dsyevd) dsyevd;
    decltype(&::LAPACKE_zgetrf) zgetrf;
    decltype(&::LAPACKE_zgetrs) zgetrs;
    decltype(&::LAPACKE_zgesv) zgesv;
    decltype(&::daxpy_) daxpy;
    decltype(&::dcopy_) dcopy;
    decltype(&::ddot_) ddot;
    decltype(&::dnrm2_) dnrm2;
    decltype(&::dscal_) dscal;
    decltype(&::dgemm_) dgemm;
    decltype(&::dgemv_) dgemv;
    decltype(&::zgemm_) zgemm;
    decltype(&::zgemv_) zgemv;
};

// The entries, loaded on the first call (thread safe). OpenBLAS starts its own thread pool;
// the dense work runs inside the task scheduler's workers, so BLAS is set to one thread as it
// loads. Throws std::runtime_error naming the library or entry when one is missing.
dense_entries const& dense();

} // namespace voltaic::matrix::dmp_detail
