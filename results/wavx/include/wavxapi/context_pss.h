// A periodic steady state result: a parent for the contexts of its parts, which its print shows.
#pragma once

#include "wavxapi/context.h"
#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class WAVX_API context_pss : public context {
public:
    context_pss(std::string const& name, std::string const& title);
    ~context_pss() override;

    static context* create_context(std::string const& name, std::string const& title);

    void debug(std::string const& indent) override;
    void free_data() override {}
};

} // namespace wavxapi
