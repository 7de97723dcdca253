// The exports: argument conversion around the engine's functions, and the pointer checks that
// make every export a harmless no-op on null line data, on line data whose creation failed and
// on a missing element.
#include "trlx/trlx.h"

#include "ac_element.h"
#include "dc_element.h"
#include "linear_algebra.h"
#include "tran_element.h"
#include "trlx_data.h"

#include <cstdio>
#include <cstring>

// Complex arrays cross the interface by pointer cast, without copying, so the element size has to
// match or every index after the first would read the wrong place. The order, real part first, has
// to match as well.
static_assert(sizeof(TrlxComplex) == sizeof(trlx::Complex), "a complex value is two doubles");

namespace {

// The null test must come first, because the other two read through the pointer.
bool analysable(TrlxData const* data) {
    return data != nullptr && data->fitForAnalysis && data->model != nullptr;
}

// Null covers three cases alike: line data that cannot be analysed, an element never created or
// already deleted, and one whose fit was refused.
trlx::TranTlElement* tranElementOf(TrlxData* data) {
    return analysable(data) ? data->tranElement.get() : nullptr;
}

// The conductor voltages relative to the end's reference (the last of n + 1 values).
void relativeVoltages(trlx::RealMatrix& v, double const* voltages) {
    // The count comes from the matrix, so voltages must hold one value more than it has rows. With
    // n = 2, the voltages 5, 3, 1 give 4 and 2.
    int const n = v.rows();
    for (int k = 0; k < n; ++k) {
        v[k] = voltages[k] - voltages[n];
    }
}

// Shared by both transient creators. The old element is dropped first and the new one is stored
// only after its fit has passed, so after a refusal there is no element and the step, current and
// stamp calls do nothing.
void buildTransient(TrlxData* data, double const* nearVoltages, double const* farVoltages,
                    double largeStep) {
    if (!analysable(data)) {
        return;
    }
    data->tranElement.reset();
    int const n = data->conductors;
    trlx::RealMatrix v1(n, 1);
    trlx::RealMatrix v2(n, 1);
    relativeVoltages(v1, nearVoltages);
    relativeVoltages(v2, farVoltages);
    std::unique_ptr<trlx::TranTlElement> element;
    bool usable = false;
    try {
        element = trlx::buildTranTlElement(*data->model, v1, v2, largeStep, data->riseTime);
        // Runs before the usability check, so the check judges the fit as the hook leaves it.
        if (trlx::glFitHook != nullptr) {
            trlx::glFitHook(element->fit);
        }
        // A failed decomposition counts as a refused fit; catching it here also keeps that
        // exception from leaving through the C interface.
        usable = trlx::fitIsUsable(element->fit);
    } catch (trlx::lapack_failure const&) {
        usable = false;
    }
    if (!usable) {
        // Only the message changes: fitForAnalysis stays set, so the DC and AC elements of the
        // same line data go on working.
        std::snprintf(data->message, TrlxData::csMessageSize, "%s", trlx::csFitFailureMessage);
        return;
    }
    // A successful build withdraws an earlier refusal, but leaves a text of any other origin in
    // place.
    if (std::strcmp(data->message, trlx::csFitFailureMessage) == 0) {
        data->message[0] = '\0';
    }
    data->tranElement = std::move(element);
}

} // namespace

extern "C" {

// The trlx:: qualifier matters in these forwarding functions: the export has the same name, and an
// unqualified call would find the export itself and recurse.
void createTrlxData(char** message, TrlxData** data, int conductors, double length,
                    char const* path, double riseTime) {
    trlx::createTrlxData(message, data, conductors, length, path, riseTime);
}

void createTrlxDataMat(char** message, TrlxData** data, int conductors, double length,
                       double* const* L, double* const* C, double* const* Ro, double* const* Go,
                       double* const* Rs, double* const* Gd, double riseTime) {
    trlx::createTrlxDataMat(message, data, conductors, length, L, C, Ro, Go, Rs, Gd, riseTime);
}

void createTrlxDataVec(char** message, TrlxData** data, int conductors, double length,
                       double const* L, double const* C, double const* Ro, double const* Go,
                       double const* Rs, double const* Gd, double riseTime) {
    trlx::createTrlxDataVec(message, data, conductors, length, L, C, Ro, Go, Rs, Gd, riseTime);
}

void createTrlxDataTable(char** message, TrlxData** data, int conductors, double length, int nL,
                         double const* fL, double* const* tL, int nC, double const* fC,
                         double* const* tC, int nR, double const* fR, double* const* tR, int nG,
                         double const* fG, double* const* tG, int relaxed, double riseTime) {
    trlx::createTrlxDataTable(message, data, conductors, length, nL, fL, tL, nC, fC, tC, nR, fR, tR,
                              nG, fG, tG, relaxed, riseTime);
}

void createTrlxDataTableFile(char** message, TrlxData** data, int conductors, double length,
                             char const* path, int relaxed, double riseTime) {
    trlx::createTrlxDataTableFile(message, data, conductors, length, path, relaxed, riseTime);
}

void readRLGC(char** message, double* const* L, double* const* C, double* const* Ro,
              double* const* Go, double* const* Rs, double* const* Gd, int conductors,
              char const* path) {
    trlx::readRLGC(message, L, C, Ro, Go, Rs, Gd, conductors, path);
}

void deleteTrlxData(TrlxData* data) {
    trlx::deleteTrlxData(data);
}

void getTrlxCapacitance(TrlxData* data, double*** table) {
    *table = nullptr;
    if (analysable(data)) {
        trlx::getTrlxCapacitance(data, table);
    }
}

// Does not ask for analysable data, since a failed creator's text sits in line data that is not
// fit for analysis. The pointer leads into the line data's own buffer, so a later transient build
// can change the text behind it.
void getTrlxMessage(char** message, TrlxData* data) {
    *message = data != nullptr && data->message[0] != '\0' ? data->message : nullptr;
}

void createDcTlElement(TrlxData* data) {
    if (analysable(data)) {
        trlx::createDcTlElement(data);
    }
}

void getDcTrlxStamp(double*** stamp, TrlxData* data) {
    *stamp = nullptr;
    if (analysable(data) && data->dcElement) {
        trlx::getDcTrlxStamp(stamp, data);
    }
}

void getDcTrlxCurrent(TrlxData* data, double const* voltages, double** currents) {
    *currents = nullptr;
    if (analysable(data) && data->dcElement) {
        trlx::getDcTrlxCurrent(data, voltages, currents);
    }
}

void deleteDcTlElement(TrlxData* data) {
    // Deleting needs no analysable data, only a pointer to reach the element through.
    if (data != nullptr) {
        trlx::deleteDcTlElement(data);
    }
}

void createAcTlElement(TrlxData* data) {
    if (analysable(data)) {
        trlx::createAcTlElement(data);
    }
}

void getAcTrlxStamp(TrlxComplex*** stamp, TrlxData* data, double frequency) {
    *stamp = nullptr;
    // The element test has to precede the call, because the engine's function merely asserts the
    // element and then dereferences it.
    if (analysable(data) && data->acElement) {
        // The rows are received in the engine's own type and only the pointer is converted; the
        // caller reads the element's matrix directly.
        trlx::Complex** rows = nullptr;
        trlx::getAcTrlxStamp(&rows, data, frequency);
        *stamp = reinterpret_cast<TrlxComplex**>(rows);
    }
}

void getAcTrlxCurrent(TrlxData* data, TrlxComplex const* voltages, TrlxComplex** currents) {
    *currents = nullptr;
    if (analysable(data) && data->acElement) {
        trlx::Complex* out = nullptr;
        trlx::getAcTrlxCurrent(data, reinterpret_cast<trlx::Complex const*>(voltages), &out);
        *currents = reinterpret_cast<TrlxComplex*>(out);
    }
}

void deleteAcTlElement(TrlxData* data) {
    if (data != nullptr) {
        trlx::deleteAcTlElement(data);
    }
}

// Differs from the large-step creator only in passing 0.0 as the large step.
void createTranTlElement(TrlxData* data, double const* nearVoltages, double const* farVoltages) {
    buildTransient(data, nearVoltages, farVoltages, 0.0);
}

void createTranTlElementLargeStep(TrlxData* data, double const* nearVoltages,
                                  double const* farVoltages, double largeStep) {
    buildTransient(data, nearVoltages, farVoltages, largeStep);
}

void trlxTranStep(TrlxData* data, double time, double step, double const* nearVoltages,
                  double const* farVoltages, int repeat) {
    trlx::TranTlElement* e = tranElementOf(data);
    if (e == nullptr) {
        return;
    }
    // The element's input matrices serve as scratch space, which spares an allocation per time
    // step. The current query overwrites them too, so nothing may rely on their contents between
    // calls.
    relativeVoltages(e->nearInput, nearVoltages);
    relativeVoltages(e->farInput, farVoltages);
    // Any nonzero repeat counts as a retry.
    trlx::tranStep(*e, time, step, e->nearInput, e->farInput, repeat != 0);
}

void getTranTrlxCurrent(TrlxData* data, double** nearCurrents, double** farCurrents,
                        double const* nearVoltages, double const* farVoltages) {
    *nearCurrents = nullptr;
    *farCurrents = nullptr;
    trlx::TranTlElement* e = tranElementOf(data);
    if (e == nullptr) {
        return;
    }
    relativeVoltages(e->nearInput, nearVoltages);
    relativeVoltages(e->farInput, farVoltages);
    trlx::tranTerminalCurrents(*e, nearCurrents, farCurrents, e->nearInput, e->farInput);
}

void getTranTrlxStamp(double*** nearStamp, double*** farStamp, double** nearSource,
                      double** farSource, TrlxData* data) {
    *nearStamp = nullptr;
    *farStamp = nullptr;
    *nearSource = nullptr;
    *farSource = nullptr;
    trlx::TranTlElement* e = tranElementOf(data);
    if (e != nullptr) {
        // No voltages go in: the stamps and sources come from the element's state alone.
        trlx::tranStampQuery(*e, nearStamp, farStamp, nearSource, farSource);
    }
}

// Leaves the message alone, so the text of a refused fit outlives this call.
void deleteTranTlElement(TrlxData* data) {
    if (data != nullptr) {
        data->tranElement.reset();
    }
}

// Gives the smaller of the line's shortest modal delay and a third of the rise time. It needs only
// the model, so it can be asked before a transient element exists. With a rise time of 3e-10 s the
// third is 1e-10 s: a modal delay of 2.5e-10 s yields 1e-10, one of 4e-11 s yields 4e-11.
void getMinDelay(double* delay, TrlxData* data) {
    *delay = 0.0;
    if (!analysable(data)) {
        return;
    }
    double const d = trlx::minModalDelay(*data->model);
    double const r = data->riseTime / 3.0;
    *delay = r < d ? r : d;
}

} // extern "C"
