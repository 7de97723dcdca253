// The sparse LU core: a threshold-pivoting LU with Markowitz ordering, index translation,
// refactorisation in a fixed pivot order and solves, working on one MatrixFrame per matrix.
#pragma once

// How a matrix class drives the core:
//   1. spCreate the frame (translation on: callers use their own row/column numbers);
//   2. stamp: spGetElement for every (row, column) the circuit uses, keep the returned
//      element and add into its value (Real, then Imag at the next double);
//   3. before every new load of values: spClear (or spInitialize with a callback);
//   4. spFastOrderAndFactor on the first factorisation or after the structure changed,
//      otherwise spFactor (which orders by itself when the structure changed);
//   5. spSolve / spSolveTransposed as often as needed;
//   6. spDestroy.
// Rows and columns count from 1; row or column 0 is ground and lands in GroundElement.
// Vectors are indexed by external number with entry 0 unused; a complex vector interleaves
// its entries (real part of entry i at 2i, imaginary part at 2i+1).
//
// The fast ordering ends by sorting every column, which moves values between element
// records: element addresses taken before an ordering must be looked up again afterwards.
// After a factorisation the records hold the LU factors (the diagonal the reciprocal pivot,
// the upper part the unit upper factor, the lower part the lower factor); a copy of the
// factors in plain arrays (MatrixFrame::Compact) serves the refactorisations and the solves.
//
// Misuse (an invalid frame, an error of 2 or more not cleared, the wrong factored state,
// a bad argument) ends the process after writing "sparse: internal error detected in file
// ..." to standard error. Numeric trouble never does: it comes back as an error code.
//
// Singular matrices: a step of the ordering that finds no usable pivot (the active part all
// zero, or nothing above the absolute threshold) is given a 1e-12 pivot, so that the rest of
// the matrix still orders. Such a substitution is never silent: every substituted step is
// recorded (FallbackSteps, FallbackPivots, spSubstitutedPivots), and a refactorisation meets
// the same steps with the same rule (a pivot not above the absolute threshold at a step the
// ordering substituted gets 1e-12 again), so ordering and refactorisation give the same answer
// for the same values. The caller must treat a non-empty record as a singular matrix: warn
// with the rows and check the residual of what it solves.
//
// Non-finite values: a NaN or infinite entry, pivot or factor is never replaced by a
// substitute; the ordering and the refactorisation fail with code 4 (spMANGLED), SingularRow
// and SingularCol holding the external position of the first such value.

#include "voltaic/matrix/export.h"

#include <cstdio>

extern "C" {

// Error codes, the value of MatrixFrame::Error and the result of several operations.
enum {
    spOKAY = 0,
    spSMALL_PIVOT = 1, // no pivot above the absolute threshold (a warning)
    spZERO_DIAG = 2,   // zero diagonal met by the numeric refactorisation
    spSINGULAR = 3,    // singular matrix met by ordering or elimination
    spMANGLED = 4,     // the initialisation callback failed, or a value is NaN or infinite
    spNO_MEMORY = 5,
    spPANIC = 6,     // called improperly
    spFILL_LIMIT = 7 // the fast ordering stopped: fill-ins above their allowed ratio
};

// Partition modes of spPartition.
enum {
    spDEFAULT_PARTITION = 0,
    spDIRECT_PARTITION = 1,
    spINDIRECT_PARTITION = 2,
    spAUTO_PARTITION = 3
};

struct spCompactFactors;

// One stored element. Real comes first so that a pointer to the element is the address of
// its value; Imag follows it directly. The fill-in mark shares the column's word: a factor of a
// large mesh holds millions of records, and a word of its own took 8 bytes more per record
// (with its padding, 56 bytes instead of 48).
struct VOLTAIC_MATRIX_API MatrixElement {
    double Real;
    double Imag;
    int Row;               // internal row
    int Col : 31;          // internal column
    unsigned IsFillin : 1; // 1 for a fill-in created by an ordering
    MatrixElement* NextInRow;
    MatrixElement* NextInCol;
    void* InitInfo; // the caller's datum for spInitialize
};

// One entry of the list of every block a frame owns; entries come in blocks of 32 whose
// first entry records the block itself.
struct VOLTAIC_MATRIX_API spAllocationRecord {
    void* Block;
    spAllocationRecord* Next; // the next older record
};

// A node of the chain of fill-in blocks, kept so that blocks can be handed out again after
// the classic fill-in stripping.
struct VOLTAIC_MATRIX_API spFillinListNode {
    MatrixElement* Block;
    int Count;
    spFillinListNode* Next;
};

// A dense copy of one value of the pivot column in the fast ordering.
struct VOLTAIC_MATRIX_API spScatterPair {
    double Real;
    double Imag;
};

// The matrix. "Vector" fields are heap arrays indexed by internal number 1..Size.
struct VOLTAIC_MATRIX_API MatrixFrame {
    double AbsoluteThreshold;
    int Capacity;    // allocated length of the per-index vectors; never below 6
    int ExtCapacity; // allocated length of the external-to-internal maps
    int IsComplex;
    int Translating;   // external numbers are translated to internal ones
    int InternalCount; // internal numbers handed out so far while translating
    MatrixElement** Diagonal;
    int* ComplexDirect; // per column: complex refactorisation uses the direct method
    int* RealDirect;    // the same for real refactorisation
    int Elements;       // fill-ins included
    int Error;
    int LargestExternal;
    int* ExtToIntCol; // -1 where unassigned, entry 0 is 0
    int* ExtToIntRow;
    int Factored;
    int Fillins;
    MatrixElement** ColumnHead;
    MatrixElement** RowHead; // valid only while RowsLinked
    unsigned int ValidMark;  // 0xDEADBEEF while the frame is alive
    double* Scratch;         // 2 (n + 1) doubles: work vector of refactorisation and solves
    int WorkVectorsReady;
    spScatterPair* ScatterValues; // dense copy of the active pivot column
    int* ScatterIndex;            // 2 (n + 1): slots 1..k hold rows, entry n + r the slot of row r
    int* IntToExtCol;
    int* IntToExtRow;
    int* RowCount;         // Markowitz row counts
    int* ColCount;         // Markowitz column counts
    int* MarkowitzProduct; // n + 2 entries
    int MaxLowerRowCount;  // cached for spRoundoff; -1 after each ordering
    int OrderingNeeded;
    int OddInterchanges;
    int Partitioned; // the direct/indirect choice per column is made
    int WasComplex;  // IsComplex at the last clear or initialisation
    double RelativeThreshold;
    int Reordered;
    int RowsLinked;
    int SingularCol; // external column reported with errors 2 and 3
    int SingularRow;
    int ZeroProducts; // active positions whose Markowitz product is 0 (classic ordering)
    int Size;
    int EliminationLimit; // orderings eliminate steps 1..EliminationLimit-1; -1 until the first
    MatrixElement GroundElement;
    spAllocationRecord* BlockList;
    int BlockSlotsLeft;
    MatrixElement* NextElement;
    int ElementsLeft;
    MatrixElement* NextFillin;
    int FillinsLeft;
    spFillinListNode* FillinBlocks;
    spFillinListNode* LastFillinBlock;
    // Steps of the last ordering that found no usable pivot and had to fall back to a value
    // of 1e-12 (the matrix is numerically singular there), and the external row and column
    // of the first such step; 0 when none.
    int FallbackPivots;
    int FallbackRow;
    int FallbackCol;
    // With FillLimitGrows set, an ordering whose fill-ins pass its limit doubles the limit
    // (printing the same warning) and goes on with the step it is at, instead of failing with
    // code 7: the pivots do not depend on the limit, so the result is that of ordering again
    // from the start with the larger limit, without the repeated steps. FillLimitRaises counts
    // the doublings of the last ordering.
    int FillLimitGrows;
    int FillLimitRaises;
    // With MinimumDegreeFirst set, an ordering with diagonal pivoting of at least
    // glMinimumDegreeFrom steps tries the diagonals first in the approximate-minimum-degree
    // order of the matrix's symmetrised pattern (far less fill on meshes, found in near-linear
    // time), each still held to the thresholds; a step whose diagonal fails them takes the
    // Markowitz search's pivot.
    int MinimumDegreeFirst;
    // Per internal step 1..Size (FallbackStepsLength entries): bit 1 when the last ordering
    // substituted the step's pivot, bit 2 when the last factorisation (the ordering or a
    // refactorisation) did. Null until a step needs it.
    int* FallbackSteps;
    int FallbackStepsLength;
    // Compact copy of the factors' pattern and values (rows and values per column), which the
    // refactorisation keeps and the solves read; rebuilt after every change of structure.
    struct spCompactFactors* Compact;
};

// Four elements filled by the stamping operations.
struct VOLTAIC_MATRIX_API StampTemplate {
    MatrixElement* Positive1;
    MatrixElement* Positive2;
    MatrixElement* Negative1;
    MatrixElement* Negative2;
};

// Callback of spInitialize: (element, its InitInfo, external row, external column); 0 on success.
typedef int (*spInitializeCallback)(MatrixElement*, void*, int, int);

// --- frame and pools ---
// A new frame of the given size; null with *error 5 when memory runs out. A negative size
// is misuse ("Invalid size").
VOLTAIC_MATRIX_API MatrixFrame* spCreate(int size, int complex, int* error, int translate);
VOLTAIC_MATRIX_API void spDestroy(MatrixFrame* frame);
VOLTAIC_MATRIX_API MatrixElement*
spcGetElement(MatrixFrame* frame); // zeroed record, null (Error 5) on exhaustion
VOLTAIC_MATRIX_API MatrixElement* spcGetFillin(MatrixFrame* frame); // zeroed record with IsFillin 1
VOLTAIC_MATRIX_API int spErrorState(MatrixFrame* frame);            // 5 for a null frame
VOLTAIC_MATRIX_API void spWhereSingular(MatrixFrame* frame, int* row,
                                        int* col); // 0, 0 unless Error is 2 or 3
VOLTAIC_MATRIX_API int spGetSize(MatrixFrame* frame, int external);
VOLTAIC_MATRIX_API void spSetReal(MatrixFrame* frame);
VOLTAIC_MATRIX_API void spSetComplex(MatrixFrame* frame);
VOLTAIC_MATRIX_API int spFillinCount(MatrixFrame* frame);
VOLTAIC_MATRIX_API int spElementCount(MatrixFrame* frame);
// The steps whose pivot the last factorisation replaced by 1e-12: their number, and the
// external row and column of the first `capacity` of them (in step order) in rows and cols
// (either may be null).
VOLTAIC_MATRIX_API int spSubstitutedPivots(MatrixFrame* frame, int* rows, int* cols, int capacity);

// --- building ---
VOLTAIC_MATRIX_API MatrixElement* spGetElement(MatrixFrame* frame, int row, int col);
VOLTAIC_MATRIX_API MatrixElement* spGetElementInternal(MatrixFrame* frame, int row, int col);
VOLTAIC_MATRIX_API MatrixElement* spFindElement(MatrixFrame* frame, int row,
                                                int col); // internal numbers; never creates
VOLTAIC_MATRIX_API int spGetAdmittance(MatrixFrame* frame, int node1, int node2,
                                       StampTemplate* stamp);
VOLTAIC_MATRIX_API int spGetQuad(MatrixFrame* frame, int row1, int row2, int col1, int col2,
                                 StampTemplate* stamp);
VOLTAIC_MATRIX_API int spGetOnes(MatrixFrame* frame, int pos, int neg, int eqn,
                                 StampTemplate* stamp);
VOLTAIC_MATRIX_API MatrixElement* spcCreateElement(MatrixFrame* frame, int row, int col,
                                                   MatrixElement** row_link,
                                                   MatrixElement** col_link, int fillin);
VOLTAIC_MATRIX_API MatrixElement* spcFindDiag(MatrixFrame* frame, int index); // sorted walk
VOLTAIC_MATRIX_API MatrixElement* spcFastFindDiag(MatrixFrame* frame,
                                                  int index); // full walk, lists may be unsorted
VOLTAIC_MATRIX_API void spcLinkRows(MatrixFrame* frame);
VOLTAIC_MATRIX_API void EnlargeMatrix(MatrixFrame* frame, int new_size); // Error 5 on failure
VOLTAIC_MATRIX_API void spClear(MatrixFrame* frame);
VOLTAIC_MATRIX_API int spInitialize(MatrixFrame* frame, spInitializeCallback callback);
VOLTAIC_MATRIX_API void spInstallInitInfo(MatrixElement* element, void* info);
VOLTAIC_MATRIX_API void* spGetInitInfo(MatrixElement* element);

// --- ordering and factorisation ---
// Markowitz ordering with threshold pivoting, factoring in the same pass. A relative
// threshold outside (0, 1] or a negative absolute threshold keeps the frame's own.
// 0 done; 3 singular (SingularRow/SingularCol set); 4 a NaN or infinite value (its position
// in SingularRow/SingularCol); 5 out of memory; 7 fill-ins above fill_ratio times the other
// elements. Only 0 leaves the frame factored. After 3, 5 or 7 the values are partly
// eliminated but the lists are sorted again, so that elements can be found for a reload.
VOLTAIC_MATRIX_API int spFastOrderAndFactor(MatrixFrame* frame, double* rhs, double rel_threshold,
                                            double abs_threshold, int diag_pivoting,
                                            int fill_ratio);
VOLTAIC_MATRIX_API void CountMarkowitz(MatrixFrame* frame, double* rhs, int step);
VOLTAIC_MATRIX_API void spcCreateInternalVectors(MatrixFrame* frame);
VOLTAIC_MATRIX_API void spcRowExchange(MatrixFrame* frame, int row1,
                                       int row2); // sorted; leaves Diagonal to the caller
VOLTAIC_MATRIX_API void spcColExchange(MatrixFrame* frame, int col1, int col2);
// Numeric refactorisation in the stored pivot order (orders first when the structure
// changed). 0 done; 2 exact zero pivot at a step the ordering did not substitute
// (SingularRow/SingularCol set); 4 a NaN or infinite pivot or factor.
VOLTAIC_MATRIX_API int spFactor(MatrixFrame* frame);
VOLTAIC_MATRIX_API void spPartition(MatrixFrame* frame, int mode);
// The classic ordering with sorted lists, reusing the existing order while it is acceptable.
VOLTAIC_MATRIX_API int spOrderAndFactor(MatrixFrame* frame, double* rhs, double rel_threshold,
                                        double abs_threshold, int diag_pivoting);
VOLTAIC_MATRIX_API void RealRowColElimination(MatrixFrame* frame, MatrixElement* pivot);
VOLTAIC_MATRIX_API void ComplexRowColElimination(MatrixFrame* frame, MatrixElement* pivot);

// --- solves (frame factored; rhs and solution may be the same vector) ---
VOLTAIC_MATRIX_API void spSolve(MatrixFrame* frame, double* rhs, double* solution);
VOLTAIC_MATRIX_API void spSolveTransposed(MatrixFrame* frame, double* rhs, double* solution);
// Halves of a real solve for a partitioned block; the intermediate vector is in internal order.
VOLTAIC_MATRIX_API void spSolveForward(MatrixFrame* frame, double* rhs, double* intermediate);
VOLTAIC_MATRIX_API void spSolveBackward(MatrixFrame* frame, double* intermediate, double* solution);

// --- preordering, scaling, products (unfactored frame) ---
VOLTAIC_MATRIX_API void spMNA_Preorder(MatrixFrame* frame);
VOLTAIC_MATRIX_API void spScale(MatrixFrame* frame, double* row_factors, double* col_factors);
VOLTAIC_MATRIX_API void spMultiply(MatrixFrame* frame, double* result, double* input);
VOLTAIC_MATRIX_API void spMultTransposed(MatrixFrame* frame, double* result, double* input);
VOLTAIC_MATRIX_API int spGetTrans(MatrixFrame* frame);

// --- fill-ins, sorting, deletion ---
VOLTAIC_MATRIX_API void spStripFills(MatrixFrame* frame);
VOLTAIC_MATRIX_API void spFastStripFills(MatrixFrame* frame);
VOLTAIC_MATRIX_API void spSort(MatrixFrame* frame);
VOLTAIC_MATRIX_API void spDeleteRowAndCol(MatrixFrame* frame, int row, int col); // external numbers

// --- measures ---
VOLTAIC_MATRIX_API void spDeterminant(MatrixFrame* frame, int* exponent, double* real_mantissa,
                                      double* imag_mantissa);
VOLTAIC_MATRIX_API double spNorm(MatrixFrame* frame);
VOLTAIC_MATRIX_API double spLargestElement(MatrixFrame* frame);
VOLTAIC_MATRIX_API double spRoundoff(MatrixFrame* frame, double rho);
VOLTAIC_MATRIX_API double spPseudoCondition(MatrixFrame* frame);
// Estimate of the RECIPROCAL condition number of the factored frame for the given
// infinity norm; the error code goes to *error (3 for a zero norm).
VOLTAIC_MATRIX_API double spCondition(MatrixFrame* frame, double norm, int* error);

// --- diagnostics ---
VOLTAIC_MATRIX_API void spErrorMessage(MatrixFrame* frame, FILE* stream, const char* originator);
VOLTAIC_MATRIX_API int spMemUsage(MatrixFrame* frame);
VOLTAIC_MATRIX_API void spPrint(MatrixFrame* frame, int print_reordered, int data, int header);
VOLTAIC_MATRIX_API int spFileMatrix(MatrixFrame* frame, const char* file, const char* label,
                                    int reordered, int data, int header);
VOLTAIC_MATRIX_API int spFileVector(MatrixFrame* frame, const char* file, double* vector);
VOLTAIC_MATRIX_API int spFileStats(MatrixFrame* frame, const char* file, const char* label);

// --- timers (named statistics profiles of the framework) ---
VOLTAIC_MATRIX_API void matrix_start_timer(const char* name);
VOLTAIC_MATRIX_API void matrix_stop_timer(const char* name);
VOLTAIC_MATRIX_API void matrix_print_timer(const char* name);

} // extern "C"
