// Private helpers of the sparse core: the precondition check, the Markowitz product rule
// and the complex arithmetic shared by the core's modules.
#pragma once

#include "voltaic/matrix/export.h"
#include "voltaic/matrix/sparse.h"

#include <cmath>
#include <cstdlib>

namespace voltaic::matrix::sparse_detail {

VOLTAIC_MATRIX_API inline constexpr unsigned int csValidMark = 0xDEADBEEFu;
VOLTAIC_MATRIX_API inline constexpr int csLargestInt = 2147483647;
VOLTAIC_MATRIX_API inline constexpr double csLargestDouble = 1.7976931348623157e308;

// Writes the internal-error report and ends the process. reason may be null (bare form);
// assertion selects the "assertion `...' failed." form.
[[noreturn]] VOLTAIC_MATRIX_API void fatal(const char* file, int line, const char* reason,
                                           bool assertion);

inline bool is_valid(const MatrixFrame* frame) {
    return frame != nullptr && frame->ValidMark == csValidMark;
}

// The reasons shared by the core's checks.
VOLTAIC_MATRIX_API inline constexpr const char* csNotValid = "Matrix passed to Sparse is not valid";
VOLTAIC_MATRIX_API inline constexpr const char* csNotCleared = "Error not cleared";
VOLTAIC_MATRIX_API inline constexpr const char* csMustBeFactored = "Matrix must be factored";
VOLTAIC_MATRIX_API inline constexpr const char* csMustNotBeFactored = "Matrix must not be factored";

// Markowitz product of two counts: a plain 32-bit product unless one count exceeds 32767
// and the other is not zero, in which case it saturates at the largest int.
inline int markowitz_product(int rows, int cols) {
    if ((rows > 32767 && cols != 0) || (cols > 32767 && rows != 0)) {
        double product = static_cast<double>(rows) * static_cast<double>(cols);
        if (product >= 2147483647.0)
            return csLargestInt;
        return static_cast<int>(product);
    }
    return rows * cols;
}

// |re| + |im|: the magnitude pivots are compared by.
inline double magnitude(const MatrixElement* e) {
    return std::fabs(e->Real) + std::fabs(e->Imag);
}

// Reciprocal of a + jb without needless overflow.
inline void complex_reciprocal(double a, double b, double& re, double& im) {
    if ((b <= a && a > -b) || (b > a && a <= -b)) {
        double q = b / a;
        double d = a + b * q;
        re = 1.0 / d;
        im = -q / d;
    } else {
        double q = a / b;
        double d = b + a * q;
        re = q / d;
        im = -1.0 / d;
    }
}

// Allocation helpers: the core works with malloc'd arrays so that failures come back as
// null and can be reported as error 5.
template <typename T> inline T* allocate(long count) {
    return static_cast<T*>(std::malloc(static_cast<size_t>(count > 0 ? count : 1) * sizeof(T)));
}
template <typename T> inline T* reallocate(T* old, long count) {
    return static_cast<T*>(
        std::realloc(old, static_cast<size_t>(count > 0 ? count : 1) * sizeof(T)));
}
template <typename T> inline void release(T*& p) {
    std::free(p);
    p = nullptr;
}

// Releases the ordering work vectors so that the next ordering creates them at the size
// of the matrix then.
VOLTAIC_MATRIX_API void release_work_vectors(MatrixFrame* frame);

// Hands out count fill-ins at once into out, in the order spcGetFillin would, but from one
// new block for all that the blocks left cannot give. Their fields are left to the caller,
// which sets every one. False (Error 5) when the block cannot be made.
VOLTAIC_MATRIX_API bool take_fillins(MatrixFrame* frame, int count, MatrixElement** out);

// A block of count records that the frame owns (freed with it), outside its pools; every
// field is left to the caller. Null (Error 5) when it cannot be made.
VOLTAIC_MATRIX_API MatrixElement* take_records(MatrixFrame* frame, int count);

// Hands a block of records taken with std::malloc to the frame, which frees it with itself.
// False (Error 5, the block freed) when the frame cannot record it.
VOLTAIC_MATRIX_API bool keep_records(MatrixFrame* frame, MatrixElement* block);

// spCreate with first pools of the given sizes (spCreate's are six elements and four
// fill-ins a row): a frame whose elements live elsewhere and whose fill-ins the fast
// ordering takes in one block needs only a little of either.
VOLTAIC_MATRIX_API MatrixFrame* create_frame(int size, int complex, int* error, int translate,
                                             int element_pool, int fillin_pool);

} // namespace voltaic::matrix::sparse_detail

#define SP_BASENAME(path) (__builtin_strrchr(path, '/') ? __builtin_strrchr(path, '/') + 1 : path)

// Precondition check with a reason text.
#define SP_CHECK(cond, reason)                                                                     \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::voltaic::matrix::sparse_detail::fatal(SP_BASENAME(__FILE__), __LINE__, (reason),     \
                                                    false);                                        \
    } while (0)

// Assertion form: the condition text becomes the second line.
#define SP_ASSERT(cond)                                                                            \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::voltaic::matrix::sparse_detail::fatal(SP_BASENAME(__FILE__), __LINE__, #cond, true); \
    } while (0)

// Bare form, for a case that cannot occur.
#define SP_ABORT()                                                                                 \
    ::voltaic::matrix::sparse_detail::fatal(SP_BASENAME(__FILE__), __LINE__, nullptr, false)

#define SP_CHECK_VALID(frame)                                                                      \
    SP_CHECK(::voltaic::matrix::sparse_detail::is_valid(frame),                                    \
             ::voltaic::matrix::sparse_detail::csNotValid)
#define SP_CHECK_NO_ERROR(frame)                                                                   \
    SP_CHECK((frame)->Error < spZERO_DIAG, ::voltaic::matrix::sparse_detail::csNotCleared)
#define SP_CHECK_FACTORED(frame)                                                                   \
    SP_CHECK((frame)->Factored && !(frame)->OrderingNeeded,                                        \
             ::voltaic::matrix::sparse_detail::csMustBeFactored)
#define SP_CHECK_NOT_FACTORED(frame)                                                               \
    SP_CHECK(!(frame)->Factored, ::voltaic::matrix::sparse_detail::csMustNotBeFactored)
