// A real sweep: one value per sweep point ("Values").
#pragma once

#include "wavxapi/context_sweep.h"
#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class WAVX_API context_sweep_real : public context_sweep {
public:
    context_sweep_real(std::string const& name, std::string const& title);
    ~context_sweep_real() override;

    static context* create_context(std::string const& name, std::string const& title);

    // The context owns the block from now on, as "Values".
    void set_values(data* block);

    void debug(std::string const& indent) override;
    void free_data() override;
};

} // namespace wavxapi
