// A statistical experiment made by a Monte Carlo run; adds its random seed ("RandomSeed").
#pragma once

#include "wavxapi/context_acs_experiment.h"
#include "wavxapi/export.h"

#include <cstdint>
#include <string>

namespace wavxapi {

class WAVX_API context_acs_monte_carlo : public context_acs_experiment {
public:
    context_acs_monte_carlo(std::string const& name, std::string const& title);
    ~context_acs_monte_carlo() override;

    static context* create_context(std::string const& name, std::string const& title);

    // Left unchanged when "RandomSeed" is held with another type.
    void set_random_seed(std::int32_t seed);

    void debug(std::string const& indent) override;
    void free_data() override {}
};

} // namespace wavxapi
