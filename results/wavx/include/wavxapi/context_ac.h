// An AC sweep (complex values per frequency); its time point "TimePoint" (double) is shown by
// the debug print (-1 when absent).
#pragma once

#include "wavxapi/context_sweep_complex.h"
#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class WAVX_API context_ac : public context_sweep_complex {
public:
    context_ac(std::string const& name, std::string const& title);
    ~context_ac() override;

    static context* create_context(std::string const& name, std::string const& title);

    void debug(std::string const& indent) override;
    void free_data() override;
};

} // namespace wavxapi
