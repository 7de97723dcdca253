// polefit::DMPvector: a light handle on a run of doubles with a stride, owning its buffer or
// viewing a row or column of a DMPmatrix or part of another vector. Preconditions are checked
// in every build: a failed one prints its condition with "Vector Fitting Error:" and ends the
// run with code 24. A vector that others view cannot be released or reallocated (the same
// check), so a view never outlives its storage.
#pragma once

#include "polefit/export.h"

#include <cstdint>
#include <istream>
#include <ostream>

namespace polefit {

class POLEFIT_API DMPvector {
public:
    DMPvector() = default;
    explicit DMPvector(int n);
    DMPvector(int n, int dim);
    DMPvector(DMPvector const&) = delete;
    DMPvector& operator=(DMPvector const&) = delete;
    ~DMPvector();

    void freemem();
    void calloc(int n);
    void realloc(int n);
    void init(int n, int dim);
    [[noreturn]] static void vector_error(char const* message);
    static void vector_warning(char const* message);

    [[nodiscard]] double get(int i) const;
    void set(int i, double value);
    void setall(double value);
    void vector_fscanf(std::istream& in);
    void vector_fprintf(std::ostream& out) const;
    void vector_printf() const;
    void copytoArray(double* destination) const;
    void copyfromArray(double const* source);
    // target becomes a view of n elements from storage position start.
    void subvector(DMPvector& target, int start, int n);

    void copyfrom(DMPvector const& a);
    void scale_add(DMPvector* a, double x);
    void scale(double x);
    void add(DMPvector& rhs);
    void sub(DMPvector& rhs);
    void mul(DMPvector& rhs);
    [[nodiscard]] double part_product(DMPvector& a, int i1, int i2) const;
    [[nodiscard]] double part_product(int i1, int i2) const;
    [[nodiscard]] double sum() const;
    void min(double* value, int* index) const;
    void max(double* value, int* index) const;
    void normalize() {}
    // This vector (real parts) and im (imaginary parts) scaled to unit 2-norm with the element
    // of largest modulus made real and positive; both of stride 1. An all-zero pair is left.
    void normalize_complex(DMPvector& im);

    static double product(double const* x, double const* y, int incx, int incy, int start, int end);
    static void addequal(double* x, double const* y, int incx, int incy, int n);
    static void addequal(double* x, double const* y, int incx, int incy, int n, double alpha);
    static void subequal(double* x, double const* y, int incx, int incy, int n);
    static void mulequal(double* x, double const* y, int incx, int incy, int n);
    static void mulequal(double* x, double alpha, int incx, int n);
    static void copy(double* x, double const* y, int incx, int incy, int n);

    // Makes this (non-owning) vector a view of n elements at p with the given stride, counted
    // as a view of the owner's storage (views_ of the owner).
    void attach_view(double* p, int n, int stride, int* owner_views);

    std::int32_t obSize = 0;
    std::int32_t obStride = 0;
    double* obDataPtr = nullptr;
    std::int32_t obOwner = 0;

private:
    void release_view();
    void refuse_while_viewed(char const* where) const;
    int views_ = 0;               // live views of this vector's own storage
    int* parent_views_ = nullptr; // the counter of the storage this vector views
};

} // namespace polefit
