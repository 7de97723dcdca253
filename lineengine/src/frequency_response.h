// A line model at one angular frequency (rad/s): series impedance and shunt admittance with
// their frequency-dependent losses, the modes of Y Z, the characteristic admittance, the
// propagation with the lossless modal delays taken out, and the two-port admittances. At
// omega = 0 the answers come from the model's stored DC matrices.
#pragma once

#include "line_model.h"
#include "matrix_kit.h"

namespace trlx {

// Writes V, gamma (n x 1), Vinv of Y Z and Y, Z themselves into the caller's matrices.
void decomposeAtFrequency(LineModel& model, ComplexMatrix& v, ComplexMatrix& gamma,
                          ComplexMatrix& vinv, ComplexMatrix& y, ComplexMatrix& z, double omega);
// Yc(omega) = V diag(1 / gamma) Vinv Y.
ComplexMatrix characteristicAdmittance(LineModel& model, double omega);
// exp(-Gamma length) with the ideal modal delays removed.
ComplexMatrix delayFreePropagation(LineModel& model, double omega);
// Y11 and Y12 of I1 = Y11 V1 + Y12 V2, I2 = Y12 V1 + Y11 V2; acActive is true while it runs (a
// strict table-built model then evaluates its tables).
void acTwoPortAdmittance(LineModel& model, ComplexMatrix& y11, ComplexMatrix& y12, double omega);

// The averaged single line at x, for the band-edge search.
double averagedAdmittanceRe(LineModel const& model, double x);
double averagedPropagationRe(LineModel const& model, double x);
double averagedPropagationDcRe(LineModel const& model, double x);

} // namespace trlx
