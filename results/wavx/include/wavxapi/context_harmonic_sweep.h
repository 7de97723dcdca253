// The harmonics of one analysis ("NormalizedData", each a harmonic context) with the
// fundamental frequency ("Fundamental Frequency"), and three views built on request and never
// saved: "Normalized" (the harmonics as stored), "Spectrum" (each harmonic's frequencies moved
// by harmonic number x fundamental) and "FoldedSpectrum" (those frequencies made positive),
// each a multiplot of references to harmonics.
//
//   auto* h = sweep->obtain_harmonic("h1"); h->set_harmonic(1); h->set_reals(...) ...
//   context_multiplot* spectrum = sweep->get_spectrum();
//
// A view once built is kept until free_data, which destroys the two spectrum views.
#pragma once

#include "wavxapi/context.h"
#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class context_harmonic;
class context_multiplot;

class WAVX_API context_harmonic_sweep : public context {
public:
    context_harmonic_sweep(std::string const& name, std::string const& title);
    ~context_harmonic_sweep() override;

    static context* create_context(std::string const& name, std::string const& title);

    // The harmonic of that name in "NormalizedData" (made when absent); null when the name is
    // held with another kind.
    context_harmonic* obtain_harmonic(std::string const& harmonic_name);
    // The tree owns the harmonic from now on.
    void add_harmonic(context_harmonic* harmonic);

    // The views, built when absent; null without harmonics to build from or when the name is
    // held with another kind.
    context_multiplot* get_normalized();
    context_multiplot* get_spectrum();
    context_multiplot* get_folded_spectrum();

    void debug(std::string const& indent) override;
    // Destroys "Spectrum" and "FoldedSpectrum"; they are built again on request.
    void free_data() override;
};

} // namespace wavxapi
