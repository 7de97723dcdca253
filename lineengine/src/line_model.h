// LineModel: one coupled line of n conductors, its per-unit-length matrices and everything that
// is computed once from them: loss flags and averages, the zero-frequency two-port and the
// lossless modes with their delays.
//
// Building: buildConstantLineModel (constant RLGC matrices) or buildTableLineModel (frequency
// tables); both end with adjustLosses and computeStaticSolution. Then the DC, AC and transient
// elements read the model, the frequency response evaluates it, and destroyLineModel ends it.
#pragma once

#include "freq_table.h"
#include "matrix_kit.h"

#include <cstddef>
#include <memory>

namespace trlx {

struct LineModel {
    LineModel(int conductors, double lineLength, RealMatrix const& L, RealMatrix const& C,
              RealMatrix const& Ro, RealMatrix const& Go, RealMatrix const& Rs,
              RealMatrix const& Gd);

    int conductors;
    double lineLength; // in the length unit of the per-unit-length matrices
    // Per unit length: H, F, ohm, S; Rs in ohm / sqrt(Hz) (R(f) = Ro + Rs sqrt(f)), Gd in S / Hz
    // (G(f) = Go + Gd f). Shared with the creator's matrices.
    RealMatrix L, C, Ro, Go, Rs, Gd;
    std::unique_ptr<FreqTable> tableL, tableC, tableR, tableG;
    int skinReactance = 0; // 1: the skin term adds an equal reactance to Z
    double Lavg = 0, Cavg = 0;
    double Ravg = 0, Gavg = 0, Rsavg = 0, Gdavg = 0;
    double meanVelocity = 0;
    double meanDcAdmittance = 0;
    double meanLosslessAdmittance = 0;
    RealMatrix dcResolvent;            // (I - Hdc^2)^-1
    RealMatrix dcCharAdmittance;       // Ydc
    RealMatrix dcPropagation;          // Hdc
    RealMatrix dcPropagatedAdmittance; // Hdc Ydc
    RealMatrix dcTransferAdmittance;   // Y12 at zero frequency
    RealMatrix dcSelfAdmittance;       // Y11 at zero frequency
    RealMatrix modeVectors;            // eigenvectors of C L, mode to conductor
    RealMatrix modalDelay;             // n x 1, lossless modal delays in s
    RealMatrix modeVectorsInv;         // conductor to mode
    double minDelay = 0;               // cached smallest modal delay; 0: not yet computed
    bool lossless = false;
    bool hasFrequencyLoss = false;
    bool noDcLoss = false;
    bool relaxed = false;
    bool fromTables = false;
    bool acActive = false;
};

// A model over shared handles of the six matrices (L's rows give n); runs adjustLosses and
// computeStaticSolution. Throws lapack_failure when a decomposition fails.
std::unique_ptr<LineModel> buildConstantLineModel(RealMatrix const& L, RealMatrix const& C,
                                                  RealMatrix const& Ro, RealMatrix const& Go,
                                                  RealMatrix const& Rs, RealMatrix const& Gd,
                                                  double lineLength, int skinReactance);

// A model from L(f), C(f), R(f) and G(f) tables (count, frequencies in Hz, packed rows), which
// it borrows. A failed causality or passivity check, or a failed decomposition, leaves its
// message in message (of messageSize characters) and a model without the static solution; the
// buffer is untouched on success.
std::unique_ptr<LineModel> buildTableLineModel(char* message, std::size_t messageSize, int nL,
                                               double const* fL, double const* const* tL, int nC,
                                               double const* fC, double const* const* tC, int nR,
                                               double const* fR, double const* const* tR, int nG,
                                               double const* fG, double const* const* tG,
                                               int conductors, double lineLength, bool relaxed);

// Loss flags and Lavg, Cavg; a lossless line gets Ro = k L and Go = k C with k = 1e-7 / (mean
// delay), a lossy one minimum diagonal losses. Writes into the shared Ro and Go.
void adjustLosses(LineModel& model);
// The averaged scalars, the DC two-port and the lossless modes. Throws lapack_failure.
void computeStaticSolution(LineModel& model);
// The smallest modal delay in s, cached after the first call.
double minModalDelay(LineModel& model);
void destroyLineModel(LineModel* model);

// The message of a decomposition that failed while a model or an element was built.
inline constexpr char const* csLapackFailureMessage =
    "Error: Singular or non-convergent line matrices.";

} // namespace trlx
