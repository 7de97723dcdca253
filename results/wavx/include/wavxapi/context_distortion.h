// A distortion sweep: one real value per point, with the string property "Resistor".
#pragma once

#include "wavxapi/context_sweep_real.h"
#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class WAVX_API context_distortion : public context_sweep_real {
public:
    context_distortion(std::string const& name, std::string const& title);
    ~context_distortion() override;

    static context* create_context(std::string const& name, std::string const& title);
    // Sets the string property "Resistor" (unchanged when held with another type).
    void set_resistor(std::string const& resistor);

    void debug(std::string const& indent) override;
    void free_data() override;
};

} // namespace wavxapi
