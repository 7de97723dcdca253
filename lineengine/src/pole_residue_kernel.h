// Recursive convolution with a pole-residue response F(s) = D + sum_k R_k p_k / (s + p_k): a
// kernel holds the response and the coefficients of one time step, a term history the K term
// states of one input stream at the last committed point and at the point being computed.
//
// Each term follows dx_k/dt = p_k (R_k u - x_k) exactly over a step h with u held constant:
// x_k(t + h) = e^(-p_k h) x_k(t) + R_k (1 - e^(-p_k h)) u. A matrix history holds u at the end
// of the step (its step input), a vector history at the start (the last committed input) and
// adds the direct term D x to its output.
//
// The steps write into storage made at construction: after the first step nothing is allocated.
#pragma once

#include "matrix_kit.h"

#include <vector>

namespace trlx {

struct PoleResidueKernel {
    // Borrows the poles (K x 1) and the residues (K matrices with D's shape): their owner
    // outlives the kernel. D is held through a second handle.
    PoleResidueKernel(RealMatrix const& direct, RealMatrix const& poles,
                      std::vector<RealMatrix> const& residues);

    int termCount;
    double lastStep = 0.0; // the step that decay and gains hold; 0: none yet
    std::vector<RealMatrix> const* residues;
    RealMatrix const* poles;
    std::vector<RealMatrix> gains; // R_k (1 - e^(-p_k h)); zero until the first step
    RealMatrix direct;
    RealMatrix decay;          // e^(-p_k h); zero until the first step
    long exponentialCount = 0; // exponentials computed so far (the reuse is observable)
};

// Recomputes decay and gains unless h equals the last step exactly.
void setKernelStep(PoleResidueKernel& kernel, double h);

enum class et_history { matrix, vector };

struct TermHistory {
    // At the steady state of the constant input x: previous_k = R_k x (and the previous input
    // x for a vector history).
    TermHistory(et_history kind, PoleResidueKernel const& kernel, RealMatrix const& x);

    et_history kind;
    int termCount;
    PoleResidueKernel const* kernel;
    std::vector<RealMatrix> currentStates;  // written by the last step
    std::vector<RealMatrix> previousStates; // of the last committed point
    RealMatrix currentInput;                // vector history only (0 x 0 otherwise)
    RealMatrix previousInput;
};

// Matrix history: new states from the step input x; y := their sum (no direct term).
void stepMatrixTermHistory(TermHistory& history, RealMatrix& y, RealMatrix const& x);
// Vector history: new states from the last committed input; y := D x + their sum.
void stepVectorTermHistory(TermHistory& history, RealMatrix& y, RealMatrix const& x);
// Commits the last step: the vector history keeps its input, then the state lists swap.
void advance(TermHistory& history);

} // namespace trlx
