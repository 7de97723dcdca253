// The transient line element: the method of characteristics. Each end is a Norton equivalent
// I = S V - J over its n + 1 terminals (conductors, then the end's reference); S comes from the
// constant term of the fitted characteristic admittance and is fixed, J is recomputed from the
// line's history by every step. A wave launched at one end travels through the modal delay
// banks, is shaped by the propagation fit's convolution and arrives at the other end; the
// frequency-dependent part of the admittance is a convolution on the end voltages.
//
// Protocol: one non-repeat step per new time point t, with h from the last accepted point; it
// commits the point t - h (except on the first call) and then evaluates the sources for t. A
// repeat step evaluates again and commits nothing. After the first step nothing is allocated.
#pragma once

#include "line_response_fit.h"
#include "modal_delay.h"
#include "pole_residue_kernel.h"

#include <memory>
#include <vector>

namespace trlx {

struct TranTlElement {
    // v1, v2: the n x 1 relative voltages of the two ends at the start (normally the DC
    // solution). Every modal delay is at least largeStep. The model is read only here.
    TranTlElement(LineModel& model, RealMatrix const& v1, RealMatrix const& v2, double largeStep,
                  double riseTime);
    TranTlElement(TranTlElement const&) = delete;
    TranTlElement& operator=(TranTlElement const&) = delete;

    int conductorCount;
    bool firstStep = true;
    double lastTime = 0.0;
    LineResponseFit fit;
    PoleResidueKernel admittanceKernel;
    TermHistory nearAdmittanceHistory;
    TermHistory farAdmittanceHistory;
    RealMatrix nearCurrent, farCurrent;
    RealMatrix nearAdmittanceTail, farAdmittanceTail;
    RealMatrix nearWaveDelayed, farWaveDelayed;
    RealMatrix arrivalAtNear, arrivalAtFar;
    PoleResidueKernel propagationKernel;
    TermHistory nearPropagationHistory;
    TermHistory farPropagationHistory;
    RealMatrix modalDelays;
    std::unique_ptr<ModalDelayBank> nearDelayBank;
    std::unique_ptr<ModalDelayBank> farDelayBank;
    RealMatrix committedNearHistory, committedFarHistory;
    RealMatrix nearHistory, farHistory;
    RealMatrix nearSource, farSource; // (n + 1) x 1
    std::vector<double> stampValues;
    std::vector<double*> nearStamp; // (n + 1) rows; the far end shares them
    std::vector<double> nearTerminalCurrents, farTerminalCurrents; // empty until first asked
    RealMatrix launched;            // n x 1 scratch: the wave one end launches
    RealMatrix nearInput, farInput; // n x 1 relative voltages of the interface calls
};

// Builds the element's state from the seeds. Its fit is not checked here: the interface refuses
// an element whose fit is not usable.
std::unique_ptr<TranTlElement> buildTranTlElement(LineModel& model, RealMatrix const& v1,
                                                  RealMatrix const& v2, double largeStep,
                                                  double riseTime);
void tranStep(TranTlElement& e, double t, double h, RealMatrix const& v1, RealMatrix const& v2,
              bool repeat);
void commitTranStep(TranTlElement& e, double t, double h, RealMatrix const& v1,
                    RealMatrix const& v2);
void evaluateTranStep(TranTlElement& e, double t, double h, RealMatrix const& v1,
                      RealMatrix const& v2);
void tranStampQuery(TranTlElement& e, double*** nearStamp, double*** farStamp, double** nearSource,
                    double** farSource);
// Terminal currents of both ends (n + 1 each, into the line) under the last evaluation.
void tranTerminalCurrents(TranTlElement& e, double** nearCurrents, double** farCurrents,
                          RealMatrix const& v1, RealMatrix const& v2);

} // namespace trlx

namespace trlx {

// Test hook: when set, it sees every fit right after it is built, before the interface checks
// it (a test forces a bad pole through it). Null in every client.
extern void (*glFitHook)(LineResponseFit& fit);

inline constexpr char const* csFitFailureMessage = "Error: Transient line model fit failed.";

} // namespace trlx
