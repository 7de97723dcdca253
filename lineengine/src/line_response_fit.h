// The rational approximations that the transient line element applies in the time domain: the
// characteristic admittance Yc and the propagation with the modal delays taken out H, each as a
// constant matrix plus K real poles with residue matrices,
//   Yc(jw) ~ Yinf + sum_j R_j p_j / (p_j + jw),  H(jw) ~ Hinf + sum_j D_j p_j / (p_j + jw).
// Lossy lines fit K = 7 poles over 56 samples up to a band edge; lossless lines are order 0
// (their constants are the zero-frequency responses).
#pragma once

#include "line_model.h"
#include "matrix_kit.h"

#include <vector>

namespace trlx {

struct LineResponseFit {
    // Builds the fit of the model (which must outlive it) for the line data's rise time (s).
    LineResponseFit(LineModel& model, double riseTime);

    int conductorCount;
    int order; // K: 7, or 0 for a lossless line
    LineModel* lineModel;
    RealMatrix propagationInf;
    RealMatrix propagationPoles; // K x 1, rad/s
    RealMatrix admittanceInf;
    RealMatrix admittancePoles; // K x 1, rad/s
    std::vector<RealMatrix> propagationResidues;
    std::vector<RealMatrix> admittanceResidues; // symmetric
};

inline constexpr int csFitOrder = 7;
inline constexpr int csFitSamples = 8 * csFitOrder;
inline constexpr double csBandLower = 0.025;
inline constexpr double csBandUpper = 0.05;

// True when every pole is finite and positive and every constant and residue is finite: a
// fit without this makes e^(-p h) grow or carries NaN into every step.
[[nodiscard]] bool fitIsUsable(LineResponseFit const& fit);

// The sample grid of M points from 0 to the band edge w, crowded toward 0.
void fillFitGrid(RealMatrix& s, double w);

// Common-pole fit of the real parts of a sampled response (Q columns of data, one row per grid
// point, row 0 at zero frequency) with the constant term dInf (Q values in storage order):
// poles (K x 1, rad/s) and, in rows 0 ... K-1 of data, the coefficients of every entry.
// Triangle layout: entries (k, l), l >= k, row by row, reference the mean of the diagonal; full
// layout: storage order, reference the mean of all entries.
void fitCommonPolesTriangle(int conductors, RealMatrix& poles, int order, RealMatrix const& s,
                            RealMatrix& data, RealMatrix const& dInf);
void fitCommonPolesFull(RealMatrix& poles, int order, RealMatrix const& s, RealMatrix& data,
                        RealMatrix const& dInf);

// The band edges (rad/s) of the model's averaged admittance and delay-free propagation.
double findSettlingFrequency(LineModel const& model, double x0, double lower, double upper,
                             double (*response)(LineModel const&, double));
double admittanceBandEdge(LineModel const& model, double lower, double upper);
double propagationBandEdge(LineModel const& model, double lower, double upper, double riseTime);

} // namespace trlx
