// The static-pattern LU core: an already ordered sparse LU pattern in flat arrays
// (compressed rows plus column chains) that is refactored and solved without any pivot search.
#pragma once

// Protocol:
//   1. ASMPcreate(rows + 1, stored elements + 1);
//   2. fill it once from an ordered and factored Sparse-based matrix (bsmp::setup): row starts,
//      slots with their internal row, column and factor value, diagonal slots and the four
//      maps;
//   3. ASMPinit, after which ASMPsize is the row count;
//   4. refactor new values in the same pattern (ASMPluFac, or the solver class's own
//      factorisation) and solve (ASMPsolve, ASMPPartsolve, the block substitutions) as often
//      as needed;
//   5. ASMPfree. A new pattern always means a new record.
// Numbering: external numbers are the caller's unknowns (1..n), internal numbers the pivot
// order (1..n). Slots count from 1; slot 0 of every element array is a spare that belongs to
// no row. After a factorisation the values hold, left of the diagonal, the multipliers of the
// unit lower factor; on the diagonal the reciprocal pivot; right of it the upper factor.
// A list of rows ("starts") is always a list of slot numbers: each row's first slot.
// No routine reports an error; allocation results are not tested.

#include "voltaic/matrix/export.h"

#include <cstdio>

extern "C" {

struct VOLTAIC_MATRIX_API sASMPmatrix {
    int* ASMProwHead;   // size + 3: first slot of each internal row; the entry after the last row
                        // holds ASMPnonZero; 0 marks a row with no element
    int* ASMPcolHead;   // size + 2: first slot of each column chain (increasing row), 0 = empty;
                        // valid once ASMPlinkColumns ran
    int* ASMPcolNext;   // nonZero + 1: next slot of the same column, 0 ends the chain; null
                        // until ASMPlinkColumns
    int* ASMProwMapIn;  // external row -> internal row
    int* ASMPcolMapIn;  // external column -> internal column
    int* ASMProwMapOut; // internal row -> external row
    int* ASMPcolMapOut; // internal column -> external column
    int ASMPsize;       // rows + 1 while the record is filled, rows after ASMPinit
    int ASMPnonZero;    // element slots including the spare slot 0
    int ASMPbadi;       // carried for the dump only (0)
    int ASMPbadj;
    int* ASMPdiagPtr;  // slot of each internal row's diagonal element
    int ASMPlevelCode; // carried for the dump only (0)
    int ASMPmode;
    int ASMP1stIBR;
    int ASMP1stGVS;
    int ASMP1stIEQ; // smallest internal column holding an element left of the diagonal
    int ASMP1stXEQ; // carried for the dump only (0)
    int ASMPtheEND;
    int ASMPlastEq;        // last internal row the pivot floor of ASMPluFac applies to
    double* ASMPtargetRow; // size + 2: dense work vector indexed by internal column
    int* ASMPsource;       // per row: its first slot when that lies left of the diagonal, else 0
    int* ASMPtarget;       // per row: one past its last slot
    int* ASMProwNumber;    // nonZero + 1: internal row of each slot
    int* ASMPcolNumber;    // nonZero + 1: internal column of each slot
    double* ASMPvalue;     // nonZero + 1: value of each slot
    double* ASMPvec;       // size + 2: permuted right-hand side of the last ASMPsolve
    double* ASMPvecrs;     // size + 2: allocated and dumped, never written (zero)
    int ASMPlowerScaled;   // 1 while the values left of the diagonal are multipliers already
                           // (the ordering that laid the core out had the reciprocal pivots at
                           // hand): the conversion of the factors then only scales the upper
                           // part; 0 in every new record, and once the values are converted
};

// A new record for size = rows + 1 and nonZero = stored elements + 1; every array zeroed.
// A size of zero or less gives a record without arrays that only ASMPsize and ASMPnonZero
// (both 0) describe; nothing else may use it.
VOLTAIC_MATRIX_API sASMPmatrix* ASMPcreate(int size, int nonZero);
// As ASMPcreate, but of the slot arrays (row and column numbers, values) only the spare slot 0
// and the sentinel slot nonZero are set: for a caller that writes every slot between them.
VOLTAIC_MATRIX_API sASMPmatrix* ASMPcreateSlotsUnset(int size, int nonZero);
// Derives ASMP1stIEQ, ASMPsource and ASMPtarget and lowers ASMPsize to the row count; called
// once after filling.
VOLTAIC_MATRIX_API void ASMPinit(sASMPmatrix* m);
// Links the column chains (ASMPcolHead, ASMPcolNext) from the rows, if not done yet; after
// ASMPinit. Only decoupling a variable and the dumps walk them, so a core that never does
// keeps no chain array (4 bytes a slot).
VOLTAIC_MATRIX_API void ASMPlinkColumns(sASMPmatrix* m);
// Frees every array and the record (null is ignored).
VOLTAIC_MATRIX_API void ASMPfree(sASMPmatrix* m);
// Bytes of the arrays, counted per row and per slot (the chains only once linked), plus the
// record.
VOLTAIC_MATRIX_API int ASMPgetMemUsage(sASMPmatrix* m);
// Refactors every row with the pivot floor x (a pivot of magnitude below 0.9 x becomes x);
// always 0.
VOLTAIC_MATRIX_API int ASMPluFac(sASMPmatrix* m, double x);
// Substitutions over a list of rows, v in internal order: unit lower forward substitution
// up to the diagonal (or up to ends[i], exclusive), and upper backward substitution from
// the last listed row to the first.
VOLTAIC_MATRIX_API void ASMPfwdSubBlock(sASMPmatrix* m, int* starts, int count, double* v);
VOLTAIC_MATRIX_API void ASMPfwdSubRowBlock(sASMPmatrix* m, int* starts, unsigned* ends, int count,
                                           double* v);
VOLTAIC_MATRIX_API void ASMPbckSubBlock(sASMPmatrix* m, int* starts, int count, double* v);
// Solves in place, b indexed by external number (entry 0 unused); ASMPvec keeps the
// right-hand side in internal row order.
VOLTAIC_MATRIX_API void ASMPsolve(sASMPmatrix* m, double* b);
// The same for the listed rows only; the others pass their permuted right-hand side through.
VOLTAIC_MATRIX_API void ASMPPartsolve(sASMPmatrix* m, double* b, int* starts, int count);
// Text listings.
VOLTAIC_MATRIX_API void ASMPprint(sASMPmatrix* m, FILE* file);
VOLTAIC_MATRIX_API void ASMPprintForMatlab(sASMPmatrix* m, FILE* file);
VOLTAIC_MATRIX_API void ASMPprintForSparse(sASMPmatrix* m, double* rhs, FILE* file);
// The smallest ratio of a row's stored diagonal value to its largest magnitude (1.0 at
// most, 1.0 without rows).
VOLTAIC_MATRIX_API double ASMPgetPivot(sASMPmatrix* m);

} // extern "C"
