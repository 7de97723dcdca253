// A transfer-function sweep (complex values per frequency) at the frequency "Frequency".
#pragma once

#include "wavxapi/context_sweep_complex.h"
#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class WAVX_API context_xf : public context_sweep_complex {
public:
    context_xf(std::string const& name, std::string const& title);
    ~context_xf() override;

    static context* create_context(std::string const& name, std::string const& title);
    // Sets the double property "Frequency" (unchanged when held with another type).
    void set_frequency(double frequency);

    void debug(std::string const& indent) override;
    void free_data() override;
};

} // namespace wavxapi
