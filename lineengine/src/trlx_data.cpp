/*
 * Creates, checks and releases the line data that the analyses work on. The creators share one
 * path: build the object, test its shape, load matrices or tables, build the model, then set
 * fitForAnalysis if no message arose. A null message means success. Except for early faults in the
 * table file creator, the object is handed over even on failure, because the message text lives
 * inside it. The remaining functions read plain matrices from a file through the same path, free
 * the object, and derive a capacitance table on first request.
 */
#include "trlx_data.h"

#include "ac_element.h"
#include "dc_element.h"
#include "linear_algebra.h"
#include "rlgc_checks.h"
#include "rlgc_file.h"
#include "tran_element.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A conductor count the engine sizes its matrices for (the device has at most 20).
bool conductorsInRange(int n) {
    return n >= 1 && n <= 1000;
}

int matrixOrder(int n) {
    // A count out of range gives empty matrices, so the object can be constructed before
    // checkShape reports the fault. A negative or huge count therefore never becomes a matrix
    // size.
    return conductorsInRange(n) ? n : 0;
}

} // namespace

TrlxData::TrlxData(int conductors_, double lineLength_, double riseTime_)
    : conductors(conductors_), lineLength(lineLength_), riseTime(riseTime_),
      L(matrixOrder(conductors_), matrixOrder(conductors_)),
      C(matrixOrder(conductors_), matrixOrder(conductors_)),
      Ro(matrixOrder(conductors_), matrixOrder(conductors_)),
      Go(matrixOrder(conductors_), matrixOrder(conductors_)),
      Rs(matrixOrder(conductors_), matrixOrder(conductors_)),
      Gd(matrixOrder(conductors_), matrixOrder(conductors_)) {}

TrlxData::~TrlxData() {
    // The model first, then the elements that read it (none reads the model when it goes).
    model.reset();
    dcElement.reset();
    tranElement.reset();
    acElement.reset();
}

namespace trlx {

namespace {

double defaultRiseTime(double riseTime) {
    // Only an exact zero selects the default; other values pass through unchanged.
    return riseTime == 0.0 ? 3e-10 : riseTime;
}

template <class... Arguments>
char* setMessage(TrlxData& data, char const* format, Arguments... arguments) {
    if constexpr (sizeof...(Arguments) == 0) {
        std::snprintf(data.message, TrlxData::csMessageSize, "%s", format);
    } else {
        std::snprintf(data.message, TrlxData::csMessageSize, format, arguments...);
    }
    // The returned pointer is the line data's own buffer: it stays readable only while that object
    // lives, and the next message overwrites it.
    return data.message;
}

// The count and length tests every creator makes before it reads anything; the message or null.
char* checkShape(TrlxData& data) {
    if (!conductorsInRange(data.conductors)) {
        return setMessage(data,
                          "Error: Number of coupled conductors = %d is out of range (1 to 1000).",
                          data.conductors);
    }
    // NaN is not positive either.
    if (!(data.lineLength > 0.0)) {
        return setMessage(data, "Error: Non-positive length = %lg specified.", data.lineLength);
    }
    return nullptr;
}

// Checks the six matrices and builds the constant model; the message or null.
char* buildConstant(TrlxData& data) {
    // The matrix checks run before the model is built, so a bad element is reported by its own
    // message and not as a numerical failure.
    if (!checkRlgcMatrices(data)) {
        return data.message;
    }
    // Only the LAPACK failure becomes a message here. Other exceptions pass through to the
    // creators, where the unique_ptr frees the unfinished line data.
    try {
        data.model = buildConstantLineModel(data.L, data.C, data.Ro, data.Go, data.Rs, data.Gd,
                                            data.lineLength, 0);
    } catch (lapack_failure const&) {
        return setMessage(data, csLapackFailureMessage);
    }
    return nullptr;
}

void fillPacked(RealMatrix& m, double const* packed) {
    // A null array is accepted and leaves the matrix as it was constructed, which is how a caller
    // omits one.
    if (packed == nullptr) {
        return;
    }
    int k = 0;
    for (int i = 0; i < m.rows(); ++i) {
        // k runs through the triangle without a gap, so element (i, j) sits at i * (i + 1) / 2 +
        // j: (2, 1) is packed[4]. Each value is written to both halves to keep the matrix
        // symmetric.
        for (int j = 0; j <= i; ++j, ++k) {
            m(i, j) = packed[k];
            m(j, i) = packed[k];
        }
    }
}

// Builds the table model over borrowed tables; the message or null.
char* buildTables(TrlxData& data, int nL, double const* fL, double const* const* tL, int nC,
                  double const* fC, double const* const* tC, int nR, double const* fR,
                  double const* const* tR, int nG, double const* fG, double const* const* tG,
                  int relaxed) {
    // Tested before any frequency array is read. A table with a single point is accepted, since
    // the order check below starts at the second point.
    if (nL < 1 || nC < 1 || nR < 1 || nG < 1) {
        return setMessage(data, "Error: Frequency table without points.");
    }
    struct Table {
        int count;
        double const* f;
    };
    for (Table const& t : {Table{nL, fL}, Table{nC, fC}, Table{nR, fR}, Table{nG, fG}}) {
        for (int p = 1; p < t.count; ++p) {
            // The negated comparison refuses equal neighbours and NaN as well as falling values:
            // 1, 2, 2 fails at the third point.
            if (!(t.f[p] > t.f[p - 1])) {
                return setMessage(data, "Error: Frequencies in a frequency table are not "
                                        "increasing.");
            }
        }
    }
    // The outcome of the build is read from this buffer afterwards, so text left from earlier
    // would look like a failure.
    data.message[0] = '\0';
    data.model =
        buildTableLineModel(data.message, TrlxData::csMessageSize, nL, fL, tL, nC, fC, tC, nR, fR,
                            tR, nG, fG, tG, data.conductors, data.lineLength, relaxed != 0);
    return data.message[0] != '\0' ? data.message : nullptr;
}

// Thread-local: a failed readRLGC keeps only its text, readable until the thread's next failure.
thread_local char tlReadMessage[TrlxData::csMessageSize];

} // namespace

// The caller owns *data after a return and must delete it even when a message is set, since that
// message points into it. If something throws, *data is not written and the object is freed here.
void createTrlxData(char** message, TrlxData** data, int conductors, double length,
                    char const* path, double riseTime) {
    *message = nullptr;
    auto line = std::make_unique<TrlxData>(conductors, length, defaultRiseTime(riseTime));
    *message = checkShape(*line);
    // The file is opened only if the count and length passed, so those faults take precedence over
    // the file's.
    if (*message == nullptr) {
        *message = readRlgcFile(*line, path) ? buildConstant(*line) : line->message;
    }
    // Set on both outcomes, so a line that is handed over only to carry its message is marked as
    // not usable.
    line->fitForAnalysis = *message == nullptr;
    *data = line.release();
}

void createTrlxDataMat(char** message, TrlxData** data, int conductors, double length,
                       double const* const* L, double const* const* C, double const* const* Ro,
                       double const* const* Go, double const* const* Rs, double const* const* Gd,
                       double riseTime) {
    *message = nullptr;
    auto line = std::make_unique<TrlxData>(conductors, length, defaultRiseTime(riseTime));
    *message = checkShape(*line);
    // The matrices are copied into the line data, unlike the tables of createTrlxDataTable, so the
    // model is built from the object's own values.
    if (*message == nullptr) {
        fillFromRows(line->L, L);
        fillFromRows(line->C, C);
        fillFromRows(line->Ro, Ro);
        fillFromRows(line->Go, Go);
        fillFromRows(line->Rs, Rs);
        fillFromRows(line->Gd, Gd);
        *message = buildConstant(*line);
    }
    line->fitForAnalysis = *message == nullptr;
    *data = line.release();
}

void createTrlxDataVec(char** message, TrlxData** data, int conductors, double length,
                       double const* L, double const* C, double const* Ro, double const* Go,
                       double const* Rs, double const* Gd, double riseTime) {
    *message = nullptr;
    auto line = std::make_unique<TrlxData>(conductors, length, defaultRiseTime(riseTime));
    *message = checkShape(*line);
    // Each array holds a lower triangle row by row, n * (n + 1) / 2 values: 6 for three
    // conductors.
    if (*message == nullptr) {
        fillPacked(line->L, L);
        fillPacked(line->C, C);
        fillPacked(line->Ro, Ro);
        fillPacked(line->Go, Go);
        fillPacked(line->Rs, Rs);
        fillPacked(line->Gd, Gd);
        *message = buildConstant(*line);
    }
    line->fitForAnalysis = *message == nullptr;
    *data = line.release();
}

void createTrlxDataTable(char** message, TrlxData** data, int conductors, double length, int nL,
                         double const* fL, double const* const* tL, int nC, double const* fC,
                         double const* const* tC, int nR, double const* fR, double const* const* tR,
                         int nG, double const* fG, double const* const* tG, int relaxed,
                         double riseTime) {
    *message = nullptr;
    auto line = std::make_unique<TrlxData>(conductors, length, defaultRiseTime(riseTime));
    *message = checkShape(*line);
    // The model borrows the caller's arrays and copies none of them into ownedTables, so they have
    // to outlive the line data.
    if (*message == nullptr) {
        *message = buildTables(*line, nL, fL, tL, nC, fC, tC, nR, fR, tR, nG, fG, tG, relaxed);
    }
    line->fitForAnalysis = *message == nullptr;
    *data = line.release();
}

void createTrlxDataTableFile(char** message, TrlxData** data, int conductors, double length,
                             char const* path, int relaxed, double riseTime) {
    *message = nullptr;
    TableFileContents tables;
    char text[512];
    // The file is read before the length is tested: its faults come first.
    if (!conductorsInRange(conductors)) {
        std::snprintf(text, sizeof text,
                      "Error: Number of coupled conductors = %d is out of range (1 to 1000).",
                      conductors);
    }
    // The range test comes first and short-circuits, so the file is not opened for a bad count and
    // the text written above is kept. Otherwise readTableFile fills text when it fails.
    if (!conductorsInRange(conductors) ||
        !readTableFile(conductors, path, tables, text, sizeof text)) {
        // No line data exists yet to hold the message, and text is a local buffer, so the message
        // goes out as a malloc copy, to be released with free. *data is left unwritten on this
        // path.
        std::size_t const bytes = std::strlen(text) + 1;
        auto* copy = static_cast<char*>(std::malloc(bytes));
        if (copy == nullptr) {
            throw std::bad_alloc();
        }
        std::memcpy(copy, text, bytes);
        *message = copy;
        return;
    }
    auto line = std::make_unique<TrlxData>(conductors, length, defaultRiseTime(riseTime));
    *message = checkShape(*line);
    if (*message == nullptr) {
        // The model borrows the arrays; the line data owns them and frees them with itself.
        line->ownedTables.push_back(std::move(tables.r));
        line->ownedTables.push_back(std::move(tables.l));
        line->ownedTables.push_back(std::move(tables.g));
        line->ownedTables.push_back(std::move(tables.c));
        // The references are taken after all four pushes, because a push may move the elements
        // already stored. The stored order is the file's, R, L, G, C, while buildTables takes L,
        // C, R, G; the names keep the two apart.
        OwnedFrequencyTable const& r = line->ownedTables[0];
        OwnedFrequencyTable const& l = line->ownedTables[1];
        OwnedFrequencyTable const& g = line->ownedTables[2];
        OwnedFrequencyTable const& c = line->ownedTables[3];
        auto count = [](OwnedFrequencyTable const& t) {
            // The narrowing loses nothing: each size came from an int count read from the file.
            return static_cast<int>(t.frequencies.size());
        };
        *message =
            buildTables(*line, count(l), l.frequencies.data(), l.rows.data(), count(c),
                        c.frequencies.data(), c.rows.data(), count(r), r.frequencies.data(),
                        r.rows.data(), count(g), g.frequencies.data(), g.rows.data(), relaxed);
    }
    line->fitForAnalysis = *message == nullptr;
    *data = line.release();
}

void readRLGC(char** message, double* const* L, double* const* C, double* const* Ro,
              double* const* Go, double* const* Rs, double* const* Gd, int conductors,
              char const* path) {
    TrlxData* line = nullptr;
    // The length 1.0 only has to pass the shape test, as the matrices returned do not depend on
    // it. The whole model is built too, so a file whose matrices fail the checks gives a message
    // and no values.
    createTrlxData(message, &line, conductors, 1.0, path, 3e-10);
    // Takes ownership on success and failure alike, so the temporary line is freed at each return.
    std::unique_ptr<TrlxData> const owner(line);
    if (*message != nullptr) {
        // The message points into the line that owner is about to free, so its text is copied to
        // storage that outlives this call.
        std::snprintf(tlReadMessage, sizeof tlReadMessage, "%s", *message);
        *message = tlReadMessage;
        return;
    }
    // Sources and targets are paired by index and must keep the same order. Full square matrices
    // are written, so each target needs conductors rows of conductors values.
    RealMatrix const* sources[] = {&line->L, &line->C, &line->Ro, &line->Go, &line->Rs, &line->Gd};
    double* const* targets[] = {L, C, Ro, Go, Rs, Gd};
    for (int m = 0; m < 6; ++m) {
        for (int i = 0; i < conductors; ++i) {
            for (int j = 0; j < conductors; ++j) {
                targets[m][i][j] = (*sources[m])(i, j);
            }
        }
    }
}

void deleteTrlxData(TrlxData* data) {
    // Frees the model, the elements and any owned tables with the object; a null pointer does
    // nothing.
    delete data;
}

// Turns the C matrix into capacitances between pairs of conductors and to the reference. The
// diagonal gets the row sum and the other entries get the sign reversed: C = {5, -2; -2, 4} gives
// 3 and 2 to the reference and 2 between the conductors.
void getTrlxCapacitance(TrlxData* data, double*** table) {
    int const n = data->conductors;
    // Built once and then reused, so the pointers handed out stay valid as long as the line data
    // does. A later change to C would not show in the table.
    if (data->capacitanceTable.empty()) {
        auto const count = static_cast<std::size_t>(n);
        data->capacitanceValues.assign(count * count, 0.0);
        data->capacitanceTable.resize(count);
        RealMatrix const& c = data->C;
        for (int i = 0; i < n; ++i) {
            double* row = data->capacitanceValues.data() + static_cast<std::size_t>(i) * count;
            data->capacitanceTable[static_cast<std::size_t>(i)] = row;
            double sum = 0.0;
            for (int j = 0; j < n; ++j) {
                sum += c(i, j);
            }
            row[i] = sum;
        }
        for (int i = 0; i < n; ++i) {
            // Only the lower triangle of C is read here, and each value goes to both halves. The
            // diagonal set above is not touched because j stays below i.
            for (int j = 0; j < i; ++j) {
                data->capacitanceTable[static_cast<std::size_t>(i)][j] = -c(i, j);
                data->capacitanceTable[static_cast<std::size_t>(j)][i] = -c(i, j);
            }
        }
    }
    *table = data->capacitanceTable.data();
}

} // namespace trlx
