// A DC sweep: one real value per swept point.
#pragma once

#include "wavxapi/context_sweep_real.h"
#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class WAVX_API context_dc : public context_sweep_real {
public:
    context_dc(std::string const& name, std::string const& title);
    ~context_dc() override;

    static context* create_context(std::string const& name, std::string const& title);

    void debug(std::string const& indent) override;
    void free_data() override;
};

} // namespace wavxapi
