/*
 * Advances a transmission line through time by turning its past into one current source vector per
 * end. The constructor fits the line responses, seeds the histories and delay banks with the
 * steady state and fills the fixed stamp. Each new time point first commits the previous one,
 * pushing the launched waves into the delay banks, and then evaluates: delayed waves pass through
 * the propagation kernel to the opposite end and combine with the admittance tails into the
 * sources. The commit reads what the last evaluation left in the element, so it must run before
 * the next evaluation overwrites it.
 */
#include "tran_element.h"

#include <cstddef>

namespace trlx {

void (*glFitHook)(LineResponseFit& fit) = nullptr;

namespace {

// The wave one end launches in the zero-frequency steady state: R (Yd v - P w).
RealMatrix steadyWave(LineModel const& model, RealMatrix const& v, RealMatrix const& w) {
    // Serves both ends: the constructor passes the end's own voltages as v and the other end's as
    // w, and swaps them for the far end.
    return model.dcResolvent * (model.dcCharAdmittance * v - model.dcPropagatedAdmittance * w);
}

RealMatrix boundedDelays(LineModel const& model, double largeStep) {
    RealMatrix delays(model.conductors, 1);
    for (int i = 0; i < model.conductors; ++i) {
        // Raising short delays to largeStep means that a step h no longer than largeStep only
        // looks back to t - h or earlier, where waves are already committed. With largeStep 1e-10,
        // a delay of 4e-11 becomes 1e-10 and one of 3e-10 stays.
        double const d = model.modalDelay[i];
        delays[i] = d > largeStep ? d : largeStep;
    }
    return delays;
}

// out := Y v - b, each row's product summed in the kit's order.
void admittanceMinus(RealMatrix& out, RealMatrix const& y, RealMatrix const& v,
                     RealMatrix const& b) {
    // out must not be the same matrix as v, since later rows still read all of v after out[i] is
    // written.
    int const n = y.rows();
    for (int i = 0; i < n; ++i) {
        double sum{};
        for (int k = 0; k < n; ++k) {
            sum += y(i, k) * v[k];
        }
        out[i] = sum - b[i];
    }
}

// The n + 1 entries of one end: the n conductor values and, last, minus their sum.
void withReference(double* out, RealMatrix const& values) {
    // out needs room for n + 1 values. Values 3 and -1 give 3, -1, -2: the entries sum to zero, so
    // whatever enters at the conductors leaves at the reference.
    int const n = values.rows();
    out[n] = 0.0;
    for (int i = 0; i < n; ++i) {
        out[i] = values[i];
        out[n] -= values[i];
    }
}

} // namespace

// The initialisers depend on one another: the kernels read the fit, the histories are built on the
// kernels, and the propagation histories start from the steady waves. Members are initialised in
// the order of their declaration in the struct, so moving a declaration there can make one read
// another that is not yet built.
TranTlElement::TranTlElement(LineModel& model, RealMatrix const& v1, RealMatrix const& v2,
                             double largeStep, double riseTime)
    : conductorCount(model.conductors), fit(model, riseTime),
      admittanceKernel(fit.admittanceInf, fit.admittancePoles, fit.admittanceResidues),
      nearAdmittanceHistory(et_history::matrix, admittanceKernel, v1),
      farAdmittanceHistory(et_history::matrix, admittanceKernel, v2),
      nearCurrent(conductorCount, 1), farCurrent(conductorCount, 1),
      nearAdmittanceTail(conductorCount, 1), farAdmittanceTail(conductorCount, 1),
      nearWaveDelayed(steadyWave(model, v1, v2)), farWaveDelayed(steadyWave(model, v2, v1)),
      arrivalAtNear(conductorCount, 1), arrivalAtFar(conductorCount, 1),
      propagationKernel(fit.propagationInf, fit.propagationPoles, fit.propagationResidues),
      nearPropagationHistory(et_history::vector, propagationKernel, nearWaveDelayed),
      farPropagationHistory(et_history::vector, propagationKernel, farWaveDelayed),
      modalDelays(boundedDelays(model, largeStep)),
      nearDelayBank(
          std::make_unique<ModalDelayBank>(model.modeVectors, modalDelays, model.modeVectorsInv)),
      farDelayBank(
          std::make_unique<ModalDelayBank>(model.modeVectors, modalDelays, model.modeVectorsInv)),
      committedNearHistory(conductorCount, 1), committedFarHistory(conductorCount, 1),
      nearHistory(conductorCount, 1), farHistory(conductorCount, 1),
      nearSource(conductorCount + 1, 1), farSource(conductorCount + 1, 1),
      launched(conductorCount, 1), nearInput(conductorCount, 1), farInput(conductorCount, 1) {
    // The first evaluation runs without a commit before it, so each bank needs the steady wave at
    // time zero as its starting sample.
    pushModes(*nearDelayBank, nearWaveDelayed, lastTime);
    pushModes(*farDelayBank, farWaveDelayed, lastTime);
    int const n = conductorCount;
    auto const side = static_cast<std::size_t>(n) + 1;
    stampValues.assign(side * side, 0.0);
    nearStamp.resize(side);
    for (std::size_t r = 0; r < side; ++r) {
        nearStamp[r] = stampValues.data() + r * side;
    }
    RealMatrix const& y = fit.admittanceInf;
    double* const* s = nearStamp.data();
    // Adds the reference as a last row and column that make each row and column sum to zero. For y
    // = {3, -1; -1, 3} the stamp rows are {3, -1, -2}, {-1, 3, -2} and {-2, -2, 4}. The += and -=
    // rely on the zeros assigned above.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            s[i][j] = y(i, j);
            s[i][n] -= y(i, j);
            s[n][j] -= y(i, j);
            s[n][n] += y(i, j);
        }
    }
}

std::unique_ptr<TranTlElement> buildTranTlElement(LineModel& model, RealMatrix const& v1,
                                                  RealMatrix const& v2, double largeStep,
                                                  double riseTime) {
    return std::make_unique<TranTlElement>(model, v1, v2, largeStep, riseTime);
}

void commitTranStep(TranTlElement& e, double t, double h, RealMatrix const& v1,
                    RealMatrix const& v2) {
    int const n = e.conductorCount;
    // nearHistory and farHistory still hold the sources evaluated for the point t - h, and v1 and
    // v2 are that point's voltages, so together they give its currents.
    e.committedNearHistory = e.nearHistory;
    e.committedFarHistory = e.farHistory;
    admittanceMinus(e.nearCurrent, e.fit.admittanceInf, v1, e.committedNearHistory);
    admittanceMinus(e.farCurrent, e.fit.admittanceInf, v2, e.committedFarHistory);
    e.lastTime = t - h;
    // The launched waves a = i + u.
    for (int i = 0; i < n; ++i) {
        e.launched[i] = e.nearCurrent[i] + e.arrivalAtNear[i];
    }
    pushModes(*e.nearDelayBank, e.launched, e.lastTime);
    for (int i = 0; i < n; ++i) {
        e.launched[i] = e.farCurrent[i] + e.arrivalAtFar[i];
    }
    pushModes(*e.farDelayBank, e.launched, e.lastTime);
    // The histories advance in the commit and not in the evaluation, so a repeat step starts again
    // from the same accepted point.
    advance(e.nearAdmittanceHistory);
    advance(e.farAdmittanceHistory);
    advance(e.nearPropagationHistory);
    advance(e.farPropagationHistory);
}

void evaluateTranStep(TranTlElement& e, double t, double h, RealMatrix const& v1,
                      RealMatrix const& v2) {
    int const n = e.conductorCount;
    // Both ends share one kernel, so its step is set once, before either history is stepped with
    // it.
    setKernelStep(e.admittanceKernel, h);
    stepMatrixTermHistory(e.nearAdmittanceHistory, e.nearAdmittanceTail, v1);
    stepMatrixTermHistory(e.farAdmittanceHistory, e.farAdmittanceTail, v2);
    delayedModes(*e.nearDelayBank, e.nearWaveDelayed, t);
    delayedModes(*e.farDelayBank, e.farWaveDelayed, t);
    setKernelStep(e.propagationKernel, h);
    // The ends cross here: the wave launched at the near end arrives at the far end, and the
    // reverse.
    stepVectorTermHistory(e.nearPropagationHistory, e.arrivalAtFar, e.nearWaveDelayed);
    stepVectorTermHistory(e.farPropagationHistory, e.arrivalAtNear, e.farWaveDelayed);
    for (int i = 0; i < n; ++i) {
        // With current i = Y v - J, this J makes the launched wave i + u of the commit equal to Y
        // v + tail - u. An arrival of 0.5 and a tail of 0.2 give J = 0.8.
        e.nearHistory[i] = e.arrivalAtNear[i] * 2.0 - e.nearAdmittanceTail[i];
        e.farHistory[i] = e.arrivalAtFar[i] * 2.0 - e.farAdmittanceTail[i];
    }
    withReference(e.nearSource.data(), e.nearHistory);
    withReference(e.farSource.data(), e.farHistory);
}

void tranStep(TranTlElement& e, double t, double h, RealMatrix const& v1, RealMatrix const& v2,
              bool repeat) {
    // On the first call nothing has been evaluated yet, so there is no earlier point to commit. A
    // repeat leaves firstStep as it was.
    if (!e.firstStep && !repeat) {
        commitTranStep(e, t, h, v1, v2);
    }
    evaluateTranStep(e, t, h, v1, v2);
    if (!repeat) {
        e.firstStep = false;
    }
}

// Hands out pointers into the element's own storage. Both ends get the same stamp rows, so writing
// through one changes the other; the sources are rewritten in place by each evaluation.
void tranStampQuery(TranTlElement& e, double*** nearStamp, double*** farStamp, double** nearSource,
                    double** farSource) {
    *nearStamp = e.nearStamp.data();
    *farStamp = e.nearStamp.data();
    *nearSource = e.nearSource.data();
    *farSource = e.farSource.data();
}

// Uses the sources of the latest evaluation, not the committed ones, so v1 and v2 must be the
// voltages solved with those sources. The returned arrays belong to the element and are
// overwritten by the next call.
void tranTerminalCurrents(TranTlElement& e, double** nearCurrents, double** farCurrents,
                          RealMatrix const& v1, RealMatrix const& v2) {
    auto const side = static_cast<std::size_t>(e.conductorCount) + 1;
    if (e.nearTerminalCurrents.empty()) {
        e.nearTerminalCurrents.assign(side, 0.0);
        e.farTerminalCurrents.assign(side, 0.0);
    }
    // launched is free between steps: it holds one end's conductor currents in turn.
    admittanceMinus(e.launched, e.fit.admittanceInf, v1, e.nearHistory);
    withReference(e.nearTerminalCurrents.data(), e.launched);
    admittanceMinus(e.launched, e.fit.admittanceInf, v2, e.farHistory);
    withReference(e.farTerminalCurrents.data(), e.launched);
    *nearCurrents = e.nearTerminalCurrents.data();
    *farCurrents = e.farTerminalCurrents.data();
}

} // namespace trlx
