// polefit::scompiler: one compile request of the S-parameter compiler.
//
//   polefit::scompiler request;       // fill the fields (the program's front end does)
//   request.source_kind = 1; request.source = "net.s2p";
//   request.outputs[polefit::evFittingResults] = "net.prf";
//   request.min_poles = request.max_poles = 6;
//   request.run();
//
// run reads the data, chooses the pole count (a range is explored in parallel, one fit per
// count, the smallest error winning and the smallest count among equals), fits once more with
// the chosen count and writes the outputs. Its report goes to standard output through ordered
// blocks, so it reads the same whatever the thread timing. Failures end the run through
// polefit::fatal_error (codes 20, 22, 24, 25).
#pragma once

#include "polefit/export.h"
#include "polefit/vector_fitting_analysis.h"
#include "polefit/vector_fitting_parameters.h"

#include <cstdint>
#include <map>
#include <string>

namespace polefit {

class POLEFIT_API scompiler {
public:
    using etOutputType = et_output_type;

    scompiler() = default;
    scompiler(scompiler const&) = delete;
    scompiler& operator=(scompiler const&) = delete;
    ~scompiler() = default;

    void run();

    std::int32_t source_kind = 0; // 0 none, 1 S-parameter file, 2 expression
    std::string source;
    std::map<std::string, double> parameters;
    output_map outputs;
    std::int32_t min_poles = 0;
    std::int32_t max_poles = 0;
    vector_fitting_parameters fitting;
    bool delay = false;
    bool skip = false;
    double delay_freq = 0.0; // hertz
    double precond_factor = 0.0;
    // The pole count the last run chose.
    std::int32_t chosen_poles = 0;
};

} // namespace polefit
