// TrlxData: the line engine's object for one coupled line (conductor count, length, rise time,
// the six per-unit-length matrices, the line model and the DC, AC and transient elements), and
// its creators.
//
// Every creator sets *message to null first and leaves it null exactly when the line data is fit
// for analysis; otherwise it points at the text in the line data's message buffer (a failed
// creator still hands out line data, which may only be deleted). deleteTrlxData releases
// everything the line data holds.
#pragma once

#include "line_model.h"
#include "matrix_kit.h"

#include <memory>
#include <vector>

namespace trlx {

struct DcTlElement;
struct AcTlElement;
struct TranTlElement;

// Frequency tables that the line data owns (the table-file creator's arrays, borrowed by the
// model): the four tables' frequencies and packed rows.
struct OwnedFrequencyTable {
    std::vector<double> frequencies;
    std::vector<double> values; // count rows of n (n + 1) / 2 doubles
    std::vector<double*> rows;
};

} // namespace trlx

// At global scope: the C interface hands it out as an opaque pointer.
struct TrlxData {
    static constexpr std::size_t csMessageSize = 500;

    TrlxData(int conductors, double lineLength, double riseTime);
    ~TrlxData();
    TrlxData(TrlxData const&) = delete;
    TrlxData& operator=(TrlxData const&) = delete;

    int conductors;
    double lineLength;
    double riseTime; // s; 3e-10 when the creator was given 0
    char message[csMessageSize] = {};
    trlx::RealMatrix L, C, Ro, Go, Rs, Gd;
    std::unique_ptr<trlx::LineModel> model;
    // Set by the creator that succeeded; a failed one may still leave a model (a table model
    // whose checks failed), which no analysis may use.
    bool fitForAnalysis = false;
    std::unique_ptr<trlx::DcTlElement> dcElement;
    std::unique_ptr<trlx::AcTlElement> acElement;
    std::unique_ptr<trlx::TranTlElement> tranElement;
    std::vector<double> capacitanceValues;
    std::vector<double*> capacitanceTable; // n row pointers once built, else empty
    std::vector<trlx::OwnedFrequencyTable> ownedTables;
};

namespace trlx {

// From an RLGC file.
void createTrlxData(char** message, TrlxData** data, int conductors, double length,
                    char const* path, double riseTime);
// From six full n x n matrices given as row pointers (copied unchanged, no symmetrisation).
void createTrlxDataMat(char** message, TrlxData** data, int conductors, double length,
                       double const* const* L, double const* const* C, double const* const* Ro,
                       double const* const* Go, double const* const* Rs, double const* const* Gd,
                       double riseTime);
// From six packed lower triangles; a null one is all zero.
void createTrlxDataVec(char** message, TrlxData** data, int conductors, double length,
                       double const* L, double const* C, double const* Ro, double const* Go,
                       double const* Rs, double const* Gd, double riseTime);
// From L(f), C(f), R(f), G(f) tables (point count, frequencies in Hz, packed rows), borrowed for
// the life of the line data.
void createTrlxDataTable(char** message, TrlxData** data, int conductors, double length, int nL,
                         double const* fL, double const* const* tL, int nC, double const* fC,
                         double const* const* tC, int nR, double const* fR, double const* const* tR,
                         int nG, double const* fG, double const* const* tG, int relaxed,
                         double riseTime);
// From a table file. When the file cannot be read, *message is a copy allocated with malloc (the
// caller frees it) and *data is left unchanged.
void createTrlxDataTableFile(char** message, TrlxData** data, int conductors, double length,
                             char const* path, int relaxed, double riseTime);
// Reads and checks an RLGC file into the caller's six n x n row-pointer matrices, Ro and Go with
// the minimum losses of the model. On failure *message points at a per-thread copy of the text,
// valid until the thread's next failed call.
void readRLGC(char** message, double* const* L, double* const* C, double* const* Ro,
              double* const* Go, double* const* Rs, double* const* Gd, int conductors,
              char const* path);
// Null is ignored.
void deleteTrlxData(TrlxData* data);
// The branch capacitances: diagonal the row sums of C, off-diagonal -C(i, j); built once, owned
// by the line data. Zero for line data built from tables.
void getTrlxCapacitance(TrlxData* data, double*** table);

} // namespace trlx
