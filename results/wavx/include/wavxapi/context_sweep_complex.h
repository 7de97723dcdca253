// A complex sweep: real and imaginary parts per sweep point ("Reals", "Imaginaries", both double
// or both float), and, computed on request and never saved, the views "Magnitudes", "Phases"
// (unwrapped, degrees), "MagnitudesDb10" and "MagnitudesDb20".
//
//   sweep->set_reals(re); sweep->set_imaginaries(im);
//   sweep->set_min_start_phase(0);          // first phase in [0, 360]
//   data* mag = sweep->get_magnitudes();    // owned by the context; valid until free_data
//
// A view once made is kept until free_data (or an explicit generate_magnitude_phase): replacing
// the parts does not refresh it.
#pragma once

#include "wavxapi/context_sweep.h"
#include "wavxapi/export.h"
#include "wavxapi/proplist.h"

#include <string>

namespace wavxapi {

class WAVX_API context_sweep_complex : public context_sweep {
public:
    context_sweep_complex(std::string const& name, std::string const& title);
    ~context_sweep_complex() override;

    static context* create_context(std::string const& name, std::string const& title);

    void set_reals(data* block);
    void set_imaginaries(data* block);
    // Lower bound in degrees of the first phase ("MinStartPhase"; -180 when absent, 0 when the
    // property has another type).
    void set_min_start_phase(double bound) {
        prop_set_val<double, prop::prop_double>("MinStartPhase", bound);
    }

    // Builds "Magnitudes" and "Phases" anew; nothing without both parts or for parts that are
    // neither double nor float.
    void generate_magnitude_phase();
    // The views, made first when needed; null when they cannot be made.
    data* get_magnitudes();
    data* get_phases();
    data* get_magnitudes_db10();
    data* get_magnitudes_db20();

    // Prints the parts and all four views (making them).
    void debug(std::string const& indent) override;
    // Drops the loaded parts and destroys the four views.
    void free_data() override;

private:
    data* get_magnitudes_db(int factor, char const* block_name);
};

} // namespace wavxapi
