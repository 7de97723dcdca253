/*
 * Implements a vector of doubles that reaches element i at i times its stride, so the same methods
 * work on packed arrays and on columns of a row-major matrix. A vector either owns its array
 * (obOwner is 1) or can be aimed by subvector at part of another vector's storage. Each such view
 * adds one to a counter inside the vector it came from, and the owner checks that this counter is
 * zero before it deletes its array. Most element work goes through get and set, which check the
 * index, while the raw-pointer helpers at the end leave lengths and strides to the caller.
 */
#include "polefit/DMPvector.h"

#include "polefit/dmp_check.h"

#include <osprey/main.h>

#include <cmath>
#include <iostream>

namespace polefit {

void dense_check_failed(char const* condition, char const* where) {
    std::cerr << "Vector Fitting Error:" << where << ": check failed: " << condition << std::endl;
    osprey::main::exit(24);
}

namespace {
char const* const csWhere = "DMPvector";
}

// The elements are left uninitialised, unlike those from calloc, so they must be written before
// they are read.
DMPvector::DMPvector(int n) {
    POLEFIT_DENSE_CHECK(n > 0, csWhere);
    obDataPtr = new double[static_cast<std::size_t>(n)];
    obSize = n;
    obStride = 1;
    obOwner = 1;
}

// Reserves n * dim doubles but counts only n elements, spaced dim apart. With n = 4 and dim = 3,
// get(2) reads double 6 of 12.
DMPvector::DMPvector(int n, int dim) {
    POLEFIT_DENSE_CHECK(n > 0 && dim > 0, csWhere);
    obDataPtr = new double[static_cast<std::size_t>(n) * static_cast<std::size_t>(dim)];
    obSize = n;
    obStride = dim;
    obOwner = 1;
}

// A view gives its count back first, then an owner makes sure nobody still views its array before
// deleting it. Views must therefore be destroyed or re-aimed before their owner goes.
DMPvector::~DMPvector() {
    release_view();
    if (obOwner == 1 && obDataPtr != nullptr) {
        refuse_while_viewed(csWhere);
        delete[] obDataPtr;
    }
}

void DMPvector::refuse_while_viewed(char const* where) const {
    POLEFIT_DENSE_CHECK(views_ == 0, where);
}

// Clearing the pointer makes a second call harmless to the count, so the destructor, calloc and
// attach_view can all call this without knowing whether a view is held.
void DMPvector::release_view() {
    if (parent_views_ != nullptr) {
        --*parent_views_;
        parent_views_ = nullptr;
    }
}

// The old view is released before the new one is counted; otherwise re-aiming a view would leave
// its former parent's counter too high for ever. Nothing is freed here, which is why subvector
// refuses a target that owns its array.
void DMPvector::attach_view(double* p, int n, int stride, int* owner_views) {
    release_view();
    obSize = n;
    obStride = stride;
    obDataPtr = p;
    parent_views_ = owner_views;
    if (parent_views_ != nullptr)
        ++*parent_views_;
}

// Does nothing for a vector that is not an owner. Clearing obOwner afterwards keeps the destructor
// and realloc from deleting the same array twice.
void DMPvector::freemem() {
    if (obOwner != 1)
        return;
    refuse_while_viewed("DMPvector::freemem");
    delete[] obDataPtr;
    obOwner = 0;
}

// Gives n zeroed, packed elements and makes this vector their owner. An array already owned is not
// freed here; realloc does that before it calls this.
void DMPvector::calloc(int n) {
    POLEFIT_DENSE_CHECK(n > 0, csWhere);
    release_view();
    obDataPtr = new double[static_cast<std::size_t>(n)]();
    obSize = n;
    obStride = 1;
    obOwner = 1;
}

// The old contents are not carried over: the result is all zeros with stride 1, even if the vector
// was strided before.
void DMPvector::realloc(int n) {
    POLEFIT_DENSE_CHECK(n > 0, csWhere);
    if (obOwner == 1) {
        refuse_while_viewed("DMPvector::realloc");
        delete[] obDataPtr;
    }
    // Ownership is dropped before the new allocation, so if that throws, the destructor does not
    // delete the old array again.
    obOwner = 0;
    calloc(n);
}

void DMPvector::init(int n, int dim) {
    obSize = n;
    obStride = dim;
    // A negative int converted to size_t would become a huge count, so both factors are clamped to
    // 0 first.
    obDataPtr = new double[static_cast<std::size_t>(std::max(n, 0)) *
                           static_cast<std::size_t>(std::max(dim, 0))];
}

void DMPvector::vector_error(char const* message) {
    std::cerr << "Vector Fitting Error: " << message << std::endl;
    osprey::main::exit(24);
}

void DMPvector::vector_warning(char const* message) {
    std::cerr << "Vector Fitting Warning: " << message << std::endl;
}

double DMPvector::get(int i) const {
    POLEFIT_DENSE_CHECK(i >= 0 && i < obSize, csWhere);
    return obDataPtr[static_cast<std::ptrdiff_t>(i) * obStride];
}

void DMPvector::set(int i, double value) {
    POLEFIT_DENSE_CHECK(obDataPtr && i >= 0 && i < obSize, csWhere);
    obDataPtr[static_cast<std::ptrdiff_t>(i) * obStride] = value;
}

void DMPvector::setall(double value) {
    POLEFIT_DENSE_CHECK(obDataPtr, csWhere);
    for (int i = 0; i < obSize; ++i)
        obDataPtr[static_cast<std::ptrdiff_t>(i) * obStride] = value;
}

// Once a read fails the stream stays failed, so that element and all those after it become 0.
void DMPvector::vector_fscanf(std::istream& in) {
    POLEFIT_DENSE_CHECK(obDataPtr, csWhere);
    for (int i = 0; i < obSize; ++i) {
        double v = 0.0;
        in >> v;
        set(i, in ? v : 0.0); // a failed read stores 0
    }
}

void DMPvector::vector_fprintf(std::ostream& out) const {
    POLEFIT_DENSE_CHECK(obDataPtr, csWhere);
    for (int i = 0; i < obSize; ++i)
        out << " " << get(i);
}

void DMPvector::vector_printf() const {
    POLEFIT_DENSE_CHECK(obDataPtr, csWhere);
    for (int i = 0; i < obSize; ++i)
        std::cout << " " << get(i) << " ";
}

// The destination is packed whatever the stride here, and needs room for obSize doubles.
void DMPvector::copytoArray(double* destination) const {
    for (int i = 0; i < obSize; ++i)
        destination[i] = get(i);
}

void DMPvector::copyfromArray(double const* source) {
    for (int i = 0; i < obSize; ++i)
        set(i, source[i]);
}

// Aims target at n elements of this vector without copying, so writes through either one show in
// the other. start counts doubles, not elements, and the view keeps this vector's stride.
void DMPvector::subvector(DMPvector& target, int start, int n) {
    POLEFIT_DENSE_CHECK(target.obOwner != 1, "DMPvector::subvector");
    // The last double touched must lie inside the block. With size 4 and stride 3 the block is 12
    // doubles: start 1 and n 4 end at 1 + 3 * 3 = 10 and pass, while start 3 ends at 12 and is
    // refused. The sums use 64 bits so that large strides cannot overflow int, and n = 0 has no
    // last element to test.
    POLEFIT_DENSE_CHECK(start >= 0 && n >= 0 &&
                            (n == 0 || static_cast<std::int64_t>(start) +
                                               static_cast<std::int64_t>(n - 1) * obStride <
                                           static_cast<std::int64_t>(obSize) * obStride),
                        "DMPvector::subvector");
    target.attach_view(obDataPtr + start, n, obStride, &views_);
}

void DMPvector::copyfrom(DMPvector const& a) {
    POLEFIT_DENSE_CHECK(a.obSize == obSize, csWhere);
    for (int i = 0; i < obSize; ++i)
        set(i, a.get(i));
}

// Adds x times a to this vector; a itself is unchanged unless it is this same vector.
void DMPvector::scale_add(DMPvector* a, double x) {
    POLEFIT_DENSE_CHECK(a->obSize == obSize, csWhere);
    for (int i = 0; i < obSize; ++i)
        set(i, a->get(i) * x + get(i));
}

void DMPvector::scale(double x) {
    for (int i = 0; i < obSize; ++i)
        set(i, get(i) * x);
}

void DMPvector::add(DMPvector& rhs) {
    POLEFIT_DENSE_CHECK(obSize == rhs.obSize, csWhere);
    for (int i = 0; i < obSize; ++i)
        set(i, get(i) + rhs.get(i));
}

void DMPvector::sub(DMPvector& rhs) {
    POLEFIT_DENSE_CHECK(obSize == rhs.obSize, csWhere);
    for (int i = 0; i < obSize; ++i)
        set(i, get(i) - rhs.get(i));
}

void DMPvector::mul(DMPvector& rhs) {
    POLEFIT_DENSE_CHECK(obSize == rhs.obSize, csWhere);
    for (int i = 0; i < obSize; ++i)
        set(i, get(i) * rhs.get(i));
}

// Sums over the half-open range from i1 up to but not including i2, so i1 equal to i2 gives 0.
double DMPvector::part_product(DMPvector& a, int i1, int i2) const {
    POLEFIT_DENSE_CHECK(i1 >= 0 && i1 <= a.obSize && i2 >= i1 && i2 <= a.obSize, csWhere);
    // This vector must hold i2 elements too (checked by get).
    double s = 0.0;
    for (int k = i1; k < i2; ++k)
        s += a.get(k) * get(k);
    return s;
}

double DMPvector::part_product(int i1, int i2) const {
    POLEFIT_DENSE_CHECK(i1 >= 0 && i1 < obSize && i2 >= i1 && i2 <= obSize, csWhere);
    double s = 0.0;
    for (int k = i1; k < i2; ++k)
        s += get(k) * get(k);
    return s;
}

double DMPvector::sum() const {
    double s = 0.0;
    for (int k = 0; k < obSize; ++k)
        s += get(k);
    return s;
}

// The strict comparison keeps the first index on ties: 3, 1, 1 gives value 1 at index 1. An empty
// vector fails the check, as there is no element 0 to start from.
void DMPvector::min(double* value, int* index) const {
    int i = 0;
    POLEFIT_DENSE_CHECK(i < obSize, csWhere);
    *value = get(0);
    *index = 0;
    for (i = 1; i < obSize; ++i)
        if (get(i) < *value) {
            *value = get(i);
            *index = i;
        }
}

void DMPvector::max(double* value, int* index) const {
    int i = 0;
    POLEFIT_DENSE_CHECK(i < obSize, csWhere);
    *value = get(0);
    *index = 0;
    for (i = 1; i < obSize; ++i)
        if (get(i) > *value) {
            *value = get(i);
            *index = i;
        }
}

// Treats this vector and im as real and imaginary parts, scales them to unit length and turns the
// phase so that the element of largest modulus becomes real and positive. The single element 3 +
// 4i has c = 0.6, s = 0.8 and g = 0.2, and becomes 1 + 0i.
void DMPvector::normalize_complex(DMPvector& im) {
    POLEFIT_DENSE_CHECK(obSize == im.obSize, csWhere);
    // The loops below index both arrays directly, without the stride.
    POLEFIT_DENSE_CHECK(obSize == 0 || (obStride == 1 && im.obStride == 1), csWhere);
    if (obSize == 0)
        return;
    double total = 0.0, largest = 0.0;
    int p = 0;
    for (int i = 0; i < obSize; ++i) {
        double const m = obDataPtr[i] * obDataPtr[i] + im.obDataPtr[i] * im.obDataPtr[i];
        total += m;
        if (m > largest) {
            largest = m;
            p = i;
        }
    }
    if (largest == 0.0)
        return; // all zero: no direction to normalise
    double const c = obDataPtr[p] / std::sqrt(largest);
    double const s = im.obDataPtr[p] / std::sqrt(largest);
    double const g = 1.0 / std::sqrt(total);
    for (int i = 0; i < obSize; ++i) {
        // Both parts are read before either is written, because each result needs both old values.
        double const re = obDataPtr[i], ii = im.obDataPtr[i];
        obDataPtr[i] = (ii * s + re * c) * g;
        im.obDataPtr[i] = (ii * c - re * s) * g;
    }
}

// The range start to end counts elements, and each array applies its own increment to it. Neither
// array's length is known here, so the caller must keep the range inside both.
double DMPvector::product(double const* x, double const* y, int incx, int incy, int start,
                          int end) {
    double s = 0.0;
    for (int k = start; k < end; ++k)
        s += y[static_cast<std::ptrdiff_t>(k) * incy] * x[static_cast<std::ptrdiff_t>(k) * incx];
    return s;
}

// In this and the following helpers x is the destination and y the source, and n of 0 or less
// changes nothing.
void DMPvector::addequal(double* x, double const* y, int incx, int incy, int n) {
    for (int k = 0; k < n; ++k)
        x[static_cast<std::ptrdiff_t>(k) * incx] += y[static_cast<std::ptrdiff_t>(k) * incy];
}

void DMPvector::addequal(double* x, double const* y, int incx, int incy, int n, double alpha) {
    for (int k = 0; k < n; ++k)
        x[static_cast<std::ptrdiff_t>(k) * incx] =
            y[static_cast<std::ptrdiff_t>(k) * incy] * alpha +
            x[static_cast<std::ptrdiff_t>(k) * incx];
}

void DMPvector::subequal(double* x, double const* y, int incx, int incy, int n) {
    for (int k = 0; k < n; ++k)
        x[static_cast<std::ptrdiff_t>(k) * incx] -= y[static_cast<std::ptrdiff_t>(k) * incy];
}

void DMPvector::mulequal(double* x, double const* y, int incx, int incy, int n) {
    for (int k = 0; k < n; ++k)
        x[static_cast<std::ptrdiff_t>(k) * incx] *= y[static_cast<std::ptrdiff_t>(k) * incy];
}

void DMPvector::mulequal(double* x, double alpha, int incx, int n) {
    for (int k = 0; k < n; ++k)
        x[static_cast<std::ptrdiff_t>(k) * incx] *= alpha;
}

// Copies upwards from k = 0, so a destination that overlaps the source just above its start would
// pick up values already overwritten.
void DMPvector::copy(double* x, double const* y, int incx, int incy, int n) {
    for (int k = 0; k < n; ++k)
        x[static_cast<std::ptrdiff_t>(k) * incx] = y[static_cast<std::ptrdiff_t>(k) * incy];
}

} // namespace polefit
