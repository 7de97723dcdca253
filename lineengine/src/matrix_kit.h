// The line engine's numeric containers: RealMatrix and ComplexMatrix, dense column-major handles
// to shared reference-counted storage, with their element-wise and product arithmetic.
//
// Handle rules every caller relies on:
//   copy construction (passing, returning by value) shares the storage, no element is copied;
//   assignment copies destination-size values into the destination's own storage (never rebinds);
//   compound operators (+= ...) change the shared storage in place;
//   two-operand operators, unary minus and the element functions return new storage.
// Shapes are the caller's contract; they are asserted in builds with assertions on.
#pragma once

#include <cassert>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <type_traits>

namespace trlx {

using Complex = std::complex<double>;

// One record per distinct matrix, shared by every handle to it. The reference count is a plain
// integer: handles to one storage are used from one thread at a time.
template <class T> struct MatrixStorage {
    T* elements;
    int size;
    int rows;
    int cols;
    int references;
};

// Drops one reference; the last one frees the elements and the record. Out of line: inlined
// into a scope that holds two handles, GCC cannot see that the count stays positive and warns
// of a use after free.
void releaseStorage(MatrixStorage<double>* storage);
void releaseStorage(MatrixStorage<std::complex<double>>* storage);

// Complex products and quotients in the engine's fixed forms, so that results do not depend on
// the library's complex operators: (ac - bd, ad + bc) and Smith's division.
inline double multiplyScalar(double a, double b) {
    return a * b;
}
inline Complex multiplyScalar(Complex a, Complex b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
inline double divideScalar(double a, double b) {
    return a / b;
}
inline Complex divideScalar(Complex a, Complex b) {
    double const c = b.real();
    double const d = b.imag();
    if (std::fabs(d) >= std::fabs(c)) {
        double const r = c / d;
        double const den = d + d * r * r;
        return {(a.real() * r + a.imag()) / den, (a.imag() * r - a.real()) / den};
    }
    double const r = d / c;
    double const den = c + c * r * r;
    return {(a.real() + a.imag() * r) / den, (a.imag() - a.real() * r) / den};
}

template <class T> class DenseMatrix {
public:
    using value_type = T;

    // A rows x cols matrix of zeros.
    DenseMatrix(int rows, int cols) : DenseMatrix(rows, cols, nullptr) {}
    // Takes over an element array allocated with new T[rows * cols] (freed with the storage);
    // a null array gives zeros.
    DenseMatrix(int rows, int cols, T* adopted) {
        assert(rows >= 0 && cols >= 0 && "matrix shape must not be negative");
        auto record = std::make_unique<MatrixStorage<T>>();
        record->size = rows * cols;
        record->rows = rows;
        record->cols = cols;
        record->references = 1;
        record->elements =
            adopted != nullptr
                ? adopted
                : new T[static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols)]();
        storage_ = record.release();
    }
    DenseMatrix(DenseMatrix const& other) : storage_(other.storage_) { ++storage_->references; }
    // Copies this matrix's size in values from the source; the shape stays this matrix's.
    DenseMatrix& operator=(DenseMatrix const& source) {
        assert(source.size() >= size() && "assignment from a smaller matrix");
        if (source.storage_ != storage_) {
            for (int k = 0; k < size(); ++k) {
                storage_->elements[k] = source.storage_->elements[k];
            }
        }
        return *this;
    }
    ~DenseMatrix() { releaseStorage(storage_); }

    [[nodiscard]] int rows() const { return storage_->rows; }
    [[nodiscard]] int cols() const { return storage_->cols; }
    [[nodiscard]] int size() const { return storage_->size; }
    [[nodiscard]] int references() const { return storage_->references; }
    [[nodiscard]] bool sharesStorageWith(DenseMatrix const& other) const {
        return storage_ == other.storage_;
    }
    [[nodiscard]] T* data() { return storage_->elements; }
    [[nodiscard]] T const* data() const { return storage_->elements; }

    T& operator()(int i, int j) {
        assert(i >= 0 && i < rows() && j >= 0 && j < cols() && "matrix index out of range");
        return storage_->elements[i + j * storage_->rows];
    }
    T const& operator()(int i, int j) const {
        assert(i >= 0 && i < rows() && j >= 0 && j < cols() && "matrix index out of range");
        return storage_->elements[i + j * storage_->rows];
    }
    T& operator[](int k) {
        assert(k >= 0 && k < size() && "matrix index out of range");
        return storage_->elements[k];
    }
    T const& operator[](int k) const {
        assert(k >= 0 && k < size() && "matrix index out of range");
        return storage_->elements[k];
    }

    void fill(T value) {
        for (int k = 0; k < size(); ++k) {
            storage_->elements[k] = value;
        }
    }
    void setDiagonal(T value) {
        for (int i = 0; i < rows(); ++i) {
            (*this)(i, i) = value;
        }
    }
    void setDiagonal(DenseMatrix const& vector) {
        for (int i = 0; i < vector.size(); ++i) {
            (*this)(i, i) = vector[i];
        }
    }

    DenseMatrix operator-() const {
        DenseMatrix result(rows(), cols());
        for (int k = 0; k < size(); ++k) {
            result[k] = -(*this)[k];
        }
        return result;
    }
    DenseMatrix operator+=(DenseMatrix const& b) {
        assert(b.size() >= size() && "operand sizes differ");
        for (int k = 0; k < size(); ++k) {
            (*this)[k] += b[k];
        }
        return *this;
    }
    DenseMatrix operator-=(DenseMatrix const& b) {
        assert(b.size() >= size() && "operand sizes differ");
        for (int k = 0; k < size(); ++k) {
            (*this)[k] -= b[k];
        }
        return *this;
    }
    DenseMatrix operator+=(T s) {
        for (int k = 0; k < size(); ++k) {
            (*this)[k] += s;
        }
        return *this;
    }
    DenseMatrix operator-=(T s) {
        for (int k = 0; k < size(); ++k) {
            (*this)[k] -= s;
        }
        return *this;
    }
    DenseMatrix operator*=(T s) {
        for (int k = 0; k < size(); ++k) {
            (*this)[k] = multiplyScalar((*this)[k], s);
        }
        return *this;
    }
    DenseMatrix operator/=(T s) {
        for (int k = 0; k < size(); ++k) {
            (*this)[k] = divideScalar((*this)[k], s);
        }
        return *this;
    }

private:
    MatrixStorage<T>* storage_;
};

using RealMatrix = DenseMatrix<double>;
using ComplexMatrix = DenseMatrix<Complex>;

template <class T> using Scalar = std::type_identity_t<T>;

template <class T> DenseMatrix<T> operator+(DenseMatrix<T> const& a, DenseMatrix<T> const& b) {
    assert(b.size() >= a.size() && "operand sizes differ");
    DenseMatrix<T> result(a.rows(), a.cols());
    for (int k = 0; k < a.size(); ++k) {
        result[k] = a[k] + b[k];
    }
    return result;
}
template <class T> DenseMatrix<T> operator-(DenseMatrix<T> const& a, DenseMatrix<T> const& b) {
    assert(b.size() >= a.size() && "operand sizes differ");
    DenseMatrix<T> result(a.rows(), a.cols());
    for (int k = 0; k < a.size(); ++k) {
        result[k] = a[k] - b[k];
    }
    return result;
}
template <class T> DenseMatrix<T> operator+(DenseMatrix<T> const& a, Scalar<T> s) {
    DenseMatrix<T> result(a.rows(), a.cols());
    for (int k = 0; k < a.size(); ++k) {
        result[k] = a[k] + s;
    }
    return result;
}
template <class T> DenseMatrix<T> operator-(DenseMatrix<T> const& a, Scalar<T> s) {
    DenseMatrix<T> result(a.rows(), a.cols());
    for (int k = 0; k < a.size(); ++k) {
        result[k] = a[k] - s;
    }
    return result;
}
template <class T> DenseMatrix<T> operator-(Scalar<T> s, DenseMatrix<T> const& a) {
    DenseMatrix<T> result(a.rows(), a.cols());
    for (int k = 0; k < a.size(); ++k) {
        result[k] = s - a[k];
    }
    return result;
}
template <class T> DenseMatrix<T> operator*(DenseMatrix<T> const& a, Scalar<T> s) {
    DenseMatrix<T> result(a.rows(), a.cols());
    for (int k = 0; k < a.size(); ++k) {
        result[k] = multiplyScalar(a[k], s);
    }
    return result;
}
template <class T> DenseMatrix<T> operator/(DenseMatrix<T> const& a, Scalar<T> s) {
    DenseMatrix<T> result(a.rows(), a.cols());
    for (int k = 0; k < a.size(); ++k) {
        result[k] = divideScalar(a[k], s);
    }
    return result;
}
// The matrix product, terms added in order k = 0 ... cols(a) - 1 for each element.
template <class T> DenseMatrix<T> operator*(DenseMatrix<T> const& a, DenseMatrix<T> const& b) {
    assert(a.cols() == b.rows() && "product of matrices whose inner sizes differ");
    int const rows = a.rows();
    int const inner = a.cols();
    int const cols = b.cols();
    DenseMatrix<T> result(rows, cols);
    T const* pa = a.data();
    T const* pb = b.data();
    T* pc = result.data();
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            T sum{};
            T const* column = pb + static_cast<std::ptrdiff_t>(j) * inner;
            for (int k = 0; k < inner; ++k) {
                sum += multiplyScalar(pa[i + static_cast<std::ptrdiff_t>(k) * rows], column[k]);
            }
            pc[i + static_cast<std::ptrdiff_t>(j) * rows] = sum;
        }
    }
    return result;
}

// Element functions: the library's exp and square root for real matrices (a negative element
// gives NaN), the principal branch for complex ones.
RealMatrix elementExp(RealMatrix const& a);
ComplexMatrix elementExp(ComplexMatrix const& a);
RealMatrix elementSqrt(RealMatrix const& a);
ComplexMatrix elementSqrt(ComplexMatrix const& a);
Complex principalSqrt(Complex z);
Complex complexExp(Complex z);

// Filling a real matrix from caller arrays: row pointers (element (i, j) := rows[i][j]) or one
// array in storage order.
void fillFromRows(RealMatrix& m, double const* const* rows);
void fillFromRows(RealMatrix& m, float const* const* rows);
void fillFromArray(RealMatrix& m, double const* array);
void fillFromArray(RealMatrix& m, float const* array);
// True when every element compares equal to value (a NaN element never does; empty gives true).
[[nodiscard]] bool allElementsEqual(RealMatrix const& m, double value);

// Conversions between the two types.
ComplexMatrix toComplex(RealMatrix const& re);
ComplexMatrix toComplex(RealMatrix const& re, RealMatrix const& im);
void assignReal(ComplexMatrix& destination, RealMatrix const& source);
void realPart(RealMatrix& destination, ComplexMatrix const& source);
void imagPart(RealMatrix& destination, ComplexMatrix const& source);
void negateInto(RealMatrix& destination, RealMatrix const& source);
void negateInto(ComplexMatrix& destination, ComplexMatrix const& source);

// Diagnostic print as a nested-brace literal, "%.3e" per value.
void printMatrix(RealMatrix const& m, std::FILE* stream);
void printMatrix(ComplexMatrix const& m, std::FILE* stream);

} // namespace trlx
