// Measure results: "Modifies" and "Values"; the points are counted by "Modifies".
#pragma once

#include "wavxapi/context.h"
#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class WAVX_API context_measure : public context {
public:
    context_measure(std::string const& name, std::string const& title);
    ~context_measure() override;

    static context* create_context(std::string const& name, std::string const& title);

    // The context owns the block from now on.
    void set_modifies(data* block);
    void set_values(data* block);
    // The element count of "Modifies" (loaded first); 0 without it.
    int get_num_points();

    void debug(std::string const& indent) override;
    void free_data() override;
};

} // namespace wavxapi
