/*
 * Advances the term states of a pole-residue convolution by one time step. setKernelStep prepares
 * the coefficients for h, a step function computes new states and the output, and advance commits
 * them. A step reads the committed states and writes only the current ones, so a point can be
 * computed again before advance. Histories point to their kernel, which must outlive them.
 */
#include "pole_residue_kernel.h"

#include <cmath>
#include <cstddef>

namespace trlx {

PoleResidueKernel::PoleResidueKernel(RealMatrix const& direct_, RealMatrix const& poles_,
                                     std::vector<RealMatrix> const& residues_)
    : termCount(poles_.rows()), residues(&residues_), poles(&poles_), direct(direct_),
      decay(poles_.rows(), 1) {
    gains.reserve(static_cast<std::size_t>(termCount));
    for (int k = 0; k < termCount; ++k) {
        // Built from a shape so that each term owns its storage; copies of one matrix would share
        // it.
        gains.emplace_back(direct_.rows(), direct_.cols());
    }
}

void setKernelStep(PoleResidueKernel& kernel, double h) {
    // The comparison is exact and looks at h alone: poles or residues changed by their owner take
    // effect only when h changes.
    if (h == kernel.lastStep) {
        return;
    }
    for (int k = 0; k < kernel.termCount; ++k) {
        double const d = std::exp(-(*kernel.poles)[k] * h);
        ++kernel.exponentialCount;
        kernel.decay[k] = d;
        // In place, the kit's R * (1 - d) element by element.
        RealMatrix const& r = (*kernel.residues)[static_cast<std::size_t>(k)];
        RealMatrix& g = kernel.gains[static_cast<std::size_t>(k)];
        // With p h = ln 2, d is 0.5 and the gain is half the residue.
        double const factor = 1.0 - d;
        for (int e = 0; e < g.size(); ++e) {
            g[e] = r[e] * factor;
        }
    }
    kernel.lastStep = h;
}

namespace {

// product := a b, the kit's product order, into existing storage that aliases neither operand.
void multiplyInto(RealMatrix& product, RealMatrix const& a, RealMatrix const& b) {
    int const rows = a.rows();
    int const inner = a.cols();
    int const cols = b.cols();
    double const* pa = a.data();
    double const* pb = b.data();
    double* pc = product.data();
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            double sum{};
            double const* column = pb + static_cast<std::ptrdiff_t>(j) * inner;
            for (int k = 0; k < inner; ++k) {
                sum += pa[i + static_cast<std::ptrdiff_t>(k) * rows] * column[k];
            }
            pc[i + static_cast<std::ptrdiff_t>(j) * rows] = sum;
        }
    }
}

// current_k := (gains_k u) + (previous_k decay_k); y += current_k, for every term.
void stepTerms(TermHistory& history, RealMatrix& y, RealMatrix const& u) {
    // y is added to, so the caller sets it first. It must not share storage with u, which is read
    // again for each later term. With decay 0.5, previous state 4 and gain times input 1, the new
    // state is 3.
    PoleResidueKernel const& kernel = *history.kernel;
    for (int k = 0; k < history.termCount; ++k) {
        auto const index = static_cast<std::size_t>(k);
        RealMatrix& current = history.currentStates[index];
        RealMatrix const& previous = history.previousStates[index];
        double const d = kernel.decay[k];
        multiplyInto(current, kernel.gains[index], u);
        for (int e = 0; e < current.size(); ++e) {
            current[e] = current[e] + previous[e] * d;
            y[e] += current[e];
        }
    }
}

} // namespace

TermHistory::TermHistory(et_history kind_, PoleResidueKernel const& kernel_, RealMatrix const& x)
    : kind(kind_), termCount(kernel_.termCount), kernel(&kernel_),
      currentInput(kind_ == et_history::vector ? x.rows() : 0, kind_ == et_history::vector ? 1 : 0),
      previousInput(kind_ == et_history::vector ? x.rows() : 0,
                    kind_ == et_history::vector ? 1 : 0) {
    currentStates.reserve(static_cast<std::size_t>(termCount));
    previousStates.reserve(static_cast<std::size_t>(termCount));
    for (int k = 0; k < termCount; ++k) {
        previousStates.push_back((*kernel_.residues)[static_cast<std::size_t>(k)] * x);
        // Only the shape is taken from the previous state; a copied handle would make both lists
        // share storage, and a step would overwrite the committed state.
        currentStates.emplace_back(previousStates.back().rows(), previousStates.back().cols());
    }
    if (kind == et_history::vector) {
        // Assignment copies the values, so the caller may reuse x afterwards.
        previousInput = x;
    }
}

void stepMatrixTermHistory(TermHistory& history, RealMatrix& y, RealMatrix const& x) {
    y.fill(0.0);
    stepTerms(history, y, x);
}

void stepVectorTermHistory(TermHistory& history, RealMatrix& y, RealMatrix const& x) {
    // Kept for advance, since the terms below still use the input of the last committed point
    // while the direct term uses x.
    history.currentInput = x;
    multiplyInto(y, history.kernel->direct, x);
    stepTerms(history, y, history.previousInput);
}

void advance(TermHistory& history) {
    if (history.kind == et_history::vector) {
        history.previousInput = history.currentInput;
    }
    // Exchanges the lists without copying elements. The old states now sit in currentStates until
    // the next step overwrites them, so a second advance without a step would bring them back.
    history.currentStates.swap(history.previousStates);
}

} // namespace trlx
