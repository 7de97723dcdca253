/*
 * Frees shared matrix storage and supplies the element functions, filling, conversion and printing
 * for both matrix types. Apart from row filling and printing, the loops run over the flat storage
 * index k, so the asserts compare sizes and not shapes. Functions that return a matrix build it in
 * new storage. Those that take a destination write through its handle, so other handles to that
 * storage see the change.
 */
#include "matrix_kit.h"

namespace trlx {

namespace {

// The count must be positive on entry. The elements go first because the pointer to them lives in
// the record.
template <class T> void release(MatrixStorage<T>* storage) {
    if (--storage->references == 0) {
        delete[] storage->elements;
        delete storage;
    }
}

} // namespace

void releaseStorage(MatrixStorage<double>* storage) {
    release(storage);
}

void releaseStorage(MatrixStorage<Complex>* storage) {
    release(storage);
}

// The sign of a picks m + a or m - a so that two magnitudes are added and no digits cancel; the
// other part follows from b = 2xy. For 3 + 4i, m is 5, x is 2 and the result is 2 + i.
Complex principalSqrt(Complex z) {
    double const a = z.real();
    double const b = z.imag();
    double const m = std::hypot(a, b);
    // Zero would otherwise reach the second branch and divide 0 by 0.
    if (m == 0.0) {
        return {0.0, 0.0};
    }
    if (a > 0.0) {
        double const x = std::sqrt((m + a) / 2.0);
        return {x, b / x / 2.0};
    }
    double y = std::sqrt((m - a) / 2.0);
    // Giving y the sign of b keeps the real part from turning negative: -3 - 4i has y = -2 and
    // gives 1 - 2i.
    if (b < 0.0) {
        y = -y;
    }
    return {b / y / 2.0, y};
}

Complex complexExp(Complex z) {
    double const e = std::exp(z.real());
    return {e * std::cos(z.imag()), e * std::sin(z.imag())};
}

RealMatrix elementExp(RealMatrix const& a) {
    RealMatrix result(a.rows(), a.cols());
    for (int k = 0; k < a.size(); ++k) {
        result[k] = std::exp(a[k]);
    }
    return result;
}

ComplexMatrix elementExp(ComplexMatrix const& a) {
    ComplexMatrix result(a.rows(), a.cols());
    for (int k = 0; k < a.size(); ++k) {
        result[k] = complexExp(a[k]);
    }
    return result;
}

RealMatrix elementSqrt(RealMatrix const& a) {
    RealMatrix result(a.rows(), a.cols());
    for (int k = 0; k < a.size(); ++k) {
        result[k] = std::sqrt(a[k]);
    }
    return result;
}

ComplexMatrix elementSqrt(ComplexMatrix const& a) {
    ComplexMatrix result(a.rows(), a.cols());
    for (int k = 0; k < a.size(); ++k) {
        result[k] = principalSqrt(a[k]);
    }
    return result;
}

void fillFromRows(RealMatrix& m, double const* const* rows) {
    for (int i = 0; i < m.rows(); ++i) {
        for (int j = 0; j < m.cols(); ++j) {
            m(i, j) = rows[i][j];
        }
    }
}

void fillFromRows(RealMatrix& m, float const* const* rows) {
    for (int i = 0; i < m.rows(); ++i) {
        for (int j = 0; j < m.cols(); ++j) {
            m(i, j) = static_cast<double>(rows[i][j]);
        }
    }
}

// The array is read in column-major order and must hold m.size() values: for a 2 x 2 matrix,
// array[1] lands at (1, 0) and array[2] at (0, 1).
void fillFromArray(RealMatrix& m, double const* array) {
    for (int k = 0; k < m.size(); ++k) {
        m[k] = array[k];
    }
}

void fillFromArray(RealMatrix& m, float const* array) {
    for (int k = 0; k < m.size(); ++k) {
        m[k] = static_cast<double>(array[k]);
    }
}

bool allElementsEqual(RealMatrix const& m, double value) {
    for (int k = 0; k < m.size(); ++k) {
        if (!(m[k] == value)) {
            return false;
        }
    }
    return true;
}

ComplexMatrix toComplex(RealMatrix const& re) {
    ComplexMatrix result(re.rows(), re.cols());
    for (int k = 0; k < re.size(); ++k) {
        result[k] = Complex(re[k], 0.0);
    }
    return result;
}

// The shape comes from re. Elements pair up by storage index, and surplus elements of im are
// ignored.
ComplexMatrix toComplex(RealMatrix const& re, RealMatrix const& im) {
    assert(im.size() >= re.size() && "operand sizes differ");
    ComplexMatrix result(re.rows(), re.cols());
    for (int k = 0; k < re.size(); ++k) {
        result[k] = Complex(re[k], im[k]);
    }
    return result;
}

// The destination's size sets the count here, so a larger source is cut off. realPart and imagPart
// go by the source's size and leave surplus destination elements as they were.
void assignReal(ComplexMatrix& destination, RealMatrix const& source) {
    assert(source.size() >= destination.size() && "assignment from a smaller matrix");
    for (int k = 0; k < destination.size(); ++k) {
        destination[k] = Complex(source[k], 0.0);
    }
}

void realPart(RealMatrix& destination, ComplexMatrix const& source) {
    assert(destination.size() >= source.size() && "destination smaller than the source");
    for (int k = 0; k < source.size(); ++k) {
        destination[k] = source[k].real();
    }
}

void imagPart(RealMatrix& destination, ComplexMatrix const& source) {
    assert(destination.size() >= source.size() && "destination smaller than the source");
    for (int k = 0; k < source.size(); ++k) {
        destination[k] = source[k].imag();
    }
}

namespace {

// Element k depends on source element k alone, so destination and source may share storage.
template <class T> void negate(DenseMatrix<T>& destination, DenseMatrix<T> const& source) {
    assert(destination.size() >= source.size() && "destination smaller than the source");
    for (int k = 0; k < source.size(); ++k) {
        destination[k] = -source[k];
    }
}

// The nested-brace frame shared by both types; item writes one element with its separator.
template <class T, class Item>
void printFrame(DenseMatrix<T> const& m, std::FILE* stream, Item item) {
    std::fputs("\n{ {", stream);
    for (int i = 0; i < m.rows(); ++i) {
        bool const lastRow = i + 1 == m.rows();
        for (int j = 0; j < m.cols(); ++j) {
            bool const lastCol = j + 1 == m.cols();
            // The tail carries all the punctuation after an element: a 2 x 2 matrix prints as {
            // {a, b}, and, on the next line, {c, d} }.
            char const* tail = !lastCol ? ", " : (lastRow ? "} }\n" : "},\n  {");
            item(m(i, j), tail);
        }
    }
}

} // namespace

void negateInto(RealMatrix& destination, RealMatrix const& source) {
    negate(destination, source);
}

void negateInto(ComplexMatrix& destination, ComplexMatrix const& source) {
    negate(destination, source);
}

void printMatrix(RealMatrix const& m, std::FILE* stream) {
    printFrame(m, stream,
               [stream](double v, char const* tail) { std::fprintf(stream, "%.3e%s", v, tail); });
}

void printMatrix(ComplexMatrix const& m, std::FILE* stream) {
    printFrame(m, stream, [stream](Complex v, char const* tail) {
        std::fprintf(stream, "%.3e + I %.3e%s", v.real(), v.imag(), tail);
    });
}

} // namespace trlx
