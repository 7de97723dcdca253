// polefit::vector_fitting_parameters: the settings of every fitting run of one compile.
#pragma once

#include "polefit/export.h"

#include <cstdint>

namespace polefit {

struct POLEFIT_API vector_fitting_parameters {
    vector_fitting_parameters() = default;
    ~vector_fitting_parameters() = default;

    bool expression_input = false;    // one-port data sampled from an expression
    std::int32_t passivity_level = 0; // -1 none, 0 constants, 1 and 2 definite D, 3 full
    std::int32_t num_ports = 0;
    std::int32_t points_per_decade = 9; // density of the refinement
    std::int32_t max_iterations = 10;
    double rms_fmin = 1.0;  // hertz (rad/s for the expression grid)
    double rms_fmax = 1e12; // hertz (rad/s for the expression grid)
    double dconst = 0.0;    // constant term imposed on an expression's model
};

} // namespace polefit
