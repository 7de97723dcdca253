// The request and the answer of one transient time point of the Newton iteration, and their
// one-line trace forms.
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>

namespace voltaic::newton {

struct VOLTAIC_SOLVER_API newton_input {
    double tslw = 0.0;       // lower step bound
    double tsup = 0.0;       // upper step bound
    double last = 0.0;       // time of the previous accepted point
    std::uint64_t mxit = 0;  // iteration limit
    std::uint64_t ordp = 0;  // prediction order
    std::uint64_t ordi = 0;  // integration order
    std::uint64_t dordp = 0; // prediction order of discontinuous nodes
    std::uint64_t dordi = 0;
    std::uint64_t turby = 0; // chord iterations allowed
    bool dis = false;        // record nodes with a large prediction error
    bool lim = false;        // evaluate with limiting
    bool dslat = false;
    bool dslte = false;  // only estimate the truncation error
    bool ddslte = false; // leave discontinuous nodes out of the estimate
    bool coupl = false;  // coupled step-size control
    bool newkt = true;   // rebuild the KCL tolerances at the first iteration
    bool chkrn = false;  // rounding check of the first solve
    bool apnrt = false;  // add the Norton right-hand side
    bool consv = false;  // conservative: no latency in the first iteration
    bool turbo = false;  // chord iterations
    bool dmu = false;    // latency
};

struct VOLTAIC_SOLVER_API newton_result {
    double modts = 0.0; // step chosen inside the run (coupled mode)
    double terat = 0.0; // truncation-error margin
    double ltetg = 0.0; // its target
    std::uint64_t iters = 0;
    std::uint64_t mxlte = 0;  // node of the largest truncation error
    std::uint64_t falind = 0; // node of the last failure
    bool hmodt = false;       // the step was changed inside the run
    bool fail = false;
    bool ltef = false;
    bool kclf = false;
    bool updf = false;
    bool nanf = false;
    bool mxitf = false;
    bool rndfa = false;
    bool dltmx = false;
    bool divrg = false;
    bool ltefree = false;
    bool lim = false;
    bool inlimt = false;
    // The transient Newton's set of discontinuous nodes (copied, never printed).
    std::set<std::uint64_t>* discontinuous = nullptr;
    std::string msg;
};

// "newton_input(tslw=...,dmu=...)" and "newton_result(modts=...,msg=...)" on one line, in the
// stream's format (booleans as 0 or 1 unless the stream prints them as words).
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, newton_input const& in);
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, newton_result const& out);

} // namespace voltaic::newton
