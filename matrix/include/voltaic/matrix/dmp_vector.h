// voltaic::matrix::dmp_vector: a dense real vector with a stride, owning its storage or
// viewing part of another vector or a row or column of a dense matrix.
#pragma once

#include "voltaic/matrix/export.h"

// Entry i lies at data[i * stride]. A view shares its parent's storage and never frees it;
// the parent must outlive it. The public fields may be set directly (a caller may release an
// owned storage and install its own). Dimension mismatches are the caller's responsibility.

namespace voltaic::matrix {

class VOLTAIC_MATRIX_API dmp_vector {
public:
    // Empty: size 0, no storage.
    dmp_vector();
    // Owned, zero-filled storage of n * stride doubles.
    dmp_vector(int n, int stride);
    // Views of v from entry off to the end, and of n entries from off.
    dmp_vector(const dmp_vector& v, int off);
    dmp_vector(const dmp_vector& v, int off, int n);
    dmp_vector(const dmp_vector&) = delete;
    dmp_vector& operator=(const dmp_vector&) = delete;
    ~dmp_vector();

    // Frees owned storage and allocates n * stride zero-filled doubles; the old contents are lost.
    void resize(int n, int stride = 1);
    // Turns this vector into a view of n entries at p with the given stride (owned storage is
    // freed first).
    void view(double* p, int n, int stride);

    // Copies size entries from v, each vector stepping by its own stride.
    void copy_from(const dmp_vector& v);
    void copy_from_array(const double* p);
    void copy_to_array(double* p) const;
    void scale(double x);
    // this += a v.
    void scale_add(const dmp_vector& v, double a);
    void add(const dmp_vector& v);
    void sub(const dmp_vector& v);
    void add_single(int i, double x) { data[i * stride] += x; }
    // Element-wise product in place.
    void mult(const dmp_vector& v);
    // Sum over entries a..b-1 of this * v; of this squared.
    [[nodiscard]] double part_product(const dmp_vector& v, int a, int b) const;
    [[nodiscard]] double part_product(int a, int b) const;
    // The first smallest (largest) entry and its index; index -1 for an empty vector.
    void find_min(double* value, int* index) const;
    void find_max(double* value, int* index) const;
    [[nodiscard]] double norm2() const;
    // Divides by norm2() (no test for a zero norm).
    void normalize();
    // This vector holds real parts, im the imaginary parts: scaled to unit 2-norm with its
    // largest entry made real and positive.
    void normalize_complex(dmp_vector& im);
    // One entry per line to standard output, or into a new file with 16 digits.
    void print() const;
    void print(const char* path) const;

    int size = 0;
    int stride = 1;
    double* data = nullptr;
    bool owns_data = false;

private:
    void release();
};

} // namespace voltaic::matrix
