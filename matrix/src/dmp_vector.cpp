/*
 * Holds a strided run of doubles, either allocated here or borrowed from elsewhere, with element i
 * at data[i * stride]. Copies, scaling, sums, dot products and norms go to BLAS, and the rest
 * loops over the elements directly. In operations on two vectors this vector's size or the given
 * range sets the length, so the other one must reach at least as far. Resizing or taking a view
 * first releases the storage held before.
 */
#include "voltaic/matrix/dmp_vector.h"

#include "dmp_blas.h"

#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>

namespace voltaic::matrix {

dmp_vector::dmp_vector() = default;

dmp_vector::dmp_vector(int n, int stride_) {
    resize(n, stride_);
}

// Shares the elements of v from off to its end, so v's storage must outlive this vector. Offsets
// count elements, not doubles: off = 3 with stride 2 starts 6 doubles in.
dmp_vector::dmp_vector(const dmp_vector& v, int off)
    : size(v.size - off), stride(v.stride), data(v.data + off * v.stride) {}

dmp_vector::dmp_vector(const dmp_vector& v, int off, int n)
    : size(n), stride(v.stride), data(v.data + off * v.stride) {}

dmp_vector::~dmp_vector() {
    release();
}

void dmp_vector::release() {
    if (owns_data)
        delete[] data;
    // Clearing the pointer and the flag makes a second release harmless. Size and stride keep
    // their old values, so the callers set them.
    data = nullptr;
    owns_data = false;
}

// Old contents are not carried over. A count below 1 gives an empty vector without storage, and a
// stride below 1 becomes 1.
void dmp_vector::resize(int n, int stride_) {
    release();
    size = n > 0 ? n : 0;
    stride = stride_ > 0 ? stride_ : 1;
    if (size > 0) {
        // The gaps between strided elements are allocated too, and all of it starts at zero.
        // Widening before the product keeps it from overflowing an int.
        data = new double[static_cast<std::size_t>(size) * static_cast<std::size_t>(stride)]();
        owns_data = true;
    }
}

// Borrows p without taking ownership; the count and stride are used as given. p must not point
// into storage this vector owns, since that is freed first.
void dmp_vector::view(double* p, int n, int stride_) {
    release();
    data = p;
    size = n;
    stride = stride_;
}

// Fills the existing elements and does not resize, so set the size beforehand.
void dmp_vector::copy_from(const dmp_vector& v) {
    if (size > 0)
        dmp_detail::dense().dcopy(&size, v.data, &v.stride, data, &stride);
}

void dmp_vector::copy_from_array(const double* p) {
    const int one = 1;
    if (size > 0)
        dmp_detail::dense().dcopy(&size, p, &one, data, &stride);
}

void dmp_vector::copy_to_array(double* p) const {
    const int one = 1;
    if (size > 0)
        dmp_detail::dense().dcopy(&size, data, &stride, p, &one);
}

void dmp_vector::scale(double x) {
    if (size > 0)
        dmp_detail::dense().dscal(&size, &x, data, &stride);
}

void dmp_vector::scale_add(const dmp_vector& v, double a) {
    if (size > 0)
        dmp_detail::dense().daxpy(&size, &a, v.data, &v.stride, data, &stride);
}

void dmp_vector::add(const dmp_vector& v) {
    scale_add(v, 1.0);
}

void dmp_vector::sub(const dmp_vector& v) {
    scale_add(v, -1.0);
}

void dmp_vector::mult(const dmp_vector& v) {
    for (int i = 0; i < size; ++i)
        data[i * stride] *= v.data[i * v.stride];
}

// Sums over the half-open range from a to b: a = 2, b = 5 takes elements 2, 3 and 4. An empty or
// reversed range gives 0.
double dmp_vector::part_product(const dmp_vector& v, int a, int b) const {
    const int n = b - a;
    if (n <= 0)
        return 0.0;
    return dmp_detail::dense().ddot(&n, data + a * stride, &stride, v.data + a * v.stride,
                                    &v.stride);
}

double dmp_vector::part_product(int a, int b) const {
    return part_product(*this, a, b);
}

// An empty vector gives index -1 and leaves *value untouched. The strict comparison keeps the
// first of equal elements; find_max works the same way.
void dmp_vector::find_min(double* value, int* index) const {
    *index = -1;
    for (int i = 0; i < size; ++i)
        if (*index < 0 || data[i * stride] < *value) {
            *value = data[i * stride];
            *index = i;
        }
}

void dmp_vector::find_max(double* value, int* index) const {
    *index = -1;
    for (int i = 0; i < size; ++i)
        if (*index < 0 || data[i * stride] > *value) {
            *value = data[i * stride];
            *index = i;
        }
}

double dmp_vector::norm2() const {
    if (size <= 0)
        return 0.0;
    return dmp_detail::dense().dnrm2(&size, data, &stride);
}

void dmp_vector::normalize() {
    const double norm = norm2();
    for (int i = 0; i < size; ++i)
        data[i * stride] /= norm;
}

// Scales the complex vector, real parts here and imaginary parts in im, to unit length and turns
// its phase so that the largest element becomes real and positive. For the single element 3+4i, a
// = 0.6, b = 0.8 and h = 0.2 give 1+0i.
void dmp_vector::normalize_complex(dmp_vector& im) {
    if (size == 0)
        return;
    auto re = [&](int i) -> double& { return data[i * stride]; };
    auto ip = [&](int i) -> double& { return im.data[i * im.stride]; };
    int k = 0;
    double largest = -1.0, total = 0.0;
    for (int i = 0; i < size; ++i) {
        const double m = re(i) * re(i) + ip(i) * ip(i);
        total += m;
        // Starting from -1 lets the first element win even if it is zero; among equals the first
        // stays.
        if (m > largest) {
            largest = m;
            k = i;
        }
    }
    // A zero vector has no direction to normalise.
    if (!(total > 0.0))
        return;
    // The total is positive here, so largest is too, and neither division below is by zero.
    const double magnitude = std::sqrt(largest);
    const double a = re(k) / magnitude, b = ip(k) / magnitude;
    const double h = 1.0 / std::sqrt(total);
    for (int i = 0; i < size; ++i) {
        // Both old parts are needed for both new ones, so they are read before either is
        // overwritten.
        const double r = re(i), q = ip(i);
        re(i) = (r * a + q * b) * h;
        ip(i) = (q * a - r * b) * h;
    }
}

void dmp_vector::print() const {
    for (int i = 0; i < size; ++i)
        std::cout << data[i * stride] << std::endl;
}

void dmp_vector::print(const char* path) const {
    std::ofstream out(path);
    out << std::setprecision(16);
    for (int i = 0; i < size; ++i)
        out << data[i * stride] << std::endl;
}

} // namespace voltaic::matrix
