// A statistical experiment that builds a worst-case model by a design of experiments; adds its
// perturbation level ("PerturbationLevel").
#pragma once

#include "wavxapi/context_acs_experiment.h"
#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class WAVX_API context_acs_awcm_build : public context_acs_experiment {
public:
    context_acs_awcm_build(std::string const& name, std::string const& title);
    ~context_acs_awcm_build() override;

    static context* create_context(std::string const& name, std::string const& title);

    void set_perturbation_level(double level);

    void debug(std::string const& indent) override;
    void free_data() override {}
};

} // namespace wavxapi
