// A stability sweep (complex loop gain per frequency) with its margins as properties:
// "GainMargin", "GainMarginFreq", "PhaseMargin", "PhaseMarginFreq" (double), "PmFlag" (int),
// "Probe" (string), set through the property list.
#pragma once

#include "wavxapi/context_sweep_complex.h"
#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class WAVX_API context_stb : public context_sweep_complex {
public:
    context_stb(std::string const& name, std::string const& title);
    ~context_stb() override;

    static context* create_context(std::string const& name, std::string const& title);

    void debug(std::string const& indent) override;
    void free_data() override;
};

} // namespace wavxapi
