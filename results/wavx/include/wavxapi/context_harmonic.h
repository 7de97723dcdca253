// One harmonic of a harmonic sweep: a complex sweep over frequency ("SweepVariable" is
// "Frequency" from the start) with its harmonic number "Harmonic" (-1 when absent).
#pragma once

#include "wavxapi/context_sweep_complex.h"
#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class WAVX_API context_harmonic : public context_sweep_complex {
public:
    context_harmonic(std::string const& name, std::string const& title);
    ~context_harmonic() override;

    static context* create_context(std::string const& name, std::string const& title);

    // Sets the int property "Harmonic" (unchanged when held with another type).
    void set_harmonic(int harmonic);

    void debug(std::string const& indent) override;
    void free_data() override;
};

} // namespace wavxapi
