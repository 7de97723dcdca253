// One pole or zero: single values "Real", "Imaginary" (rad/s) and "Quality", and which of the
// four kinds it is ("Root Type").
#pragma once

#include "wavxapi/context.h"
#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class WAVX_API context_pole_zero_root : public context {
public:
    enum et_root_type { sig_pole = 1, sig_zero = 2, cancel_pole = 3, cancel_zero = 4 };

    context_pole_zero_root(std::string const& name, std::string const& title);
    ~context_pole_zero_root() override;

    static context* create_context(std::string const& name, std::string const& title);

    // The context owns the block from now on.
    void set_real(data* block);
    void set_imaginary(data* block);
    void set_quality(data* block);
    // Stored as the int property "Root Type", unchecked.
    void set_root_type(et_root_type type);

    void debug(std::string const& indent) override;
    void free_data() override;
};

} // namespace wavxapi
