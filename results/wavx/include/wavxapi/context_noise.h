// A noise sweep: one real value per frequency.
#pragma once

#include "wavxapi/context_sweep_real.h"
#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class WAVX_API context_noise : public context_sweep_real {
public:
    context_noise(std::string const& name, std::string const& title);
    ~context_noise() override;

    static context* create_context(std::string const& name, std::string const& title);

    void debug(std::string const& indent) override;
    void free_data() override;
};

} // namespace wavxapi
