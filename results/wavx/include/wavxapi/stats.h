// The statistics of a numeric vector (all 0 until computed).
#pragma once

#include "wavxapi/export.h"

namespace wavxapi {

struct WAVX_API stats {
    double minimum = 0.0;
    double maximum = 0.0;
    double mean = 0.0;
    double median = 0.0;
    double standard_deviation = 0.0; // of the sample (n - 1)
    double variance = 0.0;           // of the sample (n - 1)
    double interquartile_range = 0.0;
};

} // namespace wavxapi
