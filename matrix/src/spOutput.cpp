// Diagnostics of the sparse core: error texts, memory use, the printed picture of a matrix
// and the text files of a matrix, a vector and a block of statistics.
#include "spDefs.h"

#include <cstdio>
#include <cstring>

using namespace voltaic::matrix::sparse_detail;

extern "C" {

// Reports on a matrix frame without changing its elements: the pending error as text, an estimate
// of the bytes held, a character picture on stdout, and text files. Elements are reached through
// the column lists in ColumnHead, numbered internally from 1 to Size; IntToExtRow and IntToExtCol
// turn those numbers into external ones. The calls share the frame's Error field: spPrint stores
// spNO_MEMORY there when its work arrays cannot be allocated, and spErrorMessage clears it after
// reporting. spFileMatrix starts its file afresh while spFileVector and spFileStats append, so a
// file shared by all three must get the matrix first.
void spErrorMessage(MatrixFrame* frame, FILE* stream, const char* originator) {
    int code = spNO_MEMORY; // no frame: it could not be created
    if (frame != nullptr) {
        SP_CHECK_VALID(frame);
        code = frame->Error;
    }
    if (code == spOKAY)
        return;
    if (code < spOKAY || code > spPANIC)
        SP_ABORT();
    if (stream == nullptr)
        stream = stderr;
    if (originator == nullptr)
        originator = "sparse";
    // An empty originator suppresses the prefix, while a null one has already become "sparse".
    if (originator[0] != '\0')
        std::fprintf(stream, "%s: ", originator);
    // The severity rests on the numeric order of the error codes: everything from spZERO_DIAG
    // upwards counts as fatal, so a new code must be placed on the right side of it.
    std::fprintf(stream, code >= spZERO_DIAG ? "fatal error: " : "warning: ");
    int row = 0, col = 0;
    switch (code) {
    case spSMALL_PIVOT:
        std::fprintf(stream, "unable to find a pivot that is larger than absolute threshold.\n");
        break;
    case spZERO_DIAG:
        // The frame cannot be null here, because a missing frame forces the code to spNO_MEMORY.
        spWhereSingular(frame, &row, &col);
        std::fprintf(stream, "zero diagonal detected at row %d and column %d.\n", row, col);
        break;
    case spSINGULAR:
        spWhereSingular(frame, &row, &col);
        std::fprintf(stream, "singular matrix detected at row %d and column %d.\n", row, col);
        break;
    case spMANGLED:
        std::fprintf(stream, "matrix is mangled.\n");
        break;
    case spNO_MEMORY:
        std::fprintf(stream, "insufficient memory available.\n");
        break;
    default:
        std::fprintf(stream, "Sparse called improperly.\n");
        break;
    }
    // Reporting consumes the error: a second call in a row finds spOKAY and prints nothing. This
    // must stay after the switch, which still asks the frame where the matrix was singular.
    if (frame != nullptr)
        frame->Error = spOKAY;
}

// Adds up the element records and those index and work arrays that are currently allocated; the
// frame record itself is not counted. The frame is read without a validity check, so it must not
// be null.
int spMemUsage(MatrixFrame* frame) {
    const long n = frame->Size;
    long bytes = static_cast<long>(frame->Elements) * static_cast<long>(sizeof(MatrixElement));
    // Arrays are indexed from 1, hence the extra slot. With n = 10 an integer array counts 44
    // bytes, Scratch 88 and ScatterValues 176.
    const long ints = 4 * (n + 1);
    if (frame->ComplexDirect)
        bytes += ints;
    if (frame->RealDirect)
        bytes += ints;
    if (frame->ExtToIntCol)
        bytes += ints;
    if (frame->ExtToIntRow)
        bytes += ints;
    if (frame->Scratch)
        bytes += 8 * (n + 1);
    if (frame->ScatterValues)
        bytes += 16 * (n + 1);
    if (frame->ScatterIndex)
        bytes += ints;
    if (frame->IntToExtCol)
        bytes += ints;
    if (frame->IntToExtRow)
        bytes += ints;
    if (frame->RowCount)
        bytes += ints;
    if (frame->ColCount)
        bytes += ints;
    // One slot more than the other arrays, for indices 0 to n + 1: the diagonal searches copy the
    // product of the current step into position limit, past the last candidate.
    if (frame->MarkowitzProduct)
        bytes += 4 * (n + 2);
    return static_cast<int>(bytes);
}

// Prints the matrix in vertical strips that fit the line width, either in internal order or sorted
// by external number. With data set, values are shown; otherwise an x marks each element and a dot
// each gap.
void spPrint(MatrixFrame* frame, int print_reordered, int data, int header) {
    SP_CHECK_VALID(frame);
    const int size = frame->Size;
    // The work arrays are indexed by external number, which can exceed Size, so they are sized by
    // the larger capacity plus the unused slot 0.
    const long extent =
        (frame->Capacity > frame->ExtCapacity ? frame->Capacity : frame->ExtCapacity) + 1L;
    int* rows = static_cast<int*>(std::calloc(static_cast<size_t>(extent), sizeof(int)));
    int* cols = static_cast<int*>(std::calloc(static_cast<size_t>(extent), sizeof(int)));
    // 80 slots cover the widest strip, a picture without header or data.
    MatrixElement** found = static_cast<MatrixElement**>(std::calloc(80, sizeof(MatrixElement*)));
    if (rows == nullptr || cols == nullptr || found == nullptr) {
        // Freeing is valid for whichever of the three is null, so one exit serves every
        // combination of failures.
        frame->Error = spNO_MEMORY;
        std::free(rows);
        std::free(cols);
        std::free(found);
        return;
    }
    // Position k of the packed arrays: the internal index of the k-th external number in use.
    for (int i = 1; i <= size; ++i) {
        rows[frame->IntToExtRow[i]] = i;
        cols[frame->IntToExtCol[i]] = i;
    }
    // Packing in place works because k never passes i. If internal rows 1, 2, 3 have external
    // numbers 7, 2, 5, the array holds 2, 3, 1 at indices 2, 5, 7 and ends with 2, 3, 1 at indices
    // 1 to 3.
    for (long i = 1, k = 1; i < extent; ++i)
        if (rows[i] != 0)
            rows[k++] = rows[i];
    for (long i = 1, k = 1; i < extent; ++i)
        if (cols[i] != 0)
            cols[k++] = cols[i];

    double largest = 0.0, smallest = csLargestDouble;
    long count = 0;
    if (header) {
        std::printf("MATRIX SUMMARY\n\n");
        std::printf("Size of matrix = %1d x %1d.\n", size, size);
        if (frame->Reordered && print_reordered)
            std::printf("Matrix has been reordered.\n");
        std::printf("\n");
        std::printf(frame->Factored ? "Matrix after factorization:\n"
                                    : "Matrix before factorization:\n");
    }
    // Leaves before the density below would divide by a size of zero.
    if (size == 0) {
        std::free(rows);
        std::free(cols);
        std::free(found);
        return;
    }

    // The header form gives up five characters for the row label. With data each column takes ten
    // characters, so 75 becomes 7 columns (4 + 70 characters) and 80 becomes 8.
    int columns = header ? 75 : 80;
    if (data)
        columns = (columns + 1) / 10;
    auto internal_col = [&](int j) { return print_reordered ? j : cols[j]; };
    auto internal_row = [&](int k) { return print_reordered ? k : rows[k]; };

    // Each pass prints one strip over all rows. For size 17 with data and header the strips are
    // columns 1 to 7, 8 to 14 and 15 to 17.
    for (int start = 1; start <= size;) {
        int stop = start + columns - 1 < size ? start + columns - 1 : size;
        if (header) {
            if (data) {
                std::printf("    ");
                for (int j = start; j <= stop; ++j)
                    std::printf(" %9d", frame->IntToExtCol[internal_col(j)]);
                std::printf("\n\n");
            } else if (print_reordered) {
                std::printf("Columns %1d to %1d.\n", start, stop);
            } else {
                std::printf("Columns %1d to %1d.\n", frame->IntToExtCol[internal_col(start)],
                            frame->IntToExtCol[internal_col(stop)]);
            }
        }
        for (int k = 1; k <= size; ++k) {
            const int row = internal_row(k);
            if (header) {
                // Only the reordered picture without data is labelled with internal positions; the
                // other forms show external row numbers.
                std::printf("%4d", (print_reordered && !data) ? k : frame->IntToExtRow[row]);
                if (!data)
                    std::printf(" ");
            }
            for (int j = start; j <= stop; ++j) {
                // The column is searched from its head for every cell, which does not rely on the
                // list being sorted by row.
                MatrixElement* e = frame->ColumnHead[internal_col(j)];
                while (e != nullptr && e->Row != row)
                    e = e->NextInCol;
                // Kept so that the line of imaginary parts below can be printed without searching
                // again.
                found[j - start] = e;
                if (e != nullptr) {
                    if (data)
                        std::printf(" %9.3g", e->Real);
                    else
                        std::printf("x");
                    double m = magnitude(e);
                    if (m > largest)
                        largest = m;
                    // Stored zeros are left out of the smallest magnitude but still count as
                    // elements for the density.
                    if (m != 0.0 && m < smallest)
                        smallest = m;
                    ++count;
                } else {
                    std::printf(data ? "       ..." : ".");
                }
            }
            std::printf("\n");
            if (frame->IsComplex && data) {
                if (header)
                    std::printf("    ");
                for (int j = start; j <= stop; ++j) {
                    // Ten characters, like the real parts and the gaps, so that both lines stay
                    // aligned.
                    if (found[j - start] != nullptr)
                        std::printf(" %8.2gj", found[j - start]->Imag);
                    else
                        std::printf("          ");
                }
                std::printf("\n");
            }
        }
        std::printf("\n");
        start = stop + 1;
    }

    if (header) {
        std::printf("\nLargest element in matrix = %-1.4g.\n", largest);
        std::printf("Smallest element in matrix = %-1.4g.\n", smallest);
        double largest_diag = 0.0, smallest_diag = csLargestDouble;
        for (int i = 1; i <= size; ++i) {
            if (frame->Diagonal[i] == nullptr)
                continue;
            double m = magnitude(frame->Diagonal[i]);
            if (m > largest_diag)
                largest_diag = m;
            if (m < smallest_diag)
                smallest_diag = m;
        }
        if (frame->Factored) {
            std::printf("\nLargest diagonal element = %-1.4g.\n", largest_diag);
            std::printf("Smallest diagonal element = %-1.4g.\n", smallest_diag);
        } else {
            std::printf("\nLargest pivot element = %-1.4g.\n", largest_diag);
            std::printf("Smallest pivot element = %-1.4g.\n", smallest_diag);
        }
        // The product is formed in double, since size * size could overflow an int. Five elements
        // in a 3 x 3 matrix give 55.56%.
        std::printf("\nDensity = %2.2f%%.\n", (1.0 / (static_cast<double>(size) * size)) * 100.0 *
                                                  static_cast<double>(count));
        if (!frame->OrderingNeeded)
            std::printf("Number of fill-ins = %1d.\n", frame->Fillins);
    }
    std::printf("\n");
    std::fflush(stdout);
    std::free(rows);
    std::free(cols);
    std::free(found);
}

// Writes one line per element, column by column in internal order, and returns 1 on success or 0
// when opening, writing or closing fails. An existing file is overwritten.
int spFileMatrix(MatrixFrame* frame, const char* file, const char* label, int reordered, int data,
                 int header) {
    SP_CHECK_VALID(frame);
    FILE* out = std::fopen(file, "w");
    if (out == nullptr)
        return 0;
    auto fail = [out] {
        std::fclose(out);
        return 0;
    };
    const int size = frame->Size;
    if (header) {
        if (frame->Factored && data &&
            std::fprintf(out, "Warning : The following matrix is factored in to LU form.\n") < 0)
            return fail();
        if (std::fprintf(out, "%s\n", label ? label : "") < 0)
            return fail();
        if (std::fprintf(out, "%d\t%s\n", size, frame->IsComplex ? "complex" : "real") < 0)
            return fail();
    }
    // An empty matrix ends here, so its file has no terminator line even with a header.
    if (size == 0)
        return std::fclose(out) == 0 ? 1 : 0;

    for (int i = 1; i <= size; ++i) {
        for (MatrixElement* e = frame->ColumnHead[i]; e != nullptr; e = e->NextInCol) {
            int row = reordered ? e->Row : frame->IntToExtRow[e->Row];
            int col = reordered ? i : frame->IntToExtCol[i];
            int written;
            if (!data) {
                written = std::fprintf(out, "%d\t%d\n", row, col);
            } else if (frame->IsComplex) {
                written = std::fprintf(out, "%d\t%d\t%-.15g\t%-.15g\n", row, col, e->Real, e->Imag);
            } else {
                // Real values always go out in external numbers.
                written = std::fprintf(out, "%d\t%d\t%-.15g\n", frame->IntToExtRow[e->Row],
                                       frame->IntToExtCol[i], e->Real);
            }
            if (written < 0)
                return fail();
        }
    }
    if (header) {
        // The closing line of zeros has as many fields as the element lines above it, so a reader
        // can parse it the same way and stop at row 0.
        const char* terminator = !data              ? "0\t0\n"
                                 : frame->IsComplex ? "0\t0\t0.0\t0.0\n"
                                                    : "0\t0\t0.0\n";
        if (std::fprintf(out, "%s", terminator) < 0)
            return fail();
    }
    // Output is buffered, so a full disk may show up only when the file is closed; the result of
    // fclose therefore decides success.
    return std::fclose(out) == 0 ? 1 : 0;
}

// Appends entries 1 to Size in the order in which they are stored, without translating their
// numbers.
int spFileVector(MatrixFrame* frame, const char* file, double* vector) {
    SP_CHECK_VALID(frame);
    SP_CHECK(vector != nullptr, "Vector missing");
    FILE* out = std::fopen(file, "a");
    if (out == nullptr)
        return 0;
    for (int i = 1; i <= frame->Size; ++i) {
        // Complex entries are interleaved: entry i lies at 2i and 2i + 1, so the first is at 2 and
        // 3, and a size of 3 needs an array of 8 doubles. Real vectors leave slot 0 unused.
        int written = frame->IsComplex
                          ? std::fprintf(out, "%-.15g\t%-.15g\n", vector[2 * i], vector[2 * i + 1])
                          : std::fprintf(out, "%-.15g\n", vector[i]);
        if (written < 0) {
            std::fclose(out);
            return 0;
        }
    }
    return std::fclose(out) == 0 ? 1 : 0;
}

// Appends a block of statistics gathered in one walk over all columns; an empty matrix gets only
// the heading lines, which avoids the divisions by size.
int spFileStats(MatrixFrame* frame, const char* file, const char* label) {
    SP_CHECK_VALID(frame);
    FILE* out = std::fopen(file, "a");
    if (out == nullptr)
        return 0;
    const int size = frame->Size;
    if (!frame->Factored)
        std::fprintf(out, "Matrix has not been factored.\n");
    std::fprintf(out, "|||  Starting new matrix  |||\n");
    std::fprintf(out, "%s\n", label ? label : "");
    std::fprintf(out, frame->IsComplex ? "Matrix is complex.\n" : "Matrix is real.\n");
    std::fprintf(out, "     Size = %d\n", size);
    if (size == 0) {
        std::fclose(out);
        return 1;
    }
    long count = 0;
    double largest = 0.0, smallest = csLargestDouble;
    for (int i = 1; i <= size; ++i) {
        for (MatrixElement* e = frame->ColumnHead[i]; e != nullptr; e = e->NextInCol) {
            ++count;
            double m = magnitude(e);
            if (m > largest)
                largest = m;
            if (m != 0.0 && m < smallest)
                smallest = m;
        }
    }
    // With no nonzero element, smallest still has its huge starting value; this brings it down to
    // 0.
    if (smallest > largest)
        smallest = largest;
    const long fills = frame->Fillins;
    const double n = size;
    // Fill-ins are stored among the other elements, so the original count is found by subtraction:
    // 14 elements with 2 fill-ins at size 4 give 12 initially, or 3 per row, and a density of
    // 87.5%.
    std::fprintf(out, "     Initial number of elements = %d\n", static_cast<int>(count - fills));
    std::fprintf(out, "     Initial average number of elements per row = %f\n",
                 static_cast<double>(count - fills) / n);
    std::fprintf(out, "     Fill-ins = %d\n", static_cast<int>(fills));
    std::fprintf(out, "     Average number of fill-ins per row = %f%%\n",
                 static_cast<double>(fills) / n);
    std::fprintf(out, "     Total number of elements = %d\n", static_cast<int>(count));
    std::fprintf(out, "     Average number of elements per row = %f\n",
                 static_cast<double>(count) / n);
    std::fprintf(out, "     Density = %f%%\n", 100.0 * static_cast<double>(count) / (n * n));
    std::fprintf(out, "     Relative Threshold = %e\n", frame->RelativeThreshold);
    std::fprintf(out, "     Absolute Threshold = %e\n", frame->AbsoluteThreshold);
    std::fprintf(out, "     Largest Element = %e\n", largest);
    std::fprintf(out, "     Smallest Element = %e\n\n\n", smallest);
    std::fclose(out);
    return 1;
}

} // extern "C"
