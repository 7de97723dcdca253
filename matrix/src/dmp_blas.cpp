#include "dmp_blas.h"

#include <osprey/platform/dynamic_library.h>

#include <stdexcept>
#include <string>

// The sonames of the libraries the build found, set by the build from the libraries themselves.
#ifndef VOLTAIC_LAPACKE_SONAME
#error "VOLTAIC_LAPACKE_SONAME must name the LAPACKE shared library"
#endif
#ifndef VOLTAIC_OPENBLAS_SONAME
#error "VOLTAIC_OPENBLAS_SONAME must name the OpenBLAS shared library"
#endif

namespace voltaic::matrix::dmp_detail {

namespace {

void open_library(osprey::platform::dynamic_library& library, char const* name) {
    if (!library.open(name))
        throw std::runtime_error(std::string("The dense matrix routines need the shared library ") +
                                 name + ", which cannot be loaded: " + library.error());
}

template <class Entry>
void take(osprey::platform::dynamic_library const& library, char const* library_name,
          char const* name, Entry& entry) {
    void* address = library.symbol(name);
    if (address == nullptr)
        throw std::runtime_error(std::string("The shared library ") + library_name +
                                 " has no entry " + name +
                                 ", which the dense matrix routines need");
    entry = reinterpret_cast<Entry>(address);
}

// The libraries stay open for the life of the process: their entries are kept.
struct loaded_libraries {
    osprey::platform::dynamic_library openblas;
    osprey::platform::dynamic_library lapacke;
    dense_entries entries{};

    loaded_libraries() {
        // OpenBLAS first, so that LAPACKE's own LAPACK and BLAS calls are served by the library
        // loaded here, as when both are linked.
        open_library(openblas, VOLTAIC_OPENBLAS_SONAME);
        open_library(lapacke, VOLTAIC_LAPACKE_SONAME);
        auto const blas = [&](char const* name, auto& entry) {
            take(openblas, VOLTAIC_OPENBLAS_SONAME, name, entry);
        };
        auto const lapack = [&](char const* name, auto& entry) {
            take(lapacke, VOLTAIC_LAPACKE_SONAME, name, entry);
        };
        dense_entries& e = entries;
        lapack("LAPACKE_dgetrf", e.dgetrf);
        lapack("LAPACKE_dgetrs", e.dgetrs);
        lapack("LAPACKE_dgesv", e.dgesv);
        lapack("LAPACKE_dgetri", e.dgetri);
        lapack("LAPACKE_dgeqrf", e.dgeqrf);
        lapack("LAPACKE_dorgqr", e.dorgqr);
        lapack("LAPACKE_dgeevx", e.dgeevx);
        lapack("LAPACKE_dggevx", e.dggevx);
        lapack("LAPACKE_dsyevx", e.dsyevx);
        lapack("LAPACKE_dsyevd", e.dsyevd);
        lapack("LAPACKE_zgetrf", e.zgetrf);
        lapack("LAPACKE_zgetrs", e.zgetrs);
        lapack("LAPACKE_zgesv", e.zgesv);
        blas("daxpy_", e.daxpy);
        blas("dcopy_", e.dcopy);
        blas("ddot_", e.ddot);
        blas("dnrm2_", e.dnrm2);
        blas("dscal_", e.dscal);
        blas("dgemm_", e.dgemm);
        blas("dgemv_", e.dgemv);
        blas("zgemm_", e.zgemm);
        blas("zgemv_", e.zgemv);
        decltype(&::openblas_set_num_threads) set_threads = nullptr;
        blas("openblas_set_num_threads", set_threads);
        set_threads(1);
    }
};

} // namespace

dense_entries const& dense() {
    // A failed load throws out of the initialisation, so the next call tries again.
    static loaded_libraries const libraries;
    return libraries.entries;
}

} // namespace voltaic::matrix::dmp_detail
