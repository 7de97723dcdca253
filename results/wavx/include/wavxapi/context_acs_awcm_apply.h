// A statistical experiment that applies worst-case values: the block "WostCaseValues" (the
// name files hold them under) and the level "WorstCaseLevel".
#pragma once

#include "wavxapi/context_acs_experiment.h"
#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class WAVX_API context_acs_awcm_apply : public context_acs_experiment {
public:
    context_acs_awcm_apply(std::string const& name, std::string const& title);
    ~context_acs_awcm_apply() override;

    static context* create_context(std::string const& name, std::string const& title);

    // The context owns the block from now on.
    void set_worst_case_values(data* block);
    void set_worst_case_level(double level);

    void debug(std::string const& indent) override;
    // Releases the worst-case values only.
    void free_data() override;
};

} // namespace wavxapi
