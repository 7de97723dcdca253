// A Fourier result: a complex sweep over frequency with a "Distortion" block, which the class
// only shows and releases.
#pragma once

#include "wavxapi/context_sweep_complex.h"
#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class WAVX_API context_fourier : public context_sweep_complex {
public:
    context_fourier(std::string const& name, std::string const& title);
    ~context_fourier() override;

    static context* create_context(std::string const& name, std::string const& title);

    void debug(std::string const& indent) override;
    void free_data() override;
};

} // namespace wavxapi
