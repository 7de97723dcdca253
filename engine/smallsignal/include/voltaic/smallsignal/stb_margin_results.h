// voltaic::output::stb_margin_results: the gain and phase margins of one nested stability
// sweep as "output::stb_margin_results" publishes them. A margin that was not found is 0 with
// frequency 0.
#pragma once

#include "voltaic/base/export.h"

#include <string>

namespace voltaic::output {

class VOLTAIC_SOLVER_API stb_margin_results {
public:
    double gain_margin = 0.0;       // dB
    double phase_margin = 0.0;      // degrees
    double gain_margin_freq = 0.0;  // Hz
    double phase_margin_freq = 0.0; // Hz
    std::string gain_margin_unit = "dB";
    std::string phase_margin_unit = "Deg";
    std::string freq_unit = "Hz";
};

} // namespace voltaic::output
