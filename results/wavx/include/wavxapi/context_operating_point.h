// An operating point: one value ("Value", a single double, int or string as the result is).
#pragma once

#include "wavxapi/context.h"
#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class WAVX_API context_operating_point : public context {
public:
    context_operating_point(std::string const& name, std::string const& title);
    ~context_operating_point() override;

    static context* create_context(std::string const& name, std::string const& title);

    // The context owns the block from now on.
    void set_value(data* block);

    void debug(std::string const& indent) override;
    void free_data() override;
};

} // namespace wavxapi
