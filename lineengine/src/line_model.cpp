/*
 * Builds a line model from constant matrices and derives the values that later evaluations reuse.
 * adjustLosses has to run first: it sets Lavg and Cavg and replaces zero diagonal losses, and the
 * static solution divides by quantities that depend on them. computeStaticSolution then decomposes
 * Go Ro for the DC two-port and C L for the lossless modes, whose delays minModalDelay searches.
 */
#include "line_model.h"

#include "linear_algebra.h"

#include <cmath>

namespace trlx {

LineModel::LineModel(int conductors_, double lineLength_, RealMatrix const& L_,
                     RealMatrix const& C_, RealMatrix const& Ro_, RealMatrix const& Go_,
                     RealMatrix const& Rs_, RealMatrix const& Gd_)
    : conductors(conductors_), lineLength(lineLength_), L(L_), C(C_), Ro(Ro_), Go(Go_), Rs(Rs_),
      Gd(Gd_), dcResolvent(conductors_, conductors_), dcCharAdmittance(conductors_, conductors_),
      dcPropagation(conductors_, conductors_), dcPropagatedAdmittance(conductors_, conductors_),
      dcTransferAdmittance(conductors_, conductors_), dcSelfAdmittance(conductors_, conductors_),
      modeVectors(conductors_, conductors_), modalDelay(conductors_, 1),
      modeVectorsInv(conductors_, conductors_) {}

std::unique_ptr<LineModel> buildConstantLineModel(RealMatrix const& L, RealMatrix const& C,
                                                  RealMatrix const& Ro, RealMatrix const& Go,
                                                  RealMatrix const& Rs, RealMatrix const& Gd,
                                                  double lineLength, int skinReactance) {
    auto model = std::make_unique<LineModel>(L.rows(), lineLength, L, C, Ro, Go, Rs, Gd);
    model->skinReactance = skinReactance;
    adjustLosses(*model);
    computeStaticSolution(*model);
    return model;
}

namespace {

double diagonalMean(RealMatrix const& m, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += m(i, i);
    }
    return sum / n;
}

bool allElementsFinite(RealMatrix const& m) {
    for (int k = 0; k < m.size(); ++k) {
        if (!std::isfinite(m[k])) {
            return false;
        }
    }
    return true;
}

} // namespace

void adjustLosses(LineModel& model) {
    int const n = model.conductors;
    // The flags describe the matrices as given, since they are taken before Ro and Go change
    // below. A second run would find the added losses and no longer mark the line lossless.
    model.hasFrequencyLoss = !(allElementsEqual(model.Rs, 0.0) && allElementsEqual(model.Gd, 0.0));
    model.noDcLoss = allElementsEqual(model.Ro, 0.0) && allElementsEqual(model.Go, 0.0);
    model.lossless = model.noDcLoss && !model.hasFrequencyLoss;
    model.Lavg = diagonalMean(model.L, n);
    model.Cavg = diagonalMean(model.C, n);
    // 1e-7 of the inverse mean delay: losses far below any real line's that keep the DC
    // two-port finite (a lossless line has no DC solution of its own).
    double const k = 1e-7 / (std::sqrt(model.Lavg * model.Cavg) * model.lineLength);
    if (model.lossless) {
        model.Ro = model.L * k;
        model.Go = model.C * k;
        return;
    }
    double const length2 = model.lineLength * model.lineLength;
    for (int i = 0; i < n; ++i) {
        if (model.Go(i, i) == 0.0) {
            model.Go(i, i) = k * model.C(i, i);
        }
        if (model.Ro(i, i) == 0.0) {
            model.Ro(i, i) = k * model.L(i, i);
            continue;
        }
        double const r = model.Ro(i, i);
        // The floor for Go is the smaller of two bounds: a is 0.0003 of the conductance at which G
        // / C equals R / L, and b makes r G length^2 equal 0.0003. With r = 5, C = 1e-10, L =
        // 2.5e-7 and length 0.2, a is 6e-7 and b is 1.5e-3, so Go is raised to 6e-7 unless it is
        // larger already.
        double const a = 0.0003 * r * model.C(i, i) / model.L(i, i);
        double const b = 0.0003 / (r * length2);
        double const m = a < b ? a : b;
        if (m > model.Go(i, i)) {
            model.Go(i, i) = m;
        }
    }
}

void computeStaticSolution(LineModel& model) {
    int const n = model.conductors;
    double const length = model.lineLength;
    RealMatrix v(n, n), lambda(n, 1), vinv(n, n);
    eigenDecompose(model.Go * model.Ro, v, lambda, vinv);
    RealMatrix inverseGamma(n, 1), h(n, 1), resolvent(n, 1);
    for (int i = 0; i < n; ++i) {
        // A zero or negative eigenvalue is not stopped here; it turns into infinite or NaN values
        // that the loop at the end of the function looks for.
        double const gamma = std::sqrt(lambda[i]);
        inverseGamma[i] = 1.0 / gamma;
        h[i] = std::exp(-gamma * length);
        // For a line that was given lossless, gamma times length is about 1e-7, so 1 - h^2 is
        // about 2e-7 and the resolvent about 5e6: large, but finite.
        resolvent[i] = 1.0 / (1.0 - h[i] * h[i]);
    }
    RealMatrix p(n, n);
    modalProduct(p, v, inverseGamma, vinv);
    model.dcCharAdmittance = p * model.Go;
    modalProduct(model.dcPropagation, v, h, vinv);
    model.dcPropagatedAdmittance = model.dcPropagation * model.dcCharAdmittance;
    modalProduct(model.dcResolvent, v, resolvent, vinv);

    RealMatrix mu(n, 1);
    // These modes ignore losses and so hold at every frequency. An eigenvalue of 2.5e-17 over a
    // length of 0.2 gives a delay of 1e-9 s.
    eigenDecompose(model.C * model.L, model.modeVectors, mu, model.modeVectorsInv);
    for (int i = 0; i < n; ++i) {
        model.modalDelay[i] = std::sqrt(mu[i]) * length;
    }

    model.Ravg = diagonalMean(model.Ro, n);
    model.Gavg = diagonalMean(model.Go, n);
    model.Rsavg = diagonalMean(model.Rs, n);
    model.Gdavg = diagonalMean(model.Gd, n);
    model.meanLosslessAdmittance = std::sqrt(model.Cavg / model.Lavg);
    model.meanDcAdmittance = std::sqrt(model.Gavg / model.Ravg);
    model.meanVelocity = 1.0 / std::sqrt(model.Lavg * model.Cavg);

    // The transfer block comes first because the self block is computed from it. For one conductor
    // with small losses they approach -1 / (R length) and 1 / (R length): 5 ohm per unit over 0.2
    // gives about -1 and 1 S.
    model.dcTransferAdmittance = (model.dcResolvent * -2.0) * model.dcPropagatedAdmittance;
    model.dcSelfAdmittance =
        model.dcCharAdmittance - model.dcPropagation * model.dcTransferAdmittance;
    // A singular G R (Ro with off-diagonal elements as large as its diagonal passes the checks)
    // has a zero mode: its admittances are infinite. Such a model is refused like a failed
    // decomposition, before its values reach a stamp.
    for (RealMatrix const* m :
         {&model.dcSelfAdmittance, &model.dcTransferAdmittance, &model.dcResolvent,
          &model.dcCharAdmittance, &model.modeVectorsInv, &model.modalDelay}) {
        if (!allElementsFinite(*m)) {
            throw lapack_failure("the static solution", 0);
        }
    }
}

double minModalDelay(LineModel& model) {
    // computeStaticSolution does not clear this cache, so code that recomputes the delays of a
    // model must also set minDelay back to 0.
    if (model.minDelay != 0.0) {
        return model.minDelay;
    }
    double d = model.modalDelay[0];
    for (int i = 1; i < model.conductors; ++i) {
        if (!(model.modalDelay[i] > d)) {
            d = model.modalDelay[i];
        }
    }
    model.minDelay = d;
    return d;
}

// Takes over ownership: a pointer from buildConstantLineModel must first be released from its
// unique_ptr, or the model is deleted twice.
void destroyLineModel(LineModel* model) {
    delete model;
}

} // namespace trlx
